// The faders end to end in a window on a virtual X server, two solid sources
// on faders 1's inputs: "map" on the left-to-right ramp at 128 shows A where
// the ramp is below 127 and B from there on; a 1000-ms "cross" scene fade,
// armed as the fader jumps from 0 to 255, shows at elapsed 500 (a clock that
// only moves when the test moves it) the lerp of the two at 127.
#include <unistd.h>

#include <vector>

#include "core/records.h"
#include "core/data_pack.h"
#include "draw/frame_blends.h"
#include "faders/fader_maps.h"
#include "faders/mix_modes.h"
#include "faders/transitions.h"
#include "../mixer/mixer_window_harness.h"

namespace {

// The system clock until the test stops it; then only the test moves it.
std::atomic<bool> clock_held{false};
std::atomic<int32_t> held_ms{0};
int32_t test_timer() { return clock_held ? held_ms.load() : system_ms(); }

enum phase_id { SETTLING = 0, MAP_AT_128, FADER_AT_0, FADE_ARMED_AND_JUMPED };
std::atomic<int> wanted{SETTLING}, applied{-1};
// Seen by the engine thread at its last tick.
std::atomic<int32_t> seen_elapsed{-1};
std::atomic<int> seen_state{-1};
std::vector<uint8_t> ramp_row;  // row 360 of map 0, filled before MAP_AT_128 is applied

void fader_step() {
  seen_state = scene_fade_state.state;
  seen_elapsed = engine_now - scene_fade_state.start_ms;
  const int phase = wanted.load();
  if (phase == applied.load()) return;
  if (phase == SETTLING) {
    mixer_var_set_text("cross_fade", "0");
  } else if (phase == MAP_AT_128) {
    fader_mode_apply("map");
    mixer_var_set_text("fader_map", "0");
    mixer_var_set_text("cross_fade", "128");
    const uint8_t* plane = fader_map_plane(0);
    if (plane) ramp_row.assign(plane + 360 * 1280, plane + 361 * 1280);
  } else if (phase == FADER_AT_0) {
    mixer_var_set_text("cross_fade", "0");
  } else if (phase == FADE_ARMED_AND_JUMPED) {
    // As a script does it: the executor runs both before the next frame's
    // mix, whose start takes the snapshot the fade runs from.
    record_event(engine_now, "fx_scene_fade", "1000,cross", 0);
    record_event(engine_now, "mixer", "cross_fade,255", 0);
  }
  applied = phase;
}

TEST(FaderWindow, MapRampAndSceneFadeOnScreen) {
  // The fader maps come from the built pack, as in the show.
  const std::string pack = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";
  if (access(pack.c_str(), R_OK) != 0) GTEST_SKIP() << "no built pack";
  MixerWindow window;
  if (!window.start()) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
  ASSERT_EQ(datapack_open(pack.c_str()), 0);
  struct pack_closer {
    ~pack_closer() { datapack_close(); }
  } closer;
  log_lines log;
  wanted = SETTLING;
  applied = -1;
  ramp_row.clear();
  clock_held = false;
  engine_clock_set_timer(test_timer);
  mixer_window_step = fader_step;

  // The fade's frame at elapsed 500: the lerp of the two at 127.
  uint32_t from[2] = {0xFFC82800u, 0xFFC82800u};
  const uint32_t to[2] = {0xFF0028C8u, 0xFF0028C8u};
  mmx_lerp(from, to, 127, 2);
  const xvfb_rgb half{int((from[0] >> 16) & 255), int((from[0] >> 8) & 255), int(from[0] & 255)};
  EXPECT_NE(half, MIXER_WINDOW_A);
  EXPECT_NE(half, MIXER_WINDOW_B);

  xvfb_shot map_shot, before_shot, fade_shot;
  bool settled = false;
  ASSERT_TRUE(window.run([&] {
    // The show's first seconds may still brighten the output: the phases
    // start once the screen shows A as it is.
    const xvfb_shot s = window.shot_when([] { return applied.load() == SETTLING; }, "settling",
                                         [&](const xvfb_shot& s) { return window.at(s, 640, 360) == MIXER_WINDOW_A; });
    settled = window.at(s, 640, 360) == MIXER_WINDOW_A;
    if (!settled) return;
    // Each shot is the first that shows the phase's frame on both sides of
    // the screen; what it shows everywhere is checked below.
    wanted = MAP_AT_128;
    map_shot = window.shot_when([] { return applied.load() == MAP_AT_128; }, "map", [&](const xvfb_shot& s) {
      return window.at(s, 0, 360) == MIXER_WINDOW_A && window.at(s, 1279, 360) == MIXER_WINDOW_B;
    });
    wanted = FADER_AT_0;
    before_shot = window.shot_when([] { return applied.load() == FADER_AT_0; }, "before", [&](const xvfb_shot& s) {
      return window.at(s, 0, 360) == MIXER_WINDOW_A && window.at(s, 1279, 360) == MIXER_WINDOW_A;
    });
    // The clock stands still from the arming until the run has started, so
    // the run starts at the time it was armed; then it moves 500 ms at once.
    held_ms = system_ms();
    clock_held = true;
    wanted = FADE_ARMED_AND_JUMPED;
    int i = 0;
    for (; i < 1000 && seen_state.load() != FADE_RUNNING; ++i) platform_sleep_ms(20);
    if (i == 1000) return;
    held_ms += 500;
    fade_shot = window.shot_when([] { return seen_elapsed.load() == 500; }, "fade", [&](const xvfb_shot& s) {
      return window.at(s, 0, 360) == half && window.at(s, 1279, 360) == half;
    });
  }));

  ASSERT_TRUE(settled) << "the screen never showed A";
  ASSERT_EQ(ramp_row.size(), 1280u);
  ASSERT_FALSE(map_shot.rgb.empty());
  int first_b = -1;
  for (int x = 0; x < 1280; x++) {
    const bool b = ramp_row[x] >= 127;
    if (b && first_b < 0) first_b = x;
    // The ramp rises left to right: B on the right of the switch column only.
    ASSERT_EQ(b, first_b >= 0) << "column " << x;
    ASSERT_EQ(window.at(map_shot, x, 360), b ? MIXER_WINDOW_B : MIXER_WINDOW_A) << "map at 128, column " << x;
  }
  EXPECT_GT(first_b, 560);
  EXPECT_LT(first_b, 720);
  for (int y : {0, 719}) {
    EXPECT_EQ(window.at(map_shot, first_b - 1, y), MIXER_WINDOW_A) << "row " << y;
    EXPECT_EQ(window.at(map_shot, first_b, y), MIXER_WINDOW_B) << "row " << y;
  }

  ASSERT_FALSE(before_shot.rgb.empty());
  EXPECT_EQ(window.at(before_shot, 640, 360), MIXER_WINDOW_A);

  ASSERT_FALSE(fade_shot.rgb.empty()) << "the fade did not reach elapsed 500: state " << seen_state.load()
                                      << ", elapsed " << seen_elapsed.load();
  for (int x : {0, 640, 1279})
    for (int y : {0, 360, 719}) EXPECT_EQ(window.at(fade_shot, x, y), half) << "at " << x << ", " << y;
}

}  // namespace
