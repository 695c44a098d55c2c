#include "draw/lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/frames.h"
#include "core/simd_lanes.h"
#include "draw/pixels.h"
#include "picture/colour_tables.h"

namespace {

int outcode(int32_t x, int32_t y) {
  int c = 0;
  if (x < 0) c |= 8;
  if (x >= frame_width) c |= 4;
  if (y < 0) c |= 1;
  if (y >= frame_height) c |= 2;
  return c;
}

// Truncates a float toward zero after clamping it into [lo, hi].
int32_t clamp_trunc(float v, int32_t lo, int32_t hi) {
  if (!(v >= float(lo))) return lo;  // also catches NaN
  if (v > float(hi)) return hi;
  return std::clamp(int32_t(v), lo, hi);
}

// Moves one outside point onto the window by the four edge rules, each rule
// reading the point's current values but the outcode taken before any move.
void move_point(int32_t* x, int32_t* y, int code, float dx, float dy) {
  int32_t w1 = frame_width - 1, h1 = frame_height - 1;
  if (code & 4) {
    *y = clamp_trunc(float(int64_t(w1) - *x) / dx * dy + float(*y), 0, h1);
    *x = w1;
  }
  if (code & 8) {
    *y = clamp_trunc(float(-int64_t(*x)) / dx * dy + float(*y), 0, h1);
    *x = 0;
  }
  if (code & 1) {
    *x = clamp_trunc(float(-int64_t(*y)) / dy * dx + float(*x), 0, w1);
    *y = 0;
  }
  if (code & 2) {
    *x = clamp_trunc(float(int64_t(h1) - *y) / dy * dx + float(*x), 0, w1);
    *y = h1;
  }
}

// A clipped line ready to be stepped from its left (x-major) or top end.
struct line_walk {
  bool xmajor;
  int32_t major0, minor0;
  int32_t n;      // major distance
  int64_t slope;  // minor step per major step, 16.16
};

bool line_setup(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool pull_in, line_walk& w) {
  // Both ends inside the frame: the clipper would leave them as they are.
  bool inside = uint32_t(x0) < uint32_t(frame_width) && uint32_t(x1) < uint32_t(frame_width) &&
                uint32_t(y0) < uint32_t(frame_height) && uint32_t(y1) < uint32_t(frame_height);
  if (!inside && gfx_clip_line(&x0, &y0, &x1, &y1) < 0) return false;
  if (pull_in) {
    // Keeps the neighbour pixel of the anti-aliased step inside the frame.
    if (frame_width < 2 || frame_height < 2) return false;
    x0 = std::min(x0, frame_width - 2);
    x1 = std::min(x1, frame_width - 2);
    y0 = std::min(y0, frame_height - 2);
    y1 = std::min(y1, frame_height - 2);
  }
  w.xmajor = std::abs(x1 - x0) > std::abs(y1 - y0);
  if (w.xmajor) {
    if (x0 > x1) std::swap(x0, x1), std::swap(y0, y1);
    w.major0 = x0, w.minor0 = y0, w.n = x1 - x0;
    w.slope = w.n && y1 != y0 ? (int64_t(y1) * 65536 - int64_t(y0) * 65536) / w.n : 0;
  } else {
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
    w.major0 = y0, w.minor0 = x0, w.n = y1 - y0;
    w.slope = w.n && x1 != x0 ? (int64_t(x1) * 65536 - int64_t(x0) * 65536) / w.n : 0;
  }
  return true;
}

// Calls visit(x, y, fraction) for steps first, first + step, ... up to n.
template <typename Visit>
void walk_steps(const line_walk& w, int32_t first, int32_t step, Visit visit) {
  if (step < 1) step = 1;  // a zero step would never advance
  for (int64_t i = first; i <= w.n; i += step) {
    int64_t pos = int64_t(w.minor0) * 65536 + i * w.slope;
    int32_t m = int32_t(pos >> 16);
    uint32_t f = uint32_t(pos & 0xFFFF);
    int32_t major = w.major0 + int32_t(i);
    if (w.xmajor)
      visit(major, m, f);
    else
      visit(m, major, f);
  }
}

inline uint32_t wu_channel(uint32_t c, uint32_t a, uint32_t old, uint32_t o) {
  return ((c * a) >> 16) + ((old * o) >> 16);
}

// Blends colour word c into pixel p with colour weight a and old weight o
// (16-bit weights); the fourth byte stays.
inline void wu_blend(uint32_t* p, uint32_t c, uint32_t a, uint32_t o) {
  uint32_t old = *p;
  uint32_t b = wu_channel(c & 255, a, old & 255, o);
  uint32_t g = wu_channel((c >> 8) & 255, a, (old >> 8) & 255, o);
  uint32_t r = wu_channel((c >> 16) & 255, a, (old >> 16) & 255, o);
  *p = (old & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

void plain_line(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step,
                const uint8_t* rgb) {
  line_walk w;
  if (!line_setup(x0, y0, x1, y1, false, w)) return;
  uint32_t c = colour_word(rgb);
  int64_t fw = frame_width;
  walk_steps(w, 0, step, [&](int32_t x, int32_t y, uint32_t) { target[y * fw + x] = c; });
}

// Four steps of a line at once, in SSE2 lanes: weights, then the blend of
// four pixels, with exactly the arithmetic of one step (wu_blend).

// (v * t) >> 8 for 32-bit lanes v < 65536 and t < 256 in every 16-bit lane.
inline __m128i scale8(__m128i v, __m128i t16) {
  __m128i lo = _mm_mullo_epi16(v, t16), hi = _mm_mulhi_epu16(v, t16);
  return _mm_or_si128(_mm_srli_epi16(lo, 8), _mm_slli_epi16(hi, 8));
}

// The old-pixel weights of four steps from their 16.16 positions: o1 for the
// pixel on the line, o2 for its neighbour.
// An opaque line (t = 0) adds nothing to either weight.
inline void wu_weights(__m128i pos, __m128i t16, bool opaque, __m128i& o1, __m128i& o2) {
  const __m128i low = _mm_set1_epi32(0xFFFF);
  __m128i f = _mm_and_si128(pos, low);
  __m128i g = _mm_xor_si128(f, low);
  o1 = opaque ? f : _mm_add_epi32(f, scale8(g, t16));
  o2 = opaque ? g : _mm_add_epi32(g, scale8(f, t16));
}

// The colour of wu_blend in the lanes of wu_blend_words: blue and red of
// every pixel, and green.
struct wu_colour {
  __m128i br, g;
};

inline wu_colour wu_colour_of(uint32_t c) {
  return {_mm_set1_epi32(int32_t(c & 0x00FF00FFu)), _mm_set1_epi32(int32_t((c >> 8) & 255))};
}

// wu_blend of four pixels, each with its old-pixel weight o (< 65536) in
// its own 32-bit lane, without shuffles: blue and red sit in the two 16-bit
// halves of a pixel's lane, green (and the fourth byte) in those of the lane
// moved down a byte, and the weight is doubled into both halves. (x * w)
// >> 16 of two 16-bit values is exactly _mm_mulhi_epu16 and 65535 - o is o
// with its bits flipped; each sum is at most 254, so it stays within its
// byte; the fourth byte stays.
inline __m128i wu_blend_words(__m128i px, __m128i o, const wu_colour& colour) {
  const __m128i bytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i w = _mm_or_si128(o, _mm_slli_epi32(o, 16));
  const __m128i k = _mm_xor_si128(w, _mm_set1_epi32(-1));
  const __m128i br = _mm_add_epi16(_mm_mulhi_epu16(_mm_and_si128(px, bytes), w), _mm_mulhi_epu16(colour.br, k));
  const __m128i g = _mm_add_epi16(_mm_mulhi_epu16(_mm_and_si128(_mm_srli_epi32(px, 8), bytes), w),
                                  _mm_mulhi_epu16(colour.g, k));
  const __m128i fourth = _mm_set1_epi32(int32_t(0xFF000000u));
  return _mm_or_si128(_mm_or_si128(br, _mm_slli_epi32(_mm_and_si128(g, _mm_set1_epi32(255)), 8)),
                      _mm_and_si128(px, fourth));
}

inline __m128i gather4(uint32_t* const p[4]) {
  return _mm_setr_epi32(int32_t(*p[0]), int32_t(*p[1]), int32_t(*p[2]), int32_t(*p[3]));
}

inline void scatter4(uint32_t* const p[4], __m128i v) {
  *p[0] = uint32_t(_mm_cvtsi128_si32(v));
  *p[1] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 1)));
  *p[2] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 2)));
  *p[3] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 3)));
}

