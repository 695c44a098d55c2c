/*
 * Checks that the mtadist source folds columns back into the picture, reads and writes its
 * settings, and shifts columns by the spectrum. Except for the fold, tests register pictures,
 * start the source, load defaults, then change settings through load lines, keys or the parameter
 * block and read back the block, saved lines or frame.
 */
#include "sources/picture/mtadist.h"

#include <gtest/gtest.h>

#include "engine/engine_clock.h"
#include "picture_source_fixture.h"

namespace {

class Mtadist : public PictureSourceTest {
 protected:
  void begin(int pictures) {
    for (int i = 0; i < pictures; ++i) add_pattern("m" + std::to_string(i), i);
    use(mtadist_dispatch);
    ASSERT_TRUE(start("mtadist"));
    defaults(0);
  }
  mtadist_param_block& p(int slot = 0) { return block<mtadist_param_block>(slot); }
};

TEST(MtadistFold, FoldsAtTheRightEdge) {
  struct fold_case {
    // Past the right edge the remainder counts back from the last column: 350 leaves 50, giving 99
    // - 50 = 49.
    int32_t v, pw, want;
  } cases[] = {{0, 100, 0}, {99, 100, 99}, {100, 100, 99}, {199, 100, 0}, {200, 100, 99}, {-5, 100, 5}, {350, 100, 49}};
  for (const auto& c : cases) EXPECT_EQ(mtadist_fold(c.v, c.pw), c.want) << c.v;
}

TEST_F(Mtadist, SavesNegativeCodesAndLoadsThemBack) {
  size(32, 24);
  begin(3);
  const std::vector<std::string> lines = save(0);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "pic,m0");
  EXPECT_EQ(lines[1], "div1_add,10");
  EXPECT_EQ(lines[12], "hor_fft_mul,5");
  struct load_case {
    const char* line;
    // The cases run in order: an out-of-range number keeps the previous value, while an unknown
    // name selects 0.
    int32_t want;
  } cases[] = {{"pic,-2", -2}, {"pic,5", -2}, {"pic,2", 2}, {"pic,-5", 2}, {"pic,m1", 1}, {"pic,zz", 0}};
  for (const auto& c : cases) {
    load(0, c.line);
    EXPECT_EQ(p().pic, c.want) << c.line;
  }
  p().pic = -3;
  EXPECT_EQ(save(0)[0], "pic,-3");
  load(0, "time1,0");
  EXPECT_EQ(p().time1, 1);
  // With three pictures the keys cycle through -4..2, wrapping at both ends.
  key(0, 'Q');
  EXPECT_EQ(p().pic, -4);
  key(0, 'Q');
  EXPECT_EQ(p().pic, 2);
  key(0, 'W');
  EXPECT_EQ(p().pic, -4);
}

TEST_F(Mtadist, EmptyListOrOwnOutputClears) {
  size(16, 8);
  use(mtadist_dispatch);
  ASSERT_TRUE(start("mtadist"));
  defaults(0);
  load(0, "pic,-2");
  render(0);
  EXPECT_EQ(count_not(0), 0u);
}

// Wider than the spectrum: every column reads a spectrum value of its own or
// the last one, never past the 1024 values.
TEST_F(Mtadist, WideFramesReadTheSpectrumInside) {
  size(1100, 40);
  // Each pixel holds its own column number, so the output shows which column was read.
  add32("wide", 1100, 40, [](int x, int) { return 0xFF000000u | static_cast<uint32_t>(x); });
  use(mtadist_dispatch);
  ASSERT_TRUE(start("mtadist"));
  defaults(0);
  load(0, "div2_add,0");
  load(0, "div2_mul,0");  // divider 1: column x reads value x
  fft_values_array[1023] = 3.0f;
  load(0, "hor_fft_mul,1");
  engine_now = 0;
  render(0);
  // The spectrum array outlives this test, so the value is put back.
  fft_values_array[1023] = 0.0f;
  EXPECT_TRUE(guard_intact());
  // Columns past 1023 read the last value (3): shifted three columns on.
  EXPECT_EQ(output()[1050] & 0xFFFFFF, 1053u);
  EXPECT_EQ(output()[1000] & 0xFFFFFF, 1000u);
}

}  // namespace
