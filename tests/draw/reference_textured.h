// The textured triangle filler as it was before its spans and set-up were
// made faster, kept word for word: one division of both texel coordinates
// by the depth term at every pixel that has a perspective. The tests hold
// the fast form to these bytes.
#pragma once
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/frames.h"
#include "draw/triangles.h"
#include "picture/picture.h"

namespace reference {
namespace textured_detail {
// One end of a span: screen x and the perspective terms U = u' q, V = v' q, q = 1 / tz.
struct tex_point {
  double x, y, u, v, q;
};

struct tex_walker {
  double x, u, v, q;
  void set(const tex_point& p) { x = p.x, u = p.u, v = p.v, q = p.q; }
  void add(const tex_walker& s) { x += s.x, u += s.u, v += s.v, q += s.q; }
  void add_times(const tex_walker& s, double k) { x += s.x * k, u += s.u * k, v += s.v * k, q += s.q * k; }
};

inline tex_walker edge_step(const tex_point& from, const tex_point& to) {
  double dy = to.y - from.y;
  if (std::fabs(dy) < 1.0) return {0, 0, 0, 0};
  return {(to.x - from.x) / dy, (to.u - from.u) / dy, (to.v - from.v) / dy, (to.q - from.q) / dy};
}

// Rows skipped at once above the frame when the walk would otherwise step
// through an absurd number of them one by one.
constexpr int64_t ROW_STEP_LIMIT = 65536;

struct tex_fill {
  uint32_t* target;
  const picture* tex;
  bool write;

  // Inlined into the row walk, with the two ends taken by value: the walkers
  // then stay in registers. Read back from memory right after their
  // field-by-field stores, the span's paired loads would wait for the stores
  // to drain on every row.
  [[gnu::always_inline]] void span(int64_t y, const tex_walker& a, const tex_walker& b) const {
    const tex_walker l = a.x <= b.x ? a : b;
    const tex_walker r = a.x <= b.x ? b : a;
    int64_t fw = frame_width;
    if (!(r.x - l.x > 0) || !(r.x > 0) || !(l.x < double(fw))) return;
    double n = (1.0 - l.x) + r.x;
    double du = (r.u - l.u) / n, dv = (r.v - l.v) / n, dq = (r.q - l.q) / n;
    int64_t c0 = int64_t(l.x);
    int64_t end = std::min<int64_t>(c0 + int64_t(n), fw);
    double u = l.u, v = l.v, q = l.q;
    int64_t first = c0;
    if (c0 < 0) {
      first = 0;
      u = l.u - du * l.x, v = l.v - dv * l.x, q = l.q - dq * l.x;
    }
    if (!write || end <= first) return;
    int64_t tw = tex->width, th = tex->height;
    const uint32_t* texels = reinterpret_cast<const uint32_t*>(tex->pixels);
    uint32_t* out = target + y * fw;
    // U / q and V / q in one division of two lanes; the coordinates are kept
    // within the texture (a not-a-number lane becomes 0) before truncation.
    const __m128d zero = _mm_setzero_pd(), limit = _mm_set_pd(double(th - 1), double(tw - 1));
    const __m128d step = _mm_set_pd(dv, du);
    __m128d uv = _mm_set_pd(v, u);
    if (q == 1.0 && dq == 0.0) {
      // A flat triangle (every corner at depth 1): dividing by 1 changes no
      // bit, so the division is left out.
      for (int64_t x = first; x < end; x++) {
        __m128i cr = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(uv, zero), limit));
        int64_t col = _mm_cvtsi128_si32(cr), row = _mm_cvtsi128_si32(_mm_srli_si128(cr, 4));
        out[x] = texels[row * tw + col];
        uv = _mm_add_pd(uv, step);
      }
      return;
    }
    for (int64_t x = first; x < end; x++) {
      __m128d texel = _mm_min_pd(_mm_max_pd(_mm_div_pd(uv, _mm_set1_pd(q)), zero), limit);
      __m128i cr = _mm_cvttpd_epi32(texel);
      int64_t col = _mm_cvtsi128_si32(cr), row = _mm_cvtsi128_si32(_mm_srli_si128(cr, 4));
      out[x] = texels[row * tw + col];
      uv = _mm_add_pd(uv, step);
      q += dq;
    }
  }
};

}  // namespace textured_detail

inline void fill_textured(uint32_t* target, int32_t slot, const poly3* tri, uint8_t mode) {
  using namespace textured_detail;
  if (slot < 0 || slot >= FILL_SLOTS || !tri || !target) return;
  const picture* tex = tri->texture;
  if (!tex || !tex->pixels || tex->width < 1 || tex->height < 1) return;
  const vertex3d* corners[3] = {tri->a, tri->b, tri->c};
  tex_point p[3];
  for (int i = 0; i < 3; i++) {
    const vertex3d* c = corners[i];
    // A vertex at or behind the eye has no perspective: the face is not drawn.
    if (!(c->tz > 0.0f)) return;
    double q = 1.0 / double(c->tz);
    p[i] = {double(c->sx), double(c->sy), double(c->u * float(tex->width - 1)) * q,
            double(c->v * float(tex->height - 1)) * q, q};
  }
  if (p[0].y > p[1].y) std::swap(p[0], p[1]);
  if (p[1].y > p[2].y) std::swap(p[1], p[2]);
  if (p[0].y > p[1].y) std::swap(p[0], p[1]);
  const tex_point &top = p[0], &mid = p[1], &bot = p[2];
  tex_walker tm = edge_step(top, mid), mb = edge_step(mid, bot), tb = edge_step(top, bot);
  tex_fill fill{target, tex, mode == 0};
  int64_t fh = frame_height;
  int64_t ytop = int64_t(top.y), ymid = int64_t(mid.y), ybot = int64_t(bot.y);
  tex_walker lw, sw;
  lw.set(top);
  if (ytop == ymid)
    sw.set(mid);
  else
    sw.set(top);
  // Upper part: rows top.y .. mid.y - 1, each drawn with the values of the next row.
  if (ytop < ymid) {
    int64_t y = ytop;
    if (ytop < 0 && ymid >= 0) {
      lw.add_times(tb, double(-ytop));
      sw.add_times(tm, double(-ytop));
      y = 0;
    } else if (ymid < 0) {
      if (ymid - ytop > ROW_STEP_LIMIT) {
        lw.add_times(tb, double(ymid - ytop));
        sw.add_times(tm, double(ymid - ytop));
      } else {
        for (; y < ymid; y++) lw.add(tb), sw.add(tm);
      }
      y = ymid;
    }
    for (; y < ymid && y < fh; y++) {
      lw.add(tb), sw.add(tm);
      fill.span(y, lw, sw);
    }
  }
  // Lower part: rows mid.y .. bottom.y - 1.
  if (ymid < ybot && ymid < fh) {
    int64_t y = ymid;
    if (ymid < 0) {
      lw.add_times(tb, double(-ymid));
      sw.add_times(mb, double(-ymid));
      y = 0;
    }
    for (; y < ybot && y < fh; y++) {
      lw.add(tb), sw.add(mb);
      fill.span(y, lw, sw);
    }
  }
}

}  // namespace reference