// One step of the anti-aliased line, one pixel at a time (the ends of runs).
inline void wu_step(uint32_t* p, int64_t beside, uint32_t c, uint32_t t, uint32_t f) {
  uint32_t g = 65535 - f;
  uint32_t o1 = f + ((t * g) >> 8);
  uint32_t o2 = g + ((t * f) >> 8);
  wu_blend(p, c, 65535 - o1, o1);
  wu_blend(p + beside, c, 65535 - o2, o2);
}

// The colour of an anti-aliased line and its lanes, made once a line (or
// once a polyline).
struct wu_pen {
  uint32_t c, t;  // colour word; 255 - alpha
  __m128i t16;    // t in every 16-bit lane
  wu_colour colour;
};

inline wu_pen pen_of_word(uint32_t c, int32_t alpha) {
  wu_pen pen;
  pen.c = c;
  pen.t = 255 - (uint32_t(alpha) & 255);
  pen.colour = wu_colour_of(c);
  pen.t16 = _mm_set1_epi16(int16_t(pen.t));
  return pen;
}

inline wu_pen pen_of(const uint8_t* rgb, int32_t alpha) { return pen_of_word(colour_word(rgb), alpha); }

// The longest major length wu_short draws.
constexpr int32_t SHORT_MAJOR = 32;

// The most steps of a polyline segment drawn by the pair walk: longer ones
// go to wu_line's groups of four.
constexpr int32_t POLY_SHORT_STEPS = 16;

// The minor step per major step (16.16) of a line of major length n
// 0..SHORT_MAJOR and minor length d -n..n: d * 65536 / n truncated, 0 when n
// is 0.
struct short_slopes {
  int32_t of[SHORT_MAJOR + 1][2 * SHORT_MAJOR + 1];
  constexpr short_slopes() : of{} {
    for (int n = 1; n <= SHORT_MAJOR; n++)
      for (int d = -n; d <= n; d++) of[n][d + SHORT_MAJOR] = d * 65536 / n;
  }
};
constexpr short_slopes kShortSlopes;

