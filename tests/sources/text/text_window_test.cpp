// The show sources in the running program: the script word that brings up
// the about screen over a red output, and the k42 show on the first slot.
#include "../../platform/show_window.h"

namespace {

using namespace show_window;

using TextWindow = ShowWindow;

constexpr size_t AREA = 640u * 360u;

TEST_F(TextWindow, TheVelmorWordReplacesTheOutputWithTheAboutScreen) {
  // Slot 0 alone shows pure red; the word puts the about screen in its place.
  auto about = [](const xvfb_shot& shot) {
    return pixels_of(shot, 255, 0, 0) < AREA / 10 && lit_pixels(shot) >= AREA / 100;
  };
  shown s = run_show(server_, {"source_black"}, script("black", {"red,255"}, {"velmor"}), about);
  ASSERT_TRUE(s.ran) << "the program ended by itself:\n" << s.log;
  ASSERT_FALSE(s.second.rgb.empty());
  EXPECT_LT(pixels_of(s.second, 255, 0, 0), AREA / 10) << s.log;
  EXPECT_GE(lit_pixels(s.second), AREA / 100);
}

TEST_F(TextWindow, K42OnTheFirstSlotShowsChangingFrames) {
  auto lit = [](const xvfb_shot& shot) { return lit_pixels(shot) >= AREA / 100; };
  shown s = run_show(server_, {"source_k42"}, script("k42", {}), lit);
  ASSERT_TRUE(s.ran) << "the program ended by itself:\n" << s.log;
  ASSERT_FALSE(s.first.rgb.empty());
  EXPECT_GE(lit_pixels(s.first), AREA / 100) << s.log;
  EXPECT_GE(lit_pixels(s.second), AREA / 100);
  EXPECT_NE(s.first.rgb, s.second.rgb);
}

}  // namespace
