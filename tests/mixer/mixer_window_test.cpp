// The mixer end to end: the engine in a 1280x720 window on a virtual X
// server, two solid sources mixed half and half through "cross"; what the
// screen shows is exact, also with the brightening curve and with the
// scanline bands.
#include "mixer_window_harness.h"

namespace {

// What the director sets on the engine thread at its next tick.
std::atomic<int> wanted_phase{0};
std::atomic<int> applied_phase{-1};

void phase_step() {
  if (mixer_window_ticks == 1) mixer_var_set_text("cross_fade", "128");
  int phase = wanted_phase.load();
  if (phase == applied_phase.load()) return;
  if (phase == 1) mixer_var_set_text("brightness", "127");
  if (phase == 2) {
    mixer_var_set_text("brightness", "64");
    mixer_state.scanline_blank = 1;
  }
  applied_phase = phase;
}

TEST(MixerWindow, TheScreenShowsTheMixExactly) {
  MixerWindow window;
  if (!window.start()) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
  wanted_phase = 0;
  applied_phase = -1;
  log_lines log;
  mixer_window_step = phase_step;

  xvfb_shot shots[3];
  ASSERT_TRUE(window.run([&] {
    // What tells each phase's frame on the screen from the one before.
    const std::pair<int, xvfb_rgb> sign[3] = {{360, {100, 40, 100}}, {360, {164, 57, 164}}, {0, {0, 0, 0}}};
    for (int phase = 0; phase < 3; ++phase) {
      wanted_phase = phase;
      shots[phase] = window.shot_when([&] { return applied_phase.load() == phase; }, "phase" + std::to_string(phase),
                                      [&](const xvfb_shot& s) { return window.at(s, 640, sign[phase].first) == sign[phase].second; });
    }
  }));

  auto check = [&](const xvfb_shot& s, int row, xvfb_rgb want, const char* what) {
    for (int x : {0, 1, 640, 1279}) EXPECT_EQ(window.at(s, x, row), want) << what << " row " << row << " column " << x;
  };
  ASSERT_FALSE(shots[2].rgb.empty());
  for (int row : {0, 59, 60, 360, 659, 660, 719}) check(shots[0], row, {100, 40, 100}, "cross at 128");
  for (int row : {0, 360, 719}) check(shots[1], row, {164, 57, 164}, "brightness 127");
  for (int row : {0, 59, 660, 719}) check(shots[2], row, {0, 0, 0}, "blanked");
  for (int row : {60, 360, 659}) check(shots[2], row, {100, 40, 100}, "between the bands");
}

}  // namespace