// Two steps of a line in one register: step a's pixel and neighbour, then
// step b's. Each pixel's old weight comes from its step's fraction f: o1 =
// f + ((t * g) >> 8) on the line and o2 = g + ((t * f) >> 8) beside it, g
// being 65535 - f, that is f with its low 16 bits flipped: one sum u + ((v
// * t) >> 8) over lanes u = f, g, f', g' and v = g, f, g', f'.
// colour holds step a's colour in lanes 0 and 1 and step b's in lanes 2
// and 3 (the steps of two segments of a shaded polyline may differ). An
// opaque line (t = 0) adds nothing to u.
inline void wu_pair(uint32_t* pa, uint32_t* qa, int32_t fa, uint32_t* pb, uint32_t* qb, int32_t fb,
                    const wu_colour& colour, __m128i t16, bool opaque) {
  const __m128i low = _mm_set1_epi32(0xFFFF);
  const __m128i u = _mm_setr_epi32(fa, fa ^ 0xFFFF, fb, fb ^ 0xFFFF);
  const __m128i o = opaque ? u : _mm_add_epi32(u, scale8(_mm_xor_si128(u, low), t16));
  uint32_t* const at[4] = {pa, qa, pb, qb};
  scatter4(at, wu_blend_words(gather4(at), o, colour));
}

// Step a in colour ca, step b in cb.
inline void wu_pair(uint32_t* pa, uint32_t* qa, int32_t fa, const wu_colour& ca, uint32_t* pb, uint32_t* qb,
                    int32_t fb, const wu_colour& cb, __m128i t16, bool opaque) {
  const wu_colour both = {_mm_unpacklo_epi64(ca.br, cb.br), _mm_unpacklo_epi64(ca.g, cb.g)};
  wu_pair(pa, qa, fa, pb, qb, fb, both, t16, opaque);
}

inline void wu_pair(uint32_t* pa, uint32_t* qa, int32_t fa, uint32_t* pb, uint32_t* qb, int32_t fb,
                    const wu_pen& pen) {
  wu_pair(pa, qa, fa, pb, qb, fb, pen.colour, pen.t16, pen.t == 0);
}

// A line along a row or a column (slope 0): every step has fraction 0, so
// the pixel on the line takes one fixed weight and its neighbour keeps
// (old * 65535) >> 16, which is old - 1 for every non-zero byte: a saturating
// subtraction of 1 from each colour byte.
void wu_straight(uint32_t* target, const line_walk& w, int64_t first, int32_t step, uint32_t c, uint32_t t,
                 const wu_colour& colour) {
  int64_t fw = frame_width;
  int64_t along = w.xmajor ? 1 : fw, beside = w.xmajor ? fw : 1;
  uint32_t* p = w.xmajor ? target + int64_t(w.minor0) * fw + w.major0 : target + int64_t(w.major0) * fw + w.minor0;
  const __m128i on = _mm_set1_epi32(int32_t((t * 65535) >> 8));
  const __m128i one = _mm_set1_epi32(0x00010101);
  int64_t i = first;
  if (w.xmajor && step == 1) {
    for (; i + 3 <= w.n; i += 4) {
      uint32_t* q = p + i;
      simd::store16(q, wu_blend_words(simd::load16(q), on, colour));
      simd::store16(q + fw, _mm_subs_epu8(simd::load16(q + fw), one));
    }
  } else if (!w.xmajor) {
    // Each step's pixel and its right-hand neighbour side by side: the
    // neighbour's lanes take weight 65535, which is the same subtraction.
    const __m128i pair = _mm_setr_epi32(int32_t((t * 65535) >> 8), 65535, 0, 0);
    for (; i <= w.n; i += step) {
      uint32_t* q = p + i * along;
      simd::store8(q, wu_blend_words(simd::load8(q), pair, colour));
    }
  }
  for (; i <= w.n; i += step) wu_step(p + i * along, beside, c, t, 0);
}

// wu_blend_words of pixels 0, 2, 4 and 6 from p on, with weights o; pixels
// 1, 3, 5 and 7 keep their bytes.
inline void every_other(uint32_t* p, __m128i o, const wu_colour& colour) {
  const __m128 lo = _mm_castsi128_ps(simd::load16(p)), hi = _mm_castsi128_ps(simd::load16(p + 4));
  const __m128i on = wu_blend_words(_mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))), o, colour);
  const __m128i between = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
  simd::store16(p, _mm_unpacklo_epi32(on, between));
  simd::store16(p + 4, _mm_unpackhi_epi32(on, between));
}

// How many steps ahead a column-like walk fetches its rows.
constexpr int64_t STEPS_AHEAD = 4;

