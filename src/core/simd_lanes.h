// SSE2 lane helpers shared by the whole-frame blends and conversions: each
// 16-bit lane holds one byte of a pixel, widened.
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace simd {

// floor(x / 127) of 16-bit lanes up to 32385 (255 x 127): (x * 33027) >> 22,
// exact over that range (the computed weight rows' division).
inline __m128i div127_lanes(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(int16_t(33027))), 6); }
inline __m128i load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store16(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline __m128i load8(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
inline void store8(void* p, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
// One pixel (four bytes, any alignment) into the low lane.
inline __m128i load4(const void* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

// The end of a scaler step: a (and b) hold one destination pixel each as
// 16-bit lanes in two halves still to be added; the sums shifted right by
// Shift become the pixels, keeping the old bytes where keep's bytes are set.
template <int Shift>
inline void store_halves2(uint32_t* out, __m128i a, __m128i b, __m128i keep) {
  __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)), Shift);
  __m128i px = _mm_packus_epi16(sum, _mm_setzero_si128());
  store8(out, _mm_or_si128(_mm_andnot_si128(keep, px), _mm_and_si128(keep, load8(out))));
}
template <int Shift>
inline void store_halves1(uint32_t* out, __m128i a, __m128i keep) {
  __m128i px = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(a, _mm_srli_si128(a, 8)), Shift), _mm_setzero_si128());
  *out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(_mm_andnot_si128(keep, px), _mm_and_si128(keep, load4(out)))));
}

// Applies f to the 16-bit widened bytes of a and b and packs back to bytes.
template <typename F>
inline __m128i per_byte(__m128i a, __m128i b, F f) {
  const __m128i z = _mm_setzero_si128();
  __m128i lo = f(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z));
  __m128i hi = f(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z));
  return _mm_packus_epi16(lo, hi);
}

// step(a, b, w) on 16-bit lanes, written as (a * (256 - w) + b * w) >> 8,
// which equals a + floor((b - a) * w / 256) and never exceeds 65280.
inline __m128i lane_step(__m128i a, __m128i b, __m128i w) {
  const __m128i k256 = _mm_set1_epi16(256);
  __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(k256, w)), _mm_mullo_epi16(b, w));
  return _mm_srli_epi16(t, 8);
}

// Runs the two-pixel operation f(d, s) over pairs pixel pairs of dst/src.
template <typename F>
void run_pairs(uint32_t* dst, const uint32_t* src, int64_t pairs, F f) {
  uint8_t* d = reinterpret_cast<uint8_t*>(dst);
  const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
  int64_t bytes = pairs * 8, i = 0;
  for (; i + 16 <= bytes; i += 16) store16(d + i, f(load16(d + i), load16(s + i)));
  if (i < bytes) store8(d + i, f(load8(d + i), load8(s + i)));
}

// The 16-bit lanes of four pixels split by byte parity: even holds
// {B, R} of each pixel, odd holds {G, A}.
inline void split_bytes(__m128i px, __m128i& even, __m128i& odd) {
  even = _mm_and_si128(px, _mm_set1_epi16(0x00FF));
  odd = _mm_srli_epi16(px, 8);
}

// Luma of four pixels as 32-bit lanes: ((28 B + 151 G) >> 8) + ((76 R) >> 8);
// 28 B + 151 G stays within an unsigned 16-bit lane.
inline __m128i luma4(__m128i px) {
  __m128i even, odd;
  split_bytes(px, even, odd);
  __m128i terms = _mm_add_epi16(_mm_mullo_epi16(even, _mm_set1_epi32(28 | 76 << 16)),
                                _mm_mullo_epi16(odd, _mm_set1_epi32(151)));
  return _mm_madd_epi16(_mm_srli_epi16(terms, 8), _mm_set1_epi16(1));
}

// B + G + R of four pixels as 32-bit lanes.
inline __m128i channel_sum4(__m128i px) {
  __m128i even, odd;
  split_bytes(px, even, odd);
  __m128i g = _mm_and_si128(odd, _mm_set1_epi32(0xFF));
  return _mm_madd_epi16(_mm_add_epi16(even, g), _mm_set1_epi16(1));
}

// Spreads four 32-bit lane values over the 16-bit lanes of the four pixels:
// lo gets pixels 0 and 1, hi pixels 2 and 3, each value in all four lanes.
inline void spread4(__m128i v, __m128i& lo, __m128i& hi) {
  __m128i w = _mm_packs_epi32(v, v);
  __m128i pairs = _mm_unpacklo_epi16(w, w);
  lo = _mm_unpacklo_epi32(pairs, pairs);
  hi = _mm_unpackhi_epi32(pairs, pairs);
}

// Writes word into n consecutive pixels: single pixels up to a 16-byte
// boundary, then aligned four-pixel stores, then the rest.
inline void fill_words(uint32_t* p, int64_t n, uint32_t word) {
  int64_t i = 0;
  for (; i < n && (reinterpret_cast<uintptr_t>(p + i) & 15); i++) p[i] = word;
  const __m128i v = _mm_set1_epi32(int32_t(word));
  for (; i + 4 <= n; i += 4) _mm_store_si128(reinterpret_cast<__m128i*>(p + i), v);
  for (; i < n; i++) p[i] = word;
}

}  // namespace simd
