// The engine clock in live and fixed-step mode, time jumps and the requests
// served by the control tick.
#include <gtest/gtest.h>

#include <vector>

#include "engine_test_support.h"
#include "faders/layer_buffers.h"

namespace {

int32_t fake_ms = 0;
int32_t fake_timer() { return fake_ms; }

class EngineClock : public testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    fake_ms = 50000;
    engine_clock_set_timer(fake_timer);
    engine_settings.video_fps = 25;
  }
  void TearDown() override { engine_clock_set_timer(nullptr); }
};

TEST_F(EngineClock, FixedStepsAccumulateWithoutDrift) {
  engine_settings.video_fps = 30;
  record_mode = 1;
  std::vector<int32_t> times;
  for (int i = 0; i < 6; ++i) {
    engine_clock_update();
    times.push_back(engine_now);
  }
  EXPECT_EQ(times, (std::vector<int32_t>{33, 66, 100, 133, 166, 200}));
  for (int i = 6; i < 3000; ++i) engine_clock_update();
  // 3000 steps of 33.33 ms: at most the last truncated millisecond is off.
  EXPECT_GE(engine_now, 99999);
  EXPECT_LE(engine_now, 100000);
}

TEST_F(EngineClock, LiveClockFollowsTheTimerFromItsFirstUpdate) {
  engine_clock_update();
  EXPECT_EQ(engine_now, 0);
  fake_ms += 16;
  engine_clock_update();
  EXPECT_EQ(engine_now, 16);
  EXPECT_EQ(engine_elapsed, 16);
}

TEST_F(EngineClock, TurningFps25OffContinuesFromTheFixedStepTime) {
  engine_settings.fps25 = 1;
  for (int i = 0; i < 250; ++i) {
    engine_clock_update();
    engine_prev_tick = engine_now;
  }
  EXPECT_EQ(engine_now, 10000);
  // Right Ctrl + Print Screen toggles fps25 off.
  engine_settings.snapshot_request = 1;
  input_event.right_ctrl = 1;
  engine_tick();
  EXPECT_EQ(engine_settings.fps25, 0);
  EXPECT_EQ(engine_settings.snapshot_request, 0);
  engine_clock_update();
  EXPECT_EQ(engine_now, 10000);
  EXPECT_EQ(engine_elapsed, 40);  // one frame, not the timer's 50 s
  fake_ms += 40;
  engine_clock_update();
  EXPECT_EQ(engine_now, 10040);
}

TEST_F(EngineClock, SetTimeJumpsWithoutAHugeElapsedStep) {
  engine_clock_update();
  for (int i = 0; i < 5; ++i) {
    fake_ms += 1000;
    engine_clock_update();
    engine_tick();
  }
  ASSERT_EQ(engine_now, 5000);
  engine_set_time(60000);
  fake_ms += 20;
  engine_clock_update();
  EXPECT_EQ(engine_now, 60020);
  EXPECT_EQ(engine_elapsed, 20);
}

TEST_F(EngineClock, TickAtTheSameTimeCountsAsOneMillisecond) {
  engine_clock_update();
  engine_tick();
  engine_tick();
  EXPECT_FLOAT_EQ(fps_current, 1000.0f);
}

TEST_F(EngineClock, PrintScreenRequestsByCtrlState) {
  // No Ctrl, no GUI shown: cleared, nothing else.
  engine_settings.snapshot_request = 1;
  engine_tick();
  EXPECT_EQ(engine_settings.snapshot_request, 0);
  EXPECT_EQ(gui_state.snapshot_flash, 0);
  EXPECT_EQ(record_mode, 0);
  // No Ctrl with the GUI shown: the flash starts.
  engine_settings.gui_on_display = 1;
  engine_settings.snapshot_request = 1;
  engine_tick();
  EXPECT_EQ(gui_state.snapshot_flash, 1);
  // Left Ctrl starts a recording.
  record_frame_count = 99;
  input_event.left_ctrl = 1;
  engine_settings.snapshot_request = 1;
  engine_tick();
  EXPECT_EQ(record_mode, 1);
  EXPECT_EQ(record_frame_count, 0);
  // Right Ctrl while recording: the request stays pending.
  input_event.left_ctrl = 0;
  input_event.right_ctrl = 1;
  engine_settings.snapshot_request = 1;
  engine_tick();
  EXPECT_EQ(engine_settings.snapshot_request, 1);
  EXPECT_EQ(engine_settings.fps25, 0);
}

TEST_F(EngineClock, TickServesASlotSwapRequestOnce) {
  source_slots[1].speed = 10;
  source_slots[2].speed = 20;
  gui_state.op_slot_a = 1;
  gui_state.op_slot_b = 2;
  slot_op_request = 2;
  engine_tick();
  EXPECT_EQ(source_slots[1].speed, 20);
  EXPECT_EQ(slot_op_request, 0);
  slot_op_request = 9;  // unknown: only cleared
  engine_tick();
  EXPECT_EQ(source_slots[1].speed, 20);
  EXPECT_EQ(slot_op_request, 0);
}

TEST(FftValues, RangeOfTheUntouchedArrayIsZero) {
  float lo = 1, hi = 1, range = 1;
  fft_values_range(&lo, &hi, &range);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 0.0f);
  EXPECT_EQ(range, 0.0f);
  fft_values()[10] = 0.5f;
  fft_values()[20] = -0.25f;
  fft_values_range(&lo, &hi, &range);
  EXPECT_EQ(lo, -0.25f);
  EXPECT_EQ(hi, 0.5f);
  EXPECT_EQ(range, 0.75f);
  fft_values()[10] = fft_values()[20] = 0;
}

}  // namespace
