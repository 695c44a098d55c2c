// The debug text views. Texts from elsewhere (names, log entries, monitor
// lines, the typed command line) go in as arguments, never as formats.
#include "gui/panels/debug_views.h"

#include <cstring>

#include "core/records.h"
#include "control/scripts.h"
#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/midi_ports.h"
#include "core/program_state.h"
#include "core/source_host.h"
#include "core/window_state.h"
#include "draw/blitters.h"
#include "draw/lines.h"
#include "draw/gui_fonts.h"
#include "mixer/key_commands.h"
#include "control/midi_mixer.h"
#include "core/mixer_state.h"

// Entry 0 and entries 7 and 8 mark the loop, 1 to 6 the control target, 9 the pointer, and 10 and
// 11 the lit and unlit steps of the volume meter.
picture debug_status_pictures[12];
// Oldest first; fps_graph puts the newest rate in the last entry.
uint8_t fps_history[128];

namespace {

const uint8_t WHITE[3] = {255, 255, 255};
const uint8_t DARK_RED[3] = {128, 0, 0};
const uint8_t GREEN[3] = {0, 255, 0};

// Draws into frame_work, not into the frame the text views are given. A picture without pixels, or
// a null frame_work, is skipped quietly.
void status_blit(int index, int32_t x, int32_t y, int32_t key) {
  const picture& p = debug_status_pictures[index];
  if (!p.pixels || p.width <= 0 || p.height <= 0 || !frame_work) return;
  blit_grey_key(frame_work, x, y, -1, -1, &p, 0, 0, key);
}

const char* slot_source_name(int slot) {
  const int32_t row = source_slots[slot].source;
  if (row < 0 || row >= SOURCE_ROW_COUNT || !sources_table[row].name) return "<none>";
  return sources_table[row].name;
}

void record_line(uint32_t* frame, int32_t x, int32_t y, const record* r) {
  char time_text[32];
  ms_to_time_text(time_text, r->time);
  if (r->value)
    font_draw_glyph_b(frame, x, y, 1, "%s,%s,%s\r\n", time_text, r->command, r->value);
  else
    font_draw_glyph_b(frame, x, y, 1, "%s,%s\r\n", time_text, r->command);
}

void loop_marks(uint32_t* frame) {
  // A start or end of 0 counts as not set and gets no mark.
  if (engine_loop.start != 0) status_blit(7, 144, 464, 0);
  if (engine_loop.end != 0) status_blit(8, 168, 464, 0);
  if (engine_loop.on) {
    status_blit(0, 128, 464, 0);
    const int32_t span = engine_loop.end - engine_loop.start;
    // Progress through the loop in sixteenths, one column each: a loop from 1000 to 5000 at time
    // 3000 gives 2000 * 16 / 4000 = 8 columns. An empty loop gives none, and a time before the
    // start gives a negative n, which draws nothing.
    const int32_t n = span != 0 ? (engine_now - engine_loop.start) * 16 / span : 0;
    for (int32_t i = 0; i < n && 152 + i < frame_width; i++) gfx_line(frame, 152 + i, 466, 152 + i, 469, WHITE);
  }
  if (engine_loop.flag) gfx_line(frame, 128, 473, 135, 473, WHITE);
}

void fader_lines(uint32_t* frame) {
  for (int f = 0; f < 2; f++) {
    const fader_mode_text& m = mixer_state.fader_mode[f];
    font_draw_glyph_b(frame, 450, 473 - 8 * f, 0, "fader %d: %s (%s) %d", f + 1, m.mode_name, m.param_text,
                      mixer_state.fader_opt[f].history_next);
  }
  // One row per history entry: mode and parameter of fader 1, then the same pair for fader 2.
  for (int i = 0; i < FADER_HISTORY; i++) {
    const int32_t y = 408 + 8 * i;
    font_draw_glyph_b(frame, 432, y, 0, "%s", mixer_state.fader_opt[0].history_mode[i]);
    font_draw_glyph_b(frame, 482, y, 0, "%s", mixer_state.fader_opt[0].history_param[i]);
    font_draw_glyph_b(frame, 532, y, 0, "%s", mixer_state.fader_opt[1].history_mode[i]);
    font_draw_glyph_b(frame, 582, y, 0, "%s", mixer_state.fader_opt[1].history_param[i]);
  }
  // Fader 1's gauge: an outline and two columns as high as the fader / 16.
  gfx_line(frame, 0, 464, 3, 464, WHITE);
  gfx_line(frame, 3, 464, 3, 479, WHITE);
  gfx_line(frame, 3, 479, 0, 479, WHITE);
  gfx_line(frame, 0, 479, 0, 464, WHITE);
  // The columns grow upwards from the gauge's floor: a cross_fade of 128 puts the top at 479 - 8 =
  // 471.
  const int32_t top = 479 - mixer_state.cross_fade / 16;
  gfx_line(frame, 1, 479, 1, top, WHITE);
  gfx_line(frame, 2, 479, 2, top, WHITE);
}

void midi_lines(uint32_t* frame) {
  if (!midi_inputs_open) {
    font_draw_glyph_b(frame, 580, 32, 0, "no midi");
    return;
  }
  for (int i = 0; i < midi_monitor.row_count && i < MIDI_MONITOR_ROWS; i++)
    font_draw_glyph_b(frame, 580, 32 + 6 * i, 0, "%s", midi_monitor.rows[i].text);
}

void modifier_names(uint32_t* frame) {
  const input_record& e = input_event;
  const struct {
    uint8_t held;
    const char* name;
  } rows[7] = {{e.left_alt, "aleft"}, {e.right_alt, "aright"},  {e.alt, "alt"},        {e.shift, "shift"},
               {e.left_ctrl, "cleft"}, {e.right_ctrl, "cright"}, {e.ctrl, "control"}};
  // Each key keeps its own row, so a name does not move when other keys are held or released.
  for (int i = 0; i < 7; i++)
    if (rows[i].held) font_draw_glyph_b(frame, 0, 8 * i, 0, "%s", rows[i].name);
}

void fps_graph(uint32_t* frame) {
  // Shifts by one entry per call, so the graph's time axis counts drawn views, not seconds. The
  // two ranges overlap, which memmove allows and memcpy does not.
  memmove(fps_history, fps_history + 1, sizeof fps_history - 1);
  fps_history[127] = static_cast<uint8_t>(static_cast<int32_t>(fps_current));
  for (int32_t i = 0; i < 128; i++) {
    const int32_t entry = fps_history[i];
    // One pixel per frame per second above the base line at 128: a rate of 60 reaches y 68. Rates
    // over 128 stop at the top edge.
    gfx_line(frame, 256 + i, 128, 256 + i, entry > 128 ? 0 : 128 - entry, WHITE);
  }
  // Grid lines every ten frames per second, from 0 to 120.
  for (int32_t y = 128; y >= 8; y -= 10) gfx_line(frame, 256, y, 384, y, DARK_RED);
  int32_t previous = -1;
  // Averages blocks of eight entries, newest block first, and joins neighbours in green. The first
  // block has nothing to join, so 16 blocks give 15 segments. 264 + k is the x of the block
  // before, which lies eight columns to the right.
  for (int32_t k = 127; k >= 7; k -= 8) {
    int32_t sum = 0;
    for (int32_t j = k - 7; j <= k; j++) sum += fps_history[j];
    const int32_t average = sum / 8;
    if (previous >= 0) gfx_line(frame, 264 + k, 128 - previous, 256 + k, 128 - average, GREEN);
    previous = average;
  }
}

}  // namespace

