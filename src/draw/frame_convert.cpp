#include "draw/frame_convert.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "draw/frame_blends.h"
#include "core/simd_lanes.h"

using namespace simd;

namespace {

int64_t frame_pixels() { return int64_t(frame_width) * frame_height; }
// Pixels covered by the two-pixel whole-frame operations.
int64_t pair_pixels() { return int64_t(frame_width / 2) * frame_height * 2; }
// Pixels covered by the eight-pixel plane operations.
int64_t group8_pixels() { return int64_t(frame_width / 8) * frame_height * 8; }

// Runs f over n pixels of buf in place, four at a time, then one pair.
template <typename F>
void in_place(uint32_t* buf, int64_t n, F f) {
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) store16(buf + i, f(load16(buf + i)));
  if (i + 2 <= n) store8(buf + i, f(load8(buf + i)));
}

// Averages two rows byte by byte as (a >> 1) + (b >> 1): pairs of pixels,
// then the last pixel of an odd width, so the whole row is written.
void half_sum_row(uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t width) {
  const __m128i mask = _mm_set1_epi8(0x7F);
  int64_t n = int64_t(width / 2) * 2, i = 0;
  auto half = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 1), mask); };
  for (; i + 4 <= n; i += 4) store16(out + i, _mm_add_epi8(half(load16(a + i)), half(load16(b + i))));
  if (i + 2 <= n) store8(out + i, _mm_add_epi8(half(load8(a + i)), half(load8(b + i))));
  if (width % 2) out[n] = ((a[n] >> 1) & 0x7F7F7F7Fu) + ((b[n] >> 1) & 0x7F7F7F7Fu);
}

void copy_row(uint32_t* out, const uint32_t* in, int32_t width) { std::memcpy(out, in, size_t(width) * 4); }

// SATURATION on eight pixels (32-byte lanes) and sixteen (64-byte lanes),
// the same 16-bit steps as the four-pixel form but on the bytes split by
// parity ({B, R} and {G, A} of each pixel) instead of unpacked, the luma
// summed in place in both halves of each pixel's 32 bits. Clamping each
// lane to 0..255 is what packing did. Each returns the first pixel it left.
__attribute__((target("avx2"))) int64_t saturation8(uint32_t* buf, int64_t n, int32_t level) {
  const __m256i l = _mm256_set1_epi16(int16_t(level)), low = _mm256_set1_epi16(0x00FF);
  const __m256i k_even = _mm256_set1_epi32(28 | 76 << 16), k_odd = _mm256_set1_epi32(151);
  const __m256i z = _mm256_setzero_si256();
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(buf + i);
    const __m256i px = _mm256_loadu_si256(at);
    const __m256i even = _mm256_and_si256(px, low), odd = _mm256_srli_epi16(px, 8);
    const __m256i terms =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(even, k_even), _mm256_mullo_epi16(odd, k_odd)), 8);
    const __m256i y = _mm256_add_epi16(terms, _mm256_srli_epi32(terms, 16));  // low half of each pixel
    const __m256i yy = _mm256_or_si256(_mm256_and_si256(y, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(y, 16));
    const __m256i e = _mm256_add_epi16(yy, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(even, yy), l), 6));
    const __m256i o = _mm256_add_epi16(yy, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(odd, yy), l), 6));
    const __m256i ec = _mm256_min_epi16(_mm256_max_epi16(e, z), low), oc = _mm256_min_epi16(_mm256_max_epi16(o, z), low);
    _mm256_storeu_si256(at, _mm256_or_si256(ec, _mm256_slli_epi16(oc, 8)));
  }
  return i;
}

