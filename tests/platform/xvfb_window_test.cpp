// A real window on a virtual X server: what the window shows is taken from
// the screen with a screenshot, the way a person would see it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace {

struct rgb {
  int r, g, b;
};

class XvfbWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/import", X_OK) != 0) {
      GTEST_SKIP() << "Xvfb or import missing";
    }
    display_ = 90 + getpid() % 300;
    char tmpl[] = "/tmp/vexaline-xvfb-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const std::string name = ":" + std::to_string(display_);
    const char* argv[] = {"Xvfb", name.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
    ASSERT_EQ(posix_spawn(&server_, "/usr/bin/Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display_);
    for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; i++) platform_sleep_ms(50);
    if (access(socket.c_str(), F_OK) != 0) GTEST_SKIP() << "the virtual X server did not start";
    setenv("DISPLAY", name.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  }
  void TearDown() override {
    if (server_ > 0) {
      platform_shutdown();
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  // The screen pixel at (x, y), from a screenshot of the whole screen.
  rgb screen_at(int x, int y, const std::string& name) {
    const std::string file = dir_ + "/" + name + ".ppm";
    const std::string cmd = "import -display :" + std::to_string(display_) + " -window root -depth 8 ppm:" + file;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(file, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    f >> magic >> w >> h >> max;
    f.get();
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (magic != "P6" || w <= x || h <= y || data.size() < size_t(w) * h * 3) return {-1, -1, -1};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data()) + (size_t(y) * w + x) * 3;
    return {p[0], p[1], p[2]};
  }

  int display_ = 0;
  pid_t server_ = 0;
  std::string dir_;
};

void paint(uint8_t* pixels, int32_t pitch, void* colour) {
  const uint32_t c = *static_cast<uint32_t*>(colour);
  for (int y = 0; y < 120; y++) {
    uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * pitch);
    for (int x = 0; x < 160; x++) row[x] = c;
  }
}

TEST_F(XvfbWindow, TwoScreenshotsASecondApartShowWhatWasPresented) {
  EXPECT_FALSE(platform_headless());
  platform_window_desc d{};
  d.title = "Orvex Talimus - Velmor";
  d.x = 0;
  d.y = 0;
  d.width = 160;
  d.height = 120;
  d.visible = 1;
  d.borderless = 1;
  const uint32_t window = platform_window_create(&d);
  ASSERT_NE(window, 0u);
  uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
  ASSERT_EQ(platform_window_present(window, 160, 120, paint, &red), 0);
  platform_main_wait(300);
  const rgb first = screen_at(80, 60, "first");
  platform_main_wait(1000);
  ASSERT_EQ(platform_window_present(window, 160, 120, paint, &blue), 0);
  platform_main_wait(300);
  const rgb second = screen_at(80, 60, "second");
  EXPECT_GT(first.r, 200);
  EXPECT_LT(first.b, 60);
  EXPECT_GT(second.b, 200);
  EXPECT_LT(second.r, 60);
  platform_window_destroy(window);
}

}  // namespace
