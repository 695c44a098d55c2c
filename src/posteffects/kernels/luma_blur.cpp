// LUMA BLUR and EMBOSS BLUR: each byte the sum of eight ring samples, each a
// eighth of its byte, at a radius the pixel's brightness, its byte or the
// local gradient chooses. Steps that would leave the frame fall back to 0.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

constexpr uint32_t COLOUR = 0x00FFFFFFu;

// (p >> 3) & 0x1F1F1F keeps each byte's own top five bits; eight such bytes
// sum to at most 248, so the bytes never carry into each other.
inline uint32_t eighths(uint32_t p) { return (p >> 3) & 0x1F1F1Fu; }

// Pixels i0..i1-1 of the frame of eighths, made ahead so each ring sample is
// a single load.
void eighths_rows(const uint32_t* s, uint32_t* e, size_t i0, size_t i1) {
  const __m128i five = _mm_set1_epi32(0x1F1F1F);
  size_t i = i0;
  for (; i + 4 <= i1; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e + i), _mm_and_si128(_mm_srli_epi32(p, 3), five));
  }
  for (; i < i1; i++) e[i] = eighths(s[i]);
}

// The frame's eighths in the calling thread's scratch (render workers never
// share it), room made for n pixels.
uint32_t* eighths_scratch(size_t n) {
  thread_local std::vector<uint32_t> scratch;
  if (scratch.size() < n) scratch.resize(n);
  return scratch.data();
}

const uint32_t* eighths_of(const uint32_t* s, size_t n) {
  uint32_t* e = eighths_scratch(n);
  eighths_rows(s, e, 0, n);
  return e;
}

// Each sample as it is (a frame of eighths) or its eighths taken on the way
// (the frame itself).
template <bool Direct>
inline uint32_t sample(uint32_t p) { return Direct ? eighths(p) : p; }

// The eight samples at radius r around c, every step inside the frame.
template <bool Direct = false>
inline uint32_t ring_inside(const uint32_t* c, int r, int w) {
  const ptrdiff_t d = ptrdiff_t(r), v = ptrdiff_t(r) * w;
  auto e = sample<Direct>;
  return e(c[-d]) + e(c[d]) + e(c[-v]) + e(c[-v - d]) + e(c[-v + d]) + e(c[v]) + e(c[v - d]) + e(c[v + d]);
}

// The eight samples at radius r around pixel (x, y) of a w x h frame, c
// pointing at it, summed; a step that would leave the frame stays at 0.
template <bool Direct = false>
inline uint32_t ring_clipped(const uint32_t* c, int w, int h, int x, int y, int r) {
  if (x >= r && x + r < w && y >= r && y + r < h) return ring_inside<Direct>(c, r, w);
  const int left = x - r >= 0 ? r : 0, right = x + r < w ? r : 0;
  const ptrdiff_t up = y - r >= 0 ? ptrdiff_t(r) * w : 0, down = y + r < h ? ptrdiff_t(r) * w : 0;
  auto e = sample<Direct>;
  return e(c[-left]) + e(c[right]) + e(c[-up]) + e(c[-up - left]) + e(c[-up + right]) + e(c[down]) +
         e(c[down - left]) + e(c[down + right]);
}

// Sweeps every pixel of the frame: pixel(x, y, ring) gets the ring function
// that fits (x, y) when the largest radius is R: the pixels at least R from
// every edge take the unclipped one without a check.
template <class Pixel>
void sweep(const uint32_t* e, int w, int h, int R, Pixel pixel) {
  for (int y = 0; y < h; y++) {
    const uint32_t* row = e + size_t(y) * w;
    auto clipped = [&](int x) { return [=](int r) { return ring_clipped(row + x, w, h, x, y, r); }; };
    const bool rows_inside = y >= R && y + R < h;
    const int a = rows_inside ? std::min(R, w) : w;
    const int b = rows_inside ? std::max(w - R, a) : w;
    int x = 0;
    for (; x < a; x++) pixel(x, y, clipped(x));
    for (; x < b; x++) pixel(x, y, [c = row + x, w](int r) { return ring_inside(c, r, w); });
    for (; x < w; x++) pixel(x, y, clipped(x));
  }
}

// The ring of radius 0 around pixel p: eight samples of p itself, each
// byte's top five bits times eight, i.e. the byte with its low bits cleared.
inline uint32_t ring_zero(uint32_t p) { return p & 0x00F8F8F8u; }

