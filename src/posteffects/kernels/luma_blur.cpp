// LUMA BLUR and EMBOSS BLUR: each byte the sum of eight ring samples, each a
// eighth of its byte, at a radius the pixel's brightness, its byte or the
// local gradient chooses. Steps that would leave the frame fall back to 0.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/cpu_ident.h"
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

// The same in 64-byte lanes, sixteen pixels a step. (The zero-masked forms
// with every lane set: the plain ones leave the compiler guessing at an
// undefined operand.)
__attribute__((target("avx512f"))) void eighths_rows_widest(const uint32_t* s, uint32_t* e, size_t i0, size_t i1) {
  const __m512i five = _mm512_set1_epi32(0x1F1F1F);
  size_t i = i0;
  for (; i + 16 <= i1; i += 16)
    _mm512_storeu_si512(e + i, _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, _mm512_loadu_si512(s + i), 3), five));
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

// Rings reaching R rows up and down sample 2R + 1 rows at most, so that many
// rows of eighths, taken in turn, hold every row they read and stay in cache
// instead of a frame of eighths being written out: a pointer for each frame
// row to its row of eighths in the calling thread's scratch.
uint32_t* const* eighths_rows_in_turn(int w, int h, int R) {
  const int rows = std::min(h, 2 * R + 1);
  uint32_t* e = eighths_scratch(size_t(w) * rows);
  thread_local std::vector<uint32_t*> erows;
  erows.resize(size_t(h));
  for (int y = 0; y < h; y++) erows[size_t(y)] = e + size_t(y % rows) * w;
  return erows.data();
}

// The eighths of pixels s[0..n-1] into b, g and r, a byte each.
void byte_eighths_into(const uint32_t* s, size_t n, uint8_t* b, uint8_t* g, uint8_t* r) {
  const __m128i five = _mm_set1_epi32(0x1F);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i k[4];
    for (int j = 0; j < 4; j++) k[j] = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4 * j)), 3);
    // Each plane's sixteen bytes from the four words of sixteen pixels.
    auto plane = [&](int c) {
      auto lo = [&](int j) { return _mm_and_si128(_mm_srli_epi32(k[j], 8 * c), five); };
      return _mm_packus_epi16(_mm_packs_epi32(lo(0), lo(1)), _mm_packs_epi32(lo(2), lo(3)));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), plane(0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), plane(1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), plane(2));
  }
  for (; i < n; i++) b[i] = s[i] >> 3 & 31, g[i] = s[i] >> 11 & 31, r[i] = s[i] >> 19 & 31;
}

// The eighths of each colour byte in a plane of its own (blue, green, red,
// n bytes each), for rings whose three bytes take radii of their own: a ring
// then samples one byte a step, and the planes take a quarter of the room of
// the frame, so many more of the lines far-apart rings reach stay in cache.
const uint8_t* byte_eighths_of(const uint32_t* s, size_t n) {
  thread_local std::vector<uint8_t> scratch;
  if (scratch.size() < 3 * n) scratch.resize(3 * n);
  uint8_t* b = scratch.data();
  byte_eighths_into(s, n, b, b + n, b + 2 * n);
  return b;
}

// Each sample as it is (a frame of eighths) or its eighths taken on the way
// (the frame itself).
template <bool Direct>
inline uint32_t sample(uint32_t p) { return Direct ? eighths(p) : p; }

// The eight samples at radius r around c, every step inside the frame. T is
// a word of the frame (or of its eighths) or a byte of one plane of byte
// eighths, whose sum is the byte itself.
template <bool Direct = false, class T>
inline uint32_t ring_inside(const T* c, int r, int w) {
  const ptrdiff_t d = ptrdiff_t(r), v = ptrdiff_t(r) * w;
  auto e = sample<Direct>;
  return e(c[-d]) + e(c[d]) + e(c[-v]) + e(c[-v - d]) + e(c[-v + d]) + e(c[v]) + e(c[v - d]) + e(c[v + d]);
}

