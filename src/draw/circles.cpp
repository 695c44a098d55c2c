#include "draw/circles.h"

#include <algorithm>
#include <cmath>

#include "core/crand.h"
#include "core/frames.h"
#include "core/simd_lanes.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "picture/colour_tables.h"

namespace {


// Calls plot(k, px, py) for the eight octant points of one step, k = 0..7.
template <typename Plot>
inline void octants(int32_t cx, int32_t cy, int32_t x, int32_t y, Plot plot) {
  plot(0, cx + x, cy + y);
  plot(1, cx - x, cy + y);
  plot(2, cx - x, cy - y);
  plot(3, cx + x, cy - y);
  plot(4, cx + y, cy + x);
  plot(5, cx - y, cy + x);
  plot(6, cx - y, cy - x);
  plot(7, cx + y, cy - x);
}

inline uint32_t* clipped(uint32_t* target, int32_t x, int32_t y) {
  return in_clip(x, y, frame_width, frame_height) ? target + int64_t(y) * frame_width + x : nullptr;
}

void draw_gates(uint8_t gates[8], int32_t density) {
  for (int k = 0; k < 8; k++) gates[k] = density > (crand() & 255);
}

// True when every pixel within reach of the centre (the radius plus one, the
// sign of r aside) lies inside the frame, so no pixel needs its own clip.
bool inside_frame(int32_t cx, int32_t cy, int32_t r) {
  int64_t reach = std::llabs(int64_t(r)) + 1;
  return int64_t(cx) - reach >= int64_t(frame_clip_x_min) && int64_t(cx) + reach < frame_width &&
         int64_t(cy) - reach >= int64_t(frame_clip_y_min) && int64_t(cy) + reach < frame_height;
}

// True when no point of the ring of radius r can land in the clip window:
// the walk's points lie within one pixel of the radius, so a ring wider than
// the window's farthest corner, or one whose box misses the window, draws
// nothing. Such rings (a radius of millions) are not walked at all.
bool ring_beyond_frame(int32_t cx, int32_t cy, int32_t r) {
  const int64_t x0 = frame_clip_x_min, y0 = frame_clip_y_min, x1 = int64_t(frame_width) - 1,
                y1 = int64_t(frame_height) - 1;
  if (x1 < x0 || y1 < y0) return true;
  const int64_t reach = int64_t(r) + 1;
  if (cx + reach < x0 || cx - reach > x1 || cy + reach < y0 || cy - reach > y1) return true;
  const int64_t dx = std::max(std::llabs(cx - x0), std::llabs(cx - x1));
  const int64_t dy = std::max(std::llabs(cy - y0), std::llabs(cy - y1));
  const int64_t inner = int64_t(r) - 1;
  return inner > 0 && inner * inner > dx * dx + dy * dy;
}

// Whether a pixel inside the frame takes part in a gated drawing.
inline bool gate_on(const tile_gate* gate, int32_t x, int32_t y) {
  return !gate || ((gate->on[gate->row_tile[y]] >> gate->col_tile[x]) & 1);
}

struct pixel_places {
  uint32_t* target;
  int64_t fw;
  int32_t cx, cy, x_min, y_min, width, height;
  bool inside;
  const tile_gate* gate;
  uint32_t x_span, y_span;
  // The clip window is read once: the pixel stores below may alias it.
  pixel_places(uint32_t* target_, int32_t cx_, int32_t cy_, int32_t r, const tile_gate* gate_ = nullptr)
      : target(target_), fw(frame_width), cx(cx_), cy(cy_), x_min(frame_clip_x_min), y_min(frame_clip_y_min),
        width(frame_width), height(frame_height), inside(inside_frame(cx_, cy_, r)), gate(gate_),
        x_span(width > x_min ? uint32_t(int64_t(width) - x_min) : 0),
        y_span(height > y_min ? uint32_t(int64_t(height) - y_min) : 0) {}
  // Whether a column or a row lies in the clip window: one unsigned
  // comparison each (a coordinate below the minimum wraps above the span).
  bool column_in(int32_t x) const { return uint32_t(x) - uint32_t(x_min) < x_span; }
  bool row_in(int32_t y) const { return uint32_t(y) - uint32_t(y_min) < y_span; }
  // Whether every pixel within reach of the centre on both axes lies in the
  // clip window.
  bool holds(int64_t reach) const {
    return cx - reach >= x_min && cx + reach < width && cy - reach >= y_min && cy + reach < height;
  }
};

// The weight terms of blend_pixel_alpha for colour c at weight a as 16-bit
// lanes of two pixels: (c * a) >> 8 per channel, and 255 - a.
struct alpha_terms {
  __m128i colour, keep;
  alpha_terms() = default;
  alpha_terms(uint32_t c, uint32_t a) {
    auto ch = [&](int shift) { return int16_t((((c >> shift) & 255) * a) >> 8); };
    colour = _mm_setr_epi16(ch(0), ch(8), ch(16), 0, ch(0), ch(8), ch(16), 0);
    keep = _mm_setr_epi16(int16_t(255 - a), int16_t(255 - a), int16_t(255 - a), 256, int16_t(255 - a),
                          int16_t(255 - a), int16_t(255 - a), 256);
  }
};

// blend_pixel_alpha of four pixels at one weight: o * (255 - a) fits in 16
// bits, so each channel is exactly the scalar one. The fourth byte's lane
// has colour 0 and keep 256, so it comes through the same arithmetic as it
// was.
inline __m128i alpha_blend4(__m128i px, const alpha_terms& t) {
  const __m128i z = _mm_setzero_si128();
  __m128i lo = _mm_add_epi16(t.colour, _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(px, z), t.keep), 8));
  __m128i hi = _mm_add_epi16(t.colour, _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(px, z), t.keep), 8));
  return _mm_packus_epi16(lo, hi);
}

