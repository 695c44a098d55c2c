// Weights looked up by colour sum without gathers. The level tables' ramps
// hold one entry for each three sums (3j, 3j + 1 and 3j + 2 share theirs)
// with equal 16-bit halves of at most 255: then a pixel's weight is byte
// j = sum / 3 of a 256-byte table, which four 512-bit registers hold.
#pragma once
#include <immintrin.h>

#include <cstdint>

// Fills table from a ramp of 766 or more entries (sums 0..765) and says
// whether the ramp has that shape.
bool ramp_thirds(const uint32_t* ramp, uint8_t* table);

struct thirds_regs {
  __m512i t0, t1, t2, t3;
};

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline thirds_regs thirds_load(const uint8_t* table) {
  return {_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64), _mm512_loadu_si512(table + 128),
          _mm512_loadu_si512(table + 192)};
}

// The weights of sixteen pixels, each in both 16-bit halves of its pixel:
// the sum of the colour bytes divided by three ((s * 43691) >> 17, exact up
// to 765) picks the table byte.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) inline __m512i thirds_weights(const thirds_regs& t,
                                                                                              __m512i px) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF), g = _mm512_set1_epi32(0xFF), ones = _mm512_set1_epi16(1);
  const __m512i parts = _mm512_add_epi32(_mm512_and_si512(px, low), _mm512_and_si512(_mm512_srli_epi16(px, 8), g));
  const __m512i j =
      _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_madd_epi16(parts, ones), _mm512_set1_epi32(43691)), 1);
  const __m512i idx = _mm512_or_si512(j, _mm512_maskz_slli_epi32(0xFFFF, j, 16));
  const __m512i lo = _mm512_permutex2var_epi8(t.t0, idx, t.t1), hi = _mm512_permutex2var_epi8(t.t2, idx, t.t3);
  return _mm512_and_si512(_mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), lo, hi), low);
}