__attribute__((target("avx512f,avx512bw"))) int64_t saturation16(uint32_t* buf, int64_t n, int32_t level) {
  const __m512i l = _mm512_set1_epi16(int16_t(level)), low = _mm512_set1_epi16(0x00FF);
  const __m512i k_even = _mm512_set1_epi32(28 | 76 << 16), k_odd = _mm512_set1_epi32(151);
  const __m512i z = _mm512_setzero_si512();
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    void* at = buf + i;
    const __m512i px = _mm512_loadu_si512(at);
    const __m512i even = _mm512_and_si512(px, low), odd = _mm512_srli_epi16(px, 8);
    const __m512i terms =
        _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(even, k_even), _mm512_mullo_epi16(odd, k_odd)), 8);
    // Word moves within each 16-byte quarter rather than 32-bit shifts: the
    // same lanes, without the 512-bit shifts' undefined start register.
    const __m512i y = _mm512_and_si512(_mm512_add_epi16(terms, _mm512_bsrli_epi128(terms, 2)), _mm512_set1_epi32(0xFFFF));
    const __m512i yy = _mm512_or_si512(y, _mm512_bslli_epi128(y, 2));
    const __m512i e = _mm512_add_epi16(yy, _mm512_srai_epi16(_mm512_mullo_epi16(_mm512_sub_epi16(even, yy), l), 6));
    const __m512i o = _mm512_add_epi16(yy, _mm512_srai_epi16(_mm512_mullo_epi16(_mm512_sub_epi16(odd, yy), l), 6));
    const __m512i ec = _mm512_min_epi16(_mm512_max_epi16(e, z), low), oc = _mm512_min_epi16(_mm512_max_epi16(o, z), low);
    _mm512_storeu_si512(at, _mm512_or_si512(ec, _mm512_slli_epi16(oc, 8)));
  }
  return i;
}

// The negation step on eight pixels (32-byte lanes) and sixteen (64-byte
// lanes), on the bytes split by parity rather than unpacked: each result
// is at most 255, so the two halves go back together without packing.
// Each returns the first pixel it left.
__attribute__((target("avx2"))) int64_t negate_level8(uint32_t* buf, int64_t n, int32_t level) {
  const __m256i w = _mm256_set1_epi16(int16_t(level)), wn = _mm256_set1_epi16(int16_t(256 - level));
  const __m256i low = _mm256_set1_epi16(0x00FF);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(buf + i);
    const __m256i px = _mm256_loadu_si256(at);
    const __m256i ce = _mm256_and_si256(px, low), co = _mm256_srli_epi16(px, 8);
    const __m256i e =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(ce, wn), _mm256_mullo_epi16(_mm256_sub_epi16(low, ce), w)), 8);
    const __m256i o =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(co, wn), _mm256_mullo_epi16(_mm256_sub_epi16(low, co), w)), 8);
    _mm256_storeu_si256(at, _mm256_or_si256(e, _mm256_slli_epi16(o, 8)));
  }
  return i;
}

__attribute__((target("avx512f,avx512bw"))) int64_t negate_level16(uint32_t* buf, int64_t n, int32_t level) {
  const __m512i w = _mm512_set1_epi16(int16_t(level)), wn = _mm512_set1_epi16(int16_t(256 - level));
  const __m512i low = _mm512_set1_epi16(0x00FF);
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    void* at = buf + i;
    const __m512i px = _mm512_loadu_si512(at);
    const __m512i ce = _mm512_and_si512(px, low), co = _mm512_srli_epi16(px, 8);
    const __m512i e =
        _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(ce, wn), _mm512_mullo_epi16(_mm512_sub_epi16(low, ce), w)), 8);
    const __m512i o =
        _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(co, wn), _mm512_mullo_epi16(_mm512_sub_epi16(low, co), w)), 8);
    _mm512_storeu_si512(at, _mm512_or_si512(e, _mm512_slli_epi16(o, 8)));
  }
  return i;
}

}  // namespace

void mmx_luma_to_alpha(uint32_t* buf) {
  const __m128i keep = _mm_set1_epi32(0x00FFFFFF);
  in_place(buf, pair_pixels(), [&](__m128i px) {
    return _mm_or_si128(_mm_and_si128(px, keep), _mm_slli_epi32(luma4(px), 24));
  });
}

