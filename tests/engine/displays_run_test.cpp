// The built program full screen on a screen smaller than its output, as on a
// performer's laptop: a 1366x768 virtual X server without a window manager,
// whose only mode is its own. The output is scaled into the screen whole,
// its aspect kept, never shown as a corner of a larger window.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "../platform/show_window.h"

namespace {

using show_window::BUILD;

constexpr const char* OUTPUT_TITLE = "ORV TLS";

class FullScreenOnALaptop : public show_window::ShowWindow {
 protected:
  FullScreenOnALaptop() { screen_ = "1366x768x24"; }
  // The output window's place and size as "X,Y WxH"; empty while not viewable.
  std::string output_place() {
    const std::string info = server_.run(std::string("xwininfo -name '") + OUTPUT_TITLE + "'");
    std::smatch x, y, w, h;
    if (info.find("IsViewable") == std::string::npos ||
        !std::regex_search(info, x, std::regex("Absolute upper-left X: +(-?\\d+)")) ||
        !std::regex_search(info, y, std::regex("Absolute upper-left Y: +(-?\\d+)")) ||
        !std::regex_search(info, w, std::regex("Width: (\\d+)")) ||
        !std::regex_search(info, h, std::regex("Height: (\\d+)")))
      return "";
    return x[1].str() + "," + y[1].str() + " " + w[1].str() + "x" + h[1].str();
  }
};

// A red show at a 16:9 render (the screen's shape) and at a 4:3 one: the
// output window covers the screen exactly, and the screen shows the red
// picture whole, scaled, with black bars beside a picture narrower than the
// screen.
TEST_F(FullScreenOnALaptop, TheOutputIsScaledIntoTheScreenWhole) {
  const struct {
    const char* resolution;
    int left, right;  // the picture's columns on the screen
  } cases[] = {{"1920x1080", 0, 1364}, {"1024x768", 171, 1194}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resolution);
    const std::string dir = server_.dir() + "/" + c.resolution;
    std::filesystem::create_directories(dir + "/dat");
    std::filesystem::create_symlink(BUILD + "/vexaline.dat", dir + "/vexaline.dat");
    std::ofstream(dir + "/vexaline.ini") << "noloader\nnosound\nfastquit\nsource_black\nreplay=window_e2e.ctl\nresolution="
                                         << c.resolution << "\n";
    std::ofstream(dir + "/dat/window_e2e.ctl") << show_window::script("black", {"red,255"});
    std::ofstream(dir + "/dat/timeline.ctd") << "";
    xvfb_exec e = show_window::program_exec(server_, dir, "fs");
    e.out = dir + "/stdout.txt";
    const pid_t pid = server_.spawn(e);
    ASSERT_GT(pid, 0);
    auto log = [&] {
      std::ifstream err(e.err);
      return std::string((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    };
    // Until the show runs red over the screen's middle.
    xvfb_shot shot;
    const bool red = wait_until(
        [&] {
          if (waitpid(pid, nullptr, WNOHANG) != 0) return true;
          shot = server_.screenshot(std::string("laptop_") + c.resolution);
          const xvfb_rgb m = shot.at(683, 384);
          return m.r > 200 && m.g < 60 && m.b < 60;
        },
        2 * WAIT_LIMIT_MS, 500);
    ASSERT_TRUE(red && waitpid(pid, nullptr, WNOHANG) == 0) << "the show did not run red; its log ends:\n" << log();
    EXPECT_EQ(output_place(), "0,0 1366x768");
    for (auto [x, y] : {std::pair{c.left + 1, 1}, {c.right - 1, 1}, {c.left + 1, 766}, {c.right - 1, 766}}) {
      const xvfb_rgb p = shot.at(x, y);
      EXPECT_TRUE(p.r > 200 && p.g < 60 && p.b < 60) << "the picture's corner at " << x << "," << y;
    }
    if (c.left > 0) {
      for (int x : {c.left / 2, (c.right + 1366) / 2}) {
        const xvfb_rgb p = shot.at(x, 384);
        EXPECT_EQ(p.r + p.g + p.b, 0) << "the bar at " << x;
      }
    }
    server_.run(std::string("xdotool search --onlyvisible --name '") + OUTPUT_TITLE + "' windowfocus key Escape");
    EXPECT_EQ(xvfb_wait_child(pid, 60000), 0);
  }
}

}  // namespace