// The eight samples at radius r around pixel (x, y) of a w x h frame, c
// pointing at it, summed; a step that would leave the frame stays at 0.
template <bool Direct = false, class T>
inline uint32_t ring_clipped(const T* c, int w, int h, int x, int y, int r) {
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
template <class T, class Pixel>
void sweep(const T* e, int w, int h, int R, Pixel pixel) {
  for (int y = 0; y < h; y++) {
    const T* row = e + size_t(y) * w;
    auto clipped = [&](int x) {
      return [=](int r, ptrdiff_t plane = 0) { return ring_clipped(row + plane + x, w, h, x, y, r); };
    };
    const bool rows_inside = y >= R && y + R < h;
    const int a = rows_inside ? std::min(R, w) : w;
    const int b = rows_inside ? std::max(w - R, a) : w;
    int x = 0;
    for (; x < a; x++) pixel(x, y, clipped(x));
    for (; x < b; x++)
      pixel(x, y, [c = row + x, w](int r, ptrdiff_t plane = 0) { return ring_inside(c + plane, r, w); });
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

// Sixteen pixels at p in 64-byte lanes.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i at_widest(const uint32_t* p) {
  return _mm512_loadu_si512(reinterpret_cast<const void*>(p));
}

// The rings of radius k around the sixteen pixels x0.. of row y whose lanes
// are in `valid`, from erows, the frame's rows of eighths, clipped as
// ring_clipped clips them: a step that would leave the frame stays at 0, so
// the up and down rows fall back to row y when they would leave it (the same
// for every lane: they share the row), and the left and right steps fall
// back to the pixel itself lane by lane. Masked loads read nothing outside
// the lanes that take them.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i ring_lanes(uint32_t* const* erows, int w, int h,
                                                                                int x0, int y, int k, __mmask16 valid) {
  // Lane j steps left when x0 + j >= k and right when x0 + j + k < w.
  const int lo = std::clamp(k - x0, 0, 16), hi = std::clamp(w - k - x0, 0, 16);
  const __mmask16 left = valid & __mmask16(0xFFFFu << lo), right = valid & __mmask16((1u << hi) - 1);
  const uint32_t *cu = erows[y - k >= 0 ? y - k : y] + x0, *c = erows[y] + x0, *cd = erows[y + k < h ? y + k : y] + x0;
  const __m512i mu = _mm512_maskz_loadu_epi32(valid, cu), mm = _mm512_maskz_loadu_epi32(valid, c),
                md = _mm512_maskz_loadu_epi32(valid, cd);
  const __m512i up = _mm512_add_epi32(_mm512_mask_loadu_epi32(mu, left, cu - k), _mm512_mask_loadu_epi32(mu, right, cu + k));
  const __m512i mid = _mm512_add_epi32(_mm512_mask_loadu_epi32(mm, left, c - k), _mm512_mask_loadu_epi32(mm, right, c + k));
  const __m512i down = _mm512_add_epi32(_mm512_mask_loadu_epi32(md, left, cd - k), _mm512_mask_loadu_epi32(md, right, cd + k));
  return _mm512_add_epi32(_mm512_add_epi32(_mm512_add_epi32(up, mu), _mm512_add_epi32(down, md)), mid);
}

// The rings of the pixels x.. of row y in `valid` (radii in the lanes of
// rv, and at radii + x) whose rings may leave the frame: one ring in lanes
// for each radius, clipped in lanes (see ring_lanes).
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i clipped_rings(uint32_t* const* erows,
                                                                                   const int32_t* radii, __m512i rv,
                                                                                   int w, int h, int x, int y,
                                                                                   __mmask16 valid) {
  __m512i v = _mm512_setzero_si512();
  __mmask16 left = valid;
  do {
    const int k = radii[x + __builtin_ctz(left)];
    const __mmask16 m = _mm512_mask_cmpeq_epi32_mask(left, rv, _mm512_set1_epi32(k));
    v = _mm512_mask_mov_epi32(v, m, ring_lanes(erows, w, h, x, y, k, valid));
    left &= __mmask16(~m);
  } while (left);
  return v;
}

// Row y of the whole-pixel pass in 64-byte lanes, sixteen pixels a step,
// erows its rows of eighths: one ring in lanes for each radius the sixteen
// pixels have, kept in the pixels of that radius (small levels give
// sixteen neighbours a radius or two). Groups whose rings would leave the
// frame (the rows near the top and bottom, a group at each end of a row, the
// pixels past the last whole group) take them in lanes too, clipped in
// lanes; only the colour bytes are stored, so the fourth byte of the spare
// stays without being read. ahead (the source row whose eighths come next)
// and next_out (the next output row) are fetched ahead, or null.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void luma_blur_row_widest(const uint32_t* in,
                                                                                 uint32_t* const* erows, uint32_t* out,
                                                                                 int w, int h, int y, int R,
                                                                                 uint8_t mode, uint8_t level,
                                                                                 const int* rad, int32_t* radii,
                                                                                 const uint32_t* ahead,
                                                                                 uint32_t* next_out) {
  const bool rows_inside = y >= R && y + R < h;
  const __mmask64 colour = 0x7777777777777777ull;
  // The radii as radii_of_four works them out, sixteen a step: the colour
  // sum times the level comes from two multiply-adds (bytes weighted 1, 1,
  // 1, 0, then the pairs weighted by the level), the same exact integer.
  const __m512i ones = _mm512_set1_epi32(0x00010101), lw = _mm512_set1_epi16(int16_t(level));
  const __m512i full = _mm512_set1_epi32(767 * level);
  const __m512 by = _mm512_set1_ps(by767);
  int i = 0;
  for (; i + 16 <= w; i += 16) {
    const __m512i sl = _mm512_madd_epi16(_mm512_maddubs_epi16(at_widest(in + i), ones), lw);
    const __m512i n = mode == 0 ? _mm512_sub_epi32(full, sl) : sl;
    _mm512_storeu_si512(radii + i, _mm512_maskz_cvttps_epi32(0xFFFF, _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(0xFFFF, n), by)));
  }
  for (; i < w; i++) {
    const uint32_t p = in[i];
    radii[i] = rad[(p & 255) + (p >> 8 & 255) + (p >> 16 & 255)];
  }
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    if (ahead) _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
    if (next_out) __builtin_prefetch(next_out + x, 1, 3);
    const __m512i rv = at_widest(reinterpret_cast<const uint32_t*>(radii + x));
    int most = R;
    if (!(rows_inside && x >= R && x + 15 + R < w)) {
      most = 0;
      for (int j = 0; j < 16; j++) most = std::max(most, int(radii[x + j]));
    }
    __m512i v;
    if (y >= most && y + most < h && x >= most && x + 15 + most < w) {
      __mmask16 left = 0xFFFF;
      v = _mm512_setzero_si512();
      do {
        const int k = radii[x + __builtin_ctz(left)];
        const __mmask16 m = _mm512_mask_cmpeq_epi32_mask(left, rv, _mm512_set1_epi32(k));
        const ptrdiff_t dk = k;
        const uint32_t *cu = erows[y - k] + x, *c = erows[y] + x, *cd = erows[y + k] + x;
        const __m512i up = _mm512_add_epi32(_mm512_add_epi32(at_widest(cu - dk), at_widest(cu)), at_widest(cu + dk));
        const __m512i down = _mm512_add_epi32(_mm512_add_epi32(at_widest(cd - dk), at_widest(cd)), at_widest(cd + dk));
        v = _mm512_mask_mov_epi32(v, m, _mm512_add_epi32(_mm512_add_epi32(up, down),
                                                          _mm512_add_epi32(at_widest(c - dk), at_widest(c + dk))));
        left &= __mmask16(~m);
      } while (left);
    } else {
      v = clipped_rings(erows, radii, rv, w, h, x, y, 0xFFFF);
    }
    _mm512_mask_storeu_epi8(out + x, colour, v);
  }
  if (x < w) {
    const __mmask16 valid = __mmask16((1u << (w - x)) - 1);
    const __m512i v = clipped_rings(erows, radii, _mm512_maskz_loadu_epi32(valid, radii + x), w, h, x, y, valid);
    _mm512_mask_storeu_epi8(out + x, _cvtu64_mask64(0x7777777777777777ull & ((1ull << (4 * (w - x))) - 1)), v);
  }
}

