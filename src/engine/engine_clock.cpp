/*
 * Runs the control step that engine_frame calls once a frame, between rendering and presenting. It
 * measures the frame rate, takes MIDI and joystick input, fires triggers and replays records, then
 * mixes the frame. Requests left in shared flags are served after the mix, and the tick's input is
 * cleared last.
 */
#include "engine/engine_clock.h"

#include "control/midi_control.h"
#include "core/records.h"
#include "control/recorder.h"
#include "control/snapshot.h"
#include "control/triggers.h"
#include "engine/engine_setup.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "engine/sound_slots.h"
#include "gui/gui_state.h"
#include "mixer/composer.h"
#include "core/mixer_state.h"
#include "engine/joystick.h"
#include "tools/clipboard/clipboard.h"

namespace {

// The Ctrl keys held choose the action: none takes a snapshot, left asks for a recording, right
// toggles fps25. The flag is cleared only in the branch taken, so a Ctrl request made while
// record_mode is not 0 stays set for a later tick.
void serve_snapshot_request() {
  if (!engine_settings.snapshot_request) return;
  const input_record& e = input_event;
  if (!e.ctrl && !e.left_ctrl && !e.right_ctrl) {
    engine_settings.snapshot_request = 0;
    screen_snapshot_request = 1;
    if (engine_settings.gui_on_display) gui_state.snapshot_flash = 1;
  } else if (e.left_ctrl && record_mode == 0) {
    engine_settings.snapshot_request = 0;
    recording_request();
  } else if (e.right_ctrl && record_mode == 0) {
    engine_settings.snapshot_request = 0;
    engine_settings.fps25 = !engine_settings.fps25;
    if (!engine_settings.fps25) {
      engine_clock_rebase();
    } else {
      fps_current = static_cast<float>(clock_video_fps());
    }
  }
}

}  // namespace

void engine_tick() {
  int64_t span = int64_t{engine_now} - engine_prev_tick;
  engine_prev_tick = engine_now;
  // Two ticks in the same millisecond would divide by zero, so they count as 1000 fps; a span of
  // 20 gives 50.
  if (span == 0) span = 1;
  fps_current = 1000.0f / static_cast<float>(span);
  // A tick can step past the end without hitting it, hence >= and not ==.
  if (engine_loop.on && engine_now >= engine_loop.end) engine_set_time(engine_loop.start);
  // The spectrum of what plays now; no render worker reads it meanwhile.
  sound_spectrum_fill(fft_values_array, FFT_VALUE_COUNT);
  midi_input_process();
  joystick_poll();
  mixer_value_recorder();
  triggers_fire(TRIGGER_TIME, trigger_action_execute);
  records_replay(engine_now, trigger_record_callback, record_execute);
  mix_frame(mixer_state.frame_elapsed);
  switch (slot_op_request) {
    case 1:
      slot_copy(gui_state.op_slot_a, gui_state.op_slot_b, gui_state.op_with_chain);
      break;
    case 2:
      slot_swap(gui_state.op_slot_a, gui_state.op_slot_b, gui_state.op_with_chain);
      break;
    case 3:
      slots_rotate(gui_state.op_with_master, gui_state.op_with_chain);
      break;
    default:
      break;
  }
  slot_op_request = 0;
  if (paste_request) {
    clipboard_paste();
    paste_request = 0;
  }
  serve_snapshot_request();
  snapshot_requests_serve();
  input_tick_clear();
}
