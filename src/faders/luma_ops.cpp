// Luma copies, the luma outline and the level-table shade.
#include "faders/luma_ops.h"

#include <immintrin.h>

#include <cstring>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/simd_lanes.h"
#include "draw/weight_thirds.h"
#include "faders/level_tables.h"
#include "faders/mode_handlers.h"
#include "picture/colour_tables.h"

using namespace simd;

namespace {

inline int32_t luma_sum(uint32_t px) { return (px & 255) + ((px >> 8) & 255) + ((px >> 16) & 255); }

int64_t frame_pixels() { return static_cast<int64_t>(frame_width) * frame_height; }

// Whole pixels of src where the luma sum passes t (above, or below), four at
// a time; a select without a branch, since on moving pictures the test goes
// either way.
template <bool Above>
void luma_select(uint32_t* dst, const uint32_t* src, int32_t t, int64_t n) {
  const __m128i tv = _mm_set1_epi32(t);
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = load16(src + i), sum = channel_sum4(s);
    const __m128i take = Above ? _mm_cmpgt_epi32(sum, tv) : _mm_cmplt_epi32(sum, tv);
    store16(dst + i, _mm_or_si128(_mm_and_si128(take, s), _mm_andnot_si128(take, load16(dst + i))));
  }
  for (; i < n; i++) {
    const int32_t sum = luma_sum(src[i]);
    const uint32_t take = 0u - static_cast<uint32_t>(Above ? sum > t : sum < t);
    dst[i] = (src[i] & take) | (dst[i] & ~take);
  }
}

// The wide forms of the computed-row blend: the bytes of each pixel split
// into {B, R} and {G, A} 16-bit lanes, both weighed by the 32-bit entry of
// the pixel's sum; halves[s] holds the weight of sum s in both 16-bit halves.
// floor(c * w / 127) as the 16-byte form's division, held to 255 as its
// pack holds it, so any weight gives its bytes. They return the first pixel
// they left.
__attribute__((target("avx2"))) inline __m256i weigh_wide(__m256i c, __m256i w) {
  const __m256i product = _mm256_mullo_epi16(c, w);
  return _mm256_min_epu16(_mm256_srli_epi16(_mm256_mulhi_epu16(product, _mm256_set1_epi16(int16_t(33027))), 6),
                          _mm256_set1_epi16(255));
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i weigh_widest(__m512i c, __m512i w) {
  const __m512i product = _mm512_mullo_epi16(c, w);
  return _mm512_min_epu16(_mm512_srli_epi16(_mm512_mulhi_epu16(product, _mm512_set1_epi16(int16_t(33027))), 6),
                          _mm512_set1_epi16(255));
}

__attribute__((target("avx2"))) int64_t lut_blend_wide(uint32_t* dst, const uint32_t* src, const uint32_t* halves,
                                                        int64_t n) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF), g = _mm256_set1_epi32(0xFF), ones = _mm256_set1_epi16(1);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const int* table = reinterpret_cast<const int*>(halves);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i parts = _mm256_add_epi32(_mm256_and_si256(s, low), _mm256_and_si256(_mm256_srli_epi32(s, 8), g));
    const __m256i w = _mm256_i32gather_epi32(table, _mm256_madd_epi16(parts, ones), 4);
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i even = weigh_wide(_mm256_and_si256(d, low), w);
    const __m256i odd = weigh_wide(_mm256_and_si256(_mm256_srli_epi32(d, 8), low), w);
    const __m256i out = _mm256_or_si256(even, _mm256_slli_epi32(odd, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(out, d, alpha));
  }
  return i;
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) int64_t lut_blend_widest(uint32_t* dst, const uint32_t* src,
                                                                               const uint32_t* halves, int64_t n) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF), g = _mm512_set1_epi32(0xFF), ones = _mm512_set1_epi16(1);
  const __m512i colours = _mm512_set1_epi32(0x00FFFFFF);
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i s = _mm512_loadu_si512(src + i);
    const __m512i parts = _mm512_add_epi32(_mm512_and_si512(s, low), _mm512_and_si512(_mm512_srli_epi16(s, 8), g));
    const __m512i w =
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, _mm512_madd_epi16(parts, ones), halves, 4);
    const __m512i d = _mm512_loadu_si512(dst + i);
    const __m512i even = weigh_widest(_mm512_and_si512(d, low), w);
    const __m512i odd = weigh_widest(_mm512_and_si512(_mm512_srli_epi16(d, 8), low), w);
    // Colour bytes from the weighed lanes, alpha from d.
    const __m512i out = _mm512_ternarylogic_epi32(colours, _mm512_or_si512(even, _mm512_slli_epi16(odd, 8)), d, 0xCA);
    _mm512_storeu_si512(dst + i, out);
  }
  return i;
}

