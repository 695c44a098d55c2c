// The composer's steps over the faders' scene transitions, overlays and fader
// maps: the snapshot at the frame's start, the run of a transition, the
// overlay envelope and the map inversion.
#include <vector>

#include "composer_fixture.h"
#include "faders/fader_maps.h"
#include "faders/overlays.h"
#include "faders/transitions.h"
#include "mixer/output_stages.h"

namespace {

std::vector<int32_t> overlay_levels;
void record_level(uint32_t*, const uint32_t*, int32_t level, int32_t) { overlay_levels.push_back(level); }

class ComposerFades : public ComposerTest {
 protected:
  void SetUp() override {
    start(64, 48, 0);
    mixer_init();  // the transitions' grid and motion frame
    scene_fade_state = {};
    overlay_levels.clear();
  }
  void TearDown() override {
    scene_fade_state = {};
    for (int i = 0; overlay_fx_table[i].name; ++i) {
      overlay_fx_table[i].active = 0;
      overlay_fx_table[i].render = saved_render[i];
    }
    overlay_active_count = 0;
    ComposerTest::TearDown();
  }
  void start_overlay(int row, int in, int hold, int out, int a, int b) {
    overlay_fx& r = overlay_fx_table[row];
    saved_render[row] = r.render;
    r.render = record_level;
    r.active = 1;
    r.visible = 0;
    r.start_ms = -1;
    r.fade_in_ms = in;
    r.hold_ms = hold;
    r.fade_out_ms = out;
    r.total_ms = in + hold + out;
    r.level_start = a;
    r.level_peak = b;
    overlay_active_count++;
  }
  overlay_render_fn saved_render[OVERLAY_COUNT] = {};
};

TEST_F(ComposerFades, OverlayEnvelope) {
  for (int i = 0; overlay_fx_table[i].name; ++i) saved_render[i] = overlay_fx_table[i].render;
  start_overlay(0, 1000, 0, 1000, 0, 100);
  for (int t : {0, 500, 1000, 1500, 1999, 2000, 2500}) {
    engine_now = 10000 + t;
    frame();
  }
  EXPECT_EQ(overlay_levels, (std::vector<int32_t>{0, 1023, 2047, 1024, 3}));
  EXPECT_EQ(overlay_fx_table[0].active, 0);
  EXPECT_EQ(overlay_active_count, 0);
  // All three times 0: off in its first step, never drawn.
  overlay_levels.clear();
  start_overlay(5, 0, 0, 0, 50, 100);
  frame();
  EXPECT_TRUE(overlay_levels.empty());
  EXPECT_EQ(overlay_active_count, 0);
  // Engine time set back before the start: level A, no division by zero.
  start_overlay(1, 0, 5000, 10, 40, 100);
  engine_now = 20000;
  frame();
  engine_now = 100;
  frame();
  EXPECT_EQ(overlay_levels, (std::vector<int32_t>{2047, 40 * 2047 / 100}));
  // Hidden rows run their time but are not drawn.
  overlay_fx_table[1].visible = 0;
  engine_now = 20001;
  frame();
  EXPECT_EQ(overlay_levels.size(), 2u);
}

TEST_F(ComposerFades, TransitionRunsFromThePreviousFinishedOutput) {
  int cross = transition_index("cross");
  ASSERT_GE(cross, 0);
  mixer_state.master_levels = 128;
  frame();  // the previous output, dimmed by the master level
  std::vector<uint32_t> previous(frame_out, frame_out + 64 * 48);
  scene_fade_state.row = static_cast<uint8_t>(cross);
  scene_fade_state.duration_ms = 1000;
  scene_fade_state.state = FADE_ARMED_PAD;
  engine_now = 5000;
  frame();
  EXPECT_EQ(scene_fade_state.state, FADE_RUNNING);
  EXPECT_EQ(scene_fade_state.start_ms, 5000);
  EXPECT_EQ(memcmp(fade_from_frame, previous.data(), previous.size() * 4), 0)
      << "the from-picture has the previous frame's output stages";
  // The blend is the output, and the output stages apply again: at elapsed 0
  // the from-picture dimmed once more.
  uint32_t p = previous[0];
  uint32_t dim = ((p & 255) * 128 / 256) | (((p >> 8) & 255) * 128 / 256) << 8 | (((p >> 16) & 255) * 128 / 256) << 16;
  EXPECT_EQ(out(), dim);
  engine_now = 6000;
  frame();
  EXPECT_EQ(scene_fade_state.state, FADE_IDLE);
}

TEST_F(ComposerFades, DurationZeroNegativeTimeAndRowsWithoutSnapshot) {
  const transition saved = transitions_table[0];
  int motion = transition_index("motion");
  ASSERT_GE(motion, 0);
  EXPECT_EQ(transitions_table[motion].snapshot, 0);
  frame();
  std::vector<uint32_t> before(frame_out, frame_out + 64 * 48);
  // Duration 0: no render call, the output unchanged, idle again.
  scene_fade_state.row = 0;
  scene_fade_state.duration_ms = 0;
  scene_fade_state.state = FADE_ARMED;
  frame();
  EXPECT_EQ(scene_fade_state.state, FADE_IDLE);
  EXPECT_EQ(memcmp(frame_out, before.data(), before.size() * 4), 0);
  // A motion row starts without a snapshot: the from-picture is not touched.
  memset(fade_from_frame, 0x11, 64 * 48 * 4);
  scene_fade_state.row = static_cast<uint8_t>(motion);
  scene_fade_state.duration_ms = 100000;
  scene_fade_state.state = FADE_ARMED_PAD;
  engine_now = 50;
  frame();
  EXPECT_EQ(fade_from_frame[0], 0x11111111u);
  EXPECT_EQ(scene_fade_state.state, FADE_RUNNING);
  // The engine time set back: the run starts again from now, elapsed 0.
  engine_now = 10;
  frame();
  EXPECT_EQ(scene_fade_state.start_ms, 10);
  EXPECT_EQ(scene_fade_state.state, FADE_RUNNING);
  scene_fade_state.state = FADE_IDLE;
  (void)saved;
}

TEST_F(ComposerFades, MapInversionOnceAndIndexesPastTheMaps) {
  ASSERT_GE(fader_map_count, 1);
  fader_map_entry& row = fader_maps[0];
  ASSERT_NE(row.map.pixels, nullptr);
  std::vector<uint8_t> map(row.map.pixels, row.map.pixels + 64 * 48);
  mixer_state.fader_opt[0].invert = 1;
  frame();
  EXPECT_EQ(mixer_state.fader_opt[0].invert, 0);
  EXPECT_EQ(row.map.pixels[10], static_cast<uint8_t>(255 - map[10]));
  mixer_state.fader_opt[2].invert = 1;  // fader 3 inverts its map too
  mixer_state.fader3_map = 0;
  frame();
  EXPECT_EQ(memcmp(row.map.pixels, map.data(), map.size()), 0) << "a second request restores it";
  mixer_state.fader2_map = 200;  // past the loaded maps: passed over
  mixer_state.fader_opt[1].invert = 1;
  frame();
  EXPECT_EQ(mixer_state.fader_opt[1].invert, 0);
}

}  // namespace
