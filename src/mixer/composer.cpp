/*
 * Builds one output frame per mix_frame call. Time is first turned into ticks that drive the
 * sources, the tool, the overcontrol source and the post-effect chains; only then does the frame
 * choose its road, so sources keep moving behind the monoscope, the about screen or a marked slot.
 * The full road prepares fader maps, modes and colours, runs the mix chain and the master stages,
 * and lets colour_correct carry the picture to frame_out. faders_step and fader_values_swap belong
 * around the layer render: after the swap the cross_fade_saved fields hold the moved values, which
 * outline_colours reads.
 */
#include "mixer/composer.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "core/records.h"
#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "draw/blitters.h"
#include "faders/fader_maps.h"
#include "faders/layer_buffers.h"
#include "mixer/colour_correct.h"
#include "mixer/master_blur.h"
#include "mixer/mix_chain.h"
#include "core/mixer_state.h"
#include "mixer/monoscope.h"
#include "mixer/output_stages.h"
#include "mixer/render_store.h"
#include "mixer/row_shift.h"
#include "mixer/time_distort.h"

uint8_t& monitor_view = engine_settings.view_mode;
uint8_t about_screen_on = 0;
uint8_t marker_on = 0;
// No part of the system loads a marker picture: the marker step adds nothing.
picture marker_picture{};

