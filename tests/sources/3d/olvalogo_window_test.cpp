// The logo scene in the running program: `vexaline win` with the figure and
// logo sources enabled and a replay script that puts the logo on the first
// slot. A second after the start and five seconds later the pictures differ,
// the later one showing the wordmark's discs.
#include "../../platform/show_window.h"

namespace {

using namespace show_window;

using OlvalogoWindow = ShowWindow;

TEST_F(OlvalogoWindow, TheWordmarksDiscsGrowIn) {
  auto started = [](const xvfb_shot&) { return true; };
  auto wait = [] { std::this_thread::sleep_for(std::chrono::seconds(4)); };
  shown s = run_show(server_, {"source_extra3d", "source_olvalogo"}, script("olvalogo", {}), started, "olvalogo", wait);
  ASSERT_TRUE(s.ran) << "the program ended by itself:\n" << s.log;
  ASSERT_FALSE(s.second.rgb.empty());
  EXPECT_TRUE(s.first.rgb != s.second.rgb) << "the logo stood still\n" << s.log;
  EXPECT_GE(lit_pixels(s.second), 640u * 360u / 50);
}

}  // namespace
