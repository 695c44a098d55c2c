#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/frames.h"
#include "draw/triangles.h"
#include "picture/picture.h"

namespace {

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

// The four quotients in two divisions of two lanes each (the same bits as
// four single ones).
tex_walker edge_step(const tex_point& from, const tex_point& to) {
  double dy = to.y - from.y;
  if (std::fabs(dy) < 1.0) return {0, 0, 0, 0};
  const __m128d d = _mm_set1_pd(dy);
  const __m128d xu = _mm_div_pd(_mm_set_pd(to.u - from.u, to.x - from.x), d);
  const __m128d vq = _mm_div_pd(_mm_set_pd(to.q - from.q, to.v - from.v), d);
  tex_walker s;
  _mm_storel_pd(&s.x, xu), _mm_storeh_pd(&s.u, xu), _mm_storel_pd(&s.v, vq), _mm_storeh_pd(&s.q, vq);
  return s;
}

// Rows skipped at once above the frame when the walk would otherwise step
// through an absurd number of them one by one.
constexpr int64_t ROW_STEP_LIMIT = 65536;

// Clamps both texel coordinates into the texture (a not-a-number lane
// becomes 0) and truncates them.
[[gnu::always_inline]] inline __m128i texel_of(__m128d uv, __m128d zero, __m128d limit) {
  return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(uv, zero), limit));
}

// Four pixels' texel indices (column + row x width) from their coordinates,
// for textures whose last column and row fit in 16 bits. The same texels as
// texel_of: the coordinates are first held to the last column and row (a
// not-a-number lane stays one), and truncated; a not-a-number or a
// coordinate at or below -2^31 becomes the most negative integer there,
// which packs with every other negative to -32768 and, as they do, is then
// raised to 0. With columns and rows as 16-bit pairs one multiply-add makes
// the four indices.
[[gnu::always_inline]] inline __m128i texel_indices(__m128d a, __m128d b, __m128d c, __m128d d, __m128d limit,
                                                    __m128i weights) {
  const __m128i ab = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_min_pd(limit, a)), _mm_cvttpd_epi32(_mm_min_pd(limit, b)));
  const __m128i cd = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_min_pd(limit, c)), _mm_cvttpd_epi32(_mm_min_pd(limit, d)));
  return _mm_madd_epi16(_mm_max_epi16(_mm_packs_epi32(ab, cd), _mm_setzero_si128()), weights);
}

// One row's span, set up before any pixel of it is drawn.
struct tex_span {
  uint32_t* out;  // the row
  int64_t first, end;
  __m128d uv, step;
  double q, dq;
};

// Spans set up together before they are drawn: their divisions then run
// side by side instead of each waiting behind the last span's pixels.
constexpr int SPAN_BATCH = 32;

struct tex_fill {
  uint32_t* target;
  const uint32_t* texels;
  int64_t tw, th;
  __m128d limit;
  bool write;
  // Every corner at one depth: q is the same all over the triangle, so every
  // span's q step is 0.
  bool one_depth;
  // The texture's last column and row fit in 16 bits: four pixels a step.
  bool by_four;
  __m128i weights;
  int pending = 0;
  tex_span spans[SPAN_BATCH];

  tex_fill(uint32_t* target, const picture* tex, bool write, bool one_depth)
      : target(target),
        texels(reinterpret_cast<const uint32_t*>(tex->pixels)),
        tw(tex->width),
        th(tex->height),
        limit(_mm_set_pd(double(tex->height - 1), double(tex->width - 1))),
        write(write),
        one_depth(one_depth),
        by_four(tex->width <= INT16_MAX && tex->height <= INT16_MAX + 1),
        weights(_mm_set1_epi32(int32_t(uint32_t(tex->width) << 16 | 1u))) {}

  // Inlined into the row walk, with the two ends taken by value: the walkers
  // then stay in registers. Read back from memory right after their
  // field-by-field stores, the span's paired loads would wait for the stores
  // to drain on every row.
  [[gnu::always_inline]] void span(int64_t y, const tex_walker& a, const tex_walker& b) {
    const tex_walker l = a.x <= b.x ? a : b;
    const tex_walker r = a.x <= b.x ? b : a;
    int64_t fw = frame_width;
    if (!(r.x - l.x > 0) || !(r.x > 0) || !(l.x < double(fw))) return;
    double n = (1.0 - l.x) + r.x;
    // U and V steps in one division of two lanes; q's step is 0 at one depth.
    const __m128d step = _mm_div_pd(_mm_set_pd(r.v - l.v, r.u - l.u), _mm_set1_pd(n));
    double dq = one_depth ? 0.0 : (r.q - l.q) / n;
    int64_t c0 = int64_t(l.x);
    int64_t end = std::min<int64_t>(c0 + int64_t(n), fw);
    __m128d uv = _mm_set_pd(l.v, l.u);
    double q = l.q;
    int64_t first = c0;
    if (c0 < 0) {
      first = 0;
      uv = _mm_sub_pd(uv, _mm_mul_pd(step, _mm_set1_pd(l.x)));
      q = l.q - dq * l.x;
    }
    if (!write || end <= first) return;
    spans[pending++] = {target + y * fw, first, end, uv, step, q, dq};
    if (pending == SPAN_BATCH) flush();
  }

