// A virtual X server for tests that need a real window system: started on a
// display number it chooses itself, screenshots taken from it, and stopped
// (with every process a test started) however the test ends.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/command_output.h"

extern char** environ;

struct xvfb_rgb {
  int r, g, b;
};

struct xvfb_shot {
  int width = 0, height = 0;
  std::string rgb;  // width * height * 3 bytes
  xvfb_rgb at(int x, int y) const {
    if (x >= width || y >= height || rgb.size() < size_t(width) * height * 3) return {-1, -1, -1};
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (size_t(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
};

// The environment block for a program a test starts: the given variables plus
// the sanitizer settings of this run, so a sanitizer build of the program
// keeps the same suppressions and preloads. `env` must outlive the block.
inline std::vector<char*> child_environment(std::vector<std::string>& env) {
  for (const char* keep : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LD_PRELOAD"})
    if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  return envp;
}

// Waits for a child at most timeout_ms; kills it when it has not ended.
// Returns its exit code, or -1 when it had to be killed or did not exit.
inline int xvfb_wait_child(pid_t pid, int timeout_ms) {
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; i++) {
    if (waitpid(pid, &status, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

class XvfbServer {
 public:
  // False when the server is missing or does not come up.
  bool start(const char* screen = "640x480x24") {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/import", X_OK) != 0) return false;
    char tmpl[] = "/tmp/vexaline-xvfb-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    dir_ = tmpl;
    // The server picks a free display itself and writes its number to the
    // pipe, so tests running side by side never talk to one another's server.
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // A server outliving a crashed test must not hold the test runner's
    // output pipe open (the runner would wait on it for ever).
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", nullptr};
    int r = posix_spawn(&server_, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (r != 0) {
      server_ = 0;
      close(fds[0]);
      return false;
    }
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      if (poll(&pfd, 1, 100) <= 0) continue;
      char c[16];
      ssize_t n = read(fds[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) return false;
    display_ = std::stoi(number);
    name_ = ":" + std::to_string(display_);
    return true;
  }
  ~XvfbServer() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      xvfb_wait_child(server_, 3000);
    }
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }
  const std::string& display() const { return name_; }
  // A fresh folder of this test, removed with the server.
  const std::string& dir() const { return dir_; }

  // The whole screen as the window system shows it.
  xvfb_shot screenshot(const std::string& name) const {
    xvfb_shot shot;
    const std::string file = dir_ + "/" + name + ".ppm";
    const std::string cmd = "import -display " + name_ + " -window root -depth 8 ppm:" + file;
    if (std::system(cmd.c_str()) != 0) return shot;
    std::ifstream f(file, std::ios::binary);
    std::string magic;
    int max = 0;
    f >> magic >> shot.width >> shot.height >> max;
    f.get();
    shot.rgb.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (magic != "P6") shot = {};
    return shot;
  }

  // Output of a shell command run against this display (stderr dropped).
  std::string run(const std::string& cmd) const {
    return command_output("DISPLAY=" + name_ + " " + cmd + " 2>/dev/null");
  }

 private:
  int display_ = 0;
  pid_t server_ = 0;
  std::string name_, dir_;
};
