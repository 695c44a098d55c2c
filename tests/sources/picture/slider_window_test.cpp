// The slide show in the running program: `vexaline win` with the slider
// enabled and a replay script choosing bank 1 on the first slot. The bank's
// lists and pictures come from the built pack; a step of the bank lasts four
// seconds, so two screenshots four seconds apart show two different pictures.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "../../platform/show_window.h"

namespace {

using namespace show_window;

using SliderWindow = ShowWindow;

TEST_F(SliderWindow, Bank1ShowsTwoPicturesFourSecondsApart) {
  auto shows_picture = [](const xvfb_shot& shot) { return lit_pixels(shot) >= 100000u && colours_of(shot) >= 200u; };
  int x0 = 0, y0 = 0;
  // The window's position is read while the program still runs.
  auto later = [&] {
    window_origin(server_, &x0, &y0);
    std::this_thread::sleep_for(std::chrono::seconds(3));  // with run_show's second: four seconds
  };
  shown s = run_show(server_, {"source_slider"}, script("slider", {"bank,1"}), shows_picture, "slider", later);
  ASSERT_TRUE(s.ran) << "the program ended by itself:\n" << s.log;
  ASSERT_FALSE(s.first.rgb.empty());
  EXPECT_TRUE(shows_picture(s.first)) << s.log;
  EXPECT_TRUE(shows_picture(s.second)) << s.log;
  EXPECT_EQ(s.log.find("can't be played"), std::string::npos) << s.log;
  EXPECT_EQ(s.log.find("given twice"), std::string::npos) << s.log;
  // Most of the picture changes from one picture of the bank to the next.
  size_t changed = 0;
  for (int y = y0; y < y0 + 360 && y < s.first.height && y < s.second.height; ++y)
    for (int x = x0; x < x0 + 640 && x < s.first.width && x < s.second.width; ++x) {
      const xvfb_rgb p = s.first.at(x, y), q = s.second.at(x, y);
      changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24;
    }
  EXPECT_GT(changed, 640u * 360u / 3) << "the same picture four seconds later\n" << s.log;
}

}  // namespace