  void flush() {
    for (int i = 0; i < pending; i++) draw(spans[i]);
    pending = 0;
  }

  [[gnu::always_inline]] void draw(const tex_span& s) const {
    uint32_t* out = s.out;
    const int64_t end = s.end;
    const __m128d step = s.step, zero = _mm_setzero_pd();
    __m128d uv = s.uv;
    int64_t x = s.first;
    double q = s.q;
    const double dq = s.dq;
    if (q == 1.0 && dq == 0.0) {
      // A flat triangle (every corner at depth 1): dividing by 1 changes no
      // bit, so the division is left out.
      if (by_four) {
        // Four pixels a step: their coordinates still advance one step at a
        // time.
        for (; x + 4 <= end; x += 4) {
          const __m128d a = uv, b = _mm_add_pd(a, step), c = _mm_add_pd(b, step), d = _mm_add_pd(c, step);
          uv = _mm_add_pd(d, step);
          const __m128i at = texel_indices(a, b, c, d, limit, weights);
          const uint64_t i01 = uint64_t(_mm_cvtsi128_si64(at)), i23 = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(at, at)));
          out[x] = texels[uint32_t(i01)], out[x + 1] = texels[i01 >> 32];
          out[x + 2] = texels[uint32_t(i23)], out[x + 3] = texels[i23 >> 32];
        }
      }
      for (; x < end; x++) {
        __m128i cr = texel_of(uv, zero, limit);
        int64_t col = _mm_cvtsi128_si32(cr), row = _mm_cvtsi128_si32(_mm_srli_si128(cr, 4));
        out[x] = texels[row * tw + col];
        uv = _mm_add_pd(uv, step);
      }
      return;
    }
    // U / q and V / q in one division of two lanes; four pixels a step as
    // above where the texture allows.
    if (by_four) {
      for (; x + 4 <= end; x += 4) {
        const __m128d a = uv, b = _mm_add_pd(a, step), c = _mm_add_pd(b, step), d = _mm_add_pd(c, step);
        const double qa = q, qb = qa + dq, qc = qb + dq, qd = qc + dq;
        uv = _mm_add_pd(d, step), q = qd + dq;
        const __m128i at = texel_indices(_mm_div_pd(a, _mm_set1_pd(qa)), _mm_div_pd(b, _mm_set1_pd(qb)),
                                         _mm_div_pd(c, _mm_set1_pd(qc)), _mm_div_pd(d, _mm_set1_pd(qd)), limit, weights);
        const uint64_t i01 = uint64_t(_mm_cvtsi128_si64(at)), i23 = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(at, at)));
        out[x] = texels[uint32_t(i01)], out[x + 1] = texels[i01 >> 32];
        out[x + 2] = texels[uint32_t(i23)], out[x + 3] = texels[i23 >> 32];
      }
    }
    for (; x < end; x++) {
      __m128i cr = texel_of(_mm_div_pd(uv, _mm_set1_pd(q)), zero, limit);
      int64_t col = _mm_cvtsi128_si32(cr), row = _mm_cvtsi128_si32(_mm_srli_si128(cr, 4));
      out[x] = texels[row * tw + col];
      uv = _mm_add_pd(uv, step);
      q += dq;
    }
  }
};

}  // namespace

void poly_fill_textured(uint32_t* target, int32_t slot, const poly3* tri, uint8_t mode) {
  if (slot < 0 || slot >= FILL_SLOTS || !tri || !target) return;
  const picture* tex = tri->texture;
  if (!tex || !tex->pixels || tex->width < 1 || tex->height < 1) return;
  const vertex3d* corners[3] = {tri->a, tri->b, tri->c};
  tex_point p[3];
  // A vertex at or behind the eye has no perspective: the face is not drawn.
  for (const vertex3d* c : corners)
    if (!(c->tz > 0.0f)) return;
  const bool one_depth = corners[0]->tz == corners[1]->tz && corners[1]->tz == corners[2]->tz;
  const double q0 = 1.0 / double(corners[0]->tz);
  for (int i = 0; i < 3; i++) {
    const vertex3d* c = corners[i];
    double q = one_depth ? q0 : 1.0 / double(c->tz);
    p[i] = {double(c->sx), double(c->sy), double(c->u * float(tex->width - 1)) * q,
            double(c->v * float(tex->height - 1)) * q, q};
  }
  if (p[0].y > p[1].y) std::swap(p[0], p[1]);
  if (p[1].y > p[2].y) std::swap(p[1], p[2]);
  if (p[0].y > p[1].y) std::swap(p[0], p[1]);
  const tex_point &top = p[0], &mid = p[1], &bot = p[2];
  tex_walker tm = edge_step(top, mid), mb = edge_step(mid, bot), tb = edge_step(top, bot);
  tex_fill fill(target, tex, mode == 0, one_depth);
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
  fill.flush();
}
