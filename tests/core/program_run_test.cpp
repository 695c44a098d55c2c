// The built program itself on a virtual X server: the setup window and its
// size, a second copy leaving at once, and Escape ending a running show.
// Each copy runs in the test's own folder with its own single-instance lock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>

#include <fstream>
#include <iterator>

#include <regex>
#include <string>
#include <vector>

#include "../platform/xvfb_server.h"

namespace {

const std::string PROGRAM = std::string(VEXALINE_BINARY_DIR) + "/vexaline";
const char* const TITLE = "Orvex Talimus - Velmor";

class ProgramRun : public testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/xwininfo", X_OK) != 0) GTEST_SKIP() << "xwininfo missing";
    if (!server_.start("2048x1200x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
    ASSERT_EQ(access(PROGRAM.c_str(), X_OK), 0) << PROGRAM;
  }
  void TearDown() override {
    for (pid_t pid : children_) xvfb_wait_child(pid, 0);
  }

  // Starts the program with the words; the pid, 0 on failure.
  pid_t start(std::vector<std::string> words) {
    std::vector<std::string> env = {"DISPLAY=" + server_.display(), "XDG_RUNTIME_DIR=" + server_.dir(),
                                    "SDL_AUDIODRIVER=dummy", "HOME=" + server_.dir(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string name = PROGRAM;
    argv.push_back(name.data());
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, server_.dir().c_str());
    std::string log = log_path(static_cast<int>(children_.size()));
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int r = posix_spawn(&pid, PROGRAM.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) return 0;
    children_.push_back(pid);
    return pid;
  }
  // The program's viewable window as "WIDTHxHEIGHT", empty while there is none.
  std::string window_size() {
    std::string info = server_.run(std::string("xwininfo -name '") + TITLE + "'");
    std::smatch w, h;
    if (info.find("IsViewable") == std::string::npos) return "";
    if (!std::regex_search(info, w, std::regex("Width: (\\d+)")) ||
        !std::regex_search(info, h, std::regex("Height: (\\d+)")))
      return "";
    return w[1].str() + "x" + h[1].str();
  }
  std::string wait_window(pid_t pid) {
    std::string size;
    for (int i = 0; i < 300 && size.empty(); ++i) {
      if (waitpid(pid, nullptr, WNOHANG) != 0) return "(program ended)";
      platform_sleep(50);
      size = window_size();
    }
    return size;
  }
  // Standard error of the n-th copy started.
  std::string log_path(int n) { return server_.dir() + "/stderr" + std::to_string(n) + ".txt"; }
  // Waits until the first copy's standard error holds the text.
  bool wait_log(const std::string& text, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
      std::ifstream in(log_path(0));
      std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (all.find(text) != std::string::npos) return true;
      platform_sleep(50);
    }
    return false;
  }
  void forget(pid_t pid) { std::erase(children_, pid); }
  static void platform_sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  XvfbServer server_;
  std::vector<pid_t> children_;
};

TEST_F(ProgramRun, NoDisplayWordOpensTheSetupWindowAndASecondCopyLeavesAtOnce) {
  pid_t first = start({});
  ASSERT_NE(first, 0);
  EXPECT_EQ(wait_window(first), "640x176");

  pid_t second = start({"win"});
  ASSERT_NE(second, 0);
  // At once, give or take the start-up of a process on a loaded machine.
  EXPECT_EQ(xvfb_wait_child(second, 10000), 0);
  forget(second);
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first copy keeps running";
}

TEST_F(ProgramRun, EscapeDuringTheFramesEndsTheRunWithCodeZero) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool missing";
  pid_t run = start({"win"});
  ASSERT_NE(run, 0);
  EXPECT_EQ(wait_window(run), "1920x1080");
  // Keys that arrive before the frame loop starts are dropped with the
  // set-up's events: wait for the loop, then give it a moment.
  ASSERT_TRUE(wait_log("> VEXALINE < inner loop start", 30000));
  platform_sleep(500);
  ASSERT_EQ(waitpid(run, nullptr, WNOHANG), 0) << "the show ended by itself";
  server_.run(std::string("xdotool search --onlyvisible --name '") + TITLE + "' windowfocus key Escape");
  EXPECT_EQ(xvfb_wait_child(run, 10000), 0);
  forget(run);
}

}  // namespace