// A slanted line, four steps at a time. No two steps touch one pixel, so
// the order of the blends within a group does not matter.
template <bool XMajor>
void wu_slanted(uint32_t* target, const line_walk& w, int64_t i, int32_t step, uint32_t c, uint32_t t,
                const wu_colour& colour) {
  // Both ends lie inside the frame, so every position is a non-negative
  // 16.16 value below 8192 * 65536: 32 bits hold it.
  const __m128i t16 = _mm_set1_epi16(int16_t(t));
  const int64_t fw = frame_width;
  const int64_t along = XMajor ? 1 : fw, across = XMajor ? fw : 1, beside = XMajor ? fw : 1;
  const int64_t ds = int64_t(step) * w.slope, jump = int64_t(step) * along;
  int64_t pos = int64_t(w.minor0) * 65536 + i * w.slope;
  int64_t major = (w.major0 + i) * along;
  if (!XMajor && jump * int64_t(sizeof(uint32_t)) % 4096 == 0) {
    // Steps whose rows lie a multiple of 4 KB apart (frames 1024 or 2048
    // wide): every step's pixels share their address's low twelve bits, and
    // four steps' loads and stores in flight at once wait on each other and
    // on the lines fetched ahead; one step at a time was 1.4-1.8x faster.
    for (; i <= w.n; i += step, pos += ds, major += jump)
      wu_step(target + major + (pos >> 16), beside, c, t, uint32_t(pos & 0xFFFF));
    return;
  }
  const int64_t ahead = STEPS_AHEAD * jump * int64_t(sizeof(uint32_t));  // bytes
  // The four steps' positions in lanes, moved on a group at a time (the
  // low 32 bits of each position are the position).
  __m128i lanes = _mm_setr_epi32(int32_t(pos), int32_t(pos + ds), int32_t(pos + 2 * ds), int32_t(pos + 3 * ds));
  const __m128i group = _mm_set1_epi32(int32_t(4 * ds));
  for (; i + 3 * int64_t(step) <= w.n;
       i += 4 * int64_t(step), pos += 4 * ds, major += 4 * jump, lanes = _mm_add_epi32(lanes, group)) {
    const int64_t p1 = pos + ds, p2 = p1 + ds, p3 = p2 + ds;
    __m128i o1, o2;
    wu_weights(lanes, t16, t == 0, o1, o2);
    if (XMajor && step <= 2 && (pos >> 16) == (p3 >> 16)) {
      uint32_t* const q = target + major + (pos >> 16) * fw;
      if (step == 1) {
        // Four steps on one row: the pixels and their neighbours are runs.
        simd::store16(q, wu_blend_words(simd::load16(q), o1, colour));
        simd::store16(q + fw, wu_blend_words(simd::load16(q + fw), o2, colour));
      } else {
        // Four steps on one row, two pixels apart: the eight pixels from
        // the first step on are read whole, the steps' pixels blended
        // together and the pixels between written back as they were. The
        // last step lies left of the frame's last column, so the eighth
        // pixel is in the row.
        every_other(q, o1, colour);
        every_other(q + fw, o2, colour);
      }
      continue;
    }
    uint32_t* const p[4] = {target + major + (pos >> 16) * across, target + major + jump + (p1 >> 16) * across,
                            target + major + 2 * jump + (p2 >> 16) * across,
                            target + major + 3 * jump + (p3 >> 16) * across};
    if (!XMajor) {
      // Every step is on a row of its own, far from the last: the rows some
      // steps ahead are fetched now so that the fetches overlap. Those
      // steps' pixels sit within a few pixels of the current ones' columns,
      // so the fetch goes there; a fetch is a hint only, it never faults
      // (past the frame neither) and never changes a pixel.
      for (int j = 0; j < 4; j++)
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p[j]) + uintptr_t(ahead)), _MM_HINT_T0);
      // Each step's two pixels sit side by side: two steps to a register.
      __m128i a = _mm_unpacklo_epi64(simd::load8(p[0]), simd::load8(p[1]));
      __m128i b = _mm_unpacklo_epi64(simd::load8(p[2]), simd::load8(p[3]));
      a = wu_blend_words(a, _mm_unpacklo_epi32(o1, o2), colour);
      b = wu_blend_words(b, _mm_unpackhi_epi32(o1, o2), colour);
      simd::store8(p[0], a);
      simd::store8(p[1], _mm_unpackhi_epi64(a, a));
      simd::store8(p[2], b);
      simd::store8(p[3], _mm_unpackhi_epi64(b, b));
    } else {
      scatter4(p, wu_blend_words(gather4(p), o1, colour));
      uint32_t* const q[4] = {p[0] + fw, p[1] + fw, p[2] + fw, p[3] + fw};
      scatter4(q, wu_blend_words(gather4(q), o2, colour));
    }
  }
  // The last one to three steps: two at a time, then one alone.
  for (; i + step <= w.n; i += 2 * int64_t(step), pos += 2 * ds, major += 2 * jump) {
    uint32_t* const pa = target + major + (pos >> 16) * across;
    uint32_t* const pb = target + major + jump + ((pos + ds) >> 16) * across;
    wu_pair(pa, pa + beside, int32_t(pos & 0xFFFF), pb, pb + beside, int32_t((pos + ds) & 0xFFFF), colour, t16, t == 0);
  }
  if (i <= w.n) wu_step(target + major + (pos >> 16) * across, beside, c, t, uint32_t(pos & 0xFFFF));
}

// The walk of a short segment from its step first on: step k (from 0) sits
// at base + k * along + (pos_k >> 16) * across with pos_k = pos + k * slope,
// its neighbour beside it; steps counts them.
struct short_walk {
  uint32_t* base;
  int64_t along, across, beside, pos, slope;
  int32_t steps;
  bool xmajor;
};

// The walk of a segment of major length n <= SHORT_MAJOR from (x0, y0) to
// (x1, y1) with both ends inside columns 0..frame_width-2 and rows
// 0..frame_height-2, where the clipper and the pull-in leave it as it is:
// from the end with the smaller major coordinate, minor axis in 16.16.
[[gnu::always_inline]] inline short_walk short_walk_of(uint32_t* target, int64_t fw, int32_t x0, int32_t y0, int32_t x1,
                                                       int32_t y1, int32_t first) {
  const int32_t dx = x1 - x0, dy = y1 - y0;
  const int32_t ax = std::abs(dx), ay = std::abs(dy);
  const bool xmajor = ax > ay;
  const int32_t n = xmajor ? ax : ay;
  const bool flip = (xmajor ? dx : dy) < 0;
  const int32_t sx = flip ? x1 : x0, sy = flip ? y1 : y0;
  const int32_t d = flip ? -(xmajor ? dy : dx) : (xmajor ? dy : dx);
  short_walk w;
  w.slope = kShortSlopes.of[n][d + SHORT_MAJOR];
  w.along = xmajor ? 1 : fw, w.across = xmajor ? fw : 1, w.beside = xmajor ? fw : 1;
  const int64_t major0 = xmajor ? sx : sy, minor0 = xmajor ? sy : sx;
  w.base = target + (major0 + first) * w.along;
  w.pos = minor0 * 65536 + first * w.slope;
  w.steps = n - first + 1;
  w.xmajor = xmajor;
  return w;
}