// Three colour bytes from their own radii, one ring when the radii agree.
template <class Ring>
inline uint32_t three_rings(uint32_t p, int rb, int rg, int rr, Ring ring) {
  if (rb == rg && rg == rr) return rb == 0 ? ring_zero(p) : ring(rb) & COLOUR;
  return (ring(rb) & 0xFFu) | (ring(rg) & 0xFF00u) | (ring(rr) & 0xFF0000u);
}

// The radii of four pixels in lanes, by the level table's rule for the sum
// of their colour bytes: level x (767 - sum) / 767 (mode 0) or level x sum /
// 767 (mode 1). n / 767 (n < 2^18) lies at least 1/767 below the next
// integer, while n times the smallest float not below 1/767 overshoots it by
// under 255 x 2^-22 and never falls short: truncating the product gives the
// exact floor, without a division on the way to the rings' addresses.
const float by767 = [] {
  float c = 1.0f / 767.0f;
  return double(c) * 767.0 < 1.0 ? std::nextafter(c, 1.0f) : c;
}();

inline __m128i radii_of_four(__m128i p, int mode, __m128i level) {
  const __m128i byte = _mm_set1_epi32(255);
  const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(p, byte), _mm_and_si128(_mm_srli_epi32(p, 8), byte)),
                                    _mm_and_si128(_mm_srli_epi32(p, 16), byte));
  const __m128i k = mode == 0 ? _mm_sub_epi32(_mm_set1_epi32(767), sum) : sum;
  const __m128i n = _mm_madd_epi16(k, level);  // k and level below 2^15 in the low half of each lane
  return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(n), _mm_set1_ps(by767)));
}

// The rings of radius r around four neighbouring pixels at c, each inside
// the frame, one pixel a lane; the colour bytes only. Radius 0 samples the
// pixel itself eight times, as ring_zero takes it.
inline __m128i ring_of_four(const uint32_t* c, int r, int w) {
  const ptrdiff_t d = r, v = ptrdiff_t(r) * w;
  auto at = [c](ptrdiff_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k)); };
  const __m128i up = _mm_add_epi32(_mm_add_epi32(at(-v - d), at(-v)), at(-v + d));
  const __m128i down = _mm_add_epi32(_mm_add_epi32(at(v - d), at(v)), at(v + d));
  const __m128i mid = _mm_add_epi32(at(-d), at(d));
  return _mm_and_si128(_mm_add_epi32(_mm_add_epi32(up, down), mid), _mm_set1_epi32(int(COLOUR)));
}

// The colour bytes of four neighbouring pixels at c (rings inside the frame)
// whose radii are in the lanes of rv. Mostly the four share one radius or
// two neighbouring ones: one ring in lanes for each, kept in the lanes of
// that radius.
inline __m128i rings_of_four(const uint32_t* c, __m128i rv, int w) {
  const __m128i one = _mm_set1_epi32(1);
  __m128i lo = _mm_min_epi16(rv, _mm_shuffle_epi32(rv, 0x4E));  // radii are below 2^15
  lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, 0xB1));
  const __m128i d = _mm_sub_epi32(rv, lo);
  const int r = _mm_cvtsi128_si32(lo);
  if (_mm_movemask_epi8(_mm_cmpgt_epi32(d, one)) == 0) {
    const __m128i v = ring_of_four(c, r, w), m = _mm_cmpeq_epi32(d, one);
    if (!_mm_movemask_epi8(m)) return v;
    return _mm_xor_si128(v, _mm_and_si128(m, _mm_xor_si128(v, ring_of_four(c, r + 1, w))));
  }
  // Radii further apart (large levels, edges in the picture): one ring a
  // pixel, which is cheaper than a ring in lanes for each radius.
  alignas(16) int32_t rs[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(rs), rv);
  auto ring = [&](int k) { return int(ring_inside(c + k, rs[k], w) & COLOUR); };
  return _mm_setr_epi32(ring(0), ring(1), ring(2), ring(3));
}

// Room for the radii of a row's groups of four in the calling thread's
// scratch.
int32_t* radii_scratch(int w) {
  thread_local std::vector<int32_t> scratch;
  if (scratch.size() < size_t(w) + 4) scratch.resize(size_t(w) + 4);
  return scratch.data();
}

