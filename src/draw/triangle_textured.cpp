#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "draw/triangles.h"
#include "picture/picture.h"

namespace {

// One end of a span: screen x and the perspective terms U = u' q, V = v' q,
// q = 1 / tz, held as the lane pairs (x, U) and (V, q), and the row y.
struct tex_point {
  __m128d xu, vq;
  double y;
};

// The walk down an edge, in the same lane pairs: each lane's sums are the
// ones four single sums would make. Kept in registers as pairs, the steps
// are never stored a half at a time and read back whole, which would wait
// on every edge for the halves' stores to drain.
struct tex_walker {
  __m128d xu, vq;
  double x() const { return _mm_cvtsd_f64(xu); }
  double q() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(vq, vq)); }
  // (U, V), as the spans step them.
  __m128d uv() const { return _mm_shuffle_pd(xu, vq, 1); }
  void set(const tex_point& p) { xu = p.xu, vq = p.vq; }
  void add(const tex_walker& s) { xu = _mm_add_pd(xu, s.xu), vq = _mm_add_pd(vq, s.vq); }
  void add_times(const tex_walker& s, double k) {
    const __m128d kk = _mm_set1_pd(k);
    xu = _mm_add_pd(xu, _mm_mul_pd(s.xu, kk)), vq = _mm_add_pd(vq, _mm_mul_pd(s.vq, kk));
  }
};

// The four quotients in two divisions of two lanes each (the same bits as
// four single ones).
tex_walker edge_step(const tex_point& from, const tex_point& to) {
  double dy = to.y - from.y;
  if (std::fabs(dy) < 1.0) return {_mm_setzero_pd(), _mm_setzero_pd()};
  const __m128d d = _mm_set1_pd(dy);
  return {_mm_div_pd(_mm_sub_pd(to.xu, from.xu), d), _mm_div_pd(_mm_sub_pd(to.vq, from.vq), d)};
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
  // The four pixels' divisions in one of 64-byte lanes.
  bool widest;
  __m128i weights;
  int pending = 0;
  tex_span spans[SPAN_BATCH];

  tex_fill(uint32_t* target, const picture* tex, bool write)
      : target(target),
        texels(reinterpret_cast<const uint32_t*>(tex->pixels)),
        tw(tex->width),
        th(tex->height),
        limit(_mm_set_pd(double(tex->height - 1), double(tex->width - 1))),
        write(write),
        one_depth(false),
        by_four(tex->width <= INT16_MAX && tex->height <= INT16_MAX + 1),
        widest(by_four && cpu_lane_bytes() >= 64),
        weights(_mm_set1_epi32(int32_t(uint32_t(tex->width) << 16 | 1u))) {}

  // Inlined into the row walk, with the two ends taken by value: the walkers
  // then stay in registers. Read back from memory right after their
  // field-by-field stores, the span's paired loads would wait for the stores
  // to drain on every row.
  [[gnu::always_inline]] void span(int64_t y, const tex_walker& a, const tex_walker& b) {
    const bool in_order = a.x() <= b.x();
    const tex_walker l = in_order ? a : b;
    const tex_walker r = in_order ? b : a;
    const double lx = l.x(), rx = r.x();
    int64_t fw = frame_width;
    if (!(rx - lx > 0) || !(rx > 0) || !(lx < double(fw))) return;
    double n = (1.0 - lx) + rx;
    // U and V steps in one division of two lanes; q's step is 0 at one depth.
    __m128d uv = l.uv();
    const __m128d step = _mm_div_pd(_mm_sub_pd(r.uv(), uv), _mm_set1_pd(n));
    double q = l.q();
    double dq = one_depth ? 0.0 : (r.q() - q) / n;
    int64_t c0 = int64_t(lx);
    int64_t end = std::min<int64_t>(c0 + int64_t(n), fw);
    int64_t first = c0;
    if (c0 < 0) {
      first = 0;
      uv = _mm_sub_pd(uv, _mm_mul_pd(step, _mm_set1_pd(lx)));
      q = q - dq * lx;
    }
    if (!write || end <= first) return;
    // The span's pixels are asked into the cache as it is queued: by the time
    // the queue is drawn, its stores find their lines there instead of each
    // waiting for a line of a frame far larger than the cache.
    _mm_prefetch(reinterpret_cast<const char*>(target + y * fw + first), _MM_HINT_T0);
    spans[pending++] = {target + y * fw, first, end, uv, step, q, dq};
    if (pending == SPAN_BATCH) flush();
  }

  void flush() {
    if (widest)
      flush_widest();
    else
      for (int i = 0; i < pending; i++) draw(spans[i]);
    pending = 0;
  }

  // The spans of draw, whose perspective steps divide the four pixels' U
  // and V by their q in one division of eight lanes: each lane's quotient
  // has the same bits as the two-lane divisions give, and the lanes go on
  // as texel_indices takes them. The divider takes about as long for eight
  // lanes as for two.
  __attribute__((target("avx512f,avx512dq,avx512vl"))) void flush_widest() const {
    const __m512d limit8 = _mm512_maskz_broadcast_f64x2(0xFF, limit);
    for (int i = 0; i < pending; i++) {
      const tex_span& s = spans[i];
      if (s.q == 1.0 && s.dq == 0.0) {
        draw(s);
        continue;
      }
      uint32_t* out = s.out;
      const int64_t end = s.end;
      const __m128d step = s.step;
      __m128d uv = s.uv;
      int64_t x = s.first;
      double q = s.q;
      const double dq = s.dq;
      const __m512d one_q = _mm512_set1_pd(q);
      for (; x + 4 <= end; x += 4) {
        const __m128i at = indices_widest(uv, q, step, dq, one_q, limit8);
        const uint64_t i01 = uint64_t(_mm_cvtsi128_si64(at));
        const uint64_t i23 = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(at, at)));
        out[x] = texels[uint32_t(i01)], out[x + 1] = texels[i01 >> 32];
        out[x + 2] = texels[uint32_t(i23)], out[x + 3] = texels[i23 >> 32];
      }
      // The last one to three pixels in one more step: the lanes past the
      // span are worked out and left unread.
      if (x < end) {
        const __m128i at = indices_widest(uv, q, step, dq, one_q, limit8);
        const uint64_t i01 = uint64_t(_mm_cvtsi128_si64(at));
        out[x] = texels[uint32_t(i01)];
        if (x + 1 < end) out[x + 1] = texels[i01 >> 32];
        if (x + 2 < end) out[x + 2] = texels[uint32_t(_mm_extract_epi32(at, 2))];
      }
    }
  }

  // Four pixels' texel indices as texel_indices gives them, their U and V
  // divided by their q in one division of eight lanes; uv and q step on past
  // them one pixel at a time.
  [[gnu::always_inline]] __attribute__((target("avx512f,avx512dq,avx512vl"))) inline __m128i indices_widest(
      __m128d& uv, double& q, __m128d step, double dq, __m512d one_q, __m512d limit8) const {
    const __m128d a = uv, b = _mm_add_pd(a, step), c = _mm_add_pd(b, step), d = _mm_add_pd(c, step);
    const double qa = q, qb = qa + dq, qc = qb + dq, qd = qc + dq;
    uv = _mm_add_pd(d, step), q = qd + dq;
    const __m512d ab = _mm512_maskz_insertf64x4(0xFF, _mm512_setzero_pd(), _mm256_set_m128d(b, a), 0);
    const __m512d abcd = _mm512_maskz_insertf64x4(0xFF, ab, _mm256_set_m128d(d, c), 1);
    const __m512d qs = dq == 0.0 ? one_q : _mm512_set_pd(qd, qd, qc, qc, qb, qb, qa, qa);
    const __m256i cr = _mm512_maskz_cvttpd_epi32(0xFF, _mm512_maskz_min_pd(0xFF, limit8, _mm512_div_pd(abcd, qs)));
    const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(cr), _mm256_extracti128_si256(cr, 1));
    return _mm_madd_epi16(_mm_max_epi16(packed, _mm_setzero_si128()), weights);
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

