// End to end, as a new user meets it: the built program in a window on a
// virtual X server, started with a configuration that loads the plasma and
// black sources and a replay script of our own that puts one of them on the
// first slot and lets the faders show that slot alone.
#include "../../platform/show_window.h"

namespace {

using namespace show_window;

using GeneratedWindow = ShowWindow;

shown run(XvfbServer& server, const std::string& source, const std::vector<std::string>& lines,
          bool (*ready)(const xvfb_shot&),
          const std::function<bool(const xvfb_shot&, const xvfb_shot&)>& second_ready = {}) {
  return run_show(server, {"source_plasma", "source_black"}, script(source, lines), ready, source, {}, {},
                  second_ready);
}

TEST_F(GeneratedWindow, BlackWithRedShowsARedWindow) {
  auto red = [](const xvfb_shot& shot) { return pixels_of(shot, 255, 0, 0) >= 640u * 360u * 8 / 10; };
  shown s = run(server_, "black", {"red,255"}, red);
  ASSERT_TRUE(s.ran) << "the program ended by itself";
  ASSERT_FALSE(s.first.rgb.empty());
  // The 640 x 360 output fills the window: most of it pure red.
  EXPECT_GE(pixels_of(s.first, 255, 0, 0), 640u * 360u * 8 / 10);
  EXPECT_GE(pixels_of(s.second, 255, 0, 0), 640u * 360u * 8 / 10);
}

TEST_F(GeneratedWindow, PlasmaMovesInManyColours) {
  auto colourful = [](const xvfb_shot& shot) { return colours_of(shot) >= 64u; };
  // The plasma's ramp spans fewer colours while its waves cover a narrow range
  // of sums: the second picture is one that moved on and is colourful again.
  shown s = run(server_, "plasma", {}, colourful, [](const xvfb_shot& first, const xvfb_shot& second) {
    return colours_of(second) >= 64u && second.rgb != first.rgb;
  });
  ASSERT_TRUE(s.ran) << "the program ended by itself";
  ASSERT_FALSE(s.first.rgb.empty());
  EXPECT_NE(s.first.rgb, s.second.rgb);
  EXPECT_GE(colours_of(s.first), 64u);
  EXPECT_GE(colours_of(s.second), 64u);
}

}  // namespace
