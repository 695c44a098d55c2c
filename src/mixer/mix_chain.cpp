/*
 * Builds a frame's picture by running up to three two-input mixes over frame_work. run_mix looks
 * up the fader's mode, publishes two input functions and a target, and calls the handler, which
 * pulls its pictures through those functions. Without workers an input function renders its slot
 * on that call; with workers it takes the frames as already filled. The slot_rendered flags,
 * shared with the monitor renders, record which slots have been drawn.
 */
#include "mixer/mix_chain.h"

#include <cstring>

#include "core/engine_settings.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "faders/layer_buffers.h"
#include "mixer/composer.h"
#include "faders/mix_modes.h"

fader_mode_text mix_frame_mode[3];

namespace {

mixer_state_record& m = mixer_state;

bool workers() { return render_mode == 2 || render_mode == 4; }
int32_t moved(int fader) {
  const int32_t* v[3] = {&m.cross_fade_saved, &m.cross_fade2_saved, &m.cross_fade3_saved};
  return *v[fader];
}

void copy_frame(uint32_t* dst, const uint32_t* src) {
  if (!dst || !src || dst == src) return;
  memcpy(dst, src, static_cast<size_t>(frame_width) * frame_height * 4);
}

// Renders the slot (with its chain, or the master's source alone) into
// frame_work.
void render_slot(int slot, bool source_only) {
  if (source_only)
    slot_render_source(slot, nullptr);
  else
    slot_render(slot, nullptr);
}

// The picture ends in the slot's layer frame; frame_work keeps what it held.
void render_through_layer(int slot, bool source_only) {
  // slot_render with a null target draws into frame_work, so that pointer is lent the layer's
  // frame for the call.
  swap_buffer_ptrs(&frame_work, &layer_buffers[slot]);
  render_slot(slot, source_only);
  swap_buffer_ptrs(&frame_work, &layer_buffers[slot]);
}

bool master_source_only() { return !engine_settings.master_with_fx; }

const mix_mode* mode_find(const char* name) {
  for (const mix_mode* row = mix_modes_table; row->handler; ++row)
    if (strcmp(row->name, name) == 0) return row;
  return nullptr;
}

// Runs fader `fader`'s mode of this frame; false when no row has its name.
bool run_mix(int fader, mix_input_fn a, mix_input_fn b, uint8_t index, int view, uint32_t** target,
             bool exchange_mix1) {
  const mix_mode* row = mode_find(mix_frame_mode[fader].mode_name);
  if (!row) return false;
  // Mix 1 waits in layer frame 0 until mix_input_mix1 exchanges the pointers back; a mode that
  // skipped that fetch would leave them swapped.
  if (exchange_mix1) swap_buffer_ptrs(&frame_work, &layer_buffers[0]);
  mix_input_a = a;
  mix_input_b = b;
  // The address of the frame pointer, not of the frame: the target stays right when an input
  // function exchanges frame_work with a layer frame.
  mix_target = target;
  mix_ctx ctx{};
  ctx.value = moved(fader);
  mixer_text_copy(ctx.param, mix_frame_mode[fader].param_text);
  ctx.mix_index = index;
  input_target_select(view);
  row->handler(0, &ctx);
  return true;
}

void monitor_render(int slot, bool source_only) {
  if (m.slot_rendered[slot]) return;
  if (workers()) {
    slot_render(slot, &layer_buffers[slot]);
  } else {
    render_through_layer(slot, source_only);
  }
  m.slot_rendered[slot] = 1;
}

}  // namespace

uint32_t* mix_input_source1() {
  if (workers()) return frame_work;
  slot_render(0, nullptr);
  if (monitor_view == 1 || monitor_view == 7) copy_frame(layer_buffers[0], frame_work);
  m.slot_rendered[0] = 1;
  return frame_work;
}

uint32_t* mix_input_source2() {
  // At 255 input B overwrites frame_work, so a mode must not count on input A at that value.
  bool full = moved(0) == 255;
  if (workers()) {
    if (!full) return layer_buffers[1];
    copy_frame(frame_work, layer_buffers[1]);
    return frame_work;
  }
  m.slot_rendered[1] = 1;
  if (!full) {
    render_through_layer(1, false);
    return layer_buffers[1];
  }
  slot_render(1, nullptr);
  if (monitor_view == 2 || monitor_view == 7) copy_frame(layer_buffers[1], frame_work);
  return frame_work;
}