// The terms of an outline step: inner weight in the low pixel's lanes,
// outer in the high one's, from the colour's lanes (colour_lanes).
inline alpha_terms step_terms(__m128i colour, uint32_t inner, uint32_t outer) {
  // The fourth lane's weight 0xFFFF gives keep 256 there (colour is 0).
  const __m128i fourth = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  __m128i w = _mm_or_si128(fourth, _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(inner)), _mm_set1_epi16(int16_t(outer))));
  alpha_terms t;
  t.colour = _mm_srli_epi16(_mm_mullo_epi16(colour, w), 8);
  t.keep = _mm_sub_epi16(_mm_set1_epi16(255), w);
  return t;
}

// Four pixels read one by one into one register, and written back.
inline __m128i load_four(const uint32_t* a, const uint32_t* b, const uint32_t* c, const uint32_t* d) {
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(simd::load4(a), simd::load4(b)),
                            _mm_unpacklo_epi32(simd::load4(c), simd::load4(d)));
}
inline void store_four(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, __m128i v) {
  *a = uint32_t(_mm_cvtsi128_si32(v));
  *b = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 1)));
  *c = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 2)));
  *d = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 3)));
}

// The colour's three channels as 16-bit lanes of two pixels, for weights
// that change from step to step.
inline __m128i colour_lanes(uint32_t c) {
  __m128i one = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(c & 0xFFFFFFu)), _mm_setzero_si128());
  return _mm_unpacklo_epi64(one, one);
}

