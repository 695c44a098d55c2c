/*
 * Works out the engine time in milliseconds, either from a running timer or in fixed steps of one
 * video frame. In real time it is engine_time_base plus the timer's distance from clock_reference.
 * In fixed time the step is added to engine_time_exact. Code that moves the time must keep these
 * and engine_prev_tick in step, as engine_set_time and engine_clock_rebase do.
 */
#include "core/clock_state.h"

#include <chrono>

#include "core/engine_settings.h"
#include "core/mixer_state.h"

int32_t engine_now = 0;
int32_t engine_time_base = 0;
// -1 means not taken yet: the next real-time update takes it from the timer.
int32_t clock_reference = -1;
// Holds the fraction between fixed steps. At 30 frames a second whole steps of 33 would lose 10 ms
// each second.
double engine_time_exact = 0.0;
int32_t engine_prev_tick = 0;
int32_t engine_elapsed = 0;
float fps_current = 0.0f;
float fps_sum = 0.0f;
int32_t fps_count = 0;
engine_loop_record engine_loop;
std::atomic<uint8_t> record_mode{0};
int32_t record_frame_count = 0;
uint8_t slot_op_request = 0;
uint8_t paste_request = 0;
float fft_values_array[FFT_VALUE_COUNT];

namespace {
clock_timer_fn timer_override = nullptr;

int32_t read_timer() { return timer_override ? timer_override() : system_ms(); }

// Clock sums and differences are worked out wide and kept in range: a time
// near either end must not overflow them.
int32_t clock_saturate(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

}  // namespace

int32_t clock_video_fps() {
  int32_t fps = engine_settings.video_fps;
  return fps >= 1 ? fps : 25;
}

int32_t system_ms() {
  using namespace std::chrono;
  // Set on the first call, so the timer counts from then and not from a system epoch.
  static const steady_clock::time_point start = steady_clock::now();
  return static_cast<int32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void engine_clock_set_timer(clock_timer_fn fn) { timer_override = fn; }

// fps_sum and fps_count are left alone, so the average still covers earlier frames.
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
    // With base 5000, reference 1200 and timer 1216 the time is 5016.
    engine_now = clock_saturate(int64_t{engine_time_base} + (int64_t{timer} - clock_reference));
    // Lets a switch to fixed steps go on from the current time.
    engine_time_exact = engine_now;
  } else {
    engine_time_exact += 1000.0 / clock_video_fps();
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
  // Moving the last tick by the same jump keeps the jump out of engine_elapsed: from 5000 with the
  // tick at 4980, a set to 0 puts the tick at -20.
  engine_prev_tick = clock_saturate(int64_t{engine_prev_tick} + (int64_t{t} - old));
}

void engine_clock_rebase() {
  // At 25 frames a second and time 2000 the last tick becomes 1960, so the next update reports 40.
  engine_prev_tick = clock_saturate(int64_t{engine_now} - 1000 / clock_video_fps());
  engine_time_base = engine_now;
  clock_reference = -1;
}

float fps_average() {
  if (fps_count <= 0) return 0.0f;
  return fps_sum / static_cast<float>(fps_count);
}

float* fft_values() { return fft_values_array; }

void fft_values_range(float* minimum, float* maximum, float* range) {
  // The first value replaces both as long as it lies between them.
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