// lut_blend_widest over a table of one weight per three sums, without
// gathers.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) int64_t lut_blend_thirds(uint32_t* dst,
                                                                                          const uint32_t* src,
                                                                                          const uint8_t* table,
                                                                                          int64_t n) {
  const thirds_regs t = thirds_load(table);
  const __m512i low = _mm512_set1_epi32(0x00FF00FF), colours = _mm512_set1_epi32(0x00FFFFFF);
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i w = thirds_weights(t, _mm512_loadu_si512(src + i));
    const __m512i d = _mm512_loadu_si512(dst + i);
    const __m512i even = weigh_widest(_mm512_and_si512(d, low), w);
    const __m512i odd = weigh_widest(_mm512_and_si512(_mm512_srli_epi16(d, 8), low), w);
    const __m512i out = _mm512_ternarylogic_epi32(colours, _mm512_or_si512(even, _mm512_slli_epi16(odd, 8)), d, 0xCA);
    _mm512_storeu_si512(dst + i, out);
  }
  return i;
}

}  // namespace

void luma_over_copy(uint32_t* dst, const uint32_t* src, int32_t level) {
  luma_over_copy_n(dst, src, level, frame_pixels());
}

void luma_under_copy(uint32_t* dst, const uint32_t* src, int32_t level) {
  luma_under_copy_n(dst, src, level, frame_pixels());
}

void luma_over_copy_n(uint32_t* dst, const uint32_t* src, int32_t level, int64_t n) {
  luma_select<true>(dst, src, 765 - 3 * level, n);
}

void luma_under_copy_n(uint32_t* dst, const uint32_t* src, int32_t level, int64_t n) {
  luma_select<false>(dst, src, 765 - 3 * level, n);
}

void luma_outline(uint32_t* dst, const uint32_t* src, int32_t level, uint32_t colour) {
  const int32_t t = 765 - 3 * level;
  outline_run(dst, frame_width, frame_height, colour, [&](int64_t q) { return luma_sum(src[q]) > t; });
}

void luma_lut_blend(int set, uint32_t* dst, const uint32_t* src, int32_t level) {
  luma_lut_blend_n(set, dst, src, level, frame_pixels());
}

void luma_lut_blend_n(int set, uint32_t* dst, const uint32_t* src, int32_t level, int64_t n, int computed) {
  if (!coltab) return;
  const int32_t* rows = level_rows_of(set);
  // 6 x level + the largest sum 765 stays inside the 2304 flat entries.
  const int32_t base = 6 * (level < 0 ? 0 : level > 256 ? 256 : level);
  int64_t i = 0;
  // With the computed weight rows, the row of weight w maps c to
  // floor(c * w / 127): four pixels at a time, one table read each.
  if (computed < 0 ? coltab_weights_computed() : computed != 0) {
    const int32_t* r = rows + base;
    const int lanes_wide = n >= 8 ? cpu_lane_bytes() : 16;
    if (lanes_wide >= 32) {
      // The weight of each sum in both 16-bit halves of a 32-bit entry.
      alignas(64) uint32_t halves[768];
      for (int sum = 0; sum < 768; sum++) halves[sum] = uint32_t(uint16_t(127 - (r[sum] >> 8))) * 0x00010001u;
      alignas(64) uint8_t thirds[256];
      if (lanes_wide >= 64 && n >= 256 && cpu_has_byte_permutes() && ramp_thirds(halves, thirds))
        i = lut_blend_thirds(dst, src, thirds, n);
      else
        i = lanes_wide >= 64 ? lut_blend_widest(dst, src, halves, n) : lut_blend_wide(dst, src, halves, n);
    }
    // The weight of each sum, ready in the four 16-bit lanes of a pixel.
    alignas(16) uint64_t lanes[768];
    for (int sum = 0; sum < 768; sum++) lanes[sum] = uint64_t(uint16_t(127 - (r[sum] >> 8))) * 0x0001000100010001ull;
    for (; i + 4 <= n; i += 4) {
      const __m128i sums = channel_sum4(load16(src + i));
      const __m128i w_lo = _mm_unpacklo_epi64(load8(lanes + _mm_cvtsi128_si32(sums)), load8(lanes + _mm_extract_epi16(sums, 2)));
      const __m128i w_hi = _mm_unpacklo_epi64(load8(lanes + _mm_extract_epi16(sums, 4)), load8(lanes + _mm_extract_epi16(sums, 6)));
      const __m128i d = load16(dst + i);
      store16(dst + i, keep_alpha(d, weigh_bytes(d, w_lo, w_hi)));
    }
  }
  for (; i < n; i++) {
    const uint32_t d = dst[i];
    const uint8_t* row = coltab + (127 << 8) - rows[base + luma_sum(src[i])];
    dst[i] = (d & 0xFF000000u) | (uint32_t(row[(d >> 16) & 255]) << 16) | (uint32_t(row[(d >> 8) & 255]) << 8) |
             row[d & 255];
  }
}


