#include "draw/frame_blends.h"

#include <immintrin.h>

#include <algorithm>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/simd_lanes.h"
#include "draw/weight_thirds.h"

// The blends run on SSE2 (the x86-64 baseline): each 16-bit lane holds one
// byte of a pixel, so all four bytes of four pixels are computed at once and
// every intermediate stays within 16 bits for the documented level ranges.

using namespace simd;

namespace {

int64_t whole_pairs() { return int64_t(frame_width / 2) * frame_height; }

// run_pairs with the kept side read from a: dst = f(a, b); a may be dst.
// The pixel after the last whole pair is a's.
template <typename F>
void run_pairs_into(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t count, F f) {
  const int64_t n = blend_pixel_count(count), bytes = n / 2 * 8;
  uint8_t* d = reinterpret_cast<uint8_t*>(dst);
  const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* pb = reinterpret_cast<const uint8_t*>(b);
  int64_t i = 0;
  for (; i + 16 <= bytes; i += 16) store16(d + i, f(load16(pa + i), load16(pb + i)));
  if (i < bytes) store8(d + i, f(load8(pa + i), load8(pb + i)));
  if ((n & 1) && dst != a) dst[n - 1] = a[n - 1];
}

}  // namespace

int64_t blend_pixel_count(int32_t count) {
  if (count == -1) return int64_t(frame_width) * frame_height;
  return count > 0 ? count : 0;
}

void mmx_lerp(uint32_t* dst, const uint32_t* src, int32_t level, int32_t count) {
  mmx_lerp_into(dst, dst, src, level, count);
}

void mmx_lerp_into(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t level, int32_t count) {
  const __m128i w = _mm_set1_epi16(int16_t(std::clamp(level, 0, 256)));
  run_pairs_into(dst, a, b, count, [&](__m128i x, __m128i y) {
    return per_byte(x, y, [&](__m128i p, __m128i q) { return lane_step(p, q, w); });
  });
}

void mmx_lerp_pitch(uint32_t* dst, const uint32_t* src, int32_t level, int32_t src_skip) {
  const __m128i w = _mm_set1_epi16(int16_t(std::clamp(level, 0, 256)));
  const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
  int64_t src_pitch = int64_t(frame_width) * 4 + src_skip;
  for (int32_t y = 0; y < frame_height; y++) {
    run_pairs(dst + int64_t(y) * frame_width, reinterpret_cast<const uint32_t*>(s + y * src_pitch), frame_width / 2,
              [&](__m128i a, __m128i b) {
                return per_byte(a, b, [&](__m128i x, __m128i y) { return lane_step(x, y, w); });
              });
  }
}

namespace {

// The wide forms of the keyed blend: one gathered ramp entry per pixel, the
// bytes of each pixel split into {B, R} and {G, A} 16-bit lanes, the first
// weighed by the entry's low half and the second by its high half. The lane
// arithmetic is the 16-byte form's (16-bit products that wrap alike, the
// sum shifted down by 8), so every ramp gives its bytes. They return the
// first pixel they left.
__attribute__((target("avx2"))) inline __m256i key_step_wide(__m256i a, __m256i b, __m256i w) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(_mm256_set1_epi16(256), w)),
                                     _mm256_mullo_epi16(b, w));
  return _mm256_srli_epi16(t, 8);
}

__attribute__((target("avx2"))) int64_t blend_lut_wide(const uint32_t* ramp, uint32_t* dst, const uint32_t* kept,
                                                        const uint32_t* src, int64_t n) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF), g = _mm256_set1_epi32(0xFF), ones = _mm256_set1_epi16(1);
  // Byte picks that copy each entry's low (high) half into both its halves.
  const __m256i pick_low = _mm256_setr_epi32(0x01000100, 0x05040504, 0x09080908, 0x0D0C0D0C, 0x01000100, 0x05040504,
                                             0x09080908, 0x0D0C0D0C);
  const __m256i pick_high = _mm256_add_epi8(pick_low, _mm256_set1_epi8(2));
  const int* table = reinterpret_cast<const int*>(ramp);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i parts = _mm256_add_epi32(_mm256_and_si256(b, low), _mm256_and_si256(_mm256_srli_epi32(b, 8), g));
    const __m256i e = _mm256_i32gather_epi32(table, _mm256_madd_epi16(parts, ones), 4);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept + i));
    const __m256i even = key_step_wide(_mm256_and_si256(a, low), _mm256_and_si256(b, low), _mm256_shuffle_epi8(e, pick_low));
    const __m256i odd = key_step_wide(_mm256_and_si256(_mm256_srli_epi16(a, 8), low),
                                      _mm256_and_si256(_mm256_srli_epi16(b, 8), low), _mm256_shuffle_epi8(e, pick_high));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(even, _mm256_slli_epi16(odd, 8)));
  }
  return i;
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i key_step_widest(__m512i a, __m512i b, __m512i w) {
  const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(a, _mm512_sub_epi16(_mm512_set1_epi16(256), w)),
                                     _mm512_mullo_epi16(b, w));
  return _mm512_srli_epi16(t, 8);
}

