// The monoscope end to end: the program in a 1280x720 window on a virtual X
// server with `interactive` configured; Left (a fader target) then right
// Ctrl + B shows our test card, scaled, and a second later only the scaled
// noise square has changed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../platform/xvfb_server.h"
#include "core/data_pack.h"
#include "engine/engine_test_support.h"
#include "mixer/monoscope.h"
#include "picture/colour_tables.h"
#include "picture/scaling.h"

namespace {

const std::string BUILD = VEXALINE_BINARY_DIR;
constexpr int W = 1280, H = 720;
// The scaled noise square (card columns 480..639, rows 0..119), with a
// margin for the scaler's neighbours.
bool in_noise(int x, int y) { return x >= 480 * W / 640 - 3 && y < 120 * H / 480 + 3; }

// The card as the program scales it, from the built pack.
std::vector<uint32_t> expected_card() {
  std::vector<uint32_t> out;
  if (datapack_open((BUILD + "/vexaline.dat").c_str()) != 0) return out;
  gfxlib_init();
  monoscope_load();
  datapack_close();
  if (!monoscope_card.pixels) return out;
  out.assign(size_t(W) * H, 0);
  scale_bilinear(out.data(), W, H, reinterpret_cast<const uint32_t*>(monoscope_card.pixels), 640, 480, 0, 0);
  picture_free(&monoscope_card);
  picture_free(&monoscope_digits);
  return out;
}

TEST(MonoscopeWindow, RightCtrlBShowsOurCardScaled) {
  if (access((BUILD + "/vexaline.dat").c_str(), R_OK) != 0) GTEST_SKIP() << "no built pack";
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool missing";
  engine_test_reset();
  std::vector<uint32_t> card = expected_card();
  ASSERT_FALSE(card.empty());
  XvfbServer server;
  if (!server.start("1600x900x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
  std::string dir = server.dir() + "/show";
  std::filesystem::create_directories(dir);
  std::filesystem::create_symlink(BUILD + "/vexaline.dat", dir + "/vexaline.dat");
  std::ofstream(dir + "/vexaline.ini") << "interactive\nnosound\nfastquit\n";
  std::vector<std::string> env = {"DISPLAY=" + server.display(), "XDG_RUNTIME_DIR=" + server.dir(),
                                  "SDL_AUDIODRIVER=dummy", "HOME=" + server.dir(), "PATH=/usr/bin:/bin"};
  const std::string log_path = dir + "/stderr.txt";
  xvfb_exec e;
  e.program = BUILD + "/vexaline";
  e.argv = {e.program, "win", "hdr"};
  e.env = env;
  e.dir = dir;
  e.err = log_path;
  const pid_t pid = server.spawn(e);
  ASSERT_GT(pid, 0);
  const std::string title = "'Orvex Talimus - Velmor'";
  // Until the frame loop starts the window's title follows the log, so the
  // window is found by its title once the loop runs.
  auto loop_started = [&] {
    std::ifstream in(log_path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("> VEXALINE < inner loop start") != std::string::npos;
  };
  for (int i = 0; i < 600 && !loop_started(); ++i) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (int i = 0; i < 400; ++i) {
    if (server.run("xwininfo -name " + title).find("IsViewable") != std::string::npos) break;
    if (waitpid(pid, nullptr, WNOHANG) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::string focus = "xdotool search --onlyvisible --name " + title + " windowfocus --sync ";
  server.run(focus + "key Left");
  server.run(focus + "key Control_R+b");
  std::string where = server.run("xwininfo -name " + title);
  // The card is up once its grid line at row 0 shows; a loaded machine may take a while.
  std::smatch mx, my;
  ASSERT_TRUE(std::regex_search(where, mx, std::regex("Absolute upper-left X:\\s+(-?\\d+)"))) << where;
  ASSERT_TRUE(std::regex_search(where, my, std::regex("Absolute upper-left Y:\\s+(-?\\d+)"))) << where;
  const int x0 = std::stoi(mx[1]), y0 = std::stoi(my[1]);
  auto matches = [&](const xvfb_shot& s, int x, int y) {
    xvfb_rgb p = s.at(x0 + x, y0 + y);
    uint32_t c = card[size_t(y) * W + x];
    return std::abs(p.r - int(c >> 16 & 255)) <= 2 && std::abs(p.g - int(c >> 8 & 255)) <= 2 &&
           std::abs(p.b - int(c & 255)) <= 2;
  };
  const int samples[][2] = {{5, 5}, {200, 300}, {640, 360}, {300, 500}, {1000, 400}, {1270, 710}, {100, 700}};
  xvfb_shot first;
  bool shown = false;
  for (int i = 0; i < 40 && !shown && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    first = server.screenshot("card");
    shown = true;
    for (const auto& s : samples) shown = shown && matches(first, s[0], s[1]);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  xvfb_shot second = server.screenshot("card-later");
  bool running = waitpid(pid, nullptr, WNOHANG) == 0;
  server.run(focus + "key Escape");
  xvfb_wait_child(pid, 15000);
  ASSERT_TRUE(running) << "the program ended by itself";
  EXPECT_TRUE(shown) << "the card at its sample points";
  int noise_changed = 0, outside_changed = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      xvfb_rgb a = first.at(x0 + x, y0 + y), b = second.at(x0 + x, y0 + y);
      bool same = a.r == b.r && a.g == b.g && a.b == b.b;
      if (same) continue;
      (in_noise(x, y) ? noise_changed : outside_changed)++;
    }
  EXPECT_GT(noise_changed, 1000) << "the noise moves";
  EXPECT_EQ(outside_changed, 0) << "nothing else does";
}

}  // namespace