// The rings of radius k around the 64 pixels x0.. of row y whose lanes are
// in `valid`, over one plane of byte eighths (rows[Y] its row Y, w bytes),
// clipped as ring_clipped clips them: the up and down rows fall back to row
// y when they would leave the frame (every lane shares them), the left and
// right steps fall back to the pixel itself lane by lane. Masked loads read
// nothing outside the lanes that take them. Eight eighths sum to at most
// 248: the bytes never carry.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i plane_ring_lanes(const uint8_t* const* rows,
                                                                                      int w, int h, int x0, int y,
                                                                                      int k, __mmask64 valid) {
  // Lane j steps left when x0 + j >= k and right when x0 + j + k < w.
  const int lo = std::clamp(k - x0, 0, 64), hi = std::clamp(w - k - x0, 0, 64);
  const __mmask64 left = valid & _cvtu64_mask64(lo >= 64 ? 0 : ~0ull << lo),
                  right = valid & _cvtu64_mask64(hi >= 64 ? ~0ull : (1ull << hi) - 1);
  const uint8_t *cu = rows[y - k >= 0 ? y - k : y] + x0, *c = rows[y] + x0, *cd = rows[y + k < h ? y + k : y] + x0;
  const __m512i mu = _mm512_maskz_loadu_epi8(valid, cu), mm = _mm512_maskz_loadu_epi8(valid, c),
                md = _mm512_maskz_loadu_epi8(valid, cd);
  const __m512i up = _mm512_add_epi8(_mm512_mask_loadu_epi8(mu, left, cu - k), _mm512_mask_loadu_epi8(mu, right, cu + k));
  const __m512i mid = _mm512_add_epi8(_mm512_mask_loadu_epi8(mm, left, c - k), _mm512_mask_loadu_epi8(mm, right, c + k));
  const __m512i down = _mm512_add_epi8(_mm512_mask_loadu_epi8(md, left, cd - k), _mm512_mask_loadu_epi8(md, right, cd + k));
  return _mm512_add_epi8(_mm512_add_epi8(_mm512_add_epi8(up, mu), _mm512_add_epi8(down, md)), mid);
}