// An outline step whose sixteen pixels all lie in the frame and all differ
// (so their order does not matter): on rows cy +- s the inner and outer
// pixels sit side by side and are read in pairs; on columns cx +- s they
// are read one by one. The terms are those of alpha_terms, per half.
inline void outline_step_inside(uint32_t* target, int64_t fw, int32_t cx, int32_t cy, int32_t n, int32_t s,
                                __m128i colour, uint32_t inner, uint32_t outer) {
  uint32_t* below = target + (cy + s) * fw + cx;
  uint32_t* above = target + (cy - s) * fw + cx;
  uint32_t* low = target + (cy + n) * fw + cx;   // row cy + n; cy + n + 1 one row on
  uint32_t* high = target + (cy - n) * fw + cx;  // row cy - n; cy - n - 1 one row back
  const alpha_terms io = step_terms(colour, inner, outer);
  alpha_terms oi, ii, oo;
  oi.colour = _mm_shuffle_epi32(io.colour, _MM_SHUFFLE(1, 0, 3, 2));
  oi.keep = _mm_shuffle_epi32(io.keep, _MM_SHUFFLE(1, 0, 3, 2));
  ii.colour = _mm_unpacklo_epi64(io.colour, io.colour), ii.keep = _mm_unpacklo_epi64(io.keep, io.keep);
  oo.colour = _mm_unpackhi_epi64(io.colour, io.colour), oo.keep = _mm_unpackhi_epi64(io.keep, io.keep);
  __m128i right = _mm_unpacklo_epi64(simd::load8(below + n), simd::load8(above + n));
  __m128i left = _mm_unpacklo_epi64(simd::load8(below - n - 1), simd::load8(above - n - 1));
  __m128i in = load_four(low + s, low - s, high - s, high + s);
  __m128i out = load_four(low + fw + s, low + fw - s, high - fw - s, high - fw + s);
  right = alpha_blend4(right, io);
  left = alpha_blend4(left, oi);
  in = alpha_blend4(in, ii);
  out = alpha_blend4(out, oo);
  simd::store8(below + n, right);
  simd::store8(above + n, _mm_unpackhi_epi64(right, right));
  simd::store8(below - n - 1, left);
  simd::store8(above - n - 1, _mm_unpackhi_epi64(left, left));
  store_four(low + s, low - s, high - s, high + s, in);
  store_four(low + fw + s, low + fw - s, high - fw - s, high - fw + s, out);
}

// The four pixels of a step on columns a, b and rows p, q, in the order
// (a, p), (b, p), (b, q), (a, q), all different, of which some may lie
// outside the frame or the gate.
__attribute__((always_inline)) inline void blend_group(const pixel_places& pl, int32_t a, int32_t b, int32_t p,
                                                       int32_t q, const alpha_terms& t) {
  const bool a_in = pl.column_in(a), b_in = pl.column_in(b), p_in = pl.row_in(p), q_in = pl.row_in(q);
  if (!((a_in | b_in) & (p_in | q_in))) return;
  uint32_t* const row_p = pl.target + (p_in ? int64_t(p) * pl.fw : 0);
  uint32_t* const row_q = pl.target + (q_in ? int64_t(q) * pl.fw : 0);
  if (a_in & b_in & p_in & q_in & !pl.gate) {
    store_four(row_p + a, row_p + b, row_q + b, row_q + a,
               alpha_blend4(load_four(row_p + a, row_p + b, row_q + b, row_q + a), t));
    return;
  }
  auto one = [&](uint32_t* row, int32_t x, int32_t y, bool on) {
    if (!on || !gate_on(pl.gate, x, y)) return;
    *(row + x) = uint32_t(_mm_cvtsi128_si32(alpha_blend4(simd::load4(row + x), t)));
  };
  one(row_p, a, p, a_in & p_in);
  one(row_p, b, p, b_in & p_in);
  one(row_q, b, q, b_in & q_in);
  one(row_q, a, q, a_in & q_in);
}

// An outline step (sixteen different pixels) of which some lie outside the
// frame or the gate.
inline void outline_step_clipped(const pixel_places& places, int32_t n, int32_t s, __m128i colour, uint32_t inner,
                                 uint32_t outer) {
  // A copy nobody points at stays in registers across the pixel stores.
  const pixel_places pl = places;
  const int32_t cx = pl.cx, cy = pl.cy;
  const alpha_terms io = step_terms(colour, inner, outer);
  alpha_terms ii, oo;
  ii.colour = _mm_unpacklo_epi64(io.colour, io.colour), ii.keep = _mm_unpacklo_epi64(io.keep, io.keep);
  oo.colour = _mm_unpackhi_epi64(io.colour, io.colour), oo.keep = _mm_unpackhi_epi64(io.keep, io.keep);
  blend_group(pl, cx + n, cx - n, cy + s, cy - s, ii);
  blend_group(pl, cx + n + 1, cx - n - 1, cy + s, cy - s, oo);
  blend_group(pl, cx + s, cx - s, cy + n, cy - n, ii);
  blend_group(pl, cx + s, cx - s, cy + n + 1, cy - n - 1, oo);
}