// One row y of the whole-pixel pass, erow its row of eighths: four pixels a
// step wherever their rings stay inside the frame, the others one by one.
void luma_blur_row(const uint32_t* in, const uint32_t* erow, uint32_t* out, int w, int h, int y, int R, uint8_t mode,
                   uint8_t level, const int* rad) {
  const bool rows_inside = y >= R && y + R < h;
  const int a = rows_inside ? std::min(R, w) : w;
  const int b = rows_inside ? std::max(w - R, a) : w;
  auto single = [&](int x, auto ring) {
    const uint32_t p = in[x];
    const int r = rad[(p & 255) + (p >> 8 & 255) + (p >> 16 & 255)];
    out[x] = (out[x] & 0xFF000000u) | (r ? ring(r) & COLOUR : ring_zero(p));
  };
  auto clipped = [&](int x) { return [=](int r) { return ring_clipped(erow + x, w, h, x, y, r); }; };
  const __m128i lv = _mm_set1_epi32(level), alpha = _mm_set1_epi32(int(0xFF000000u));
  int x = 0;
  for (; x < a; x++) single(x, clipped(x));
  // The radii first, for the whole row: the rings' addresses and choices
  // then wait for a load, not for the radii's long chain, whenever a
  // choice was guessed wrong.
  int32_t* radii = radii_scratch(w);
  for (int i = x; i + 4 <= b; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(radii + i),
                     radii_of_four(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), mode, lv));
  for (; x + 4 <= b; x += 4) {
    const __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(radii + x));
    __m128i* o = reinterpret_cast<__m128i*>(out + x);
    _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), alpha), rings_of_four(erow + x, rv, w)));
  }
  for (; x < b; x++) single(x, [c = erow + x, w](int r) { return ring_inside(c, r, w); });
  for (; x < w; x++) single(x, clipped(x));
}

// The whole-pixel pass. Its frame of eighths is made a band of rows at a
// time (with the R rows its rings reach above and below the band), so it
// is still in cache when the rings sample it.
void luma_blur_bands(const uint32_t* s, uint32_t* t, int w, int h, int R, uint8_t mode, uint8_t level,
                     const int* rad) {
  const int band = std::max(64, 4 * R);
  uint32_t* e = eighths_scratch(size_t(w) * std::min(h, band + 2 * R));
  for (int y0 = 0; y0 < h; y0 += band) {
    const int y1 = std::min(h, y0 + band), e0 = std::max(0, y0 - R), e1 = std::min(h, y1 + R);
    eighths_rows(s + size_t(e0) * w, e, 0, size_t(e1 - e0) * w);
    for (int y = y0; y < y1; y++)
      luma_blur_row(s + size_t(y) * w, e + size_t(y - e0) * w, t + size_t(y) * w, w, h, y, R, mode, level, rad);
  }
}

// One radius per pixel (from the sum of its colour bytes) or per colour byte
// (from that byte); the fourth byte of the spare frame stays.
template <bool PerByte>
void luma_blur(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  if (mode > 1 || !spare_pass_ready(frame, slot)) return;
  constexpr int N = PerByte ? 256 : 768;
  int rad[N];
  luma_level_table(rad, N, mode, level);
  const int R = std::max(rad[0], rad[N - 1]);
  const int w = frame_width, h = frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  // Up to a largest radius of 12 a radius spans at least 64 steps of the
  // colour sum, more than neighbouring pixels of most pictures differ by, so
  // four neighbours mostly share a radius or two and the rings in lanes pay;
  // larger levels spread the radii of four neighbours and go pixel by pixel.
  if (!PerByte && R <= 12) {
    luma_blur_bands(s, t, w, h, R, mode, level, rad);
    swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
    return;
  }
  const uint32_t* e = eighths_of(s, size_t(w) * h);
  sweep(e, w, h, R, [&](int x, int y, auto ring) {
    const uint32_t p = s[size_t(y) * w + x];
    uint32_t& o = t[size_t(y) * w + x];
    uint32_t v;
    if constexpr (PerByte)
      v = three_rings(p, rad[p & 255], rad[p >> 8 & 255], rad[p >> 16 & 255], ring);
    else if (const int r = rad[(p & 255) + (p >> 8 & 255) + (p >> 16 & 255)])
      v = ring(r) & COLOUR;
    else
      v = ring_zero(p);
    o = (o & 0xFF000000u) | v;
  });
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

// The rings of radius r around four neighbouring pixels at c of the frame
// itself (its eighths taken on the way), each inside the frame; the colour
// bytes only.
inline __m128i ring_of_four_direct(const uint32_t* c, int r, int w) {
  const ptrdiff_t d = r, v = ptrdiff_t(r) * w;
  const __m128i five = _mm_set1_epi32(0x1F1F1F);
  auto at = [&](ptrdiff_t k) {
    return _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k)), 3), five);
  };
  const __m128i up = _mm_add_epi32(_mm_add_epi32(at(-v - d), at(-v)), at(-v + d));
  const __m128i down = _mm_add_epi32(_mm_add_epi32(at(v - d), at(v)), at(v + d));
  return _mm_add_epi32(_mm_add_epi32(up, down), _mm_add_epi32(at(-d), at(d)));
}