namespace {

mixer_state_record& m = mixer_state;

// Engine milliseconds not yet turned into 20-ms ticks: the frame's own carry
// and one per slot 0..4 of the speed-scaled time (the tool slot has its own).
int32_t tick_carry = 0;
int32_t slot_tick_carry[SLOT_COUNT];

uint8_t saturate_byte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

struct frame_ticks {
  int32_t t;                 // the frame's whole 20-ms ticks
  uint8_t slot[SLOT_COUNT];  // each slot's tick byte
};

// Divides the frame's time into whole ticks and keeps the remainder for the next call, so short
// frames add up. Two 33 ms frames from a carry of 0 give t = 1 with 13 left, then 46 / 20 = 2 with
// 6 left.
frame_ticks tick_counts(int32_t elapsed) {
  frame_ticks ft{};
  ft.t = (elapsed + tick_carry) / 20;
  tick_carry = elapsed + tick_carry - 20 * ft.t;
  for (int s = 0; s < SLOT_COUNT; ++s) {
    const source_slot& slot = source_slots[s];
    // The product is formed in 64 bits so that a large speed or a long frame can't overflow it
    // before the division; at speed 150, 33 ms becomes 49.
    int32_t scaled = static_cast<int32_t>(static_cast<int64_t>(slot.speed) * elapsed / 100);
    // The carry is kept up even for a slot that isn't in step mode, which takes the scaled
    // milliseconds instead of ticks.
    int32_t n = (scaled + slot_tick_carry[s]) / 20;
    slot_tick_carry[s] = scaled + slot_tick_carry[s] - 20 * n;
    // A long frame saturates the byte instead of wrapping round.
    ft.slot[s] = saturate_byte(slot.step_mode ? n : scaled);
  }
  return ft;
}

void slot_ticks(const frame_ticks& ft) {
  source_ctx ctx{};
  for (int s = 0; s < 4; ++s) {
    ctx.elapsed = ft.slot[s];
    ctx.event = &input_event;
    slot_dispatch(s, cmd_tick, &ctx);
  }
  // The tool slot is ticked only while tool_count is nonzero, and rendered here only for the
  // monitor view that shows it.
  if (tool_count != 0) {
    ctx.elapsed = ft.slot[4];
    ctx.event = &input_event;
    slot_dispatch(4, cmd_tick, &ctx);
    if (monitor_view == 8) slot_render(4, &layer_buffers[8]);
  }
}

void overcontrol_tick(uint8_t t) {
  int32_t row = engine_settings.overcontrol_row;
  // Row 0 counts as no overcontrol source, as do rows outside the table or without a dispatch
  // function.
  if (row <= 0 || row >= SOURCE_ROW_COUNT || !sources_table[row].dispatch) return;
  source_ctx ctx{};
  ctx.elapsed = t;
  ctx.event = &input_event;
  ctx.input = &input_event;
  sources_table[row].dispatch(cmd_tick, &ctx);
}

void posteffect_ticks(uint8_t t) {
  for (int s = 0; s < 4; ++s) {
    source_ctx ctx{};
    ctx.elapsed = t;
    ctx.event = &input_event;
    slot_posteffects_run(s, cmd_tick, &ctx);
  }
}

// The about screen is the "velmor" row; null while that source is not built
// (or the table holds no such row), and its road is then passed over.
source_dispatch_fn about_source() {
  for (int i = 0; i < SOURCE_ROW_COUNT && sources_table[i].name; ++i)
    if (strcmp(sources_table[i].name, "velmor") == 0) return sources_table[i].dispatch;
  return nullptr;
}

bool about_screen(uint8_t t) {
  if (!about_screen_on) return false;
  const source_dispatch_fn dispatch = about_source();
  // Without the source the frame goes on to the later roads instead of ending here with nothing
  // drawn.
  if (!dispatch) return false;
  source_ctx ctx{};
  ctx.elapsed = t;
  ctx.event = &input_event;
  ctx.input = &input_event;
  ctx.slot = 0;
  ctx.frame = &frame_out;
  dispatch(cmd_tick, &ctx);
  dispatch(cmd_render, &ctx);
  return true;
}

bool direct_output() {
  // Only the first marked slot is shown, even when several are marked.
  for (int s = 0; s < 4; ++s) {
    if (!source_slots[s].mark) continue;
    // While the slot renders, frame_work names the output buffer; the second swap puts the
    // pointers back before the output stages run.
    swap_buffer_ptrs(&frame_work, &frame_out);
    slot_render(s, nullptr);
    swap_buffer_ptrs(&frame_work, &frame_out);
    output_stages_apply();
    return true;
  }
  return false;
}

void map_rotation(int32_t t) {
  for (fader_options& o : m.fader_opt) {
    float a = o.rotate_angle;
    if (o.rotate) {
      // rotate_add is the angle moved per 50 ticks, one second: 100 over 5 ticks adds 10.
      a = o.rotate_angle + static_cast<float>(o.rotate_dir) * ((static_cast<float>(o.rotate_add) * t) / 50.0f);
      if (a < 0.0f) a += 255.0f;
      if (a > 255.0f) a -= 255.0f;
      o.rotate_angle = a;
    }
    o.rotate_offset = static_cast<int32_t>(a);
  }
}

int32_t clamp_to(int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; }

void mouse_generator_step(int32_t t) {
  generator& g = m.mouse_generator;
  generator_step(&g, t, 2);
  if (g.out_x == 0 && g.out_y == 0) return;
  input_event.x = clamp_to(static_cast<int32_t>(static_cast<int64_t>(input_event.x) + g.out_x), frame_width - 1);
  input_event.y = clamp_to(static_cast<int32_t>(static_cast<int64_t>(input_event.y) + g.out_y), frame_height - 1);
  input_event.kind = INPUT_POINTER;
  char text[32];
  snprintf(text, sizeof text, "%d,%d", input_event.x, input_event.y);
  record_event(engine_now, "mouse_position", text, 1);
  slot_input_selected();
}

// A set invert request turns the fader's map and its thumbnail over once;
// fader 3's request is carried out like the other two. An index past the
// loaded maps (scripts reach 0..255) is passed over.
void fader_maps_invert() {
  const int32_t index[3] = {m.fader_map, m.fader2_map, m.fader3_map};
  for (int f = 0; f < 3; ++f) {
    fader_options& o = m.fader_opt[f];
    if (!o.invert) continue;
    o.invert = 0;
    if (index[f] < 0 || index[f] >= fader_map_count || index[f] >= FADER_MAP_MAX) continue;
    fader_map_entry& row = fader_maps[index[f]];
    for (picture* pic : {&row.map, &row.thumbnail}) {
      if (!pic->pixels) continue;
      int64_t n = static_cast<int64_t>(pic->width) * pic->height * (pic->type == 2 ? 4 : 1);
      for (int64_t i = 0; i < n; ++i) pic->pixels[i] = static_cast<uint8_t>(~pic->pixels[i]);
    }
  }
}

void mode_sequences() {
  for (int f = 0; f < 3; ++f) {
    fader_options& o = m.fader_opt[f];
    fader_mode_text& now = mix_frame_mode[f];
    if (!o.seq_play) {
      mixer_text_copy(now.mode_name, m.fader_mode[f].mode_name);
      mixer_text_copy(now.param_text, m.fader_mode[f].param_text);
      continue;
    }
    int r = static_cast<int>(o.seq_pos);
    if (r < 0 || r > 7) r = r < 0 ? 0 : 7;
    mixer_text_copy(now.mode_name, o.history_mode[r]);
    mixer_text_copy(now.param_text, o.history_param[r]);
    // A delay of 0 moves one row a frame and 127 holds the row; 64 moves about half a row.
    o.seq_pos += 1.0f - static_cast<float>(o.seq_delay) / 127.0f;
    if (o.seq_pos > 7.0f) o.seq_pos -= 7.0f;
  }
}

void outline_colours() {
  const int32_t* rgb[3] = {&m.fader_outline_r, &m.fader2_outline_r, &m.fader3_outline_r};
  const int32_t moved[3] = {m.cross_fade_saved, m.cross_fade2_saved, m.cross_fade3_saved};
  for (int f = 0; f < 3; ++f) {
    const fader_options& o = m.fader_opt[f];
    // The fade follows the fader; a direction of -1 fades the other way.
    int32_t v = o.outline_fade_dir < 0 ? 255 - moved[f] : moved[f];
    for (int c = 0; c < 3; ++c) {
      int32_t value = rgb[f][c] & 255;
      // With the fade on, a channel of 200 at a fade value of 128 gives 200 * 128 / 255 = 100;
      // with it off the colour stays as set.
      m.outline_color[f][c] = static_cast<uint8_t>(o.outline_fade ? value * v / 255 : value);
    }
  }
}

}  // namespace