// The colour-byte pass in 64-byte lanes over planes of byte eighths, 64
// pixels a step for each colour byte: one ring in lanes for each radius the
// 64 bytes have, kept in the bytes of that radius, clipped in lanes at the
// frame's edges. Each byte's radius comes from the byte alone, so where the
// picture has noise the three bytes of a pixel, and neighbouring pixels,
// mostly have radii of their own: 24 single-byte loads a pixel in the
// pixel-by-pixel form, each touching a line of its own. 64 neighbouring
// bytes of one plane share their radii among a few dozen rings at most (a
// handful at small levels), and a ring in lanes reads whole lines.
//
// The planes' rows are made in turn, each just before the first row whose
// rings reach it (R rows ahead; 2R + 1 rows kept), so the rings read rows
// made moments before, still in cache, and a row's radii and rings stay in
// rows of scratch until the row is put back into pixels. Radii as the level
// table has them: level x byte / 255, or level x (255 - byte) / 255 for
// mode 0, with floor(v / 255) = (v x 0x8081) >> 23 for v < 2^16. The fourth
// byte of t stays.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void luma_blur_planes(const uint32_t* s, uint32_t* t, int w,
                                                                             int h, int R, uint8_t mode,
                                                                             uint8_t level) {
  const int kept = std::min(h, 2 * R + 1);
  const size_t row_bytes = size_t(w) + 64;
  // The planes' kept rows, then a row of radii and a row of rings for each
  // colour byte.
  thread_local std::vector<uint8_t> scratch;
  thread_local std::vector<const uint8_t*> plane_rows;
  const size_t room = (3 * size_t(kept) + 6) * row_bytes;
  if (scratch.size() < room) scratch.resize(room);
  plane_rows.resize(3 * size_t(h));
  uint8_t* const base = scratch.data();
  auto row_of = [&](int c, int y) { return base + (size_t(c) * kept + size_t(y % kept)) * row_bytes; };
  for (int c = 0; c < 3; c++)
    for (int y = 0; y < h; y++) plane_rows[size_t(c) * h + y] = row_of(c, y);
  uint8_t* const radii = base + 3 * size_t(kept) * row_bytes;
  uint8_t* const rings = radii + 3 * row_bytes;
  auto make = [&](int y) {
    byte_eighths_into(s + size_t(y) * w, size_t(w), row_of(0, y), row_of(1, y), row_of(2, y));
  };
  for (int y = 0; y < std::min(h, R); y++) make(y);
  const __mmask16 all = 0xFFFF;
  const __m512i byte = _mm512_set1_epi32(255), lv = _mm512_set1_epi32(level), by255 = _mm512_set1_epi32(0x8081);
  const __mmask64 colour = 0x7777777777777777ull;
  const __mmask8 every = 0xFF;
  const __m512i z = _mm512_setzero_si512();
  for (int y = 0; y < h; y++) {
    if (y + R < h) make(y + R);
    const uint32_t* in = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    for (int i = 0; i < w; i += 16) {
      const __mmask16 v16 = w - i >= 16 ? all : __mmask16((1u << (w - i)) - 1);
      const __m512i p = _mm512_maskz_loadu_epi32(v16, in + i);
      for (int c = 0; c < 3; c++) {
        __m512i b = _mm512_and_si512(_mm512_maskz_srlv_epi32(all, p, _mm512_set1_epi32(8 * c)), byte);
        if (mode == 0) b = _mm512_sub_epi32(byte, b);
        const __m512i r = _mm512_maskz_srli_epi32(all, _mm512_mullo_epi32(_mm512_mullo_epi32(b, lv), by255), 23);
        _mm512_mask_cvtepi32_storeu_epi8(radii + c * row_bytes + i, v16, r);
      }
    }
    for (int c = 0; c < 3; c++) {
      const uint8_t* const* rows = plane_rows.data() + size_t(c) * h;
      for (int x = 0; x < w; x += 64) {
        const __mmask64 valid = _cvtu64_mask64(w - x >= 64 ? ~0ull : (1ull << (w - x)) - 1);
        const uint8_t* rr = radii + c * row_bytes + x;
        const __m512i rb = _mm512_maskz_loadu_epi8(valid, rr);
        __mmask64 left = valid;
        __m512i v = _mm512_setzero_si512();
        do {
          const int k = rr[__builtin_ctzll(_cvtmask64_u64(left))];
          const __mmask64 m = _mm512_mask_cmpeq_epi8_mask(left, rb, _mm512_set1_epi8(char(k)));
          v = _mm512_mask_mov_epi8(v, m, plane_ring_lanes(rows, w, h, x, y, k, valid));
          left = _kandn_mask64(m, left);
        } while (_cvtmask64_u64(left));
        _mm512_mask_storeu_epi8(rings + c * row_bytes + x, valid, v);
      }
    }
    // The three rows of rings back into pixels: the unpacks interleave
    // within each 16-byte block (px[j] holds pixels 4j..4j+3 of each block
    // of sixteen), the block shuffles then put the blocks in order. (The
    // zero-masked shuffles with every lane set: the plain ones leave the
    // compiler guessing at an undefined operand.)
    for (int x = 0; x < w; x += 64) {
      const __mmask64 valid = _cvtu64_mask64(w - x >= 64 ? ~0ull : (1ull << (w - x)) - 1);
      const __m512i b = _mm512_maskz_loadu_epi8(valid, rings + x), g = _mm512_maskz_loadu_epi8(valid, rings + row_bytes + x),
                    r = _mm512_maskz_loadu_epi8(valid, rings + 2 * row_bytes + x);
      const __m512i bg_lo = _mm512_unpacklo_epi8(b, g), bg_hi = _mm512_unpackhi_epi8(b, g);
      const __m512i r_lo = _mm512_unpacklo_epi8(r, z), r_hi = _mm512_unpackhi_epi8(r, z);
      const __m512i px0 = _mm512_unpacklo_epi16(bg_lo, r_lo), px1 = _mm512_unpackhi_epi16(bg_lo, r_lo),
                    px2 = _mm512_unpacklo_epi16(bg_hi, r_hi), px3 = _mm512_unpackhi_epi16(bg_hi, r_hi);
      const __m512i t0 = _mm512_maskz_shuffle_i64x2(every, px0, px1, 0x44),
                    t1 = _mm512_maskz_shuffle_i64x2(every, px2, px3, 0x44),
                    t2 = _mm512_maskz_shuffle_i64x2(every, px0, px1, 0xEE),
                    t3 = _mm512_maskz_shuffle_i64x2(every, px2, px3, 0xEE);
      const __m512i o[4] = {_mm512_maskz_shuffle_i64x2(every, t0, t1, 0x88),
                            _mm512_maskz_shuffle_i64x2(every, t0, t1, 0xDD),
                            _mm512_maskz_shuffle_i64x2(every, t2, t3, 0x88),
                            _mm512_maskz_shuffle_i64x2(every, t2, t3, 0xDD)};
      for (int j = 0; j < 4 && x + 16 * j < w; j++) {
        const int rest = w - x - 16 * j;
        const __mmask64 bytes =
            _cvtu64_mask64(_cvtmask64_u64(colour) & (rest >= 16 ? ~0ull : (1ull << (4 * rest)) - 1));
        _mm512_mask_storeu_epi8(out + x + 16 * j, bytes, o[j]);
      }
    }
  }
}

