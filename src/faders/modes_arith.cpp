// The arithmetic blend modes: cross, add, addsatur, dif, colorize and alfa.
// None has a parameter or state; five hand the frame to a whole-frame blend.
#include <immintrin.h>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "draw/frame_blends.h"
#include "core/simd_lanes.h"
#include "faders/mode_handlers.h"
#include "picture/colour_tables.h"

using namespace simd;

namespace {

using frame_blend = void (*)(uint32_t* a, const uint32_t* b, int32_t v);

// The message test comes before mix_ends, because mix_ends fetches an input and only a render may
// do that. The blend therefore sees values 1 to 254 only, and writes its result over A's frame.
// Leave and input messages do nothing.
void blend_mode(uint8_t message, mix_ctx* ctx, frame_blend blend) {
  if (message == MIX_DEFAULT) ctx->param[0] = 0;
  if (message != MIX_RENDER || mix_ends(ctx->value)) return;
  uint32_t *a, *b;
  if (mix_inputs(&a, &b)) blend(a, b, ctx->value);
}

// The wide forms of alfa's computed-row mix: the bytes of each pixel split
// into {B, R} and {G, A} 16-bit lanes, the pixel's weight k in both halves
// of its 32-bit lane. Each part of the sum stays within 255 and so does the
// sum, as in the 16-byte form. They return the first pixel they left.
__attribute__((target("avx2"))) inline __m256i weigh_wide(__m256i c, __m256i w) {
  // Computes floor(c * w / 127) without a division: multiply by 33027, then shift right by 22 in
  // all (16 from the high half, 6 more). The product c * w is at most 255 * 127 = 32385, so it
  // fits the lane and the result is exact. For c = 200 and w = 63, 12600 gives 99.
  return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(c, w), _mm256_set1_epi16(int16_t(33027))), 6);
}

// The same arithmetic on 32 lanes; the constant and shifts must match the narrower form, or pixels
// would differ by processor.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i weigh_widest(__m512i c, __m512i w) {
  return _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_mullo_epi16(c, w), _mm512_set1_epi16(int16_t(33027))), 6);
}

__attribute__((target("avx2"))) int64_t alfa_wide(uint32_t* a, const uint32_t* b, uint32_t v, int64_t n) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF);
  const __m256i level = _mm256_set1_epi32(static_cast<int32_t>(v)), k127 = _mm256_set1_epi16(127);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    // The weight is alpha * v / 512, rounded down. Its largest product, 255 * 255 = 65025, still
    // fits the low 16 bits and gives 127; alpha 128 with v = 200 gives 50.
    const __m256i k1 = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(y, 24), level), 9);
    // The weight is doubled into the upper half because each 32-bit lane carries two channels. As
    // k never exceeds 127, rest cannot go below zero.
    const __m256i k = _mm256_or_si256(k1, _mm256_slli_epi32(k1, 16)), rest = _mm256_sub_epi16(k127, k);
    const __m256i even = _mm256_add_epi16(weigh_wide(_mm256_and_si256(x, low), rest), weigh_wide(_mm256_and_si256(y, low), k));
    // Shifting right by 8 brings G and A into the low bytes of their lanes; the result is shifted
    // back when the halves are joined.
    const __m256i odd = _mm256_add_epi16(weigh_wide(_mm256_and_si256(_mm256_srli_epi32(x, 8), low), rest),
                                         weigh_wide(_mm256_and_si256(_mm256_srli_epi32(y, 8), low), k));
    const __m256i out = _mm256_or_si256(even, _mm256_slli_epi32(odd, 8));
    // The alpha lanes were mixed along with the colours, but the mask puts A's own alpha byte
    // back.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + i), _mm256_blendv_epi8(out, x, alpha));
  }
  return i;
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) int64_t alfa_widest(uint32_t* a, const uint32_t* b, uint32_t v,
                                                                          int64_t n) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF);
  const __m512i level = _mm512_set1_epi32(static_cast<int32_t>(v)), k127 = _mm512_set1_epi16(127);
  // The selector of the final bitwise choice: set bits take the mix, clear bits take x. It is thus
  // the inverse of the alpha mask in the 32-byte form.
  const __m512i colours = _mm512_set1_epi32(0x00FFFFFF);
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i x = _mm512_loadu_si512(a + i), y = _mm512_loadu_si512(b + i);
    // The full mask 0xFFFF keeps all sixteen lanes, so these masked shifts act as plain ones.
    const __m512i k1 = _mm512_maskz_srli_epi32(0xFFFF, _mm512_mullo_epi16(_mm512_maskz_srli_epi32(0xFFFF, y, 24), level), 9);
    const __m512i k = _mm512_or_si512(k1, _mm512_maskz_slli_epi32(0xFFFF, k1, 16)), rest = _mm512_sub_epi16(k127, k);
    const __m512i even = _mm512_add_epi16(weigh_widest(_mm512_and_si512(x, low), rest), weigh_widest(_mm512_and_si512(y, low), k));
    const __m512i odd = _mm512_add_epi16(weigh_widest(_mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, x, 8), low), rest),
                                         weigh_widest(_mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, y, 8), low), k));
    // Colour bytes from the mix, alpha from x.
    const __m512i out = _mm512_ternarylogic_epi32(colours, _mm512_or_si512(even, _mm512_maskz_slli_epi32(0xFFFF, odd, 8)), x, 0xCA);
    _mm512_storeu_si512(a + i, out);
  }
  return i;
}

}  // namespace