void debug_record_view(uint32_t* frame) {
  font_draw_glyph_b(frame, 0, 416, 0, "^^^ record");
  // Records later than the current time are passed over, so the newest one already reached stands
  // lowest and older ones go up, 32 at most.
  const record* r = records_last();
  while (r && r->time > engine_now) r = r->prev;
  for (int32_t i = 0; r && i < 32; i++, r = r->prev) record_line(frame, 0, 400 - 8 * i, r);
}

void debug_log_view(uint32_t* frame) {
  font_draw_glyph_b(frame, 320, 416, 0, "^^^ log");
  // Starts one before log_tail, so the tail entry itself is not listed.
  const log_entry* e = log_tail ? log_tail->prev : nullptr;
  for (int32_t i = 0; e && i < 32; i++, e = e->prev) font_draw_glyph_b(frame, 320, 400 - 8 * i, 1, "%s", e->text ? e->text : "");
}

void debug_info_view(uint32_t* frame) {
  loop_marks(frame);
  // Picture for each control target; -1 means the target has none. The range test comes first
  // because it guards the lookup.
  static const int32_t target_picture[9] = {1, 2, 4, -1, 3, 5, 6, -1, -1};
  if (control_target >= 0 && control_target < 9 && target_picture[control_target] >= 0)
    status_blit(target_picture[control_target], 632, 464, 0);
  font_draw_glyph_b(frame, 7, 466, 0, "%s", slot_source_name(1));
  font_draw_glyph_b(frame, 7, 473, 0, "%s", slot_source_name(0));
  font_draw_glyph_b(frame, 7, 449, 0, "%s", slot_source_name(2));
  font_draw_glyph_b(frame, 7, 449, 0, "%s", slot_source_name(3));
  fader_lines(frame);
  if (quit_state == 1) font_draw_glyph_b(frame, 300, 473, 0, "esc? (y/n)");
  midi_lines(frame);
  const int32_t t = engine_now;
  // Splits milliseconds into hours, minutes, seconds and the rest: 3723004 shows as 01:02:03.004.
  font_draw_glyph_b(frame, 588, 473, 0, "%02d:%02d:%02d.%03d", t / 3600000, t / 60000 % 60, t / 1000 % 60, t % 1000);
  modifier_names(frame);
  font_draw_glyph_b(frame, 0, 80, 0, "vk: %04x - sc: %04x | %04x", static_cast<unsigned>(last_key_code),
                    static_cast<unsigned>(last_scan_code), 0u);
  debug_record_view(frame);
  debug_log_view(frame);
  font_draw_glyph_b(frame, 580, 0, 0, "fps=%.1f", static_cast<double>(fps_current));
  // The cursor blinks with engine_now: an underscore for 250 ms, then a blank for 250 ms.
  if (command_line_open)
    font_draw_glyph_b(frame, 0, 432, 1, "> %s%c", command_line_text, engine_now % 500 < 250 ? '_' : ' ');
  if (engine_settings.caps_lock_on) font_draw_glyph_b(frame, 290, 473, 0, "CONTROL OFF");
  fps_graph(frame);
}

void debug_info_view_b(uint32_t* frame) {
  // Drawn before the test below, so the pointer shows even with the info view off.
  if (pointer_picture_on) status_blit(9, input_event.x - 5, input_event.y - 5, 0);
  // Either switch alone is enough to show the view.
  if (!info_view_on && !engine_settings.info_show) return;
  debug_info_view(frame);
}

void debug_volume_meter() {
  // Step k lights only above 10 * k: a volume of 45 lights five steps, 40 lights four, and
  // anything over 90 lights all ten.
  for (int32_t k = 0; k < 10; k++) status_blit(master_volume > 10 * k ? 10 : 11, 546 + 9 * k, 4, 1);
}