void faders_step() {
  // The plain values are put aside before any generator moves them, so that fader_values_swap can
  // bring them back and the offsets don't build up frame by frame.
  m.cross_fade_saved = m.cross_fade;
  m.cross_fade2_saved = m.cross_fade2;
  m.cross_fade3_saved = m.cross_fade3;
  generator_step(&m.master_gen, m.frame_elapsed, 1);
  int32_t* value[3] = {&m.cross_fade, &m.cross_fade2, &m.cross_fade3};
  for (int f = 0; f < 3; ++f) {
    generator& g = m.fader_gen[f];
    generator_step(&g, m.frame_elapsed / 20, 2);
    if (g.enable != 0 && g.out_x != 0) {
      // Widened so that the sum can't overflow before it is clamped to 0..255.
      int64_t v = static_cast<int64_t>(*value[f]) + g.out_x;
      *value[f] = static_cast<int32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
}

void fader_values_swap() {
  std::swap(m.cross_fade, m.cross_fade_saved);
  std::swap(m.cross_fade2, m.cross_fade2_saved);
  std::swap(m.cross_fade3, m.cross_fade3_saved);
}

void about_screen_toggle() {
  about_screen_on = about_screen_on ? 0 : 1;
  if (!about_screen_on) return;
  const source_dispatch_fn dispatch = about_source();
  if (!dispatch) return;
  source_ctx ctx{};
  dispatch(cmd_defaults, &ctx);
}

void mix_frame(int32_t elapsed) {
  transition_snapshot();
  // Kept because mouse_generator_step moves the pointer for this frame's mixing only; the early
  // roads return before that step and need no restoring.
  int32_t pointer_x = input_event.x, pointer_y = input_event.y;
  frame_ticks ft = tick_counts(elapsed);
  uint8_t t = saturate_byte(ft.t);
  slot_ticks(ft);
  overcontrol_tick(t);
  posteffect_ticks(t);
  if (monoscope_on) {
    monoscope_draw();
    return;
  }
  if (about_screen(t)) return;
  if (direct_output()) return;
  map_rotation(ft.t);
  mouse_generator_step(ft.t);
  fader_maps_invert();
  mode_sequences();
  // The name is fetched just once a frame, as each call moves a playing sequence on, and is used
  // by blur_stage after the mix.
  const char* blur_name = blur_seq_step();
  outline_colours();
  mix_chain_run();
  render_store_at(0, frame_work);
  master_posteffects_apply();
  row_shift_step(ft.t);
  blur_stage(blur_name);
  colour_correct();
  if (marker_on && marker_picture.pixels) blit_add(frame_out, 560, 20, -1, -1, &marker_picture, 0, 0);
  // Exchanges frame_work with the blur history while the blur is active, so it has to come after
  // colour_correct has read the blurred picture.
  blur_stage_end();
  tdistort_stage();
  input_event.x = pointer_x;
  input_event.y = pointer_y;
  render_store_at(1, frame_out);
  mix_late_master();
  render_store_users_last = render_store_users;
  transition_step();
  overlays_step();
  output_stages_apply();
}
