// The engine clock in milliseconds and the shared values the per-frame
// control tick serves (requests, the sound-spectrum values): state every
// layer reads. The tick itself is the engine's (engine/engine_clock.h).
#pragma once
#include <atomic>
#include <cstdint>

extern int32_t engine_now;
extern int32_t engine_time_base;
extern int32_t clock_reference;
extern double engine_time_exact;
extern int32_t engine_prev_tick;
extern int32_t engine_elapsed;
extern float fps_current;
// The frame rates of the timed frames summed, and their number.
extern float fps_sum;
extern int32_t fps_count;
// The average frame rate logged at shutdown (0 with no frames).
float fps_average();
// The engine-time loop: while on, the tick jumps the time back to the start
// when it reaches the end. The set-up sets the flag; nothing turns it on.
struct engine_loop_record {
  uint8_t flag;
  uint8_t on;
  int32_t start, end;  // milliseconds
};
extern engine_loop_record engine_loop;
// 0 off, 1 recording, 2 stopping: the clock steps in fixed frames while set.
extern std::atomic<uint8_t> record_mode;
// Frames written by the current recording (reset when a recording starts).
extern int32_t record_frame_count;

// 0 none, 1 copy, 2 swap, 3 rotate; arguments in gui_state.
extern uint8_t slot_op_request;
extern uint8_t paste_request;

// The spectrum sources read up to 1024 values; the range covers the first 256.
constexpr int FFT_VALUE_COUNT = 1024;
constexpr int FFT_RANGE_COUNT = 256;
extern float fft_values_array[FFT_VALUE_COUNT];

// Frame step 2: engine_now from the timer, or one video frame on while the
// clock is fixed (recording, fps25); engine_elapsed since the last tick.
void engine_clock_update();
void engine_set_time(int32_t t);
// After the fixed clock is turned off: the real clock goes on from engine_now
// (no jump), the next frame one video frame long.
void engine_clock_rebase();
float* fft_values();
void fft_values_range(float* minimum, float* maximum, float* range);

// The system millisecond timer.
int32_t system_ms();
// Replaces the timer the clock reads (tests); null restores the system timer.
using clock_timer_fn = int32_t (*)();
void engine_clock_set_timer(clock_timer_fn fn);
// Back to the start state: time 0, reference taken at the next update.
void engine_clock_reset();
// The video frame rate the fixed clock steps by: engine_settings.video_fps,
// 25 when unset.
int32_t clock_video_fps();

// Times that set the engine clock from files (goto targets, start and restart
// times) are kept within this many milliseconds of 0 (about 12 days either
// way), so the clock can add and subtract any two of them and a frame's
// length without overflow.
constexpr int32_t CLOCK_TIME_LIMIT = 1 << 30;
inline int32_t clock_time_clamp(int64_t t) {
  return t < -CLOCK_TIME_LIMIT ? -CLOCK_TIME_LIMIT : t > CLOCK_TIME_LIMIT ? CLOCK_TIME_LIMIT : static_cast<int32_t>(t);
}