// The steps of a short segment (short_walk_of), two at a time, then the last
// one alone. No two steps of one segment touch one pixel, so the blends
// within it may go in any order. The lanes hold what wu_pair's do: step a's
// pixel and neighbour, then step b's; their fractions f and 65535 - f come
// from the 16.16 positions kept in the lanes (only the low 16 bits count, so
// 32 bits hold them).
[[gnu::always_inline]] inline void wu_short(uint32_t* target, int64_t fw, int32_t x0, int32_t y0, int32_t x1,
                                            int32_t y1, int32_t first, const wu_pen& pen) {
  const short_walk w = short_walk_of(target, fw, x0, y0, x1, y1, first);
  const __m128i low = _mm_set1_epi32(0xFFFF), flip = _mm_setr_epi32(0, 0xFFFF, 0, 0xFFFF);
  const __m128i advance = _mm_set1_epi32(int32_t(2 * w.slope));
  const bool opaque = pen.t == 0;
  __m128i at = _mm_setr_epi32(int32_t(w.pos), int32_t(w.pos), int32_t(w.pos + w.slope), int32_t(w.pos + w.slope));
  auto weights = [&] {
    const __m128i u = _mm_xor_si128(_mm_and_si128(at, low), flip);
    return opaque ? u : _mm_add_epi32(u, scale8(_mm_xor_si128(u, low), pen.t16));
  };
  int64_t pos = w.pos;
  int32_t k = 0;
  if (!w.xmajor) {
    // A step's pixel and its neighbour sit side by side: one load per step.
    uint32_t* row = w.base;
    for (; k + 1 < w.steps; k += 2, pos += 2 * w.slope, row += 2 * fw, at = _mm_add_epi32(at, advance)) {
      uint32_t* const p0 = row + (pos >> 16);
      uint32_t* const p1 = row + fw + ((pos + w.slope) >> 16);
      const __m128i px = wu_blend_words(_mm_unpacklo_epi64(simd::load8(p0), simd::load8(p1)), weights(), pen.colour);
      simd::store8(p0, px);
      simd::store8(p1, _mm_unpackhi_epi64(px, px));
    }
    if (k < w.steps) {
      uint32_t* const p0 = row + (pos >> 16);
      simd::store8(p0, wu_blend_words(simd::load8(p0), weights(), pen.colour));
    }
    return;
  }
  for (; k + 1 < w.steps; k += 2, pos += 2 * w.slope, at = _mm_add_epi32(at, advance)) {
    uint32_t* const p0 = w.base + k + (pos >> 16) * fw;
    uint32_t* const p1 = w.base + k + 1 + ((pos + w.slope) >> 16) * fw;
    uint32_t* const px[4] = {p0, p0 + fw, p1, p1 + fw};
    scatter4(px, wu_blend_words(gather4(px), weights(), pen.colour));
  }
  if (k < w.steps) {
    uint32_t* const p0 = w.base + k + (pos >> 16) * fw;
    const __m128i r = wu_blend_words(_mm_setr_epi32(int32_t(p0[0]), int32_t(p0[fw]), 0, 0), weights(), pen.colour);
    p0[0] = uint32_t(_mm_cvtsi128_si32(r));
    p0[fw] = uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(r, 1)));
  }
}

// True when both ends lie in columns 0..frame_width-2 and rows
// 0..frame_height-2 (xmax and ymax, of a frame of at least 2x2) and the line
// is short enough for wu_short, with fewer than most_steps steps.
inline bool short_inside(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t first, uint32_t xmax, uint32_t ymax,
                         int32_t most_steps) {
  if (!(uint32_t(x0) <= xmax && uint32_t(x1) <= xmax && uint32_t(y0) <= ymax && uint32_t(y1) <= ymax)) return false;
  const int32_t n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  return n <= SHORT_MAJOR && n - first < most_steps;
}

// The anti-aliased (Wu) line: each step blends the pixel on the line and its
// neighbour below (x-major) or to the right (y-major). The clipped and pulled
// in walk never leaves the frame, so no step needs a clip of its own.
void wu_line(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step, const wu_pen& pen,
             uint8_t skip_first) {
  line_walk w;
  if (uint32_t(x0) < uint32_t(frame_width - 1) && uint32_t(x1) < uint32_t(frame_width - 1) &&
      uint32_t(y0) < uint32_t(frame_height - 1) && uint32_t(y1) < uint32_t(frame_height - 1) &&
      frame_width < 32768 && frame_height < 32768) {
    // Both ends where neither the clipper nor the pull-in moves them: the
    // walk straight from the ends, its slope a 32-bit division (the minor
    // length times 65536 fits 31 bits).
    const int32_t dx = x1 - x0, dy = y1 - y0;
    w.xmajor = std::abs(dx) > std::abs(dy);
    const bool flip = (w.xmajor ? dx : dy) < 0;
    w.major0 = w.xmajor ? (flip ? x1 : x0) : (flip ? y1 : y0);
    w.minor0 = w.xmajor ? (flip ? y1 : y0) : (flip ? x1 : x0);
    w.n = std::abs(w.xmajor ? dx : dy);
    const int32_t d = flip ? -(w.xmajor ? dy : dx) : (w.xmajor ? dy : dx);
    w.slope = w.n ? d * 65536 / w.n : 0;
  } else if (!line_setup(x0, y0, x1, y1, true, w)) {
    return;
  }
  if (step < 1) step = 1;  // a zero step would never advance
  const uint32_t c = pen.c, t = pen.t;
  int64_t i = skip_first ? 1 : 0;
  if (i + 3 * int64_t(step) > w.n) {
    // Fewer than four steps (the short segments of curves and meshes): one
    // at a time, without setting up the lanes.
    int64_t fw = frame_width;
    int64_t along = w.xmajor ? 1 : fw, across = w.xmajor ? fw : 1, beside = w.xmajor ? fw : 1;
    for (; i <= w.n; i += step) {
      int64_t pos = int64_t(w.minor0) * 65536 + i * w.slope;
      wu_step(target + (w.major0 + i) * along + (pos >> 16) * across, beside, c, t, uint32_t(pos & 0xFFFF));
    }
    return;
  }
  if (w.slope == 0)
    wu_straight(target, w, i, step, c, t, pen.colour);
  else if (w.xmajor)
    wu_slanted<true>(target, w, i, step, c, t, pen.colour);
  else
    wu_slanted<false>(target, w, i, step, c, t, pen.colour);
}

