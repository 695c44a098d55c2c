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
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "wait_until.h"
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
  int code = -1;    // how the program ended after the Escape key
};

// The built program with `word` on its command line, started in `dir` on
// `server`'s display with no sound device; its error output goes to
// dir/stderr.txt.
inline xvfb_exec program_exec(const XvfbServer& server, const std::string& dir, const std::string& word) {
  xvfb_exec e;
  e.program = BUILD + "/vexaline";
  e.argv = {e.program, word};
  e.env = {"DISPLAY=" + server.display(), "XDG_RUNTIME_DIR=" + server.dir(), "SDL_AUDIODRIVER=dummy",
           "HOME=" + server.dir(), "PATH=/usr/bin:/bin"};
  e.dir = dir;
  e.err = dir + "/stderr.txt";
  return e;
}

// Runs `vexaline win` in a fresh folder holding the built pack, the
// configuration (the ini lines plus the script and the output size) and the
// script; two screenshots a second apart, the first once `ready` holds (a
// loaded machine may take a while to start the show).
// `between` runs after the first screenshot (keys typed, for example);
// `links` names more files of the build folder the program needs beside it;
// `second_ready`, when given, retakes the second screenshot until it holds of
// the two (a picture that moves may pass through plainer moments).
template <typename Ready>
shown run_show(XvfbServer& server, const std::vector<std::string>& ini, const std::string& script_text, Ready ready,
               const std::string& name = "show", const std::function<void()>& between = {},
               const std::vector<std::string>& links = {},
               const std::function<bool(const xvfb_shot& first, const xvfb_shot& second)>& second_ready = {}) {
  shown out;
  const std::string dir = server.dir() + "/" + name;
  std::filesystem::create_directories(dir + "/dat");
  std::filesystem::create_symlink(BUILD + "/vexaline.dat", dir + "/vexaline.dat");
  for (const std::string& l : links) std::filesystem::create_symlink(BUILD + "/" + l, dir + "/" + l);
  {
    std::ofstream conf(dir + "/vexaline.ini");
    for (const std::string& line : ini) conf << line << "\n";
    conf << "replay=window_e2e.ctl\nnosound\nres_x=640\nres_y=360\nfastquit\n";
  }
  std::ofstream(dir + "/dat/window_e2e.ctl") << script_text;
  // No timeline: the show's own sections would take the slots over.
  std::ofstream(dir + "/dat/timeline.ctd") << "";
  xvfb_exec e = program_exec(server, dir, "win");
  e.out = dir + "/stdout.txt";
  const pid_t pid = server.spawn(e);
  if (pid <= 0) {
    ADD_FAILURE() << "the program could not be started";
    return out;
  }
  auto read_log = [&] {
    std::ifstream err(e.err);
    out.log.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    if (out.log.size() > 3000) out.log.erase(0, out.log.size() - 3000);
  };
  // Until the window shows, the program ends, or the (generous) limit passes:
  // a program that never opens its window fails the test at once instead of
  // being asked about for minutes.
  const std::string quoted = std::string("'") + TITLE + "'";
  int status = 0;
  bool ended = false;
  const bool viewable = wait_until(
      [&] {
        if (waitpid(pid, &status, WNOHANG) == pid) return ended = true;
        if (!server.alive()) return true;
        return server.run("xwininfo -name " + quoted).find("IsViewable") != std::string::npos;
      },
      2 * WAIT_LIMIT_MS, 200);
  if (ended || !viewable || !server.alive()) {
    xvfb_wait_child(pid, 0);
    read_log();
    if (ended)
      ADD_FAILURE() << "the program ended ("
                    << (WIFEXITED(status) ? "code " + std::to_string(WEXITSTATUS(status))
                                          : "signal " + std::to_string(WTERMSIG(status)))
                    << ") before its window showed; its standard error ends:\n"
                    << out.log;
    else if (!server.alive())
      ADD_FAILURE() << "the virtual X server " << server.display() << " ended during the test";
    else
      ADD_FAILURE() << "the program's window did not show on " << server.display() << " within "
                    << 2 * WAIT_LIMIT_MS / 1000 << " s; its standard error ends:\n"
                    << out.log;
    return out;
  }
  // The start-up splash carries the same title: on a loaded machine it may
  // still be up when the first shot is taken, and its lit box would pass for
  // a picture. The show's frames follow the engine's first loop.
  wait_until(
      [&] {
        std::ifstream err(e.err);
        const std::string log((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        return log.find("> VEXALINE < inner loop start") != std::string::npos ||
               waitpid(pid, nullptr, WNOHANG) != 0;
      },
      2 * WAIT_LIMIT_MS, 200);
  // A moment for the script's first records, then until the picture shows.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  out.first = server.screenshot(name + "_first");
  wait_until(
      [&] {
        if (ready(out.first) || waitpid(pid, nullptr, WNOHANG) != 0) return true;
        out.first = server.screenshot(name + "_first");
        return false;
      },
      2 * WAIT_LIMIT_MS, 500);
  if (between) between();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  out.second = server.screenshot(name + "_second");
  if (second_ready)
    wait_until(
        [&] {
          if (second_ready(out.first, out.second) || waitpid(pid, nullptr, WNOHANG) != 0) return true;
          out.second = server.screenshot(name + "_second");
          return false;
        },
        2 * WAIT_LIMIT_MS, 500);
  out.ran = waitpid(pid, nullptr, WNOHANG) == 0;
  server.run("xdotool search --onlyvisible --name " + quoted + " windowfocus key Escape");
  out.code = xvfb_wait_child(pid, 60000);
  read_log();
  return out;
}

// The upper-left corner of the program's window on the screen.
inline bool window_origin(XvfbServer& server, int* x, int* y) {
  const std::string info = server.run(std::string("xwininfo -name '") + TITLE + "'");
  const size_t ax = info.find("Absolute upper-left X:"), ay = info.find("Absolute upper-left Y:");
  if (ax == std::string::npos || ay == std::string::npos) return false;
  *x = atoi(info.c_str() + ax + 22);
  *y = atoi(info.c_str() + ay + 22);
  return true;
}

// The number of colours in a rectangle of a screenshot.
inline size_t colours_in(const xvfb_shot& shot, int x0, int y0, int w, int h) {
  std::set<uint32_t> seen;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const xvfb_rgb c = shot.at(x, y);
      seen.insert(static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b));
    }
  return seen.size();
}

// The fixture: skips when the program, its pack or the X tools are missing.
class ShowWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access((BUILD + "/vexaline").c_str(), X_OK) != 0 || access((BUILD + "/vexaline.dat").c_str(), R_OK) != 0)
      GTEST_SKIP() << "the program or its pack is not built";
    if (access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/xwininfo", X_OK) != 0)
      GTEST_SKIP() << "xdotool or xwininfo missing";
    if (!server_.start(screen_)) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
  }
  // The virtual screen's size and depth; a fixture may ask for another.
  const char* screen_ = "1024x768x24";
  XvfbServer server_;
};

}  // namespace show_window
