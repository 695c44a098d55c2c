// End to end, as a new user meets it: the built program in a window on a
// virtual X server, started with a configuration of our own and a replay
// script that puts one source on the first slot and lets the faders show
// that slot alone; two screenshots a second apart.
#pragma once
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

#include "xvfb_server.h"

namespace show_window {

inline const std::string BUILD = VEXALINE_BINARY_DIR;
inline const char* const TITLE = "Orvex Talimus - Velmor";

// The script: slot 0 holds the source (with its lines), the other slots are
// empty, every fader shows its first input and the master level is full.
// `extra` records follow at 0.2 s.
inline std::string script(const std::string& source, const std::vector<std::string>& lines,
                          const std::vector<std::string>& extra = {}) {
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
  for (const std::string& record : extra) s += "00:00:00.200," + record + "\n";
  return s + "EOF\n";
}

inline size_t pixels_of(const xvfb_shot& shot, int r, int g, int b) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
    n += static_cast<unsigned char>(shot.rgb[i]) == r && static_cast<unsigned char>(shot.rgb[i + 1]) == g &&
         static_cast<unsigned char>(shot.rgb[i + 2]) == b;
  return n;
}

inline size_t lit_pixels(const xvfb_shot& shot) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) n += shot.rgb[i] || shot.rgb[i + 1] || shot.rgb[i + 2];
  return n;
}

inline size_t colours_of(const xvfb_shot& shot) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
    seen.insert(static_cast<uint32_t>(static_cast<unsigned char>(shot.rgb[i])) << 16 |
                static_cast<uint32_t>(static_cast<unsigned char>(shot.rgb[i + 1])) << 8 |
                static_cast<unsigned char>(shot.rgb[i + 2]));
  return seen.size();
}

struct shown {
  bool ran = false;
  xvfb_shot first, second;
  std::string log;  // the program's standard error
};

// Runs `vexaline win` in a fresh folder holding the built pack, the
// configuration (the ini lines plus the script and the output size) and the
// script; two screenshots a second apart, the first once `ready` holds (a
// loaded machine may take a while to start the show).
template <typename Ready>
shown run_show(XvfbServer& server, const std::vector<std::string>& ini, const std::string& script_text, Ready ready,
               const std::string& name = "show") {
  shown out;
  const std::string dir = server.dir() + "/" + name;
  std::filesystem::create_directories(dir + "/dat");
  std::filesystem::create_symlink(BUILD + "/vexaline.dat", dir + "/vexaline.dat");
  {
    std::ofstream conf(dir + "/vexaline.ini");
    for (const std::string& line : ini) conf << line << "\n";
    conf << "replay=window_e2e.ctl\nnosound\nres_x=640\nres_y=360\n";
  }
  std::ofstream(dir + "/dat/window_e2e.ctl") << script_text;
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
  const std::string errors = dir + "/stderr.txt";
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
  out.first = server.screenshot(name + "_first");
  for (int i = 0; i < 60 && !ready(out.first) && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    out.first = server.screenshot(name + "_first");
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  out.second = server.screenshot(name + "_second");
  out.ran = waitpid(pid, nullptr, WNOHANG) == 0;
  server.run("xdotool search --onlyvisible --name " + quoted + " windowfocus key Escape");
  xvfb_wait_child(pid, 15000);
  std::ifstream err(errors);
  out.log.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  if (out.log.size() > 3000) out.log.erase(0, out.log.size() - 3000);
  return out;
}

// The fixture: skips when the program, its pack or the X tools are missing.
class ShowWindow : public ::testing::Test {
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

}  // namespace show_window
