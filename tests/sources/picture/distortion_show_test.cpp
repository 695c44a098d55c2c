// End to end: the built program in a window on a virtual X server, with the
// rotozoom and the shifter enabled and put on slots by a replay script of its
// own, shows a moving picture that is not black.
#include <fstream>
#include <iterator>

#include "../../platform/show_window.h"

namespace {

using namespace show_window;

using DistortionShow = ShowWindow;

TEST_F(DistortionShow, RotozoomAndShifterMoveInAWindow) {
  const std::string script_text =
      "00:00:00.000,start\n"
      "00:00:00.000,source,down,rotozoom\n"
      "00:00:00.000,source,up,shifter\n"
      "00:00:00.000,state,down,anp1,3000\n"
      "00:00:00.000,state,up,fire\n"
      "00:00:00.000,mixer,cross_fade,128\n"
      "00:10:00.000,end\n"
      "EOF\n";
  // Lit over a twentieth of the screen: the two distortions' mix, not black.
  auto lit = [](const xvfb_shot& shot) { return !shot.rgb.empty() && lit_pixels(shot) * 20 >= shot.rgb.size() / 3; };
  shown s = run_show(server_, {"source_rotozoom", "source_shifter"}, script_text, lit, "distort");
  ASSERT_TRUE(s.ran) << "the program ended by itself; its standard error ends:\n" << s.log;
  EXPECT_EQ(s.code, 0) << s.log;
  ASSERT_FALSE(s.first.rgb.empty());
  EXPECT_TRUE(lit(s.first));
  EXPECT_NE(s.first.rgb, s.second.rgb);
  // The whole log: the source's name is written at start-up, before the tail
  // the harness keeps.
  std::ifstream log_file(server_.dir() + "/distort/stderr.txt");
  const std::string log((std::istreambuf_iterator<char>(log_file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(log.find("Records: can't find source"), std::string::npos) << log;
  EXPECT_NE(log.find("rotozoom"), std::string::npos);
}

}  // namespace
