// Luma copies, the luma outline and the level-table shade.
#include "faders/luma_ops.h"

#include <cstring>

#include "core/frames.h"
#include "core/simd_lanes.h"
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
    // The weight of each sum, ready in the four 16-bit lanes of a pixel.
    const int32_t* r = rows + base;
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