// A ring step (eight different pixels) of which some lie outside the frame.
inline void ring_step_clipped(const pixel_places& places, int32_t x, int32_t y, const alpha_terms& t) {
  const pixel_places pl = places;
  const int32_t cx = pl.cx, cy = pl.cy;
  blend_group(pl, cx + x, cx - x, cy + y, cy - y, t);
  blend_group(pl, cx + y, cx - y, cy + x, cy - x, t);
}

// A ring step whose eight pixels all lie in the frame and all differ.
inline void ring_step_inside(uint32_t* target, int64_t fw, int32_t cx, int32_t cy, int32_t x, int32_t y,
                             const alpha_terms& t) {
  uint32_t* a = target + (cy + y) * fw + cx;
  uint32_t* b = target + (cy - y) * fw + cx;
  uint32_t* c = target + (cy + x) * fw + cx;
  uint32_t* d = target + (cy - x) * fw + cx;
  __m128i near = alpha_blend4(load_four(a + x, a - x, b - x, b + x), t);
  __m128i far = alpha_blend4(load_four(c + y, c - y, d - y, d + y), t);
  store_four(a + x, a - x, b - x, b + x, near);
  store_four(c + y, c - y, d - y, d + y, far);
}

}  // namespace

void gfx_circle_plain(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb) {
  uint32_t c = colour_word(rgb);
  midpoint_walk(r, [&](int32_t x, int32_t y) {
    octants(cx, cy, x, y, [&](int, int32_t px, int32_t py) {
      if (uint32_t* p = clipped(target, px, py)) *p = c;
    });
  });
}

void gfx_circle_alpha(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha) {
  if (ring_beyond_frame(cx, cy, r)) return;
  uint32_t c = colour_word(rgb), a = uint32_t(alpha) & 255;
  alpha_terms terms(c, a);
  pixel_places places(target, cx, cy, r);
  midpoint_walk(r, [&](int32_t x, int32_t y) {
    // The eight points of a step differ unless x is 0 or x == y; those
    // steps keep their one-by-one order.
    if (x != 0 && x != y) {
      if (places.inside || places.holds(y)) {
        ring_step_inside(target, places.fw, cx, cy, x, y, terms);
        return;
      }
      ring_step_clipped(places, x, y, terms);
    } else {
      octants(cx, cy, x, y, [&](int, int32_t px, int32_t py) {
        if (uint32_t* p = clipped(target, px, py)) blend_pixel_alpha(p, c, a);
      });
    }
  });
}

void gfx_circle_sparse(uint32_t* target, int32_t cx, int32_t cy, int32_t r, int32_t density, const uint8_t* rgb) {
  uint8_t gates[8];
  draw_gates(gates, density);
  uint32_t c = colour_word(rgb);
  midpoint_walk(r, [&](int32_t x, int32_t y) {
    octants(cx, cy, x, y, [&](int k, int32_t px, int32_t py) {
      if (!gates[k]) return;
      if (uint32_t* p = clipped(target, px, py)) *p = c;
    });
  });
}

namespace {

// The runs of a disc, each exactly what the anti-aliased line along a row
// does to it. Such a line (slope 0, drawn left to right) is clipped to the
// frame and pulled in one pixel from the right and bottom edges; every pixel
// on it then takes the colour at the line's fixed weight and the pixel below
// it loses one from each colour byte (a Wu step of fraction 0). A line that
// shrinks to one pixel is stepped down a column instead, so its neighbour is
// the pixel to its right. The fourth byte always stays.
struct disc_runs {
  uint32_t* target;
  int64_t fw;
  int32_t width, height;
  uint32_t c, keep;   // colour word; weight of the old bytes on the line (16 bits)
  __m128i colour16;   // (c * (65535 - keep)) >> 16 per channel, two pixels
  __m128i keep16;
  const tile_gate* gate;