// The colour bytes of four neighbouring pixels p at c of the frame itself
// (Direct) or of its eighths, each colour byte from the ring of its own
// radius (in the same byte of rb), every ring inside the frame: one ring in
// lanes for each radius the twelve bytes have, kept in the bytes of that
// radius. A radius of 0 is the byte with its low bits cleared (see
// ring_zero).
template <bool Direct>
inline __m128i byte_rings_of_four(const uint32_t* c, __m128i p, __m128i rb, int w) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i zero = _mm_and_si128(_mm_cmpeq_epi8(rb, _mm_setzero_si128()), colour);
  __m128i v = _mm_and_si128(_mm_and_si128(p, zero), _mm_set1_epi32(0x00F8F8F8));
  int left = 0x7777 & ~_mm_movemask_epi8(zero);
  if (!left) return v;
  alignas(16) uint8_t rs[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rs), rb);
  do {
    const int r = rs[__builtin_ctz(unsigned(left))];
    const __m128i m = _mm_and_si128(_mm_cmpeq_epi8(rb, _mm_set1_epi8(char(r))), colour);
    v = _mm_or_si128(v, _mm_and_si128(m, Direct ? ring_of_four_direct(c, r, w) : ring_of_four(c, r, w)));
    left &= ~_mm_movemask_epi8(m);
  } while (left);
  return v;
}

// Whether the nonzero radii in the colour bytes of rb lie within SPAN of
// each other. Radii further apart (steep edges, large levels) mostly differ
// byte by byte, and a ring in lanes for each costs more than the rings of
// each byte alone.
constexpr int SPAN = 4;
inline bool radii_close(__m128i rb) {
  const __m128i z = _mm_setzero_si128(), colour = _mm_set1_epi32(0x00FFFFFF);
  __m128i hi = _mm_and_si128(rb, colour);
  __m128i lo = _mm_or_si128(hi, _mm_or_si128(_mm_cmpeq_epi8(hi, z), _mm_andnot_si128(colour, _mm_set1_epi8(-1))));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 8)), lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 8));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 4)), lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 4));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 2)), lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 2));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 1)), lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 1));
  return (_mm_cvtsi128_si32(hi) & 255) <= (_mm_cvtsi128_si32(lo) & 255) + SPAN;
}

// Whether every ring of four pixels at (x, y), their radii in the colour
// bytes of rb, stays inside the w x h frame. R is the largest radius of the
// level; rows_inside says the rows R above and below y are in the frame.
inline bool rings_fit(__m128i rb, int x, int y, int w, int h, int R, bool rows_inside) {
  if (rows_inside && x >= R && x + 3 + R < w) return true;
  __m128i m = _mm_and_si128(rb, _mm_set1_epi32(0x00FFFFFF));
  m = _mm_max_epu8(m, _mm_srli_si128(m, 8));
  m = _mm_max_epu8(m, _mm_srli_si128(m, 4));
  m = _mm_max_epu8(m, _mm_srli_si128(m, 2));
  m = _mm_max_epu8(m, _mm_srli_si128(m, 1));
  const int r = _mm_cvtsi128_si32(m) & 255;
  return y >= r && y + r < h && x >= r && x + 3 + r < w;
}

