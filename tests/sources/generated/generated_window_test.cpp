// End to end, as a new user meets it: the built program in a window on a
// virtual X server, started with a configuration that loads the plasma and
// black sources and a replay script of our own that puts one of them on the
// first slot and lets the faders show that slot alone.
#include <gtest/gtest.h>
#include <spawn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/xvfb_server.h"

namespace {

const std::string BUILD = VEXALINE_BINARY_DIR;
const char* const TITLE = "Orvex Talimus - Velmor";

// The script: slot 0 holds the source (with its lines), the other slots are
// empty, every fader shows its first input and the master level is full.
std::string script(const std::string& source, const std::vector<std::string>& lines) {
  std::string s = "00:00:00.000,start\n";
  auto at = [&](const std::string& record) { s += "00:00:00.100," + record + "\n"; };
  at("source,down," + source);
  for (const std::string& line : lines) at("state,down," + line);
  at("source,up,<none>");
  at("source,right,<none>");
  at("source,master,<none>");
  at("fader,cross");
  at("fader2,cross");
  at("fader3,cross");
  for (const char* m : {"cross_fade,0", "cross_fade2,0", "cross_fade3,0", "cross_fade_gen,0", "cross_fade2_gen,0",
                        "cross_fade3_gen,0", "brightness,64", "contrast,0", "blur,0", "master_levels,255"})
    at(std::string("mixer,") + m);
  return s + "EOF\n";
}

size_t pixels_of(const xvfb_shot& shot, int r, int g, int b);
size_t colours_of(const xvfb_shot& shot);

struct shown {
  bool ran = false;
  xvfb_shot first, second;
};

// Runs `vexaline win` in a fresh folder holding the built pack, the
// configuration and the script; two screenshots a second apart, the first
// once `ready` holds (a loaded machine may take a while to start the show).
template <typename Ready>
shown run_show(XvfbServer& server, const std::string& source, const std::vector<std::string>& lines, Ready ready) {
  shown out;
  const std::string dir = server.dir() + "/show";
  std::filesystem::create_directories(dir + "/dat");
  std::filesystem::create_symlink(BUILD + "/vexaline.dat", dir + "/vexaline.dat");
  std::ofstream(dir + "/vexaline.ini") << "source_plasma\nsource_black\nreplay=generated_e2e.ctl\nnosound\n"
                                          "res_x=640\nres_y=360\n";
  std::ofstream(dir + "/dat/generated_e2e.ctl") << script(source, lines);
  // No timeline: the show's own sections would take the slots over.
  std::ofstream(dir + "/dat/timeline.ctd") << "";
  std::vector<std::string> env = {"DISPLAY=" + server.display(), "XDG_RUNTIME_DIR=" + server.dir(),
                                  "SDL_AUDIODRIVER=dummy", "HOME=" + server.dir(), "PATH=/usr/bin:/bin"};
  std::vector<char*> envp = child_environment(env);
  std::string program = BUILD + "/vexaline", word = "win";
  char* argv[] = {program.data(), word.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return out;
  const std::string quoted = std::string("'") + TITLE + "'";
  for (int i = 0; i < 600; ++i) {
    if (server.run("xwininfo -name " + quoted).find("IsViewable") != std::string::npos) break;
    if (waitpid(pid, nullptr, WNOHANG) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A moment for the script's first records, then until the picture shows.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  out.first = server.screenshot(source + "_first");
  for (int i = 0; i < 60 && !ready(out.first) && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    out.first = server.screenshot(source + "_first");
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  out.second = server.screenshot(source + "_second");
  out.ran = waitpid(pid, nullptr, WNOHANG) == 0;
  server.run("xdotool search --onlyvisible --name " + quoted + " windowfocus key Escape");
  xvfb_wait_child(pid, 15000);
  return out;
}

size_t pixels_of(const xvfb_shot& shot, int r, int g, int b) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
    n += static_cast<unsigned char>(shot.rgb[i]) == r && static_cast<unsigned char>(shot.rgb[i + 1]) == g &&
         static_cast<unsigned char>(shot.rgb[i + 2]) == b;
  return n;
}

size_t colours_of(const xvfb_shot& shot) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
    seen.insert(static_cast<uint32_t>(static_cast<unsigned char>(shot.rgb[i])) << 16 |
                static_cast<uint32_t>(static_cast<unsigned char>(shot.rgb[i + 1])) << 8 |
                static_cast<unsigned char>(shot.rgb[i + 2]));
  return seen.size();
}

class GeneratedWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access((BUILD + "/vexaline").c_str(), X_OK) != 0 || access((BUILD + "/vexaline.dat").c_str(), R_OK) != 0)
      GTEST_SKIP() << "the program or its pack is not built";
    if (access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/xwininfo", X_OK) != 0)
      GTEST_SKIP() << "xdotool or xwininfo missing";
    if (!server_.start("1024x768x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
  }
  XvfbServer server_;
};

TEST_F(GeneratedWindow, BlackWithRedShowsARedWindow) {
  auto red = [](const xvfb_shot& shot) { return pixels_of(shot, 255, 0, 0) >= 640u * 360u * 8 / 10; };
  shown s = run_show(server_, "black", {"red,255"}, red);
  ASSERT_TRUE(s.ran) << "the program ended by itself";
  ASSERT_FALSE(s.first.rgb.empty());
  // The 640 x 360 output fills the window: most of it pure red.
  EXPECT_GE(pixels_of(s.first, 255, 0, 0), 640u * 360u * 8 / 10);
  EXPECT_GE(pixels_of(s.second, 255, 0, 0), 640u * 360u * 8 / 10);
}

TEST_F(GeneratedWindow, PlasmaMovesInManyColours) {
  auto colourful = [](const xvfb_shot& shot) { return colours_of(shot) >= 64u; };
  shown s = run_show(server_, "plasma", {}, colourful);
  ASSERT_TRUE(s.ran) << "the program ended by itself";
  ASSERT_FALSE(s.first.rgb.empty());
  EXPECT_NE(s.first.rgb, s.second.rgb);
  EXPECT_GE(colours_of(s.first), 64u);
  EXPECT_GE(colours_of(s.second), 64u);
}

}  // namespace