namespace {

bool texture_usable(const picture* tex) { return tex && tex->pixels && tex->width >= 1 && tex->height >= 1; }

// One face's spans, queued in the fill of its texture.
void walk_face(tex_fill& fill, const poly3* tri, const picture* tex) {
  const vertex3d* corners[3] = {tri->a, tri->b, tri->c};
  // A vertex at or behind the eye has no perspective: the face is not drawn.
  for (const vertex3d* c : corners)
    if (!(c->tz > 0.0f)) return;
  const bool one_depth = corners[0]->tz == corners[1]->tz && corners[1]->tz == corners[2]->tz;
  const double q0 = 1.0 / double(corners[0]->tz);
  // The corners are put in order from the top by their pointers, and only
  // then turned into span ends: swapping the ends themselves in memory left
  // their first reads waiting on stores that only partly held them.
  if (corners[0]->sy > corners[1]->sy) std::swap(corners[0], corners[1]);
  if (corners[1]->sy > corners[2]->sy) std::swap(corners[1], corners[2]);
  if (corners[0]->sy > corners[1]->sy) std::swap(corners[0], corners[1]);
  const float u_scale = float(tex->width - 1), v_scale = float(tex->height - 1);
  auto end_of = [&](const vertex3d* c) {
    const double q = one_depth ? q0 : 1.0 / double(c->tz);
    return tex_point{_mm_set_pd(double(c->u * u_scale) * q, double(c->sx)), _mm_set_pd(q, double(c->v * v_scale) * q),
                     double(c->sy)};
  };
  const tex_point top = end_of(corners[0]), mid = end_of(corners[1]), bot = end_of(corners[2]);
  tex_walker tm = edge_step(top, mid), mb = edge_step(mid, bot), tb = edge_step(top, bot);
  fill.one_depth = one_depth;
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

}  // namespace

void poly_fill_textured(uint32_t* target, int32_t slot, const poly3* tri, uint8_t mode) {
  if (slot < 0 || slot >= FILL_SLOTS || !tri || !target) return;
  const picture* tex = tri->texture;
  if (!texture_usable(tex)) return;
  tex_fill fill(target, tex, mode == 0);
  walk_face(fill, tri, tex);
  fill.flush();
}

void poly_fill_textured_faces(uint32_t* target, int32_t slot, const poly3* tris, int32_t count, uint8_t mode) {
  if (slot < 0 || slot >= FILL_SLOTS || !tris || !target) return;
  // Faces of one texture in a row share one queue of spans, drawn in the
  // faces' order: the divisions of the next faces' spans run beside the
  // pixels of the last ones.
  for (int32_t i = 0; i < count;) {
    const picture* tex = tris[i].texture;
    if (!texture_usable(tex)) {
      i++;
      continue;
    }
    tex_fill fill(target, tex, mode == 0);
    for (; i < count && tris[i].texture == tex; i++) walk_face(fill, &tris[i], tex);
    fill.flush();
  }
}
