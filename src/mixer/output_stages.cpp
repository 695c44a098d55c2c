#include "mixer/output_stages.h"

#include <cstring>

#include "core/engine_clock.h"
#include "core/engine_setup.h"
#include "core/frame_pool.h"
#include "core/frames.h"
#include "core/memory.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "mixer/mixer_state.h"
#include "posteffects/kernels/kernels.h"

namespace {

int64_t pixel_count() { return static_cast<int64_t>(frame_width) * frame_height; }

int32_t clamp_int32(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v); }

// The packed-pair blends stop at whole pairs of the flat run: an odd width
// leaves frame_height pixels at the end, done here one at a time.
int64_t pair_tail() { return static_cast<int64_t>(frame_width / 2) * 2 * frame_height; }

uint32_t scale_bytes(uint32_t p, uint32_t q) {
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) r |= ((((p >> s) & 255) * ((q >> s) & 255)) >> 8) << s;
  return r;
}

}  // namespace

void output_shift(int32_t x, int32_t y) {
  frame_copy_shifted(slot_spare_frame[0], frame_out, x, y);
  swap_buffer_ptrs(&slot_spare_frame[0], &frame_out);
}

void output_stages_apply() {
  if (!frame_out || frame_width <= 0 || frame_height <= 0) return;
  const int32_t w = frame_width, h = frame_height;
  const int64_t count = pixel_count();
  // Whatever the panel or the configuration stored, the shift stays inside the frame.
  int32_t sx = clamp_int32(engine_settings.output_shift_x, 0, w - 1);
  int32_t sy = clamp_int32(engine_settings.output_shift_y, 0, h - 1);
  if ((sx != 0 || sy != 0) && slot_spare_frame[0]) output_shift(sx, sy);
  const picture& shader = engine_settings.output_shader;
  if (shader.pixels && shader.width == w && shader.height == h) {
    const uint32_t* pic = reinterpret_cast<const uint32_t*>(shader.pixels);
    mmx_modulate(frame_out, pic);
    for (int64_t n = pair_tail(); n < count; ++n) frame_out[n] = scale_bytes(frame_out[n], pic[n]);
  }
  int32_t level = mixer_state.master_levels;
  if (level != 255) {
    uint32_t l = static_cast<uint32_t>(clamp_int32(level, 0, 255));
    uint32_t colour = l | l << 8 | l << 16;
    mmx_tint(frame_out, colour);
    for (int64_t n = pair_tail(); n < count; ++n) frame_out[n] = scale_bytes(frame_out[n], colour);
  }
  if (mixer_state.scanline_blank) {
    int32_t top = clamp_int32(mixer_state.scanline_blank_top, 0, h);
    int32_t bottom = clamp_int32(mixer_state.scanline_blank_bottom, 0, h - top);
    size_t row = static_cast<size_t>(w) * 4;
    memset(frame_out, 0, row * top);
    memset(frame_out + static_cast<int64_t>(h - bottom) * w, 0, row * bottom);
  }
}
