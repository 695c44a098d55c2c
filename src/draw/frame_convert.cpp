#include "draw/frame_convert.h"

#include <algorithm>
#include <cstring>

#include "core/frames.h"
#include "draw/frame_blends.h"
#include "draw/simd_lanes.h"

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

// Averages two rows byte by byte as (a >> 1) + (b >> 1), pairs of pixels.
void half_sum_row(uint32_t* out, const uint32_t* a, const uint32_t* b, int32_t width) {
  const __m128i mask = _mm_set1_epi8(0x7F);
  int64_t n = int64_t(width / 2) * 2, i = 0;
  auto half = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 1), mask); };
  for (; i + 4 <= n; i += 4) store16(out + i, _mm_add_epi8(half(load16(a + i)), half(load16(b + i))));
  if (i + 2 <= n) store8(out + i, _mm_add_epi8(half(load8(a + i)), half(load8(b + i))));
}

void copy_row_pairs(uint32_t* out, const uint32_t* in, int32_t width) {
  std::memcpy(out, in, size_t(width / 2) * 8);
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
  const __m128i w = _mm_set1_epi16(int16_t(std::clamp(level, 0, 256)));
  const __m128i k255 = _mm_set1_epi16(255);
  in_place(buf, pair_pixels(), [&](__m128i px) {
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
  const __m128i l = _mm_set1_epi16(int16_t(level));
  const __m128i z = _mm_setzero_si128();
  in_place(buf, pair_pixels(), [&](__m128i px) {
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
  uint32_t l = uint32_t(level) & 255;
  int32_t w = frame_width, h = frame_height;
  auto source_of = [&](int32_t x, int32_t y, uint32_t m) {
    uint32_t b = m & 255, g = (m >> 8) & 255, r = (m >> 16) & 255;
    int32_t dx = int32_t((((b + g) * l) & 0xFFFF) >> 9);
    int32_t dy = int32_t((((g + r) * l) & 0xFFFF) >> 9);
    return src[int64_t(std::min(y + dy, h - 1)) * w + std::min(x + dx, w - 1)];
  };
  for (int32_t y = 0; y < h; y++) {
    int64_t row = int64_t(y) * w;
    for (int32_t x = 0; x + 1 < w; x += 2) {
      // Both map pixels are read before the pair is written: dst may be map.
      uint32_t m0 = map[row + x], m1 = map[row + x + 1];
      uint32_t p0 = source_of(x, y, m0), p1 = source_of(x + 1, y, m1);
      dst[row + x] = p0;
      dst[row + x + 1] = p1;
    }
  }
}

void deinterlace_keep_even(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height) {
  int64_t w = width;
  for (int32_t k = 0; k <= height / 2 - 2; k++) {
    const uint32_t* a = src + (2 * k) * w;
    const uint32_t* b = src + (2 * k + 2) * w;
    copy_row_pairs(dst + (2 * k) * w, a, width);
    copy_row_pairs(dst + (2 * k + 2) * w, b, width);
    half_sum_row(dst + (2 * k + 1) * w, a, b, width);
  }
}

void deinterlace_keep_odd(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height) {
  int64_t w = width;
  for (int32_t k = 0; k <= height / 2 - 2; k++) {
    const uint32_t* a = src + (2 * k + 1) * w;
    const uint32_t* b = src + (2 * k + 3) * w;
    copy_row_pairs(dst + (2 * k + 1) * w, a, width);
    copy_row_pairs(dst + (2 * k + 3) * w, b, width);
    half_sum_row(dst + (2 * k + 2) * w, a, b, width);
  }
}