  disc_runs(uint32_t* target_, const uint8_t* rgb, int32_t alpha, const tile_gate* gate_)
      : target(target_), fw(frame_width), width(frame_width), height(frame_height), c(colour_word(rgb)),
        keep(((255 - (uint32_t(alpha) & 255)) * 65535) >> 8), gate(gate_) {
    const auto ch = [&](int shift) { return int16_t(((c >> shift) & 255) * (65535 - keep) >> 16); };
    colour16 = _mm_setr_epi16(ch(0), ch(8), ch(16), 0, ch(0), ch(8), ch(16), 0);
    keep16 = _mm_set1_epi16(int16_t(keep));
  }

  void on_one(uint32_t* p) const {
    uint32_t old = *p, a = 65535 - keep, out = old & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
      out |= ((((c >> shift) & 255) * a >> 16) + (((old >> shift) & 255) * keep >> 16)) << shift;
    *p = out;
  }
  // (x * keep) >> 16 of each byte plus the colour term: the sum stays below
  // 256, so the pack never saturates.
  void on_run(uint32_t* p, int64_t n) const {
    const __m128i z = _mm_setzero_si128(), fourth = _mm_set1_epi32(int32_t(0xFF000000u));
    int64_t i = 0;
    if (keep == 0) {
      // An opaque line: the old colour bytes weigh nothing, the colour term
      // is the whole pixel.
      const __m128i colour = _mm_packus_epi16(colour16, colour16);
      for (; i + 4 <= n; i += 4) simd::store16(p + i, _mm_or_si128(colour, _mm_and_si128(fourth, simd::load16(p + i))));
    }
    for (; i + 4 <= n; i += 4) {
      __m128i px = simd::load16(p + i);
      __m128i lo = _mm_add_epi16(colour16, _mm_mulhi_epu16(_mm_unpacklo_epi8(px, z), keep16));
      __m128i hi = _mm_add_epi16(colour16, _mm_mulhi_epu16(_mm_unpackhi_epi8(px, z), keep16));
      simd::store16(p + i, _mm_or_si128(_mm_andnot_si128(fourth, _mm_packus_epi16(lo, hi)), _mm_and_si128(fourth, px)));
    }
    for (; i < n; i++) on_one(p + i);
  }
  static void down_run(uint32_t* p, int64_t n) {
    const __m128i one = _mm_set1_epi32(0x00010101);
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) simd::store16(p + i, _mm_subs_epu8(simd::load16(p + i), one));
    for (; i < n; i++) p[i] = uint32_t(_mm_cvtsi128_si32(_mm_subs_epu8(_mm_cvtsi32_si128(int32_t(p[i])), one)));
  }

  // Calls op(first, last) for the runs of columns first..last of row y whose
  // tiles take part.
  template <typename Op>
  void gated(int32_t y, int32_t first, int32_t last, Op op) const {
    if (!gate) return op(first, last);
    int c0 = gate->col_tile[first], c1 = gate->col_tile[last];
    uint64_t bits = gate->on[gate->row_tile[y]] & (~0ull << c0) & ((2ull << c1) - 1);
    while (bits) {
      int s = __builtin_ctzll(bits);
      uint64_t off = ~(bits >> s);
      int e = off ? s + __builtin_ctzll(off) - 1 : 63;
      op(std::max(first, s ? gate->col_end[s - 1] : 0), std::min(last, gate->col_end[e] - 1));
      bits = e >= 63 ? 0 : bits & (~0ull << (e + 1));
    }
  }

  // The line along row y from column x0 to x1 (x0 <= x1).
  void line(int64_t y, int64_t x0, int64_t x1) const {
    if (y < 0 || y >= height || x1 < 0 || x0 >= width) return;
    int32_t a = int32_t(std::min<int64_t>(std::max<int64_t>(x0, 0), width - 2));
    int32_t b = int32_t(std::min<int64_t>(x1, width - 2));
    int32_t row = int32_t(std::min<int64_t>(y, height - 2));
    uint32_t* p = target + row * fw;
    if (a == b) {
      gated(row, a, a, [&](int32_t, int32_t) { on_one(p + a); });
      gated(row, a + 1, a + 1, [&](int32_t, int32_t) { down_run(p + a + 1, 1); });
      return;
    }
    gated(row, a, b, [&](int32_t f, int32_t l) { on_run(p + f, l - f + 1); });
    gated(row + 1, a, b, [&](int32_t f, int32_t l) { down_run(p + fw + f, l - f + 1); });
  }
};

}  // namespace