void wu_line(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step, const uint8_t* rgb,
             int32_t alpha, uint8_t skip_first) {
  const int32_t first = skip_first ? 1 : 0;
  const wu_pen pen = pen_of(rgb, alpha);
  if (step == 1 && frame_width >= 2 && frame_height >= 2 &&
      short_inside(x0, y0, x1, y1, first, uint32_t(frame_width - 2), uint32_t(frame_height - 2), SHORT_MAJOR + 1)) {
    wu_short(target, frame_width, x0, y0, x1, y1, first, pen);
    return;
  }
  wu_line(target, x0, y0, x1, y1, step, pen, skip_first);
}

void blend_line(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step,
                const uint8_t* rgb, int32_t level) {
  line_walk w;
  if (!line_setup(x0, y0, x1, y1, false, w)) return;
  // Rows level and 127 - level must both be weight rows.
  level = std::clamp(level, 0, 127);
  const uint8_t* keep = coltab + (127 - level) * 256;
  const uint8_t* row = coltab + level * 256;
  uint32_t cr = row[rgb[0]], cg = row[rgb[1]], cb = row[rgb[2]];
  int64_t fw = frame_width;
  walk_steps(w, 0, step, [&](int32_t x, int32_t y, uint32_t) {
    uint32_t* p = target + y * fw + x;
    uint32_t old = *p;
    uint32_t b = (cb + keep[old & 255]) & 255;
    uint32_t g = (cg + keep[(old >> 8) & 255]) & 255;
    uint32_t r = (cr + keep[(old >> 16) & 255]) & 255;
    *p = (old & 0xFF000000u) | (r << 16) | (g << 8) | b;
  });
}

}  // namespace

int gfx_clip_line(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  float dx = float(int64_t(*x1) - *x0);
  float dy = float(int64_t(*y1) - *y0);
  int c0 = outcode(*x0, *y0), c1 = outcode(*x1, *y1);
  if ((c0 | c1) == 0) return 0;
  if (c0 & c1) return -1;
  if (c0) {
    move_point(x0, y0, c0, dx, dy);
    c0 = outcode(*x0, *y0);
    c1 = outcode(*x1, *y1);
    if ((c0 | c1) == 0) return 0;
  }
  if (c1) move_point(x1, y1, c1, dx, dy);
  return 0;
}

void gfx_line(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb) {
  plain_line(target, x0, y0, x1, y1, 1, rgb);
}

void gfx_line_step(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step,
                   const uint8_t* rgb) {
  plain_line(target, x0, y0, x1, y1, step, rgb);
}

void gfx_line_step_listed(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step,
                          const uint8_t* rgb, std::vector<line_point>& written) {
  line_walk w;
  if (!line_setup(x0, y0, x1, y1, false, w)) return;
  const uint32_t c = colour_word(rgb);
  const int64_t fw = frame_width;
  walk_steps(w, 0, step, [&](int32_t x, int32_t y, uint32_t) {
    target[y * fw + x] = c;
    written.push_back({x, y});
  });
}

void gfx_line_aa(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb,
                 int32_t alpha, uint8_t skip_first) {
  wu_line(target, x0, y0, x1, y1, 1, rgb, alpha, skip_first);
}

void gfx_line_aa_alpha(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step,
                       const uint8_t* rgb, int32_t alpha, uint8_t skip_first) {
  wu_line(target, x0, y0, x1, y1, step, rgb, alpha, skip_first);
}