// The 64-byte form of the map blend: 64 map bytes looked up at once in the
// 256 weights held in four registers, each weight then spread by a byte
// permute over the {B, R} and {G, A} 16-bit lanes of its pixel. The lane
// arithmetic is lane_step's, so every weight gives the 16-byte form's bytes.
// Returns the first pixel it left.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) int64_t blend_map_widest(
    uint32_t* dst, const uint32_t* src, const uint8_t* map, const uint8_t* weights, int64_t n) {
  const __m512i t0 = _mm512_loadu_si512(weights), t1 = _mm512_loadu_si512(weights + 64);
  const __m512i t2 = _mm512_loadu_si512(weights + 128), t3 = _mm512_loadu_si512(weights + 192);
  const __m512i low = _mm512_set1_epi16(0x00FF);
  // Byte 4j and 4j + 2 of the spread take weight j of the sixteen; the odd
  // bytes are zeroed by the mask.
  const __m512i spread = _mm512_set_epi8(15, 15, 15, 15, 14, 14, 14, 14, 13, 13, 13, 13, 12, 12, 12, 12, 11, 11, 11, 11,
                                         10, 10, 10, 10, 9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6, 5, 5, 5, 5, 4,
                                         4, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
  const __mmask64 even_bytes = 0x5555555555555555ull;
  int64_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i m = _mm512_loadu_si512(map + i);
    const __m512i lo = _mm512_permutex2var_epi8(t0, m, t1), hi = _mm512_permutex2var_epi8(t2, m, t3);
    const __m512i w64 = _mm512_mask_blend_epi8(_mm512_movepi8_mask(m), lo, hi);
    for (int k = 0; k < 4; k++) {
      const __m512i idx = _mm512_add_epi8(spread, _mm512_set1_epi8(static_cast<char>(16 * k)));
      const __m512i w = _mm512_maskz_permutexvar_epi8(even_bytes, idx, w64);
      const __m512i a = _mm512_loadu_si512(dst + i + 16 * k), b = _mm512_loadu_si512(src + i + 16 * k);
      const __m512i even = key_step_widest(_mm512_and_si512(a, low), _mm512_and_si512(b, low), w);
      const __m512i odd = key_step_widest(_mm512_srli_epi16(a, 8), _mm512_srli_epi16(b, 8), w);
      _mm512_storeu_si512(dst + i + 16 * k, _mm512_or_si512(even, _mm512_slli_epi16(odd, 8)));
    }
  }
  return i;
}