// One interior row's pixels x = 1..W-2: the radii, four lanes a pixel (per
// colour byte, level x |slope| / 255 halved for the left-right and the
// up-down slope, summed; a slope d < 0 counts as -d - 1). A pixel whose three
// radii are 0 is written at once (see ring_zero), and so are four pixels
// whose rings all stay inside the frame and whose radii lie close (rings in
// lanes, sampling erow, the row's eighths, or the frame itself where erow is
// null); the others are listed in `rings` for the ring pass. Returns how many
// were listed; *laned counts the pixels that took rings in lanes.
int emboss_row(const uint32_t* row, const uint32_t* erow, uint32_t* out, int w, int h, int y, int level, int R,
               const int* half, uint16_t* radii, int* rings, int* laned) {
  *laned = 0;
  const uint32_t *above = row - w, *below = row + w;
  const bool rows_inside = y >= R && y + R < h;
  const __m128i lv = _mm_set1_epi16(int16_t(level));
  const __m128i by255 = _mm_set1_epi16(int16_t(0x8081));  // floor(v / 255) = (v * 0x8081) >> 23
  const __m128i z = _mm_setzero_si128(), top = _mm_set1_epi32(0x00F8F8F8), alpha = _mm_set1_epi32(int(0xFF000000u));
  auto part = [&](__m128i a, __m128i b) {
    const __m128i d = _mm_sub_epi16(a, b);
    const __m128i m = _mm_xor_si128(d, _mm_srai_epi16(d, 15));
    return _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(m, lv), by255), 8);
  };
  auto two = [&](const uint32_t* p) { return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), z); };
  auto four = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // A slope's part is 0 while level x |slope| < 510: d <= most for d >= 0
  // and -d <= most + 1 for d < 0, which saturating byte differences test
  // for four pixels at once (255 when every slope qualifies).
  const int most = level ? 509 / level : 255;
  const __m128i rise = _mm_set1_epi8(char(most < 255 ? most : 255)),
                fall = _mm_set1_epi8(char(most < 254 ? most + 1 : 255)), colour = _mm_set1_epi32(0x00FFFFFF);
  int count = 0, x = 1;
  for (; x + 4 <= w - 1; x += 4) {
    const __m128i l = four(row + x - 1), r = four(row + x + 1), u = four(above + x), d = four(below + x);
    const __m128i steep = _mm_or_si128(
        _mm_or_si128(_mm_subs_epu8(_mm_subs_epu8(l, r), rise), _mm_subs_epu8(_mm_subs_epu8(r, l), fall)),
        _mm_or_si128(_mm_subs_epu8(_mm_subs_epu8(u, d), rise), _mm_subs_epu8(_mm_subs_epu8(d, u), fall)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(steep, colour), z)) == 0xFFFF) {
      // Four flat pixels: no radii, no rings.
      __m128i* o = reinterpret_cast<__m128i*>(out + x);
      _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), alpha), _mm_and_si128(four(row + x), top)));
      continue;
    }
    const __m128i lo = _mm_add_epi16(part(_mm_unpacklo_epi8(l, z), _mm_unpacklo_epi8(r, z)),
                                     part(_mm_unpacklo_epi8(u, z), _mm_unpacklo_epi8(d, z)));
    const __m128i hi = _mm_add_epi16(part(_mm_unpackhi_epi8(l, z), _mm_unpackhi_epi8(r, z)),
                                     part(_mm_unpackhi_epi8(u, z), _mm_unpackhi_epi8(d, z)));
    // Radii are at most 2 x 127, a byte each, laid out as the pixels' bytes.
    const __m128i rb = _mm_packus_epi16(lo, hi);
    if (radii_close(rb) && rings_fit(rb, x, y, w, h, R, rows_inside)) {
      __m128i* o = reinterpret_cast<__m128i*>(out + x);
      const __m128i p = four(row + x);
      const __m128i v = erow ? byte_rings_of_four<false>(erow + x, p, rb, w) : byte_rings_of_four<true>(row + x, p, rb, w);
      _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), alpha), v));
      *laned += 4;
      continue;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(radii + 4 * x), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(radii + 4 * x + 8), hi);
    __m128i* o = reinterpret_cast<__m128i*>(out + x);
    _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), alpha), _mm_and_si128(four(row + x), top)));
    // One bit a lane, four a pixel: the pixel is flat when its three colour bits are set.
    const int zero = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(lo, z), _mm_cmpeq_epi16(hi, z))) & 0x7777;
    if (zero != 0x7777)
      for (int k = 0; k < 4; k++)
        if ((zero >> (4 * k) & 7) != 7) rings[count++] = x + k;
  }
  for (; x + 2 <= w - 1; x += 2) {
    const __m128i r = _mm_add_epi16(part(two(row + x - 1), two(row + x + 1)), part(two(above + x), two(below + x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(radii + 4 * x), r);
    __m128i* o = reinterpret_cast<__m128i*>(out + x);
    const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x));
    _mm_storel_epi64(o, _mm_or_si128(_mm_and_si128(_mm_loadl_epi64(o), alpha), _mm_and_si128(p, top)));
    const int zero = _mm_movemask_epi8(_mm_cmpeq_epi16(r, z)) & 0x3F3F;
    if (zero != 0x3F3F) {
      if ((zero & 0x003F) != 0x003F) rings[count++] = x;
      if ((zero & 0x3F00) != 0x3F00) rings[count++] = x + 1;
    }
  }
  for (; x < w - 1; x++) {
    bool flat = true;
    for (int k = 0; k < 3; k++) {
      const int c = 8 * k;
      const int l = row[x - 1] >> c & 255, r = row[x + 1] >> c & 255, u = above[x] >> c & 255, d = below[x] >> c & 255;
      radii[4 * x + k] = uint16_t(half[l - r + 255] + half[u - d + 255]);
      flat &= radii[4 * x + k] == 0;
    }
    out[x] = (out[x] & 0xFF000000u) | ring_zero(row[x]);
    if (!flat) rings[count++] = x;
  }
  return count;
}

}  // namespace

