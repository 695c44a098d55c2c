// The tools in the running program: `vexaline win` with the browser, the GIF
// maker, the painter and the clipboard loaded, and a replay script that puts
// the GIF maker on the first slot and drags its rectangle with the pointer.
// The windowed show has no control GUI, so what the tools' panels alone
// offer (the browser's list and "add", the GIF maker's "add frame" and
// "save") cannot be reached here; the tools' own tests drive those.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "../platform/show_window.h"

namespace {

using namespace show_window;

// The GIF maker's marking colour {255, 192, 0} at alpha 200, over a dark
// output: strong red, middling green, no blue.
bool orange(const xvfb_rgb& c) { return c.r >= 150 && c.g >= 90 && c.g <= 200 && c.b <= 60 && c.r > c.g; }

// Orange pixels of the screenshot row nearest output row y (the window may
// show the 640 x 360 output scaled), best of the rows next to it.
int orange_in_row(const xvfb_shot& shot, int ox, int oy, double k, int y) {
  int best = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    int n = 0;
    const int row = oy + static_cast<int>(y * k) + dy;
    for (int x = ox; x < ox + static_cast<int>(640 * k); ++x) n += orange(shot.at(x, row));
    best = std::max(best, n);
  }
  return best;
}

using ToolsWindow = ShowWindow;

TEST_F(ToolsWindow, TheFourToolsLoadAndTheGifMakerFollowsADrag) {
  int ox = 0, oy = 0, width = 0;
  auto locate = [&] {
    if (!window_origin(server_, &ox, &oy)) return false;
    const std::string info = server_.run(std::string("xwininfo -name '") + TITLE + "'");
    const size_t w = info.find("Width:");
    if (w != std::string::npos) width = atoi(info.c_str() + w + 6);
    return width > 0;
  };
  // Pressed at (300, 100) and held to (320, 110): the fixed 1920 x 96 band
  // starts at the frame's left edge and spans rows 100..195.
  const std::vector<std::string> drag = {"mouse_position,300,100", "mouse_buttons,1,0", "mouse_position,320,110",
                                         "mouse_buttons,0,0"};
  auto marked = [&](const xvfb_shot& shot) {
    return locate() && orange_in_row(shot, ox, oy, width / 640.0, 100) >= 300 &&
           orange_in_row(shot, ox, oy, width / 640.0, 195) >= 300;
  };
  shown s = run_show(server_, {"tool_browser", "tool_gifmaker", "tool_painter", "tool_clipboard"},
                     script("gifmaker", {}, drag), marked, "tools");
  ASSERT_TRUE(s.ran) << "the program ended by itself:\n" << s.log;
  // The whole log (the shown one keeps only its tail).
  std::ifstream in(server_.dir() + "/tools/stderr.txt");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* tool : {"browser", "gifmaker", "painter", "clipboard"})
    EXPECT_NE(log.find(std::string("TOOL > ") + tool + " < loading"), std::string::npos) << tool << "\n" << log;
  EXPECT_EQ(log.find("skipping"), std::string::npos) << log;
  // Where the window was while the show ran.
  ASSERT_GT(width, 0) << "no window";
  const double k = width / 640.0;
  EXPECT_GE(orange_in_row(s.second, ox, oy, k, 100), 300) << "the band's top edge at the pressed row\n" << s.log;
  EXPECT_GE(orange_in_row(s.second, ox, oy, k, 195), 300) << "the band's bottom edge, 96 rows on";
  EXPECT_LT(orange_in_row(s.second, ox, oy, k, 320), 20) << "below the band";
}

}  // namespace