// The keyed blend over such a ramp without gathers; the lane arithmetic is
// the gathered form's.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) int64_t blend_thirds_widest(
    const uint8_t* table, uint32_t* dst, const uint32_t* kept, const uint32_t* src, int64_t n) {
  const thirds_regs t = thirds_load(table);
  const __m512i low = _mm512_set1_epi32(0x00FF00FF);
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i b = _mm512_loadu_si512(src + i);
    const __m512i w = thirds_weights(t, b);
    const __m512i a = _mm512_loadu_si512(kept + i);
    const __m512i even = key_step_widest(_mm512_and_si512(a, low), _mm512_and_si512(b, low), w);
    const __m512i odd = key_step_widest(_mm512_and_si512(_mm512_srli_epi16(a, 8), low),
                                        _mm512_and_si512(_mm512_srli_epi16(b, 8), low), w);
    _mm512_storeu_si512(dst + i, _mm512_or_si512(even, _mm512_slli_epi16(odd, 8)));
  }
  return i;
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) int64_t blend_lut_widest(const uint32_t* ramp, uint32_t* dst,
                                                                               const uint32_t* kept,
                                                                               const uint32_t* src, int64_t n) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF), g = _mm512_set1_epi32(0xFF), ones = _mm512_set1_epi16(1);
  const __m512i pick_low = _mm512_setr4_epi32(0x01000100, 0x05040504, 0x09080908, 0x0D0C0D0C);
  const __m512i pick_high = _mm512_add_epi8(pick_low, _mm512_set1_epi8(2));
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i b = _mm512_loadu_si512(src + i);
    const __m512i parts = _mm512_add_epi32(_mm512_and_si512(b, low), _mm512_and_si512(_mm512_srli_epi16(b, 8), g));
    // The masked gather from zeros: gcc 12's plain gather reads an undefined
    // register and warns.
    const __m512i e =
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, _mm512_madd_epi16(parts, ones), ramp, 4);
    const __m512i a = _mm512_loadu_si512(kept + i);
    const __m512i even = key_step_widest(_mm512_and_si512(a, low), _mm512_and_si512(b, low), _mm512_shuffle_epi8(e, pick_low));
    const __m512i odd = key_step_widest(_mm512_and_si512(_mm512_srli_epi16(a, 8), low),
                                        _mm512_and_si512(_mm512_srli_epi16(b, 8), low), _mm512_shuffle_epi8(e, pick_high));
    _mm512_storeu_si512(dst + i, _mm512_or_si512(even, _mm512_slli_epi16(odd, 8)));
  }
  return i;
}

}  // namespace

bool ramp_thirds(const uint32_t* ramp, uint8_t* table) {
  for (int j = 0; j < 256; j++) {
    const uint32_t e = ramp[3 * j];
    if ((e >> 16) != (e & 0xFFFF) || (e & 0xFFFF) > 255) return false;
    for (int s = 3 * j + 1; s < 3 * j + 3 && s < 766; s++)
      if (ramp[s] != e) return false;
    table[j] = uint8_t(e);
  }
  return true;
}

void mmx_blend_map_lut(uint32_t* dst, const uint32_t* src, const uint8_t* map, const uint8_t* weights) {
  const __m128i z = _mm_setzero_si128();
  int64_t n = whole_pairs() * 2, i = 0;
  if (cpu_lane_bytes() >= 64 && cpu_has_byte_permutes()) i = blend_map_widest(dst, src, map, weights, n);
  if (i == n) return;
  // Each weight spread once per call over the four 16-bit lanes of a pixel.
  alignas(16) uint64_t lanes[256];
  for (int k = 0; k < 256; k++) lanes[k] = weights[k] * 0x0001000100010001ull;
  auto pair_lanes = [&](int64_t k) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lanes[map[k]])),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lanes[map[k + 1]])));
  };
  for (; i + 4 <= n; i += 4) {
    __m128i wlo = pair_lanes(i), whi = pair_lanes(i + 2);
    __m128i a = load16(dst + i), b = load16(src + i);
    __m128i lo = lane_step(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), wlo);
    __m128i hi = lane_step(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z), whi);
    store16(dst + i, _mm_packus_epi16(lo, hi));
  }
  if (i < n) {
    __m128i a = load8(dst + i), b = load8(src + i);
    __m128i lo = lane_step(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), pair_lanes(i));
    store8(dst + i, _mm_packus_epi16(lo, lo));
  }
}

void mmx_blend_lut(const uint32_t* set, uint32_t* dst, const uint32_t* src, int32_t key, int32_t count) {
  mmx_blend_lut_into(set, dst, dst, src, key, count);
}

