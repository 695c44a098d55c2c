// The setup screen as a user meets it: the built program started with no word
// on a virtual X server, driven with xdotool. The launcher starts the show in
// a new copy; the configuration pages save the user's file with its backup.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "../../platform/xvfb_server.h"

namespace {

const std::string BUILD = VEXALINE_BINARY_DIR;
const char* const TITLE = "Orvex Talimus - Velmor";

class SetupRun : public testing::Test {
 protected:
  // A skip returns from here and the test body does not run, but TearDown still does, so it must
  // cope with a server that was not started.
  void SetUp() override {
    if (access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/xwininfo", X_OK) != 0)
      GTEST_SKIP() << "xdotool or xwininfo missing";
    if (access((BUILD + "/vexaline.dat").c_str(), R_OK) != 0) GTEST_SKIP() << "no data pack built";
    if (!server_.start("2048x1200x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
    std::filesystem::create_symlink(BUILD + "/vexaline.dat", server_.dir() + "/vexaline.dat");
  }
  void TearDown() override {
    for (pid_t pid : children_) xvfb_wait_child(pid, 0);
    // Copies the setup screen started are not our children: end them by the
    // process id their window names.
    for (const std::string& id : split(server_.run(std::string("xdotool search --name '") + TITLE + "'"))) {
      const std::string pid = server_.run("xdotool getwindowpid " + id);
      // The guard keeps kill away from 0, which would mean the test's own process group, and from
      // 1 and negative numbers.
      if (!pid.empty() && std::stoi(pid) > 1) kill(std::stoi(pid), SIGKILL);
    }
  }
  // Empty lines are dropped and a last line without a newline still counts: "12\n\n34" gives 12
  // and 34.
  static std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
      if (c == '\n') {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
  }
  // Starts the program with this short environment instead of the test's own, so its home and
  // runtime folders are the server's folder. Returns 0 when the spawn fails; otherwise children_
  // holds the id until the test has waited for it.
  pid_t start() {
    std::vector<std::string> env = {"DISPLAY=" + server_.display(), "XDG_RUNTIME_DIR=" + server_.dir(),
                                    "SDL_AUDIODRIVER=dummy", "HOME=" + server_.dir(), "PATH=/usr/bin:/bin"};
    xvfb_exec e;
    e.program = BUILD + "/vexaline";
    e.argv = {e.program};
    e.env = env;
    e.dir = server_.dir();
    e.err = server_.dir() + "/stderr" + std::to_string(children_.size()) + ".txt";
    const pid_t pid = server_.spawn(e);
    if (pid <= 0) return 0;
    children_.push_back(pid);
    return pid;
  }
  // Sizes of the program's viewable windows, e.g. {"640x176"}.
  std::vector<std::string> window_sizes() {
    std::vector<std::string> sizes;
    for (const std::string& id : split(server_.run(std::string("xdotool search --onlyvisible --name '") + TITLE + "'"))) {
      const std::string info = server_.run("xwininfo -id " + id);
      std::smatch w, h;
      if (std::regex_search(info, w, std::regex("Width: (\\d+)")) && std::regex_search(info, h, std::regex("Height: (\\d+)")))
        sizes.push_back(w[1].str() + "x" + h[1].str());
    }
    return sizes;
  }
  // Counts its own 100 ms pauses and not the time the X tools take, so ms is a lower bound on the
  // wait before false: 30000 means 300 tries.
  bool wait_for_size(const std::string& size, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
      for (const std::string& s : window_sizes())
        if (s == size) return true;
      sleep_ms(100);
    }
    return false;
  }
  // The window's top left in screen pixels.
  void window_origin(int* x, int* y) {
    const std::vector<std::string> ids =
        split(server_.run(std::string("xdotool search --onlyvisible --name '") + TITLE + "'"));
    *x = *y = 0;
    if (ids.empty()) return;
    const std::string info = server_.run("xwininfo -id " + ids[0]);
    std::smatch mx, my;
    if (std::regex_search(info, mx, std::regex("Absolute upper-left X: +(-?\\d+)"))) *x = std::stoi(mx[1].str());
    if (std::regex_search(info, my, std::regex("Absolute upper-left Y: +(-?\\d+)"))) *y = std::stoi(my[1].str());
  }
  // wx and wy are pixels within the window. The origin is asked for again at each click, since the
  // window changes size between pages and may move. With no window found the origin is 0, 0.
  void click(int wx, int wy) {
    int x, y;
    window_origin(&x, &y);
    server_.run("xdotool mousemove " + std::to_string(x + wx) + " " + std::to_string(y + wy));
    sleep_ms(300);
    // Press and release in passes of their own: the pointer poll reads states.
    server_.run("xdotool mousedown 1");
    sleep_ms(300);
    server_.run("xdotool mouseup 1");
    sleep_ms(500);
  }
  // names are xdotool key names such as alt+F1. Focus and keys go in one chained command, so the
  // keys reach the window the search found.
  void keys(const std::string& names) {
    server_.run(std::string("xdotool search --onlyvisible --name '") + TITLE + "' windowfocus key --delay 120 " + names);
    sleep_ms(500);
  }
  // Distinct colours inside the window's rectangle.
  int colours(const xvfb_shot& shot, int w, int h) {
    // Looks at every second pixel both ways, 320 x 88 samples for the launcher, and stops at 200
    // so the linear search stays short. The result is a floor for "something is drawn", not a full
    // count.
    int x0, y0;
    window_origin(&x0, &y0);
    std::vector<int> seen;
    for (int y = 0; y < h; y += 2)
      for (int x = 0; x < w; x += 2) {
        const xvfb_rgb c = shot.at(x0 + x, y0 + y);
        const int v = (c.r << 16) | (c.g << 8) | c.b;
        if (std::find(seen.begin(), seen.end(), v) == seen.end()) seen.push_back(v);
        if (seen.size() > 200) return 200;
      }
    return static_cast<int>(seen.size());
  }
  // The raw colour bytes, three to a pixel, so two regions of one size compare equal only when
  // they match pixel for pixel: 110 x 8 gives 2640 bytes.
  std::string region(const xvfb_shot& shot, int wx, int wy, int w, int h) {
    int x0, y0;
    window_origin(&x0, &y0);
    std::string out;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const xvfb_rgb c = shot.at(x0 + wx + x, y0 + wy + y);
        out += static_cast<char>(c.r);
        out += static_cast<char>(c.g);
        out += static_cast<char>(c.b);
      }
    return out;
  }
  // Binary mode keeps the \r\n line ends the tests look for. A missing file reads as an empty
  // string.
  std::string slurp(const std::string& name) {
    std::ifstream f(server_.dir() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  static void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  XvfbServer server_;
  // A test erases a child it has already waited for, so TearDown does not wait on an id that the
  // system may have given away.
  std::vector<pid_t> children_;
};

TEST_F(SetupRun, TheLauncherStartsTheShowInANewCopyAndLeaves) {
  const pid_t setup = start();
  ASSERT_NE(setup, 0);
  ASSERT_TRUE(wait_for_size("640x176", 30000));
  sleep_ms(1500);
  const xvfb_shot before = server_.screenshot("launcher");
  EXPECT_GE(colours(before, 640, 176), 40) << "title picture, toggle, spinner and WATCH";
  // The toggle's label changes when it is clicked.
  click(12, 164);
  const xvfb_shot after = server_.screenshot("toggled");
  // The strip is text row 20 of the 8-pixel cells (160 / 8), and the click at y 164 lands in its
  // middle.
  EXPECT_NE(region(before, 8, 160, 110, 8), region(after, 8, 160, 110, 8));
  keys("Return");
  EXPECT_EQ(xvfb_wait_child(setup, 60000), 0) << "the setup copy leaves with 0";
  std::erase(children_, setup);
  EXPECT_TRUE(wait_for_size("1280x720", 60000)) << "the new copy runs windowed at 1280x720";
}

TEST_F(SetupRun, TheCoreTableSavesTheUsersFileWithItsBackup) {
  const std::string hand = "# my notes\r\nmy_hand_written_key=7\r\n";
  std::ofstream(server_.dir() + "/vexaline.ini", std::ios::binary) << hand;
  pid_t run = start();
  ASSERT_NE(run, 0);
  ASSERT_TRUE(wait_for_size("640x176", 30000));
  sleep_ms(1000);
  keys("alt+F1");
  ASSERT_TRUE(wait_for_size("960x640", 20000)) << "a page grows the window";
  sleep_ms(1500);
  const xvfb_shot page = server_.screenshot("page0");
  EXPECT_GE(colours(page, 960, 640), 8);
  const std::string off = region(page, 8, 104, 90, 8);
  click(12, 108);  // the fastquit row's toggle
  const std::string on = region(server_.screenshot("fastquit"), 8, 104, 90, 8);
  EXPECT_NE(off, on);
  keys("ctrl+s");
  keys("y");
  EXPECT_EQ(xvfb_wait_child(run, 60000), 0);
  std::erase(children_, run);
  const std::string saved = slurp("vexaline.ini");
  // Line ends on both sides demand a line of its own, so a commented or longer line holding the
  // word does not pass.
  EXPECT_NE(saved.find("\r\nfastquit\r\n"), std::string::npos);
  EXPECT_NE(saved.find("my_hand_written_key=7\r\n"), std::string::npos);
  EXPECT_EQ(slurp("vexaline.ini.bak"), hand);

  // A fresh process has no memory of the click, so the lit row can come only from the saved file.
  run = start();
  ASSERT_NE(run, 0);
  ASSERT_TRUE(wait_for_size("640x176", 30000));
  sleep_ms(1000);
  keys("alt+F1");
  ASSERT_TRUE(wait_for_size("960x640", 20000));
  sleep_ms(1500);
  EXPECT_EQ(region(server_.screenshot("third"), 8, 104, 90, 8), on) << "the third run shows the row on";
  keys("Escape");
  keys("y");
  EXPECT_EQ(xvfb_wait_child(run, 60000), 0);
  std::erase(children_, run);
}

}  // namespace