void gfx_circle_gated(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha,
                      const tile_gate* gate) {
  // The lines are pulled in from the right and bottom edges: a frame under
  // two pixels either way takes none.
  if (frame_width < 2 || frame_height < 2) return;
  const disc_runs runs(target, rgb, alpha, gate);
  const int64_t x_c = cx, y_c = cy;
  midpoint_walk(r, [&](int32_t x, int32_t y) {
    runs.line(y_c + y, x_c - x, x_c + x);
    runs.line(y_c - y, x_c - x, x_c + x);
    runs.line(y_c + x, x_c - y, x_c + y);
    runs.line(y_c - x, x_c - y, x_c + y);
  });
}

void gfx_circle(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha) {
  gfx_circle_gated(target, cx, cy, r, rgb, alpha, nullptr);
}

void gfx_circle_frame_blend(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint32_t* source,
                            int32_t level) {
  int32_t l = std::clamp(level, 0, 255) >> 1;
  const uint8_t* p_row = coltab + l * 256;
  const uint8_t* q_row = coltab + (127 - l) * 256;
  int32_t fw = frame_width, fh = frame_height;
  auto span = [&](int32_t start, int32_t length, int32_t row) {
    if (start < 0) {
      length += start;
      start = 0;
      if (length < 0) length = 0;
    }
    if (start > fw)
      length = 0;
    else if (start + length >= fw)
      length = fw - start;
    if (row < 0 || row >= fh || length <= 0) return;
    int64_t base = int64_t(row) * fw + start;
    for (int32_t i = 0; i < length; i++) {
      uint32_t s = source[base + i], t = target[base + i];
      uint32_t b = (p_row[s & 255] + q_row[t & 255]) & 255;
      uint32_t g = (p_row[(s >> 8) & 255] + q_row[(t >> 8) & 255]) & 255;
      uint32_t rr = (p_row[(s >> 16) & 255] + q_row[(t >> 16) & 255]) & 255;
      target[base + i] = 0xFF000000u | (rr << 16) | (g << 8) | b;
    }
  };
  midpoint_walk(r, [&](int32_t x, int32_t y) {
    span(cx - x, 2 * x, cy + y);
    span(cx - x, 2 * x, cy - y);
    span(cx - y, 2 * y, cy + x);
    span(cx - y, 2 * y, cy - x);
  });
}