void mmx_blend_lut_into(const uint32_t* set, uint32_t* dst, const uint32_t* kept, const uint32_t* src, int32_t key,
                        int32_t count) {
  const __m128i z = _mm_setzero_si128();
  // Keys outside 0..256 would index past the set's 2304 entries.
  const uint32_t* ramp = set + 6 * std::clamp(key, 0, 256);
  auto weight_of = [&](uint32_t px) { return ramp[(px & 255) + ((px >> 8) & 255) + ((px >> 16) & 255)]; };
  int64_t n = blend_pixel_count(count), i = 0;
  const int lanes_wide = n >= 8 ? cpu_lane_bytes() : 16;
  alignas(64) uint8_t thirds[256];
  if (lanes_wide >= 64 && n >= 256 && cpu_has_byte_permutes() && ramp_thirds(ramp, thirds))
    i = blend_thirds_widest(thirds, dst, kept, src, n);
  else if (lanes_wide >= 64)
    i = blend_lut_widest(ramp, dst, kept, src, n);
  else if (lanes_wide >= 32)
    i = blend_lut_wide(ramp, dst, kept, src, n);
  if (i == n) return;
  // The 766 entries a call can reach, each repeated once, so two pixels'
  // lane weights are two 64-bit loads (B and R take an entry's low half, G
  // and A its high half). The wider forms leave fewer than 16 pixels, which
  // the pair steps below take without the table (a caller blending row by
  // row would otherwise build it for every row's tail).
  alignas(16) uint64_t lanes[766];
  const bool four_a_step = i == 0;
  if (four_a_step)
    for (int k = 0; k < 766; k++) lanes[k] = uint64_t(ramp[k]) * 0x0000000100000001ull;
  auto load_lanes = [&](int sum) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&lanes[sum])); };
  const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
  for (; four_a_step && i + 4 <= n; i += 4) {
    __m128i b = load16(src + i);
    // B + G + R of each pixel: one pixel per 64-bit half, summed by SAD.
    __m128i c = _mm_and_si128(b, rgb);
    __m128i s01 = _mm_sad_epu8(_mm_unpacklo_epi32(c, z), z), s23 = _mm_sad_epu8(_mm_unpackhi_epi32(c, z), z);
    __m128i wlo = _mm_unpacklo_epi64(load_lanes(_mm_cvtsi128_si32(s01)), load_lanes(_mm_extract_epi16(s01, 4)));
    __m128i whi = _mm_unpacklo_epi64(load_lanes(_mm_cvtsi128_si32(s23)), load_lanes(_mm_extract_epi16(s23, 4)));
    __m128i a = load16(kept + i);
    __m128i lo = lane_step(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), wlo);
    __m128i hi = lane_step(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z), whi);
    store16(dst + i, _mm_packus_epi16(lo, hi));
  }
  for (; i + 2 <= n; i += 2) {
    int32_t e0 = int32_t(weight_of(src[i])), e1 = int32_t(weight_of(src[i + 1]));
    __m128i a = load8(kept + i), b = load8(src + i);
    __m128i r = lane_step(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), _mm_set_epi32(e1, e1, e0, e0));
    store8(dst + i, _mm_packus_epi16(r, r));
  }
  if (i < n) {
    int32_t e0 = int32_t(weight_of(src[i]));
    __m128i a = _mm_cvtsi32_si128(int32_t(kept[i])), b = _mm_cvtsi32_si128(int32_t(src[i]));
    __m128i r = lane_step(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), _mm_set_epi32(e0, e0, e0, e0));
    dst[i] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
  }
}

namespace {
// Weighted sum of the two sides for the crossfades: for level below the
// switch, d + (s * level >> 7); from it on, s + (d * (255 - level) >> 7).
struct crossfade_terms {
  bool low;
  __m128i k;
  crossfade_terms(int32_t level, int32_t switch_at) {
    level &= 255;
    low = level < switch_at;
    k = _mm_set1_epi16(int16_t(low ? level : 255 - level));
  }
  // Returns the sum as 16-bit lanes.
  __m128i sum(__m128i d, __m128i s) const {
    return low ? _mm_add_epi16(d, _mm_srli_epi16(_mm_mullo_epi16(s, k), 7))
               : _mm_add_epi16(s, _mm_srli_epi16(_mm_mullo_epi16(d, k), 7));
  }
};

// Runs a one-pixel-step operation over n pixels, four at a time, the rest
// through 32-bit loads.
template <typename F>
void run_pixels(uint32_t* dst, const uint32_t* src, int64_t n, F f) {
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) store16(dst + i, f(load16(dst + i), load16(src + i)));
  for (; i < n; i++)
    dst[i] = uint32_t(_mm_cvtsi128_si32(
        f(_mm_cvtsi32_si128(int32_t(dst[i])), _mm_cvtsi32_si128(int32_t(src[i])))));
}
}  // namespace

void mmx_crossfade(uint32_t* dst, const uint32_t* src, int32_t level, int32_t count) {
  crossfade_terms t(level, 127);
  const __m128i k511 = _mm_set1_epi16(511);
  run_pixels(dst, src, blend_pixel_count(count), [&](__m128i a, __m128i b) {
    return per_byte(a, b, [&](__m128i d, __m128i s) {
      __m128i v = t.sum(d, s);
      return _mm_min_epi16(v, _mm_sub_epi16(k511, v));  // folds sums above 255 back down
    });
  });
}

