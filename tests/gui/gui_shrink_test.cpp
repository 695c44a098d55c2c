// The GUI shrink transition: step geometry, the idle states and the release.
#include <gtest/gtest.h>

#include <vector>

#include "gui/gui_shrink.h"
#include "picture/colour_tables.h"
#include "gui_test_support.h"

namespace {

// The three colour channels differ from each other, so swapped channels would show up in a
// comparison.
constexpr uint32_t FILL = 0x00406080u;

// Within one step of the filter's rounding, channel by channel.
bool near(uint32_t a, uint32_t b) {
  // Goes through the three low bytes and accepts a difference of up to 2 in each. The top byte
  // isn't compared.
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d < -2 || d > 2) return false;
  }
  return true;
}

class GuiShrinkTest : public GuiSurfaceTest {
 protected:
  // Runs once, before the first test of the suite.
  static void SetUpTestSuite() { gfxlib_init(); }
  void SetUp() override {
    open_surface(1024, 768, false);
    // Only the picture between the guard words is filled, so guards_intact() still works after a
    // step.
    for (int i = 0; i < width * height; i++) mem[GUARD + i] = FILL;
  }
  // Step 63 is the one that releases the transition. It has to run before the base class clears
  // the surface pointer it draws to.
  void TearDown() override {
    // Never leave a transition running for the next test.
    if (gui_shrink_running()) gui_shrink_step(gui_state.surface, width * 4, 63);
    GuiSurfaceTest::TearDown();
  }
  void step(uint8_t s) { gui_shrink_step(gui_state.surface, width * 4, s); }
  // Every pixel inside the rectangle is the fill (exactly with `exact`),
  // every one outside black.
  void expect_picture_at(int x0, int y0, int w, int h, bool exact = false) {
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
        const uint32_t p = px(x, y) & 0xFFFFFF;
        if (!inside || exact)
          ASSERT_EQ(p, inside ? FILL : 0u) << x << "," << y;
        else
          ASSERT_TRUE(near(p, FILL)) << x << "," << y << " " << std::hex << p;
      }
  }
};

TEST_F(GuiShrinkTest, StepZeroWritesTheSurfaceBackUnchanged) {
  step(0);
  EXPECT_TRUE(gui_shrink_running());
  expect_picture_at(0, 0, 1024, 768, true);
  EXPECT_TRUE(guards_intact());
}

TEST_F(GuiShrinkTest, HalfWayThePictureIsHalfSizeInTheCentre) {
  step(0);
  // At step 32 half of the 64 steps are left: 1024 * 32 / 64 = 512 wide and 384 high. Centring
  // gives (1024 - 512) / 2 = 256 and (768 - 384) / 2 = 192.
  step(32);
  expect_picture_at(256, 192, 512, 384);
  EXPECT_TRUE(guards_intact());
}

TEST_F(GuiShrinkTest, LastStepDrawsSixteenByTwelveAndReleases) {
  step(0);
  // One 64th of the size is left, 16 x 12, at (1024 - 16) / 2 = 504 and (768 - 12) / 2 = 378.
  step(63);
  expect_picture_at(504, 378, 16, 12);
  EXPECT_FALSE(gui_shrink_running());
  // The copy includes the guard words, so the comparison covers them too.
  std::vector<uint32_t> before(mem);
  step(5);  // idle: nothing
  EXPECT_TRUE(before == mem);
}

TEST_F(GuiShrinkTest, StepsAbove63AndStepsWhileIdleDrawNothing) {
  std::vector<uint32_t> before(mem);
  step(5);
  EXPECT_TRUE(before == mem);
  step(0);
  before = mem;
  // Steps past 63 don't end the transition either, so it is still running afterwards.
  for (int s : {64, 100, 255}) step(static_cast<uint8_t>(s));
  EXPECT_TRUE(before == mem);
  EXPECT_TRUE(gui_shrink_running());
}

TEST_F(GuiShrinkTest, FailedAllocationAtStepZeroLeavesItIdle) {
  // That is 1.6 billion pixels, or 6.4 billion bytes at four a pixel. The real surface keeps its
  // size, so both fields are set back at the end.
  gui_state.surface_width = 40000;  // larger than any block can be
  gui_state.surface_height = 40000;
  std::vector<uint32_t> before(mem);
  step(0);
  EXPECT_FALSE(gui_shrink_running());
  step(5);
  EXPECT_TRUE(before == mem);
  gui_state.surface_width = width;
  gui_state.surface_height = height;
}

TEST_F(GuiShrinkTest, TheGuiFormWorksOnTheCurrentTarget) {
  // No surface or pitch is passed, since this form takes them from the GUI's current target. The
  // picture must match the one from the direct call.
  gui_shrink_step_gui(0, nullptr);
  gui_shrink_step_gui(32, nullptr);
  expect_picture_at(256, 192, 512, 384);
}

}  // namespace