void mode_cross(uint8_t message, mix_ctx* ctx) {
  // The wrapper fits the four-argument blend to the three-argument frame_blend pointer; it must
  // capture nothing to convert to one.
  blend_mode(message, ctx, [](uint32_t* a, const uint32_t* b, int32_t v) { mmx_lerp(a, b, v, -1); });
}

void mode_add(uint8_t message, mix_ctx* ctx) {
  blend_mode(message, ctx, [](uint32_t* a, const uint32_t* b, int32_t v) { mmx_crossfade(a, b, v, -1); });
}

void mode_addsatur(uint8_t message, mix_ctx* ctx) {
  blend_mode(message, ctx, [](uint32_t* a, const uint32_t* b, int32_t v) { mmx_crossfade_add(a, b, v, -1); });
}

void mode_dif(uint8_t message, mix_ctx* ctx) {
  blend_mode(message, ctx, [](uint32_t* a, const uint32_t* b, int32_t v) { mmx_crossfade_dif(a, b, v); });
}

void mode_colorize(uint8_t message, mix_ctx* ctx) {
  blend_mode(message, ctx, [](uint32_t* a, const uint32_t* b, int32_t v) { mmx_multiply_blend(a, b, v); });
}

// B laid over A by B's own alpha scaled by the fader; no shortcut at 255.
void mode_alfa(uint8_t message, mix_ctx* ctx) {
  if (message == MIX_DEFAULT) ctx->param[0] = 0;
  if (message != MIX_RENDER) return;
  // At 255 both inputs are still needed, since B's alpha keeps its say: alpha 128 gives k = 63,
  // leaving A a weight of 64.
  if (ctx->value <= 0) {
    mix_input_a();
    return;
  }
  uint32_t *a, *b;
  // Both inputs are fetched before the table is tested; when anything is missing, A's frame stays
  // as it was.
  if (!mix_inputs(&a, &b) || !coltab) return;
  // The cap keeps k at 127 or less. A larger v could make 127 - k wrap around and index far
  // outside coltab.
  const uint32_t v = static_cast<uint32_t>(ctx->value > 255 ? 255 : ctx->value);
  const int64_t n = static_cast<int64_t>(frame_width) * frame_height;
  int64_t i = 0;
  // The vector forms calculate the weighting instead of reading coltab. When this is false, i
  // stays 0 and the table loop at the end does the whole frame.
  if (coltab_weights_computed()) {
    const int lanes_wide = n >= 8 ? cpu_lane_bytes() : 16;
    if (lanes_wide >= 64)
      i = alfa_widest(a, b, v, n);
    else if (lanes_wide >= 32)
      i = alfa_wide(a, b, v, n);
    const __m128i level = _mm_set1_epi32(static_cast<int32_t>(v)), k127 = _mm_set1_epi16(127);
    // Also takes what a wide form left over, at most 15 pixels; up to three then remain for the
    // last loop.
    for (; i + 4 <= n; i += 4) {
      const __m128i x = load16(a + i), y = load16(b + i);
      // alpha x v stays within the low 16 bits of each 32-bit lane.
      const __m128i k = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(y, 24), level), 9);
      __m128i k_lo, k_hi;
      spread4(k, k_lo, k_hi);
      const __m128i mix = _mm_add_epi8(weigh_bytes(x, _mm_sub_epi16(k127, k_lo), _mm_sub_epi16(k127, k_hi)),
                                       weigh_bytes(y, k_lo, k_hi));
      store16(a + i, keep_alpha(x, mix));
    }
  }
  for (; i < n; i++) {
    const uint32_t x = a[i], y = b[i];
    // Same weight as in the vector forms. Alpha 200 with v = 128 gives 25600 >> 9 = 50, so A goes
    // through row 77 and B through row 50.
    const uint32_t k = ((y >> 24) * v) >> 9;
    // Each row is 256 bytes, one per channel value, so the weight shifted by 8 is the row's start.
    const uint8_t* ra = coltab + ((127 - k) << 8);
    const uint8_t* rb = coltab + (k << 8);
    // The cast keeps the low eight bits, as the byte addition in the 16-byte form does.
    const uint32_t blue = static_cast<uint8_t>(ra[x & 255] + rb[y & 255]);
    const uint32_t green = static_cast<uint8_t>(ra[(x >> 8) & 255] + rb[(y >> 8) & 255]);
    const uint32_t red = static_cast<uint8_t>(ra[(x >> 16) & 255] + rb[(y >> 16) & 255]);
    a[i] = (x & 0xFF000000u) | (red << 16) | (green << 8) | blue;
  }
}