// The whole-pixel pass. Its frame of eighths is made a band of rows at a
// time (with the R rows its rings reach above and below the band), so it
// is still in cache when the rings sample it. Rows go sixteen pixels a
// step where the processor has 64-byte lanes, four otherwise.
void luma_blur_bands(const uint32_t* s, uint32_t* t, int w, int h, int R, uint8_t mode, uint8_t level,
                     const int* rad) {
  int32_t* radii = radii_scratch(w);
  if (cpu_lane_bytes() >= 64) {
    // Each row of eighths is made once, just before the first row whose
    // rings reach it. Rings that would leave the frame take their eighths
    // from the frame itself.
    uint32_t* const* erows = eighths_rows_in_turn(w, h, R);
    for (int y = 0; y < std::min(h, R); y++) eighths_rows_widest(s + size_t(y) * w, erows[size_t(y)], 0, size_t(w));
    for (int y = 0; y < h; y++) {
      if (y + R < h) eighths_rows_widest(s + size_t(y + R) * w, erows[size_t(y + R)], 0, size_t(w));
      luma_blur_row_widest(s + size_t(y) * w, erows, t + size_t(y) * w, w, h, y, R, mode, level, rad, radii,
                           y + R + 1 < h ? s + size_t(y + R + 1) * w : nullptr,
                           y + 1 < h ? t + size_t(y + 1) * w : nullptr);
    }
    return;
  }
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
  // Each colour byte's rings in 64-byte lanes over its own plane, where the
  // processor has them: 64 neighbouring bytes share their radii among far
  // fewer rings than one a byte, at every level.
  if (PerByte && cpu_lane_bytes() >= 64) {
    luma_blur_planes(s, t, w, h, R, mode, level);
    swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
    return;
  }
  // Up to a largest radius of 12 a radius spans at least 64 steps of the
  // colour sum, more than neighbouring pixels of most pictures differ by, so
  // four neighbours mostly share a radius or two and the rings in lanes pay;
  // larger levels spread the radii of four neighbours and go pixel by pixel.
  if (!PerByte && R <= 12) {
    luma_blur_bands(s, t, w, h, R, mode, level, rad);
    swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
    return;
  }
  if constexpr (PerByte) {
    // Three radii a pixel, mostly apart: a ring for each colour byte, each
    // over the plane of that byte.
    const ptrdiff_t n = ptrdiff_t(w) * h;
    const uint8_t* e = byte_eighths_of(s, size_t(n));
    sweep(e, w, h, R, [&](int x, int y, auto ring) {
      const uint32_t p = s[size_t(y) * w + x];
      uint32_t& o = t[size_t(y) * w + x];
      const int rb = rad[p & 255], rg = rad[p >> 8 & 255], rr = rad[p >> 16 & 255];
      const uint32_t v = (rb | rg | rr) == 0 ? ring_zero(p) : ring(rb) | ring(rg, n) << 8 | ring(rr, 2 * n) << 16;
      o = (o & 0xFF000000u) | v;
    });
  } else {
    const uint32_t* e = eighths_of(s, size_t(w) * h);
    sweep(e, w, h, R, [&](int x, int y, auto ring) {
      const uint32_t p = s[size_t(y) * w + x];
      uint32_t& o = t[size_t(y) * w + x];
      const int r = rad[(p & 255) + (p >> 8 & 255) + (p >> 16 & 255)];
      o = (o & 0xFF000000u) | (r ? ring(r) & COLOUR : ring_zero(p));
    });
  }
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

// One slope's part of the radii in 16-bit lanes, as emboss_row's part.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i part_widest(__m512i a, __m512i b, __m512i lv) {
  const __m512i d = _mm512_sub_epi16(a, b);
  const __m512i m = _mm512_xor_si512(d, _mm512_srai_epi16(d, 15));
  return _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_mullo_epi16(m, lv), _mm512_set1_epi16(int16_t(0x8081))), 8);
}

