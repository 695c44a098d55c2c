// The arithmetic blend modes: cross, add, addsatur, dif, colorize and alfa.
// None has a parameter or state; five hand the frame to a whole-frame blend.
#include "core/frames.h"
#include "draw/frame_blends.h"
#include "core/simd_lanes.h"
#include "faders/mode_handlers.h"
#include "picture/colour_tables.h"

using namespace simd;

namespace {

using frame_blend = void (*)(uint32_t* a, const uint32_t* b, int32_t v);

void blend_mode(uint8_t message, mix_ctx* ctx, frame_blend blend) {
  if (message == MIX_DEFAULT) ctx->param[0] = 0;
  if (message != MIX_RENDER || mix_ends(ctx->value)) return;
  uint32_t *a, *b;
  if (mix_inputs(&a, &b)) blend(a, b, ctx->value);
}

}  // namespace

void mode_cross(uint8_t message, mix_ctx* ctx) {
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
  if (ctx->value <= 0) {
    mix_input_a();
    return;
  }
  uint32_t *a, *b;
  if (!mix_inputs(&a, &b) || !coltab) return;
  const uint32_t v = static_cast<uint32_t>(ctx->value > 255 ? 255 : ctx->value);
  const int64_t n = static_cast<int64_t>(frame_width) * frame_height;
  int64_t i = 0;
  if (coltab_weights_computed()) {
    const __m128i level = _mm_set1_epi32(static_cast<int32_t>(v)), k127 = _mm_set1_epi16(127);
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
    const uint32_t k = ((y >> 24) * v) >> 9;
    const uint8_t* ra = coltab + ((127 - k) << 8);
    const uint8_t* rb = coltab + (k << 8);
    const uint32_t blue = static_cast<uint8_t>(ra[x & 255] + rb[y & 255]);
    const uint32_t green = static_cast<uint8_t>(ra[(x >> 8) & 255] + rb[(y >> 8) & 255]);
    const uint32_t red = static_cast<uint8_t>(ra[(x >> 16) & 255] + rb[(y >> 16) & 255]);
    a[i] = (x & 0xFF000000u) | (red << 16) | (green << 8) | blue;
  }
}
