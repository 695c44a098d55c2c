// Stem field: the seeded layout, growth and sway from the engine clock, the
// background levels (kept through a save and load), and the recorded words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/crand.h"
#include "sources/generated/tapgrove.h"
#include "sources/generated/generated_fixture.h"

namespace {

class Tapgrove : public GeneratedSource {
 protected:
  void SetUp() override {
    GeneratedSource::SetUp();
    use(tapgrove_dispatch);
  }
  tapgrove_params& p(int slot = 0) { return block<tapgrove_params>(slot); }
};

TEST_F(Tapgrove, SeedGivesTheKnownLayout) {
  // These five draws pin the generator itself, so a change in crand shows here before it shows as
  // a wrong layout. The first also gives the x below: 14715 modulo the width 1920 is 1275.
  csrand(74735);
  EXPECT_EQ(crand(), 14715);
  EXPECT_EQ(crand(), 15118);
  EXPECT_EQ(crand(), 700);
  EXPECT_EQ(crand(), 813);
  EXPECT_EQ(crand(), 1374);
  frame_size(1920, 1080);
  start();
  struct row {
    int j;
    double x, y, bend_dx, bend_dy, tip_dx, tip_dy, half_width;
  };
  // Stems 0 and 1 share one foot and bend the same way, but their tips lean to opposite sides.
  // Half width drops by a quarter per stem: 63 * 0.25 = 15.75, then 62 * 0.25 = 15.5, down to 0
  // for stem 63.
  const row rows[] = {
      {0, 1275, 1079, -112, -626, -18, -313, 15.75},
      {1, 1275, 1079, -110, -616, 18, -308, 15.5},
  };
  for (const row& r : rows) {
    const stem& s = tapgrove_stems[r.j];
    EXPECT_EQ(s.base_x, r.x);
    EXPECT_EQ(s.base_y, r.y);
    EXPECT_EQ(s.bend_dx, r.bend_dx);
    EXPECT_EQ(s.bend_dy, r.bend_dy);
    EXPECT_EQ(s.tip_dx, r.tip_dx);
    EXPECT_EQ(s.tip_dy, r.tip_dy);
    EXPECT_EQ(s.half_width, r.half_width);
  }
  EXPECT_EQ(tapgrove_stems[2].base_y, 1080 - 7);
  EXPECT_EQ(tapgrove_stems[4].base_y, 1080 - 13);
  EXPECT_EQ(tapgrove_stems[62].base_y, 1080 - 114);
  EXPECT_EQ(tapgrove_stems[63].base_y, 1080 - 114);
  EXPECT_EQ(tapgrove_stems[63].half_width, 0.0);
  EXPECT_EQ(tapgrove_stems[63].bend_dy, 0.0);
  // 160 draws in all.
  int next = crand();
  // The match also needs start() to seed the generator itself, since the five draws at the top had
  // already moved it on.
  csrand(74735);
  for (int i = 0; i < 160; ++i) crand();
  EXPECT_EQ(crand(), next);
}

TEST_F(Tapgrove, StemsGrowFromTheirFeetOverSeventeenSeconds) {
  frame_size(320, 240);
  start();
  engine_now = 0;
  defaults(0);
  render(0);
  // Growth 0: every stem is a point at its foot; the lines skip their first
  // pixel, so almost nothing shows.
  size_t at_start = count_not(0);
  engine_now = 17000;
  render(0);
  size_t grown = count_not(0);
  EXPECT_GT(grown, at_start + 500);
  uint64_t full = hash();
  // Growth stays at 1 later; the sway moves the stems.
  engine_now = 34000;
  render(0);
  EXPECT_NE(hash(), full);
  EXPECT_TRUE(guard_intact());
  // The slot's speed is not read: ticks change nothing drawn.
  engine_now = 17000;
  for (int i = 0; i < 20; ++i) tick(0, 255);
  // Drawing again at 17000 must give back the earlier picture exactly: growth and sway follow from
  // the clock, with nothing added up from frame to frame.
  render(0);
  EXPECT_EQ(hash(), full);
}

TEST_F(Tapgrove, BackgroundLevelsClampAndSurviveASave) {
  start();
  defaults(0);
  // Each turn adds 8, so forty ask for 40 * 8 = 320 and the level has to stop at 255. In the pixel
  // below, red 64 is the byte 0x40 and blue 255 the byte 0xFF.
  for (int i = 0; i < 40; ++i) knob(0, 2, 1);  // blue 320
  load(0, "red,64");
  render(0);
  EXPECT_EQ(p().levels.blue_level, 255);
  EXPECT_EQ(pixel(0, 0), 0x004000FFu) << "top-left corner is background";
  std::vector<std::string> lines = save(0);
  EXPECT_EQ(lines, (std::vector<std::string>{"red_level,64", "green_level,0", "blue_level,255"}));
  // The mended load: a saved state keeps its background.
  defaults(1);
  for (const std::string& line : lines) load(1, line);
  EXPECT_EQ(p(1).levels.red_level, 64);
  EXPECT_EQ(p(1).levels.blue_level, 255);
}

TEST_F(Tapgrove, WordsAreRecordedAndChangeNothingDrawn) {
  start();
  engine_now = 4000;
  defaults(0);
  EXPECT_EQ(p().show, 1);
  EXPECT_EQ(p().start_time, 4000);
  render(0);
  uint64_t plain = hash();
  engine_now = 4000;
  struct row {
    const char* line;
    size_t field;
    int32_t want;
  };
  // The order matters for the first two: show begins at 1, so stop has to clear it before the show
  // line can prove anything. flow stores 1 and not the 9 it is given, and credits reads its number
  // up to the x.
  const row rows[] = {
      {"stop", offsetof(tapgrove_params, show), 0},
      {"show", offsetof(tapgrove_params, show), 1},
      {"rot", offsetof(tapgrove_params, rot), 1},
      {"flow,9", offsetof(tapgrove_params, flow), 1},
      {"zoom_pause", offsetof(tapgrove_params, zoom_pause_time), 4000},
      {"scale", offsetof(tapgrove_params, scale), 1},
      {"credits,-12x", offsetof(tapgrove_params, credits), -12},
  };
  for (const row& r : rows) {
    load(0, r.line);
    int32_t got;
    memcpy(&got, reinterpret_cast<uint8_t*>(&p()) + r.field, 4);
    EXPECT_EQ(got, r.want) << r.line;
  }
  tick(0, 100);
  EXPECT_EQ(p().tick_sum, 200.0f);
  EXPECT_GT(tapgrove_stems[0].angle, 0.0);
  // The clock still stands at 4000, so the hash could differ only if a word or the tick reached
  // the drawing.
  render(0);
  EXPECT_EQ(hash(), plain);
}

TEST_F(Tapgrove, TinyFramesKeepTheGuard) {
  for (auto size : {std::pair{1, 1}, std::pair{5, 3}, std::pair{64, 2}}) {
    frame_size(size.first, size.second);
    start();
    // Twenty seconds pass between defaults() and the drawing, more than the seventeen of full
    // growth, so the small frames are tried with grown stems.
    engine_now = 20000;
    defaults(0);
    engine_now = 40000;
    render(0);
    EXPECT_TRUE(guard_intact()) << size.first << "x" << size.second;
  }
}

}  // namespace