namespace {

// The polylines, in one colour or (Shaded) in colours[i] for the segment
// ending at points[i].
template <bool Shaded>
void polyline(uint32_t* target, const line_point* points, const uint32_t* colours, int32_t count, uint32_t colour,
              int32_t alpha, uint8_t skip_first) {
  // Frames narrower or lower than 2 pixels take no anti-aliased line at all.
  if (count < 2 || frame_width < 2 || frame_height < 2) return;
  const int32_t first = skip_first ? 1 : 0;
  wu_pen pen = pen_of_word(Shaded ? colours[1] & 0xFFFFFFu : colour, alpha);
  const int64_t fw = frame_width;
  const uint32_t xmax = uint32_t(frame_width - 2), ymax = uint32_t(frame_height - 2);
  // The steps of short segments are blended two at a time across segment
  // ends: a step is held until the next one comes. Two steps touching no
  // common pixel may be blended together in any order; a step touching a
  // pixel of the held one waits until the held one is drawn alone.
  alignas(8) uint32_t spare[2] = {};
  uint32_t *held_p = nullptr, *held_q = nullptr;
  int32_t held_f = 0;
  wu_colour held_c = pen.colour;
  auto flush = [&] {
    if (held_p) wu_pair(held_p, held_q, held_f, spare, spare + 1, 0, held_c, pen.t16, pen.t == 0);
    held_p = nullptr;
  };
  // Rows are not fetched ahead: the points run close together, the loads of
  // one step pair already overlap those of the next, and fetches ahead cost
  // more than they save, most of all where the rows are in the cache.
  for (int32_t i = 1; i < count; i++) {
    const line_point a = points[i - 1], b = points[i];
    // A segment of no length that skips its first point draws nothing (curve
    // samples often land on one pixel).
    if (first && a.x == b.x && a.y == b.y) continue;
    if (Shaded && (colours[i] & 0xFFFFFFu) != pen.c) pen = pen_of_word(colours[i] & 0xFFFFFFu, alpha);
    if (!short_inside(a.x, a.y, b.x, b.y, first, xmax, ymax, POLY_SHORT_STEPS)) {
      flush();
      wu_line(target, a.x, a.y, b.x, b.y, 1, pen, skip_first);
      continue;
    }
    const short_walk w = short_walk_of(target, fw, a.x, a.y, b.x, b.y, first);
    auto pixel = [&](int32_t k, int64_t pos) { return w.base + k * w.along + (pos >> 16) * w.across; };
    int32_t k = 0;
    int64_t pos = w.pos;
    if (held_p && w.steps > 0) {
      // The held step goes with this segment's first one unless they share
      // a pixel.
      uint32_t* const p = pixel(0, pos);
      uint32_t* const q = p + w.beside;
      if (p == held_p || p == held_q || q == held_p || q == held_q) {
        flush();
      } else {
        wu_pair(held_p, held_q, held_f, held_c, p, q, int32_t(pos & 0xFFFF), pen.colour, pen.t16, pen.t == 0);
        held_p = nullptr;
        k = 1, pos += w.slope;
      }
    }
    // Within one segment no two steps share a pixel.
    for (; k + 1 < w.steps; k += 2, pos += 2 * w.slope) {
      uint32_t* const p0 = pixel(k, pos);
      uint32_t* const p1 = pixel(k + 1, pos + w.slope);
      wu_pair(p0, p0 + w.beside, int32_t(pos & 0xFFFF), p1, p1 + w.beside, int32_t((pos + w.slope) & 0xFFFF), pen);
    }
    if (k < w.steps) {
      held_p = pixel(k, pos), held_q = held_p + w.beside, held_f = int32_t(pos & 0xFFFF), held_c = pen.colour;
    }
  }
  flush();
}

}  // namespace

void gfx_polyline_aa(uint32_t* target, const line_point* points, int32_t count, const uint8_t* rgb, int32_t alpha,
                     uint8_t skip_first) {
  polyline<false>(target, points, nullptr, count, colour_word(rgb), alpha, skip_first);
}

void gfx_polyline_aa_shaded(uint32_t* target, const line_point* points, const uint32_t* colours, int32_t count,
                            int32_t alpha, uint8_t skip_first) {
  polyline<true>(target, points, colours, count, 0, alpha, skip_first);
}

void gfx_line_callback(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, line_colour_fn callback,
                       void* context, int32_t level, uint8_t skip_first) {
  line_walk w;
  if (!line_setup(x0, y0, x1, y1, false, w)) return;
  int64_t fw = frame_width, fh = frame_height;
  bool xmajor = w.xmajor;
  walk_steps(w, skip_first ? 1 : 0, 1, [&](int32_t x, int32_t y, uint32_t f) {
    int64_t index = y * fw + x;
    uint32_t colour = callback(int32_t(index * 4), x, y, context, level);
    uint32_t ca = colour >> 24;
    uint32_t t = 255 - ca;
    uint32_t g = 65535 - f;
    uint32_t o1 = f + ((t * g) >> 8);
    uint32_t o2 = g + ((t * f) >> 8);
    uint32_t a1 = xmajor ? g - ((t * g + 255) >> 8) : 65535 - o1;
    uint32_t a2 = 65535 - o2;
    auto stroke = [&](uint32_t* p, uint32_t a, uint32_t o) {
      uint32_t old_a = *p >> 24;
      wu_blend(p, colour, a, o);
      uint32_t na = std::min<uint32_t>(255, old_a + ((a * ca) >> 16));
      *p = (*p & 0x00FFFFFFu) | (na << 24);
    };
    stroke(target + index, a1, o1);
    // The neighbour is kept inside the frame: it is left out on the last row
    // (x-major) or the last column (y-major).
    if (xmajor) {
      if (y + 1 < fh) stroke(target + index + fw, a2, o2);
    } else if (x + 1 < fw) {
      stroke(target + index + 1, a2, o2);
    }
  });
}

void gfx_line_blend(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb,
                    int32_t level) {
  blend_line(target, x0, y0, x1, y1, 1, rgb, level);
}

void gfx_rect(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb) {
  gfx_line(target, x0, y0, x1, y0, rgb);
  gfx_line(target, x1, y0, x1, y1, rgb);
  gfx_line(target, x1, y1, x0, y1, rgb);
  gfx_line(target, x0, y1, x0, y0, rgb);
}

void gfx_rect_aa(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb,
                 int32_t alpha) {
  gfx_line_aa(target, x0, y0, x1, y0, rgb, alpha, 0);
  gfx_line_aa(target, x1, y0, x1, y1, rgb, alpha, 0);
  gfx_line_aa(target, x1, y1, x0, y1, rgb, alpha, 0);
  gfx_line_aa(target, x0, y1, x0, y0, rgb, alpha, 0);
}

