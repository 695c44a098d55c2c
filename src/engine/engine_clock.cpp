#include "engine/engine_clock.h"

#include <chrono>

#include "control/midi_control.h"
#include "core/records.h"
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

int32_t engine_now = 0;
int32_t engine_time_base = 0;
int32_t clock_reference = -1;
double engine_time_exact = 0.0;
int32_t engine_prev_tick = 0;
int32_t engine_elapsed = 0;
float fps_current = 0.0f;
engine_loop_record engine_loop;
std::atomic<uint8_t> record_mode{0};
int32_t record_frame_count = 0;
uint8_t slot_op_request = 0;
uint8_t paste_request = 0;
float fft_values_array[FFT_VALUE_COUNT];

namespace {
clock_timer_fn timer_override = nullptr;

int32_t read_timer() { return timer_override ? timer_override() : system_ms(); }

int32_t video_fps_value() {
  int32_t fps = engine_settings.video_fps;
  return fps >= 1 ? fps : 25;
}

// Clock sums and differences are worked out wide and kept in range: a time
// near either end must not overflow them.
int32_t clock_saturate(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}
}  // namespace

int32_t system_ms() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return static_cast<int32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void engine_clock_set_timer(clock_timer_fn fn) { timer_override = fn; }

void engine_clock_reset() {
  engine_now = 0;
  engine_time_base = 0;
  clock_reference = -1;
  engine_time_exact = 0.0;
  engine_prev_tick = 0;
  engine_elapsed = 0;
  fps_current = 0.0f;
  record_mode = 0;
  record_frame_count = 0;
  slot_op_request = 0;
  paste_request = 0;
}

void engine_clock_update() {
  if (record_mode == 0 && !engine_settings.fps25) {
    int32_t timer = read_timer();
    if (clock_reference == -1) clock_reference = timer;
    engine_now = clock_saturate(int64_t{engine_time_base} + (int64_t{timer} - clock_reference));
    engine_time_exact = engine_now;
  } else {
    engine_time_exact += 1000.0 / video_fps_value();
    engine_now = clock_saturate(static_cast<int64_t>(engine_time_exact));
  }
  engine_elapsed = clock_saturate(int64_t{engine_now} - engine_prev_tick);
  mixer_state.frame_elapsed = engine_elapsed;
}

void engine_set_time(int32_t t) {
  int32_t old = engine_now;
  engine_time_base = t;
  engine_now = t;
  engine_time_exact = t;
  clock_reference = read_timer();
  engine_prev_tick = clock_saturate(int64_t{engine_prev_tick} + (int64_t{t} - old));
}

void engine_clock_rebase() {
  engine_prev_tick = clock_saturate(int64_t{engine_now} - 1000 / video_fps_value());
  engine_time_base = engine_now;
  clock_reference = -1;
}

namespace {

void serve_snapshot_request() {
  if (!engine_settings.snapshot_request) return;
  const input_record& e = input_event;
  if (!e.ctrl && !e.left_ctrl && !e.right_ctrl) {
    engine_settings.snapshot_request = 0;
    if (engine_settings.gui_on_display) gui_state.snapshot_flash = 1;
  } else if (e.left_ctrl && record_mode == 0) {
    engine_settings.snapshot_request = 0;
    record_mode = 1;
    record_frame_count = 0;
  } else if (e.right_ctrl && record_mode == 0) {
    engine_settings.snapshot_request = 0;
    engine_settings.fps25 = !engine_settings.fps25;
    if (!engine_settings.fps25) {
      engine_clock_rebase();
    } else {
      fps_current = static_cast<float>(video_fps_value());
    }
  }
}

}  // namespace

void engine_tick() {
  int64_t span = int64_t{engine_now} - engine_prev_tick;
  engine_prev_tick = engine_now;
  if (span == 0) span = 1;
  fps_current = 1000.0f / static_cast<float>(span);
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

float* fft_values() { return fft_values_array; }

void fft_values_range(float* minimum, float* maximum, float* range) {
  float lo = 999.0f, hi = -999.0f;
  for (int i = 0; i < FFT_RANGE_COUNT; i++) {
    const float v = fft_values_array[i];
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  *minimum = lo;
  *maximum = hi;
  *range = hi - lo;
}