// ---- the lumacut mode: B's bright parts cut into A ----

luma_form luma_form_of(const char* param, bool lumacut_word) {
  if (!param[0] || strcmp(param, "luma") == 0 || (lumacut_word && strcmp(param, "lumacut") == 0))
    return LUMA_FORM_LUMA;
  if (strcmp(param, "rgb") == 0) return LUMA_FORM_RGB;
  return LUMA_FORM_NONE;
}

bool luma_form_key(mix_ctx* ctx) {
  if (!mix_ctrl_key(ctx)) return false;
  if (ctx->event->key == 'Z') {
    param_copy(ctx->param, "luma");
    return true;
  }
  if (ctx->event->key == 'X') {
    param_copy(ctx->param, "rgb");
    return true;
  }
  return false;
}

namespace {

// Per channel: channel c of dst takes colour's channel c (outline) or src's
// (copy) where test(src channel) holds.
template <typename Test>
void channel_outline(uint32_t* a, const uint32_t* b, uint32_t colour, Test test) {
  const int64_t w = frame_width;
  if (frame_height < 3) return;
  const int64_t last = w * (frame_height - 1) - 1;
  for (int64_t p = w + 1; p < last; p++) {
    uint32_t px = a[p];
    for (int shift = 0; shift < 24; shift += 8) {
      auto c = [&](int64_t q) { return test((b[q] >> shift) & 255); };
      if (c(p - 1) || c(p + 1) || c(p - w) || c(p + w))
        px = (px & ~(255u << shift)) | (colour & (255u << shift));
    }
    a[p] = px;
  }
}

template <typename Test>
void channel_copy(uint32_t* a, const uint32_t* b, Test test) {
  const int64_t n = static_cast<int64_t>(frame_width) * frame_height;
  for (int64_t i = 0; i < n; i++) {
    const uint32_t s = b[i];
    uint32_t take = 0;
    for (int shift = 0; shift < 24; shift += 8)
      take |= (0u - static_cast<uint32_t>(test((s >> shift) & 255))) & (255u << shift);
    a[i] = (s & take) | (a[i] & ~take);
  }
}

}  // namespace

void luma_channel_outline_above(uint32_t* a, const uint32_t* b, uint32_t colour, uint32_t k) {
  channel_outline(a, b, colour, [k](uint32_t c) { return c > k; });
}
void luma_channel_copy_above(uint32_t* a, const uint32_t* b, uint32_t k) {
  channel_copy(a, b, [k](uint32_t c) { return c > k; });
}
void luma_channel_outline_below(uint32_t* a, const uint32_t* b, uint32_t colour, uint32_t k) {
  channel_outline(a, b, colour, [k](uint32_t c) { return c < k; });
}
void luma_channel_copy_below(uint32_t* a, const uint32_t* b, uint32_t k) {
  channel_copy(a, b, [k](uint32_t c) { return c < k; });
}

void mode_lumacut(uint8_t message, mix_ctx* ctx) {
  if (message == MIX_DEFAULT) param_copy(ctx->param, "luma");
  if (message == MIX_INPUT) luma_form_key(ctx);
  if (message != MIX_RENDER) return;
  const luma_form form = luma_form_of(ctx->param, true);
  if (form == LUMA_FORM_NONE || mix_ends(ctx->value)) return;
  uint32_t *a, *b;
  if (!mix_inputs(&a, &b)) return;
  const int32_t v = ctx->value;
  if (form == LUMA_FORM_LUMA) {
    if (fader_outline_on()) luma_outline(a, b, v, fader_outline_word());
    luma_over_copy(a, b, v);
    return;
  }
  const uint32_t k = static_cast<uint32_t>(255 - v);
  if (fader_outline_on()) luma_channel_outline_above(a, b, fader_outline_word(), k);
  luma_channel_copy_above(a, b, k);
}