void mmx_greyscale(uint32_t* buf) {
  in_place(buf, pair_pixels(), [](__m128i px) {
    __m128i y = luma4(px);
    y = _mm_or_si128(y, _mm_slli_epi32(y, 8));
    return _mm_or_si128(y, _mm_slli_epi32(y, 16));
  });
}

void mmx_to_grey8(uint8_t* dst, const uint32_t* src) {
  int64_t n = group8_pixels();
  for (int64_t i = 0; i < n; i += 8) {
    __m128i a = luma4(load16(src + i)), b = luma4(load16(src + i + 4));
    __m128i w = _mm_packs_epi32(a, b);  // luma is at most 253
    store8(dst + i, _mm_packus_epi16(w, w));
  }
}

void mmx_threshold_luma(uint32_t* buf, int32_t level, uint32_t low, uint32_t high) {
  int32_t t = 255 - (level & 255);
  const __m128i limit = _mm_set1_epi32(t > 0 ? 3 * t - 1 : 0);
  const __m128i lo = _mm_set1_epi32(int32_t(low)), hi = _mm_set1_epi32(int32_t(high));
  in_place(buf, pair_pixels(), [&](__m128i px) {
    __m128i above = _mm_cmpgt_epi32(channel_sum4(px), limit);
    return _mm_or_si128(_mm_and_si128(above, hi), _mm_andnot_si128(above, lo));
  });
}

void mmx_threshold_channels(uint32_t* buf, int32_t level, uint32_t low, uint32_t high) {
  const __m128i t = _mm_set1_epi8(char(255 - (level & 255)));
  const __m128i lo = _mm_set1_epi32(int32_t(low)), hi = _mm_set1_epi32(int32_t(high));
  const __m128i z = _mm_setzero_si128();
  in_place(buf, pair_pixels(), [&](__m128i px) {
    __m128i not_above = _mm_cmpeq_epi8(_mm_subs_epu8(px, t), z);  // c <= t
    return _mm_or_si128(_mm_and_si128(not_above, lo), _mm_andnot_si128(not_above, hi));
  });
}

void mmx_negate_level(uint32_t* buf, int32_t level) {
  level = std::clamp(level, 0, 256);
  const int64_t n = pair_pixels();
  const int lanes = cpu_lane_bytes();
  const int64_t i = lanes >= 64 ? negate_level16(buf, n, level) : lanes >= 32 ? negate_level8(buf, n, level) : 0;
  buf += i;
  const __m128i w = _mm_set1_epi16(int16_t(level));
  const __m128i k255 = _mm_set1_epi16(255);
  in_place(buf, n - i, [&](__m128i px) {
    return per_byte(px, px, [&](__m128i c, __m128i) { return lane_step(c, _mm_sub_epi16(k255, c), w); });
  });
}

void mmx_tint(uint32_t* buf, uint32_t colour) {
  const __m128i k = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(colour)), _mm_setzero_si128());
  in_place(buf, pair_pixels(), [&](__m128i px) {
    return per_byte(px, px, [&](__m128i c, __m128i) { return _mm_srli_epi16(_mm_mullo_epi16(c, k), 8); });
  });
}

void mmx_saturation(uint32_t* buf, int32_t level) {
  // (c - Y) * level is a signed 16-bit product; the arithmetic shift by 6
  // rounds down and packing clamps to 0..255.
  const int64_t n = pair_pixels();
  const int lanes = cpu_lane_bytes();
  const int64_t i = lanes >= 64 ? saturation16(buf, n, level) : lanes >= 32 ? saturation8(buf, n, level) : 0;
  buf += i;
  const __m128i l = _mm_set1_epi16(int16_t(level));
  const __m128i z = _mm_setzero_si128();
  in_place(buf, n - i, [&](__m128i px) {
    __m128i ylo, yhi;
    spread4(luma4(px), ylo, yhi);
    auto move = [&](__m128i c, __m128i y) {
      return _mm_add_epi16(y, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(c, y), l), 6));
    };
    return _mm_packus_epi16(move(_mm_unpacklo_epi8(px, z), ylo), move(_mm_unpackhi_epi8(px, z), yhi));
  });
}