namespace {

// Whether any pixel of an outline step may lie in the frame, tested before
// the square root (the outlines of swelled discs run mostly outside it): the
// step's n = int(sqrt(under)) is bounded through under alone. sqrt is
// correctly rounded, so under below (k - 1)^2 gives n below k and under at or
// above (k + 2)^2 gives n above k + 1; the one-wide margins keep the test on
// the safe side, and the pixels of a step it lets through are each clipped.
struct outline_reach {
  const pixel_places& pl;
  // under ranges in which n may put a pixel into the frame: across (columns
  // cx +- n and neighbours), down (rows cy +- n and neighbours), two each.
  double lo[4], hi[4];
  explicit outline_reach(const pixel_places& p) : pl(p) {
    // n such that c + n or c + n + 1 lies in [min, size), or c - n or
    // c - n - 1 does: n in [min - 1 - c, size - 1 - c] or [c - size, c - min].
    auto range = [](int64_t c, int64_t min, int64_t size, double* l, double* h) {
      const int64_t ends[2][2] = {{min - 1 - c, size - 1 - c}, {c - size, c - min}};
      for (int k = 0; k < 2; k++) {
        int64_t a = std::max<int64_t>(0, ends[k][0]), b = ends[k][1];
        if (b < a) {
          l[k] = 1.0, h[k] = 0.0;  // empty
          continue;
        }
        double below = double(std::max<int64_t>(0, a - 1)), above = double(b + 2);
        l[k] = a - 1 > 0 ? below * below : -1.0;
        h[k] = above * above;
      }
    };
    range(p.cx, p.x_min, p.width, lo, hi);
    range(p.cy, p.y_min, p.height, lo + 2, hi + 2);
  }
  bool may_touch(int32_t s, double under) const {
    const int64_t cx = pl.cx, cy = pl.cy;
    auto in = [&](int k) { return under >= lo[k] && under < hi[k]; };
    bool rows = (cy + s >= pl.y_min && cy + s < pl.height) || (cy - s >= pl.y_min && cy - s < pl.height);
    bool cols = (cx + s >= pl.x_min && cx + s < pl.width) || (cx - s >= pl.x_min && cx - s < pl.width);
    return (rows && (in(0) || in(1))) || (cols && (in(2) || in(3)));
  }
};

// The anti-aliased outline: at each step i the edge distance h splits one
// colour between the two pixels that straddle it, in eight pairs.
void aa_outline(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha,
                const uint8_t* gates, const tile_gate* gate = nullptr) {
  float rf = float(r);
  double squared = double(rf * rf);
  double a = double(float(alpha));
  int64_t k = int64_t(double(rf) * 0.7071067810822859);
  if (k + 1 < 0) return;
  uint32_t c = colour_word(rgb);
  auto blend = [&](int32_t x, int32_t y, uint32_t w) {
    uint32_t* p = clipped(target, x, y);
    if (p && gate_on(gate, x, y)) blend_pixel_alpha(p, c, w);
  };
  pixel_places places(target, cx, cy, r, gate);
  const outline_reach reach(places);
  const __m128i colour = colour_lanes(c);
  for (int64_t i = 0; i <= k + 1; i++) {
    float fi = float(i);
    double under = squared - double(fi * fi);
    if (under < 0.0) continue;
    if (!places.inside && !reach.may_touch(int32_t(i), under)) continue;
    double h = std::sqrt(under);
    int32_t n = int32_t(h);
    double f = h - n;
    uint32_t inner = uint32_t(int64_t((1.0 - f) * a)) & 255;
    uint32_t outer = uint32_t(int64_t(f * a)) & 255;
    int32_t s = int32_t(i);
    if (!gates && s >= 1 && n >= 1 && s != n && s != n + 1) {
      // The sixteen pixels of such a step all differ: eight inner ones at
      // one weight, eight outer ones at the other.
      if (!gate && (places.inside || places.holds(std::max(n + 1, s))))
        outline_step_inside(target, places.fw, cx, cy, n, s, colour, inner, outer);
      else
        outline_step_clipped(places, n, s, colour, inner, outer);
      continue;
    }
    const int32_t pairs[8][4] = {
        {cx + n, cy + s, 1, 0}, {cx - n, cy + s, -1, 0}, {cx - n, cy - s, -1, 0}, {cx + n, cy - s, 1, 0},
        {cx + s, cy + n, 0, 1}, {cx - s, cy + n, 0, 1},  {cx - s, cy - n, 0, -1}, {cx + s, cy - n, 0, -1},
    };
    for (int p = 0; p < 8; p++) {
      if (gates && !gates[p]) continue;
      blend(pairs[p][0], pairs[p][1], inner);
      blend(pairs[p][0] + pairs[p][2], pairs[p][1] + pairs[p][3], outer);
    }
  }
}

}  // namespace

void gfx_circle_aa(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha) {
  aa_outline(target, cx, cy, r, rgb, alpha, nullptr);
}

void gfx_circle_aa_gated(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha,
                         const tile_gate* gate) {
  aa_outline(target, cx, cy, r, rgb, alpha, nullptr, gate);
}

void gfx_circle_aa_sparse(uint32_t* target, int32_t cx, int32_t cy, int32_t r, int32_t density, const uint8_t* rgb,
                          int32_t alpha) {
  uint8_t gates[8];
  draw_gates(gates, density);
  aa_outline(target, cx, cy, r, rgb, alpha, gates);
}