uint32_t* mix_input_mix1() {
  if (moved(1) != 255) swap_buffer_ptrs(&frame_work, &layer_buffers[0]);
  return frame_work;
}

uint32_t* mix_input_source3() {
  bool full = moved(1) == 255;
  if (workers()) {
    if (!full) return layer_buffers[2];
    copy_frame(frame_work, layer_buffers[2]);
    return frame_work;
  }
  if (m.slot_rendered[2]) return layer_buffers[2];
  m.slot_rendered[2] = 1;
  if (!full) {
    render_through_layer(2, false);
    return layer_buffers[2];
  }
  slot_render(2, nullptr);
  if (monitor_view == 3 || monitor_view == 7) copy_frame(layer_buffers[2], frame_work);
  return frame_work;
}

uint32_t* mix_input_work() { return frame_work; }
uint32_t* mix_input_out() { return frame_out; }

uint32_t* mix_input_master() {
  bool full = moved(2) == 255;
  bool source_only = master_source_only();
  if (workers()) {
    if (!full) return layer_buffers[3];
    // At 255 the master lands in both frame_work and frame_out, so it serves mix 3 of the chain
    // and the late master, whose targets differ.
    copy_frame(frame_work, layer_buffers[3]);
    copy_frame(frame_out, layer_buffers[3]);
    return frame_out;
  }
  if (m.slot_rendered[3]) return layer_buffers[3];
  m.slot_rendered[3] = 1;
  if (!full) {
    render_through_layer(3, source_only);
    return layer_buffers[3];
  }
  render_slot(3, source_only);
  copy_frame(frame_out, frame_work);
  if (monitor_view == 4) copy_frame(layer_buffers[3], frame_out);
  return frame_work;
}

// Mixes that would be covered or add nothing are left out: fader 2 at 255 drops mix 1 and at 0
// drops mix 2; fader 3 at 255 drops mix 2 and at 0 drops mix 3. With f2 = 128 and f3 = 0, mixes 1
// and 2 run; with f2 = 255 and f3 = 0, mix 2 runs alone.
void mix_chain_run() {
  int32_t f2 = moved(1), f3 = moved(2);
  // The monitor's views of the mix results (5 and 6) read a copy kept in the
  // spare layer frame, made only while one of them is chosen.
  if (f2 != 255 && run_mix(0, mix_input_source1, mix_input_source2, 0, 1, &frame_work, false) && monitor_view == 5)
    copy_frame(layer_buffers[8], frame_work);
  if (f2 != 0 && f3 != 255) {
    fader_settings_load(1);
    if (run_mix(1, mix_input_mix1, mix_input_source3, 1, 2, &frame_work, f2 != 255) && monitor_view == 6)
      copy_frame(layer_buffers[8], frame_work);
    fader_settings_restore();
  }
  uint8_t view = monitor_view;
  // With workers source 1 was only in frame_work, which the mixes may have drawn over, so slot 0
  // alone is rendered again for the monitor.
  if (view == 1 || view == 7) monitor_render(0, false);
  if (!workers()) {
    if (view == 2 || view == 7) monitor_render(1, false);
    if (view == 3 || view == 7) monitor_render(2, false);
    if (view == 4) monitor_render(3, false);
  }
  if (f3 != 0 && !engine_settings.master_last) {
    fader_settings_load(2);
    run_mix(2, mix_input_work, mix_input_master, 2, 6, &frame_work, false);
    fader_settings_restore();
  }
  mix_target = &frame_work;
}

void mix_late_master() {
  if (!engine_settings.master_last || moved(2) == 0) return;
  fader_settings_load(2);
  run_mix(2, mix_input_out, mix_input_master, 2, 6, &frame_out, false);
  fader_settings_restore();
  // run_mix left mix_target on frame_out; it goes back to frame_work, as at the chain's end.
  mix_target = &frame_work;
}