void mmx_add_colour_sat(uint32_t* buf, uint32_t colour, int32_t count) {
  const __m128i k = _mm_set1_epi32(int32_t(colour));
  in_place(buf, blend_pixel_count(count) / 2 * 2, [&](__m128i px) { return _mm_adds_epu8(px, k); });
}

void mmx_scale32(uint32_t* dst, const uint32_t* src, int32_t factor) {
  const __m128i f = _mm_set1_epi16(int16_t(factor));
  run_pairs(dst, src, pair_pixels() / 2, [&](__m128i, __m128i s) {
    return per_byte(s, s, [&](__m128i c, __m128i) { return _mm_srli_epi16(_mm_mullo_epi16(c, f), 8); });
  });
}

void mmx_scale8(uint8_t* dst, const uint8_t* src, int32_t factor) {
  // The product is kept to 16 bits, as the plane operations always have.
  const __m128i f = _mm_set1_epi16(int16_t(factor));
  const __m128i z = _mm_setzero_si128();
  int64_t n = group8_pixels(), i = 0;
  auto scale = [&](__m128i v) { return _mm_srli_epi16(_mm_mullo_epi16(v, f), 8); };
  for (; i + 16 <= n; i += 16) {
    __m128i v = load16(src + i);
    store16(dst + i, _mm_packus_epi16(scale(_mm_unpacklo_epi8(v, z)), scale(_mm_unpackhi_epi8(v, z))));
  }
  if (i < n) {
    __m128i r = scale(_mm_unpacklo_epi8(load8(src + i), z));
    store8(dst + i, _mm_packus_epi16(r, r));
  }
}

void mmx_copy_offset_map(const uint32_t* src, uint32_t* dst, const int32_t* map) {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(src);
  int64_t n = frame_pixels();
  for (int64_t i = 0; i < n; i++) std::memcpy(&dst[i], base + map[i], 4);
}

void mmx_displace(uint32_t* dst, const uint32_t* src, const uint32_t* map, int32_t level) {
  mmx_displace_rows(dst, src, map, level, 0, frame_height);
}