void gfx_triangle_outline(uint32_t* target, const poly3* tri, const uint8_t* rgb) {
  gfx_triangle_outline_alpha(target, tri, rgb, 255);
}

void gfx_triangle_outline_alpha(uint32_t* target, const poly3* tri, const uint8_t* rgb, int32_t alpha) {
  const vertex3d *a = tri->a, *b = tri->b, *c = tri->c;
  gfx_line_aa(target, a->sx, a->sy, b->sx, b->sy, rgb, alpha, 0);
  gfx_line_aa(target, a->sx, a->sy, c->sx, c->sy, rgb, alpha, 0);
  gfx_line_aa(target, c->sx, c->sy, b->sx, b->sy, rgb, alpha, 0);
}

void gfx_triangle_outline_blend(uint32_t* target, const poly3* tri, int32_t step, const uint8_t* rgb,
                                int32_t alpha) {
  const vertex3d *a = tri->a, *b = tri->b, *c = tri->c;
  gfx_line_aa_alpha(target, a->sx, a->sy, b->sx, b->sy, step, rgb, alpha, 0);
  gfx_line_aa_alpha(target, a->sx, a->sy, c->sx, c->sy, step, rgb, alpha, 0);
  gfx_line_aa_alpha(target, c->sx, c->sy, b->sx, b->sy, step, rgb, alpha, 0);
}

void gfx_line_step2_work(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb) {
  plain_line(frame_work, x0, y0, x1, y1, 2, rgb);
}

void gfx_line_step3_work(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb) {
  plain_line(frame_work, x0, y0, x1, y1, 3, rgb);
}

void gfx_line_blend_step2_work(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb,
                               int32_t level) {
  blend_line(frame_work, x0, y0, x1, y1, 2, rgb, level);
}

namespace {

// Smallest k >= 0 with base + k * step >= limit (step > 0).
int64_t first_at_or_above(int64_t base, int64_t step, int64_t limit) {
  return base >= limit ? 0 : (limit - base + step - 1) / step;
}

}  // namespace

void edge_walk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* min_table, int32_t* max_table,
               int32_t rows) {
  int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  bool xmajor = std::llabs(dx) > std::llabs(dy);
  int64_t major = xmajor ? std::llabs(dx) : std::llabs(dy);
  int64_t minor = xmajor ? dy : dx;
  int64_t step = major ? std::llabs(minor) * 65536 / major : 0;
  if (minor < 0) step = -step;
  int64_t dir = (xmajor ? dx : dy) < 0 ? -1 : 1;
  const int64_t pos0 = int64_t(xmajor ? y0 : x0) * 65536 + 32768;
  const int64_t m0 = xmajor ? x0 : y0;
  auto record = [&](int64_t y, int64_t x) {
    int32_t xi = int32_t(x);
    if (xi < min_table[y]) min_table[y] = xi;
    if (xi > max_table[y]) max_table[y] = xi;
  };
  if (rows <= 0) return;
  if (!xmajor) {
    // Step k lies on row m0 + dir * k: only the steps on rows 0..rows-1.
    int64_t k0 = dir > 0 ? std::max<int64_t>(0, -m0) : std::max<int64_t>(0, m0 - (rows - 1));
    int64_t k1 = dir > 0 ? std::min<int64_t>(major, rows - 1 - m0) : std::min<int64_t>(major, m0);
    int64_t pos = pos0 + k0 * step, y = m0 + dir * k0;
    for (int64_t k = k0; k <= k1; k++, pos += step, y += dir) record(y, pos >> 16);
    return;
  }
  // Step k lies on row (pos0 + k * step) >> 16, which moves one way only, so
  // the steps on rows 0..rows-1 are one run of k. In x-major walks the
  // column m0 + dir * k moves one way too: a row's extremes are the columns
  // of its first and last step.
  const int64_t top = 0, bottom = int64_t(rows) * 65536;  // positions of rows 0..rows-1
  int64_t k0, k1;
  if (step == 0) {
    if (pos0 < top || pos0 >= bottom) return;
    record(pos0 >> 16, m0);
    record(pos0 >> 16, m0 + dir * major);
    return;
  }
  if (step > 0) {
    if (pos0 >= bottom) return;
    k0 = first_at_or_above(pos0, step, top);
    k1 = std::min(major, (bottom - 1 - pos0) / step);
  } else {
    if (pos0 < top) return;
    k0 = first_at_or_above(-pos0, -step, 1 - bottom);
    k1 = std::min(major, (pos0 - top) / -step);
  }
  if (std::llabs(step) * 8 > 65536) {
    // Steep: rows change every few steps, so step one at a time.
    int64_t pos = pos0 + k0 * step, x = m0 + dir * k0;
    for (int64_t k = k0; k <= k1; k++, pos += step, x += dir) record(pos >> 16, x);
    return;
  }
  // Shallow: one row at a time, its last step found by division.
  for (int64_t k = k0; k <= k1;) {
    int64_t pos = pos0 + k * step, row = pos >> 16;
    int64_t last = step > 0 ? ((row + 1) * 65536 - 1 - pos0) / step : (pos0 - row * 65536) / -step;
    last = std::min(last, k1);
    record(row, m0 + dir * k);
    record(row, m0 + dir * last);
    k = last + 1;
  }
}

void line_scan_edges(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* min_table, int32_t* max_table) {
  if (gfx_clip_line(&x0, &y0, &x1, &y1) < 0) return;
  edge_walk(x0, y0, x1, y1, min_table, max_table, frame_height);
}