void mmx_crossfade_dif(uint32_t* dst, const uint32_t* src, int32_t level) {
  mmx_crossfade_dif_count(dst, src, level, -1);
}

void mmx_crossfade_dif_count(uint32_t* dst, const uint32_t* src, int32_t level, int32_t count) {
  level &= 255;
  bool low = level < 127;
  const __m128i k = _mm_set1_epi16(int16_t(low ? level : 255 - level));
  run_pixels(dst, src, blend_pixel_count(count), [&](__m128i a, __m128i b) {
    return per_byte(a, b, [&](__m128i d, __m128i s) {
      __m128i t = low ? _mm_sub_epi16(d, _mm_srli_epi16(_mm_mullo_epi16(s, k), 7))
                      : _mm_sub_epi16(_mm_srli_epi16(_mm_mullo_epi16(d, k), 7), s);
      return _mm_xor_si128(t, _mm_srai_epi16(t, 15));  // negative t becomes -t - 1
    });
  });
}

void mmx_crossfade_add(uint32_t* dst, const uint32_t* src, int32_t level, int32_t count) {
  mmx_crossfade_add_into(dst, dst, src, level, count);
}

void mmx_crossfade_add_into(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t level, int32_t count) {
  crossfade_terms t(level, 128);
  run_pairs_into(dst, a, b, count, [&](__m128i x, __m128i y) {
    return per_byte(x, y, [&](__m128i d, __m128i s) { return t.sum(d, s); });  // packing saturates at 255
  });
}

void mmx_multiply_blend(uint32_t* dst, const uint32_t* src, int32_t level) {
  mmx_multiply_blend_count(dst, src, level, static_cast<int32_t>(whole_pairs() * 2));
}

void mmx_multiply_blend_count(uint32_t* dst, const uint32_t* src, int32_t level, int32_t count) {
  level = std::clamp(level, 0, 255);
  bool low = level < 128;
  const __m128i w = _mm_set1_epi16(int16_t(low ? 2 * level : 2 * level - 256));
  run_pairs(dst, src, blend_pixel_count(count) / 2, [&](__m128i a, __m128i b) {
    return per_byte(a, b, [&](__m128i d, __m128i s) {
      __m128i m = _mm_srli_epi16(_mm_mullo_epi16(d, s), 8);
      return low ? lane_step(d, m, w) : lane_step(m, s, w);
    });
  });
}

namespace {

// The whole frame, the pixel after the last whole pair included (odd sizes).
template <typename F>
void run_frame(uint32_t* dst, const uint32_t* src, F f) {
  const int64_t n = int64_t(frame_width) * frame_height;
  run_pairs(dst, src, n / 2, f);
  if (n > 0 && (n & 1))
    dst[n - 1] = uint32_t(_mm_cvtsi128_si32(f(_mm_cvtsi32_si128(int(dst[n - 1])), _mm_cvtsi32_si128(int(src[n - 1])))));
}

}  // namespace

void mmx_add_sat(uint32_t* dst, const uint32_t* src) {
  run_frame(dst, src, [](__m128i a, __m128i b) { return _mm_adds_epu8(a, b); });
}

void mmx_sub_sat(uint32_t* dst, const uint32_t* src) {
  run_frame(dst, src, [](__m128i a, __m128i b) { return _mm_subs_epu8(a, b); });
}

void mmx_sub_sat_into(uint32_t* dst, const uint32_t* a, const uint32_t* b) {
  uint8_t* d = reinterpret_cast<uint8_t*>(dst);
  const uint8_t* pa = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* pb = reinterpret_cast<const uint8_t*>(b);
  int64_t bytes = whole_pairs() * 8, i = 0;
  for (; i + 16 <= bytes; i += 16) store16(d + i, _mm_subs_epu8(load16(pb + i), load16(pa + i)));
  if (i < bytes) store8(d + i, _mm_subs_epu8(load8(pb + i), load8(pa + i)));
}

void mmx_modulate(uint32_t* dst, const uint32_t* src) {
  run_pairs(dst, src, whole_pairs(), [](__m128i a, __m128i b) {
    return per_byte(a, b, [](__m128i d, __m128i s) { return _mm_srli_epi16(_mm_mullo_epi16(d, s), 8); });
  });
}
