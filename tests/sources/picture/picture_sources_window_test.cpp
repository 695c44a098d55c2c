// The picture sources end to end: the program in a window on a virtual X
// server, with vexaline.ini enabling alfapic, noise and genetron and a replay
// script putting them on the three source slots; the output is not black and
// moves (two screenshots a second apart differ).
#include <gtest/gtest.h>
#include <spawn.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/xvfb_server.h"

namespace {

const std::string BUILD = VEXALINE_BINARY_DIR;

TEST(PictureSourcesWindow, ThreeSourcesShowMovingPictures) {
  if (access((BUILD + "/vexaline.dat").c_str(), R_OK) != 0 || access((BUILD + "/vexaline").c_str(), X_OK) != 0)
    GTEST_SKIP() << "no built program and pack";
  XvfbServer server;
  if (!server.start("1600x900x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
  // The program runs in a directory of its own: the pack is linked in, and the settings and script
  // are written beside it.
  const std::string dir = server.dir() + "/show";
  std::filesystem::create_directories(dir + "/dat");
  std::filesystem::create_symlink(BUILD + "/vexaline.dat", dir + "/vexaline.dat");
  // Each unnamed stream is destroyed at the end of its statement, which flushes and closes the
  // file before the program starts.
  std::ofstream(dir + "/vexaline.ini") << "nosound\nsource_alfapic\nsource_noise\nsource_genetron\nreplay=sources.ctl\n";
  std::ofstream(dir + "/dat/sources.ctl") << "00:00:00.000,start\n"
                                             "00:00:00.000,mixer,brightness,64\n"
                                             "00:00:00.000,mixer,contrast,0\n"
                                             "00:00:00.000,mixer,cross_fade,100\n"
                                             "00:00:00.000,mixer,cross_fade2,60\n"
                                             "00:00:00.000,mixer,cross_fade3,0\n"
                                             "00:00:00.000,mixer,master_levels,255\n"
                                             "00:00:00.100,source,down,noise\n"
                                             "00:00:00.100,source,up,alfapic\n"
                                             "00:00:00.100,source,right,genetron\n";
  std::vector<std::string> env = {"DISPLAY=" + server.display(), "XDG_RUNTIME_DIR=" + server.dir(),
                                  "SDL_AUDIODRIVER=dummy", "HOME=" + server.dir(), "PATH=/usr/bin:/bin"};
  xvfb_exec e;
  e.program = BUILD + "/vexaline";
  e.argv = {e.program, "win", "hdr"};
  e.env = env;
  e.dir = dir;
  e.err = dir + "/stderr.txt";
  const pid_t pid = server.spawn(e);
  ASSERT_GT(pid, 0);
  // Wait until the layers show (a loaded machine may take a while).
  auto lit = [](const xvfb_shot& s) {
    // Samples every seventh pixel both ways: a 1600 by 900 shot gives 229 by 129, or 29541
    // samples, so the 5000 to be passed below are about a sixth of the screen.
    size_t n = 0;
    for (int y = 0; y < s.height; y += 7)
      for (int x = 0; x < s.width; x += 7) {
        const xvfb_rgb p = s.at(x, y);
        n += p.r + p.g + p.b > 60;
      }
    return n;
  };
  xvfb_shot first;
  // waitpid with WNOHANG gives 0 while the child runs, so the loop stops early if the program
  // exits. Otherwise it makes up to 120 tries with 250 ms of sleep before each, at least 30
  // seconds if no shot is lit enough.
  for (int i = 0; i < 120 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    first = server.screenshot("first");
    if (lit(first) > 5000) break;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const xvfb_shot second = server.screenshot("second");
  // Read before the kill, so that the SIGTERM isn't taken for an exit of its own. If the loop has
  // already collected the child, waitpid gives -1 here, which also counts as not running.
  const bool running = waitpid(pid, nullptr, WNOHANG) == 0;
  kill(pid, SIGTERM);
  xvfb_wait_child(pid, 15000);
  // Asserted only after the child has been told to stop, since a failed ASSERT leaves the test at
  // once.
  ASSERT_TRUE(running) << "the program ended by itself";
  EXPECT_GT(lit(first), 5000u) << "the output is not black";
  // Every third pixel of a 1600 by 900 shot makes 534 by 300, or 160200 samples; 10000 is about 6
  // percent of them.
  size_t changed = 0;
  for (int y = 0; y < first.height; y += 3)
    for (int x = 0; x < first.width; x += 3) {
      const xvfb_rgb a = first.at(x, y), b = second.at(x, y);
      changed += a.r != b.r || a.g != b.g || a.b != b.b;
    }
  EXPECT_GT(changed, 10000u) << "the pictures move";
}

}  // namespace
