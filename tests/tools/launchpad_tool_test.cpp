// The launchpad automation tool: random picks on engine time, the transition
// each pick arms, and the three spectrum bands written into the fader
// generators.
#include "tools/launchpad/launchpad_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/engine_clock.h"
#include "faders/transitions.h"
#include "core/mixer_state.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "sources/source_harness.h"

namespace {

class LaunchpadToolTest : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    use(launchpad_dispatch);
    saved_fade_ = scene_fade_state;
    memcpy(saved_gen_, mixer_state.fader_gen, sizeof saved_gen_);
    std::copy(fft_values_array, fft_values_array + FFT_VALUE_COUNT, saved_fft_);
    std::fill(fft_values_array, fft_values_array + FFT_VALUE_COUNT, 0.0f);
    scene_fade_state = {};
    ASSERT_TRUE(start("launchpad"));
    defaults(4);
  }
  void TearDown() override {
    scene_fade_state = saved_fade_;
    memcpy(mixer_state.fader_gen, saved_gen_, sizeof saved_gen_);
    std::copy(saved_fft_, saved_fft_ + FFT_VALUE_COUNT, fft_values_array);
    SourceHarness::TearDown();
  }
  // A pick with crossfade on shows as an armed transition; cleared after.
  bool picked_at(int32_t now) {
    engine_now = now;
    tick(4, 16);
    const bool armed = scene_fade_state.state == FADE_ARMED_PAD;
    scene_fade_state = {};
    return armed;
  }
  launchpad_tool_params& p = launchpad_tool_block;

 private:
  scene_fade_record saved_fade_{};
  generator saved_gen_[3]{};
  float saved_fft_[FFT_VALUE_COUNT]{};
};

TEST_F(LaunchpadToolTest, StartUpValuesSurviveDefaultsAndTheToolAnswers) {
  source_ctx ctx = command(4, cmd_startup);
  EXPECT_EQ(ctx.tool_flag, 1);
  EXPECT_EQ(ctx.param_block, &launchpad_tool_block);
  EXPECT_EQ(ctx.param_size, static_cast<int32_t>(sizeof(launchpad_tool_params)));
  EXPECT_EQ(p.pick_time, 10000);
  EXPECT_EQ(p.fade_time, 250);
  EXPECT_EQ(p.pos2, 256);
  EXPECT_EQ(p.pos3, 512);
  p.pick_time = 777;
  defaults(4);
  render(4);
  EXPECT_EQ(p.pick_time, 777);
  EXPECT_EQ(count_not(SENTINEL), 0u);  // no picture of its own
}

TEST_F(LaunchpadToolTest, PicksComeStrictlyAfterTheIntervalFromTheLastPick) {
  p.randomize = 1;
  p.crossfade = 1;
  EXPECT_FALSE(picked_at(5000));
  EXPECT_FALSE(picked_at(10000));
  EXPECT_TRUE(picked_at(10001));
  EXPECT_FALSE(picked_at(20001));
  EXPECT_TRUE(picked_at(20002));
  p.randomize = 0;
  EXPECT_FALSE(picked_at(90000));
}

TEST_F(LaunchpadToolTest, EachPickArmsTheChosenTransition) {
  p.randomize = 1;
  p.crossfade = 1;
  p.transition_row = 1;  // "ADDSA"
  engine_now = 10001;
  tick(4, 16);
  EXPECT_EQ(scene_fade_state.state, FADE_ARMED_PAD);
  EXPECT_EQ(scene_fade_state.row, 1);
  EXPECT_EQ(scene_fade_state.duration_ms, 250);
  EXPECT_EQ(scene_fade_state.param, 100);
  // Without crossfade a pick arms nothing.
  scene_fade_state = {};
  p.crossfade = 0;
  engine_now = 30000;
  tick(4, 16);
  EXPECT_EQ(scene_fade_state.state, FADE_IDLE);
}

TEST_F(LaunchpadToolTest, SpectrumBandsDriveTheGeneratorFields) {
  struct band_case {
    int band;          // 0..2
    int32_t gain;
    uint8_t target;    // 0 rand, 1 sin, 2 freq, others nothing
    float first_value; // the band's first spectrum value, the rest 0
    int32_t rnd, sin, frq;  // the fader's generator after the tick (-1 start)
  };
  const band_case cases[] = {
      {0, 2, 1, 40.3f, -1, 80, -1},   // truncated toward zero
      {0, 2, 1, 70.0f, -1, 128, -1},  // held at 128, not 127
      {0, 2, 0, -5.0f, 0, -1, -1},    // below 0 is 0
      {1, 3, 2, 10.0f, -1, -1, 30},
      {1, 0, 2, 10.0f, -1, -1, -1},   // gain 0: the band is off
      {2, 5, 3, 10.0f, -1, -1, -1},   // a target beyond the spinner writes nothing
  };
  p.fft = 1;
  for (const band_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "band " << c.band << " gain " << c.gain << " value " << c.first_value);
    for (generator& g : mixer_state.fader_gen) g.rnd = g.sin = g.frq = -1;
    p.mul1 = p.mul2 = p.mul3 = 0;
    int32_t* gains[3] = {&p.mul1, &p.mul2, &p.mul3};
    uint8_t* targets[3] = {&p.gen_target1, &p.gen_target2, &p.gen_target3};
    int32_t* positions[3] = {&p.pos1, &p.pos2, &p.pos3};
    *gains[c.band] = c.gain;
    *targets[c.band] = c.target;
    std::fill(fft_values_array, fft_values_array + FFT_VALUE_COUNT, 0.0f);
    fft_values_array[*positions[c.band]] = c.first_value;
    tick(4, 16);
    const generator& g = mixer_state.fader_gen[c.band];
    EXPECT_EQ(g.rnd, c.rnd);
    EXPECT_EQ(g.sin, c.sin);
    EXPECT_EQ(g.frq, c.frq);
    for (int other = 0; other < 3; ++other) {
      if (other != c.band) {
        EXPECT_EQ(mixer_state.fader_gen[other].sin, -1) << other;
      }
    }
  }
}

TEST_F(LaunchpadToolTest, ABandStartBeyondTheSpectrumReadsInsideIt) {
  p.fft = 1;
  p.mul1 = 1;
  p.pos1 = 5000;  // from a copied block; the panel stops at 768
  fft_values_array[FFT_VALUE_COUNT - 1] = 9.0f;
  tick(4, 16);
  EXPECT_EQ(mixer_state.fader_gen[0].rnd, 9);
}

TEST_F(LaunchpadToolTest, PanelBindsTheBlock) {
  source_ctx ctx = command(4, cmd_panel);
  ASSERT_NE(ctx.panel, nullptr);
  EXPECT_STREQ(ctx.panel->title, "LAUNCHPAD");
  int sliders = 0, spinners = 0, toggles = 0;
  for (gui_item* item = ctx.panel->first; item; item = item->next) {
    sliders += item->type == item_slider;
    spinners += item->type == item_spinner;
    toggles += item->type == item_toggle;
  }
  EXPECT_EQ(sliders, 9);
  EXPECT_EQ(spinners, 4);
  EXPECT_EQ(toggles, 3);
  command(4, cmd_panel);  // a second build releases the first
}

}  // namespace