void mmx_displace_rows(uint32_t* dst, const uint32_t* src, const uint32_t* map, int32_t level, int32_t y0,
                       int32_t y1) {
  uint32_t l = uint32_t(level) & 255;
  int32_t w = frame_width, h = frame_height;
  y0 = std::max(y0, 0);
  y1 = std::min(y1, h);
  const __m128i z = _mm_setzero_si128();
  const __m128i lv = _mm_set1_epi16(int16_t(l));
  // Lanes (dx, dy) of each pixel become dx + dy * w in 32 bits.
  const __m128i to_offset = _mm_set_epi16(0, 0, int16_t(w), 1, 0, 0, int16_t(w), 1);
  for (int32_t y = y0; y < y1; y++) {
    int64_t row = int64_t(y) * w;
    const uint32_t* mrow = map + int64_t(y - y0) * w;
    uint32_t* drow = dst + int64_t(y - y0) * w;
    int16_t below = int16_t(std::min(h - 1 - y, 32767));
    // A displaced read lands at most 127 rows below: the row coming into that
    // reach is asked for ahead of the reads, which would each wait for it,
    // a line every four groups rather than all at once.
    const char* ahead = y + 127 < h ? reinterpret_cast<const char*>(src + row + 127 * int64_t(w)) : nullptr;
    int32_t x = 0;
    // Four pixels at a time while the clamp limits fit 16-bit lanes; all four
    // map pixels are read before any is written (dst may be map). The
    // column limits (w - 1 - x for the pixels of the low half, w - 2 - x for
    // those of the high half) step down by 4 a step.
    const __m128i x_step = _mm_set_epi16(0, 0, 0, 4, 0, 0, 0, 4), next_pair = _mm_set_epi16(0, 0, 0, 2, 0, 0, 0, 2);
    __m128i limit_lo = _mm_set_epi16(0, 0, below, int16_t(w - 2), 0, 0, below, int16_t(w - 1));
    for (; x + 3 < w && w <= 32767; x += 4) {
      if (ahead && (x & 15) == 0) _mm_prefetch(ahead + int64_t(x) * 4, _MM_HINT_T1);
      __m128i m = load16(mrow + x);
      auto half = [&](__m128i px, __m128i limit) {
        __m128i sums = _mm_add_epi16(px, _mm_srli_si128(px, 2));  // lanes 0, 1: B + G, G + R
        __m128i d = _mm_srli_epi16(_mm_mullo_epi16(sums, lv), 9);
        return _mm_madd_epi16(_mm_min_epi16(d, limit), to_offset);  // 32-bit lanes 0 and 2
      };
      __m128i lo = half(_mm_unpacklo_epi8(m, z), limit_lo);
      __m128i hi = half(_mm_unpackhi_epi8(m, z), _mm_sub_epi16(limit_lo, next_pair));
      limit_lo = _mm_sub_epi16(limit_lo, x_step);
      // Offsets 0 and 1 in lo's 32-bit lanes 0 and 2, 2 and 3 in hi's: two
      // 64-bit moves each bring a pair out.
      const uint64_t o01 = uint64_t(_mm_cvtsi128_si64(_mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 3, 2, 0))));
      const uint64_t o23 = uint64_t(_mm_cvtsi128_si64(_mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 3, 2, 0))));
      const uint32_t* base = src + row + x;
      uint32_t p0 = base[uint32_t(o01)], p1 = base[1 + (o01 >> 32)], p2 = base[2 + uint32_t(o23)],
               p3 = base[3 + (o23 >> 32)];
      store16(drow + x, _mm_set_epi32(int32_t(p3), int32_t(p2), int32_t(p1), int32_t(p0)));
    }
    for (; x + 1 < w; x += 2) {
      int32_t dx0, dy0, dx1, dy1;
      displace_offsets(mrow[x], l, dx0, dy0);
      displace_offsets(mrow[x + 1], l, dx1, dy1);
      uint32_t p0 = src[row + int64_t(std::min<int32_t>(dy0, below)) * w + x + std::min(dx0, w - 1 - x)];
      uint32_t p1 = src[row + int64_t(std::min<int32_t>(dy1, below)) * w + x + 1 + std::min(dx1, w - 2 - x)];
      drow[x] = p0;
      drow[x + 1] = p1;
    }
  }
}

void deinterlace_keep_even(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height) {
  int64_t w = width;
  for (int32_t k = 0; k <= height / 2 - 2; k++) {
    const uint32_t* a = src + (2 * k) * w;
    const uint32_t* b = src + (2 * k + 2) * w;
    copy_row(dst + (2 * k) * w, a, width);
    copy_row(dst + (2 * k + 2) * w, b, width);
    half_sum_row(dst + (2 * k + 1) * w, a, b, width);
  }
}

void deinterlace_keep_odd(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height) {
  int64_t w = width;
  for (int32_t k = 0; k <= height / 2 - 2; k++) {
    const uint32_t* a = src + (2 * k + 1) * w;
    const uint32_t* b = src + (2 * k + 3) * w;
    copy_row(dst + (2 * k + 1) * w, a, width);
    copy_row(dst + (2 * k + 3) * w, b, width);
    half_sum_row(dst + (2 * k + 2) * w, a, b, width);
  }
}