// Interior row y's pixels x = 1..W-2 of frame s in 64-byte lanes, sixteen
// pixels a step, sampling e, the frame's eighths, whose rows below *made are
// made. The radii as emboss_row works them out, a byte each; the colour
// bytes with radius 0 take the byte with its low bits cleared (see
// ring_zero), and the others one ring in lanes for each radius the group's
// 48 colour bytes have, kept in the bytes of that radius: at large levels the
// radii of sixteen neighbours spread over a dozen values or so, fewer rings
// than the three a pixel of the pixel-by-pixel form. The bytes whose ring
// would leave the frame take it one at a time, clipped.
// Stores only the colour bytes: the fourth byte of the spare stays.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void emboss_row_widest(const uint32_t* s, uint32_t* const* erows,
                                                                              int* made, uint32_t* out, int w, int h,
                                                                              int y, int level, int R, const int* half) {
  const uint32_t* row = s + size_t(y) * w;
  // The rows of eighths the rings reach, made as the first ring needs them
  // (rows below *made are there already): rings much smaller than the
  // level allows then sample rows made moments before, still in cache.
  auto need = [&](int most) {
    const int to = std::min(h, y + most + 1);
    // Rows above y - R are past every ring of this row and the rows below.
    if (*made < y - R) *made = y - R;
    for (; *made < to; ++*made) eighths_rows_widest(s + size_t(*made) * w, erows[*made], 0, size_t(w));
  };
  const uint32_t *above = row - w, *below = row + w;
  const bool rows_inside = y >= R && y + R < h;
  const __m512i lv = _mm512_set1_epi16(int16_t(level));
  const __m512i z = _mm512_setzero_si512(), top = _mm512_set1_epi32(0x00F8F8F8);
  const __mmask64 colour = 0x7777777777777777ull;
  const int most_flat = level ? 509 / level : 255;
  const __m512i rise = _mm512_set1_epi8(char(most_flat < 255 ? most_flat : 255)),
                fall = _mm512_set1_epi8(char(most_flat < 254 ? most_flat + 1 : 255));
  int x = 1;
  // Fetched ahead a line a step, so they are in cache when their turn
  // comes: the source row the next row's slopes read, the output row it
  // writes, and the source row the rows of eighths are made from next.
  const uint32_t* ahead = y + 2 < h ? below + w : nullptr;
  uint32_t* next_out = y + 2 < h ? out + w : nullptr;
  const uint32_t* source_ahead = R > 1 && y + R + 1 < h ? s + size_t(y + R + 1) * w : nullptr;
  for (; x + 16 <= w - 1; x += 16) {
    if (ahead) _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
    if (next_out) __builtin_prefetch(next_out + x, 1, 3);
    if (source_ahead) _mm_prefetch(reinterpret_cast<const char*>(source_ahead + x), _MM_HINT_T0);
    const __m512i l = at_widest(row + x - 1), r = at_widest(row + x + 1), u = at_widest(above + x),
                  d = at_widest(below + x), p = at_widest(row + x);
    // Sixteen flat pixels (every slope's part 0, as emboss_row tests it):
    // no radii, no rings.
    const __m512i steep = _mm512_or_si512(
        _mm512_or_si512(_mm512_subs_epu8(_mm512_subs_epu8(l, r), rise), _mm512_subs_epu8(_mm512_subs_epu8(r, l), fall)),
        _mm512_or_si512(_mm512_subs_epu8(_mm512_subs_epu8(u, d), rise), _mm512_subs_epu8(_mm512_subs_epu8(d, u), fall)));
    if (!_mm512_mask_test_epi8_mask(colour, steep, steep)) {
      _mm512_mask_storeu_epi8(out + x, colour, _mm512_and_si512(p, top));
      continue;
    }
    const __m512i lo = _mm512_add_epi16(part_widest(_mm512_unpacklo_epi8(l, z), _mm512_unpacklo_epi8(r, z), lv),
                                        part_widest(_mm512_unpacklo_epi8(u, z), _mm512_unpacklo_epi8(d, z), lv));
    const __m512i hi = _mm512_add_epi16(part_widest(_mm512_unpackhi_epi8(l, z), _mm512_unpackhi_epi8(r, z), lv),
                                        part_widest(_mm512_unpackhi_epi8(u, z), _mm512_unpackhi_epi8(d, z), lv));
    // Radii are at most 2 x 127, a byte each, laid out as the pixels' bytes.
    const __m512i rb = _mm512_packus_epi16(lo, hi);
    const __mmask64 zero = _mm512_mask_cmpeq_epi8_mask(colour, rb, z);
    __m512i v = _mm512_and_si512(p, top);
    __mmask64 left = colour & ~zero;
    if (left) {
      __m512i m = _mm512_maskz_mov_epi8(colour, rb);
      m = _mm512_max_epu8(m, _mm512_bsrli_epi128(m, 1));
      m = _mm512_max_epu8(m, _mm512_bsrli_epi128(m, 2));
      m = _mm512_and_si512(m, _mm512_set1_epi32(255));
      // (The zero-masked forms with every lane set: the plain ones, and the
      // library's reduction built on them, leave the compiler guessing at an
      // undefined operand.)
      const __mmask16 all = 0xFFFF;
      m = _mm512_maskz_max_epu32(all, m, _mm512_maskz_shuffle_i64x2(0xFF, m, m, 0x4E));
      m = _mm512_maskz_max_epu32(all, m, _mm512_maskz_shuffle_i64x2(0xFF, m, m, 0xB1));
      m = _mm512_maskz_max_epu32(all, m, _mm512_maskz_shuffle_epi32(all, m, _MM_PERM_BADC));
      m = _mm512_maskz_max_epu32(all, m, _mm512_maskz_shuffle_epi32(all, m, _MM_PERM_CDAB));
      need(_mm512_cvtsi512_si32(m));  // the largest radius of the group
      const bool inside = rows_inside && x >= R && x + 15 + R < w;
      alignas(64) uint8_t rs[64];
      _mm512_store_si512(reinterpret_cast<void*>(rs), rb);
      // A ring that would leave the frame (large radii near its edges) is
      // clipped in lanes (see ring_lanes).
      do {
        const int k = rs[__builtin_ctzll(left)];
        const __mmask64 m = _mm512_mask_cmpeq_epi8_mask(left, rb, _mm512_set1_epi8(char(k)));
        left &= ~m;
        if (!inside && !(y >= k && y + k < h && x >= k && x + 15 + k < w)) {
          v = _mm512_mask_mov_epi8(v, m, ring_lanes(erows, w, h, x, y, k, 0xFFFF));
          continue;
        }
        const ptrdiff_t dk = k;
        const uint32_t *cu = erows[y - k] + x, *c = erows[y] + x, *cd = erows[y + k] + x;
        const __m512i up = _mm512_add_epi32(_mm512_add_epi32(at_widest(cu - dk), at_widest(cu)), at_widest(cu + dk));
        const __m512i down = _mm512_add_epi32(_mm512_add_epi32(at_widest(cd - dk), at_widest(cd)), at_widest(cd + dk));
        const __m512i ring = _mm512_add_epi32(_mm512_add_epi32(up, down),
                                              _mm512_add_epi32(at_widest(c - dk), at_widest(c + dk)));
        v = _mm512_mask_mov_epi8(v, m, ring);
      } while (left);
    }
    _mm512_mask_storeu_epi8(out + x, colour, v);
  }
  for (; x < w - 1; x++) {
    int rk[3];
    for (int k = 0; k < 3; k++) {
      const int c = 8 * k;
      const int l = row[x - 1] >> c & 255, r = row[x + 1] >> c & 255, u = above[x] >> c & 255, d = below[x] >> c & 255;
      rk[k] = half[l - r + 255] + half[u - d + 255];
    }
    out[x] = (out[x] & 0xFF000000u) | three_rings(row[x], rk[0], rk[1], rk[2], [&](int k) {
               return ring_clipped<true>(row + x, w, h, x, y, k);
             });
  }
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
  int made = 0;  // the row after the last row of eighths made so far
  // With 64-byte lanes, sixteen pixels a step, the rings in lanes over rows
  // of eighths taken in turn, made as the rings first reach them.
  if (cpu_lane_bytes() >= 64) {
    uint32_t* const* erows = eighths_rows_in_turn(w, h, R);
    for (int y = 1; y < h - 1; y++) emboss_row_widest(s, erows, &made, t + size_t(y) * w, w, h, y, level, R, half);
    swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
    return;
  }
  uint32_t* e = eighths_scratch(size_t(w) * h);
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
