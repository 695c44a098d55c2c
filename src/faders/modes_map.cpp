// The map mix modes: map switches whole pixels by a grey map, mapalfa blends
// along a ramp over the map's grey values, mapalfarot along a triangle. The
// map is the served fader's fader map or, with fader_map_3rd, source 3's grey.
#include "core/frames.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "faders/fader_maps.h"
#include "faders/layer_buffers.h"
#include "faders/luma_ops.h"
#include "faders/mode_handlers.h"

namespace {

enum class map_kind { hard, ramp, triangle };

// One lookup per mix index, rebuilt at every render call.
uint8_t map_lookups[3][256];

void build_lookup(uint8_t* lookup, map_kind kind, int32_t v, int32_t rotation) {
  for (int m = 0; m < 256; m++) {
    const int32_t d = (m - rotation) & 255;
    if (kind == map_kind::hard) {
      lookup[m] = d >= 255 - v ? 1 : 0;
      continue;
    }
    const int32_t t = kind == map_kind::ramp ? d : d <= 127 ? 2 * d : 2 * (255 - d);
    int32_t w = v < 128 ? t + 2 * v - 255 : t + 2 * v - 256;
    lookup[m] = static_cast<uint8_t>(w < 0 ? 0 : w > 255 ? 255 : w);
  }
}

// The map plane after the inputs are fetched; null when there is none.
const uint8_t* map_plane(map_kind kind) {
  if (!mixer_state.fader_map_3rd) return fader_map_plane(mixer_state.fader_map);
  uint8_t* grey = reinterpret_cast<uint8_t*>(slot_spare_frame[0]);
  // map reads source 3 as the previous frame left it; the soft modes fetch
  // this frame's source 3 through the mixer, which renders it at most once.
  const uint32_t* source = kind == map_kind::hard ? layer_buffers[6]
                           : fader_hooks.source3 ? fader_hooks.source3()
                                                 : nullptr;
  if (!grey || !source) return nullptr;
  mmx_to_grey8(grey, source);
  return grey;
}

void map_mode(uint8_t message, mix_ctx* ctx, map_kind kind) {
  if (message == MIX_DEFAULT) ctx->param[0] = 0;
  if (message != MIX_RENDER) return;
  const int32_t v = ctx->value < 0 ? 0 : ctx->value > 255 ? 255 : ctx->value;
  uint8_t* lookup = map_lookups[ctx->mix_index > 2 ? 2 : ctx->mix_index];
  build_lookup(lookup, kind, v, mixer_state.fader_opt[0].rotate_offset & 255);
  if (mix_ends(v)) return;
  uint32_t *a, *b;
  if (!mix_inputs(&a, &b)) return;
  const uint8_t* plane = map_plane(kind);
  if (!plane) return;
  if (kind != map_kind::hard) {
    mmx_blend_map_lut(a, b, plane, lookup);
    return;
  }
  if (fader_outline_on())
    outline_run(a, frame_width, frame_height, fader_outline_word(), [&](int64_t q) { return lookup[plane[q]] != 0; });
  const int64_t n = static_cast<int64_t>(frame_width) * frame_height;
  for (int64_t i = 0; i < n; i++)
    if (lookup[plane[i]]) a[i] = b[i];
}

}  // namespace

void mode_map(uint8_t message, mix_ctx* ctx) { map_mode(message, ctx, map_kind::hard); }
void mode_mapalfa(uint8_t message, mix_ctx* ctx) { map_mode(message, ctx, map_kind::ramp); }
void mode_mapalfarot(uint8_t message, mix_ctx* ctx) { map_mode(message, ctx, map_kind::triangle); }
