// The luma mix modes: lumacutinv cuts B's dark parts into A, lumakey keys B
// over A on a soft ramp, lumashade darkens A where B is bright.
#include "core/frames.h"
#include "draw/frame_blends.h"
#include "faders/level_tables.h"
#include "faders/luma_ops.h"
#include "faders/mode_handlers.h"
#include "picture/colour_tables.h"

namespace {

inline int32_t luma_sum(uint32_t px) { return (px & 255) + ((px >> 8) & 255) + ((px >> 16) & 255); }

// The key-level keys of lumakey and lumashade (left Ctrl held).
void key_level_keys(mix_ctx* ctx) {
  if (luma_form_key(ctx) || !mix_ctrl_key(ctx)) return;
  static const char keys[] = "ASDFGHJKL";
  static const int32_t levels[] = {0, 16, 32, 48, 64, 80, 96, 112, 127};
  for (int i = 0; i < 9; i++)
    if (ctx->event->key == keys[i]) mixer_state.fader_key_level = levels[i];
}

// Common start of a render: the form, the shortcuts and the inputs; false
// when nothing more is to be drawn.
bool luma_render_start(mix_ctx* ctx, luma_form* form, uint32_t** a, uint32_t** b, bool build) {
  *form = luma_form_of(ctx->param, false);
  if (*form == LUMA_FORM_NONE || mix_ends(ctx->value)) return false;
  if (build) level_tables_build(mix_level_set(ctx), mixer_state.fader_key_level);
  return mix_inputs(a, b);
}

int64_t pixel_count() { return static_cast<int64_t>(frame_width) * frame_height; }

// Each colour channel of A passed through the coltab row given by the
// channel weight w of B's channel (flat level table, entry c + 2v).
template <typename Mix>
void channel_weights(uint32_t* a, const uint32_t* b, int set, int32_t v, Mix mix) {
  const int32_t* flat = level_rows_flat_of(set) + 2 * v;
  const int64_t n = pixel_count();
  for (int64_t i = 0; i < n; i++) {
    const uint32_t x = a[i], y = b[i];
    uint32_t out = x & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t yc = (y >> shift) & 255, xc = (x >> shift) & 255;
      out |= uint32_t(mix(flat[yc] >> 8, xc, yc)) << shift;
    }
    a[i] = out;
  }
}

}  // namespace

void mode_lumacutinv(uint8_t message, mix_ctx* ctx) {
  if (message == MIX_DEFAULT) param_copy(ctx->param, "luma");
  if (message == MIX_INPUT) luma_form_key(ctx);
  if (message != MIX_RENDER) return;
  luma_form form;
  uint32_t *a, *b;
  if (!luma_render_start(ctx, &form, &a, &b, false)) return;
  const int32_t v = ctx->value;
  if (form == LUMA_FORM_LUMA) {
    const int32_t t = 3 * v;
    if (fader_outline_on())
      outline_run(a, frame_width, frame_height, fader_outline_word(), [&](int64_t q) { return luma_sum(b[q]) < t; });
    luma_under_copy(a, b, 255 - v);  // below 765 - 3 (255 - v) = 3v
    return;
  }
  if (fader_outline_on()) luma_channel_outline_below(a, b, fader_outline_word(), static_cast<uint32_t>(v));
  luma_channel_copy_below(a, b, static_cast<uint32_t>(v));
}

namespace {

// lumakey and lumashade: the same messages and start; the luma form runs
// luma_kernel over the mix's level set, the channel form mixes each channel
// with the weight of B's channel.
template <typename Luma, typename Channel>
void weighted_mode(uint8_t message, mix_ctx* ctx, Luma luma_kernel, Channel channel_mix) {
  if (message == MIX_DEFAULT) param_copy(ctx->param, "luma");
  if (message == MIX_INPUT) key_level_keys(ctx);
  if (message != MIX_RENDER) return;
  luma_form form;
  uint32_t *a, *b;
  if (!luma_render_start(ctx, &form, &a, &b, true)) return;
  const int set = mix_level_set(ctx);
  if (form == LUMA_FORM_LUMA) {
    luma_kernel(set, a, b, ctx->value);
    return;
  }
  if (coltab) channel_weights(a, b, set, ctx->value, channel_mix);
}

}  // namespace

void mode_lumakey(uint8_t message, mix_ctx* ctx) {
  weighted_mode(
      message, ctx,
      [](int set, uint32_t* a, const uint32_t* b, int32_t v) { mmx_blend_lut(level_mul_of(set), a, b, v, -1); },
      [](int32_t w, uint32_t x, uint32_t y) {
        return static_cast<uint8_t>(coltab[(w << 8) + y] + coltab[((127 - w) << 8) + x]);
      });
}

void mode_lumashade(uint8_t message, mix_ctx* ctx) {
  weighted_mode(message, ctx, luma_lut_blend,
                [](int32_t w, uint32_t x, uint32_t) { return coltab[((127 - w) << 8) + x]; });
}