void luma_blur_pass(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  luma_blur<false>(frame, slot, mode, level);
}

void luma_blur_pass_b(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  luma_blur<true>(frame, slot, mode, level);
}

void emboss_blur_kernel(uint32_t** frame, uint8_t slot, uint8_t level) {
  if (!spare_pass_ready(frame, slot)) return;
  const int w = frame_width, h = frame_height;
  int half[511];  // index d + 255
  for (int d = -255; d <= 255; d++) half[d + 255] = (d >= 0 ? level * d / 255 : level * (-d - 1) / 255) / 2;
  const int R = 2 * std::max(half[0], half[510]);
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  if (w < 3 || h < 3) {  // no interior pixel
    swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
    return;
  }
  // The eighths are made a row at a time, just before the first row whose
  // rings reach them; a row with few rings samples the frame itself. Rows
  // with rings in lanes read ahead of the slopes, so a row after one with
  // many rings has its eighths made before its slopes are read.
  uint32_t* e = eighths_scratch(size_t(w) * h);
  int made = 0;  // the row after the last row of e made so far
  auto make_eighths = [&](int y) {  // rows y - R .. y + R: those below `made` are there already
    const int from = std::max(made, y - R), need = std::min(h, y + R + 1);
    if (from < need) eighths_rows(s, e, size_t(from) * w, size_t(need) * w), made = need;
  };
  bool busy = false;
  thread_local std::vector<uint16_t> radii;
  thread_local std::vector<int> rings;
  radii.resize(size_t(w) * 4);
  rings.resize(size_t(w));
  for (int y = 1; y < h - 1; y++) {
    const uint32_t* row = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    // The rings reach rows below the ones the slopes have read, in scattered
    // places: the row they will reach next is fetched ahead as a whole.
    if (R > 1 && R <= 16 && y + R + 1 < h)
      for (const uint32_t *p = row + size_t(R + 1) * w, *end = p + w; p < end; p += 16) _mm_prefetch(p, _MM_HINT_T0);
    if (busy) make_eighths(y);
    int laned;
    const int count = emboss_row(row, busy ? e + size_t(y) * w : nullptr, out, w, h, y, level, R, half, radii.data(),
                                 rings.data(), &laned);
    const bool direct = !busy && count * 8 < w;
    busy = (count + laned) * 8 >= w;
    auto ring_all = [&](auto ring) {
      for (int i = 0; i < count; i++) {
        const int x = rings[size_t(i)];
        const uint16_t* r = radii.data() + 4 * x;
        out[x] = (out[x] & 0xFF000000u) | three_rings(row[x], r[0], r[1], r[2], [&](int k) { return ring(x, k); });
      }
    };
    if (direct) {
      ring_all([&](int x, int k) { return ring_clipped<true>(row + x, w, h, x, y, k); });
      continue;
    }
    make_eighths(y);
    const bool rows_inside = y >= R && y + R < h;
    ring_all([&](int x, int k) {
      return rows_inside && x >= R && x + R < w ? ring_inside(e + size_t(y) * w + x, k, w)
                                                : ring_clipped(e + size_t(y) * w + x, w, h, x, y, k);
    });
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}
