/*
 * Finishes the mixed picture in frame_out: draws a running scene fade and the active overlays,
 * then shifts it, multiplies it by a picture and a level, and blanks its top and bottom.
 * transition_snapshot must run while frame_out still holds the earlier picture, ahead of
 * transition_step and overlays_step, which start what it copied for. The fade and the shift write
 * to a second buffer and swap pointers, so an address taken from frame_out is stale after them.
 */
#include "mixer/output_stages.h"

#include <cstring>

#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "core/frame_pool.h"
#include "core/frames.h"
#include "core/memory.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "faders/overlays.h"
#include "faders/transitions.h"
#include "core/mixer_state.h"
#include "posteffects/kernels/kernels.h"

namespace {

int64_t pixel_count() { return static_cast<int64_t>(frame_width) * frame_height; }

void copy_frame(uint32_t* dst, const uint32_t* src) {
  if (dst && src && dst != src) memcpy(dst, src, static_cast<size_t>(pixel_count()) * 4);
}

// Fills only null pointers: transition_step swaps fade_work_frame with frame_out, and a set
// pointer has to keep what the swap gave it.
bool fade_frames() {
  if (!fade_from_frame) fade_from_frame = frame_pool[24];
  if (!fade_work_frame) fade_work_frame = frame_pool[25];
  return fade_from_frame && fade_work_frame;
}

const transition* fade_row() {
  uint8_t row = scene_fade_state.row;
  return row < TRANSITION_COUNT ? &transitions_table[row] : nullptr;
}


int32_t clamp_int32(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v); }

// The packed-pair blends stop at whole pairs of the flat run: an odd width
// leaves frame_height pixels at the end, done here one at a time.
int64_t pair_tail() { return static_cast<int64_t>(frame_width / 2) * 2 * frame_height; }

// Multiplies byte by byte and drops the low eight bits: 200 by 128 gives 100, and 255 by 255 gives
// 254.
uint32_t scale_bytes(uint32_t p, uint32_t q) {
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) r |= ((((p >> s) & 255) * ((q >> s) & 255)) >> 8) << s;
  return r;
}

}  // namespace

void transition_snapshot() {
  scene_fade_record& f = scene_fade_state;
  // transition_step does not act on FADE_ARMED_PAD, so a fade armed that way waits until it
  // becomes FADE_ARMED here.
  if (f.state == FADE_ARMED || f.state == FADE_ARMED_PAD) {
    const transition* row = fade_row();
    if (row && row->snapshot && fade_frames()) copy_frame(fade_from_frame, frame_out);
    // Armed rows start whether or not they take a snapshot.
    f.state = FADE_ARMED;
  }
  for (int i = 0; overlay_fx_table[i].name; ++i) {
    overlay_fx& row = overlay_fx_table[i];
    // A start_ms of -1 marks an overlay that has not begun; overlays_step replaces it, which ends
    // the copying.
    if (row.active && row.snapshot && row.start_ms == -1) copy_frame(row.data, frame_out);
  }
}

void transition_step() {
  scene_fade_record& f = scene_fade_state;
  const transition* row = fade_row();
  if ((f.state == FADE_ARMED || f.state == FADE_RUNNING) && (!row || !row->render || !fade_frames())) {
    f.state = FADE_IDLE;
    return;
  }
  if (f.state == FADE_ARMED) {
    f.state = FADE_RUNNING;
    f.start_ms = engine_now;
    if (row->prepare) row->prepare(fade_from_frame);
  }
  if (f.state != FADE_RUNNING) return;
  int32_t elapsed = engine_now - f.start_ms;
  if (elapsed < 0) {
    // The engine time was set back: the run starts again from now.
    f.start_ms = engine_now;
    elapsed = 0;
  }
  // render therefore sees elapsed from 0 to duration_ms - 1, and a duration of 0 or less ends the
  // fade without drawing.
  if (elapsed >= f.duration_ms) {
    f.state = FADE_IDLE;
    return;
  }
  row->render(fade_work_frame, fade_from_frame, frame_out, elapsed, f.duration_ms, f.param);
  swap_buffer_ptrs(&fade_work_frame, &frame_out);
}

void overlays_step() {
  if (overlay_active_count == 0 || !overlay_fx_table[0].name) return;
  for (int i = 0; overlay_fx_table[i].name; ++i) {
    overlay_fx& row = overlay_fx_table[i];
    if (!row.active) continue;
    if (row.start_ms == -1) {
      row.start_ms = engine_now;
      row.visible = 1;
    }
    int32_t t = clamp_int32(static_cast<int64_t>(engine_now) - row.start_ms, INT32_MIN, INT32_MAX);
    int32_t level = overlay_level_at(row, t);
    // A negative level ends the overlay; the count drops with it because a count of 0 skips the
    // whole table.
    if (level < 0) {
      row.active = 0;
      if (overlay_active_count > 0) overlay_active_count--;
      continue;
    }
    if (row.visible && row.render) row.render(frame_out, row.data, level, row.param);
  }
}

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
    // In a 5 x 4 frame pair_tail gives 16, leaving pixels 16 to 19 to this loop; an even width
    // leaves none.
    for (int64_t n = pair_tail(); n < count; ++n) frame_out[n] = scale_bytes(frame_out[n], pic[n]);
  }
  int32_t level = mixer_state.master_levels;
  // 255 is skipped as full level, since scale_bytes would lower every non-zero byte by one.
  if (level != 255) {
    uint32_t l = static_cast<uint32_t>(clamp_int32(level, 0, 255));
    uint32_t colour = l | l << 8 | l << 16;
    mmx_tint(frame_out, colour);
    for (int64_t n = pair_tail(); n < count; ++n) frame_out[n] = scale_bytes(frame_out[n], colour);
  }
  if (mixer_state.scanline_blank) {
    int32_t top = clamp_int32(mixer_state.scanline_blank_top, 0, h);
    // Limiting bottom to the rows below top keeps the bands from overlapping: with h 480 and both
    // set to 300, bottom becomes 180.
    int32_t bottom = clamp_int32(mixer_state.scanline_blank_bottom, 0, h - top);
    size_t row = static_cast<size_t>(w) * 4;
    memset(frame_out, 0, row * top);
    memset(frame_out + static_cast<int64_t>(h - bottom) * w, 0, row * bottom);
  }
}
