// The engine's GUI screen end to end: the built program on a 1920x1080
// virtual X server with the GUI role on the primary display. The screen shows
// the moving show in the preview, the info view and the view tabs; a click on
// the log tab and Shift+F2 change what it shows, and Escape ends the run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../platform/xvfb_server.h"

namespace {

const std::string PROGRAM = std::string(VEXALINE_BINARY_DIR) + "/vexaline";
const std::string PACK = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";

bool same(const xvfb_rgb& a, int r, int g, int b) { return a.r == r && a.g == g && a.b == b; }

class GuiScreenRun : public testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool missing";
    if (!server_.start(screen())) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
    ASSERT_EQ(access(PROGRAM.c_str(), X_OK), 0) << PROGRAM;
    // Each copy runs in the server's folder and takes the show's data from there.
    if (access(PACK.c_str(), R_OK) != 0) GTEST_SKIP() << "no data pack built";
    ASSERT_EQ(symlink(PACK.c_str(), (server_.dir() + "/vexaline.dat").c_str()), 0);
  }
  void TearDown() override {
    if (pid_ > 0) xvfb_wait_child(pid_, 0);
  }
  virtual const char* screen() const { return "1920x1080x24"; }
  void run(const std::string& config) {
    std::ofstream(server_.dir() + "/vexaline.ini", std::ios::binary) << config;
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + server_.dir(), "SDL_AUDIODRIVER=dummy",
                                    "HOME=" + server_.dir(), "PATH=/usr/bin:/bin", "DISPLAY=" + server_.display()};
    xvfb_exec e;
    e.program = PROGRAM;
    e.argv = {PROGRAM, "2"};
    e.env = env;
    e.dir = server_.dir();
    e.err = server_.dir() + "/stderr.txt";
    pid_ = server_.spawn(e);
    ASSERT_GT(pid_, 0);
  }
  std::string log_text() {
    std::ifstream in(server_.dir() + "/stderr.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool wait_log(const std::string& text, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
      if (log_text().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Takes screenshots until the predicate holds (the engine draws at its own
  // pace on a loaded machine); the last one taken.
  template <typename Pred>
  xvfb_shot shot_until(const char* name, Pred ok, int tries = 40) {
    xvfb_shot s;
    for (int i = 0; i < tries; i++) {
      s = server_.screenshot(name);
      if (ok(s)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return s;
  }
  void xdo(const std::string& args) { server_.run("xdotool search --name 'ORV TLS' windowfocus " + args); }
  // The engine takes the mouse's state once a frame: the button is held
  // over a few frames.
  void click(int x, int y) {
    xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdo("mousedown 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    xdo("mouseup 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // The button pressed at one place, moved with it held, released.
  void drag(int x0, int y0, int x1, int y1) {
    xdo("mousemove " + std::to_string(x0) + " " + std::to_string(y0));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdo("mousedown 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdo("mousemove " + std::to_string(x1) + " " + std::to_string(y1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    xdo("mouseup 1");
  }
  // A gesture whose effect the screen shows: on a machine so loaded that a
  // frame outlasts the held button, the engine never sees it down, so the
  // gesture is made again (at most three times) while nothing shows.
  template <typename Gesture, typename Pred>
  xvfb_shot until_shown(Gesture gesture, const char* name, Pred ok) {
    xvfb_shot s;
    for (int attempt = 0; attempt < 3; attempt++) {
      gesture();
      s = shot_until(name, ok);
      if (ok(s)) break;
    }
    return s;
  }
  template <typename Pred>
  xvfb_shot click_until(int x, int y, const char* name, Pred ok) {
    return until_shown([&] { click(x, y); }, name, ok);
  }
  template <typename Pred>
  xvfb_shot drag_until(int x0, int y0, int x1, int y1, const char* name, Pred ok) {
    return until_shown([&] { drag(x0, y0, x1, y1); }, name, ok);
  }

  XvfbServer server_;
  pid_t pid_ = 0;
};

// Pixels of the preview box (rows 60..419 of a 1920x1080 render) that differ.
int preview_changes(const xvfb_shot& a, const xvfb_shot& b) {
  int n = 0;
  for (int y = 60; y < 420; y += 4)
    for (int x = 0; x < 640; x += 4) {
      xvfb_rgb p = a.at(x, y), q = b.at(x, y);
      n += p.r != q.r || p.g != q.g || p.b != q.b;
    }
  return n;
}

// Grey-200 text pixels inside the info view's panel.
int panel_text_pixels(const xvfb_shot& s) {
  int n = 0;
  for (int y = 724; y < 759; y++)
    for (int x = 490; x < 638; x++) n += same(s.at(x, y), 200, 200, 200);
  return n;
}

TEST_F(GuiScreenRun, TheGuiDisplayShowsThePreviewTheInfoViewAndTheViewTabs) {
  run("display_primary=gui\ninteractive\ninfo_show\nnoloader\nfastquit\n");
  ASSERT_TRUE(wait_log("> VEXALINE < inner loop start", 60000)) << log_text();
  ASSERT_TRUE(wait_log("> gui screen < 1920 1080", 1000)) << log_text();
  // The info view (histogram tab: its outline) and the view tabs' chosen tab.
  xvfb_shot first = shot_until("first", [](const xvfb_shot& s) { return same(s.at(560, 759), 226, 208, 8); });
  ASSERT_EQ(first.width, 1920);
  EXPECT_TRUE(same(first.at(560, 759), 226, 208, 8)) << "info view outline";
  EXPECT_TRUE(same(first.at(641, 100), 255, 255, 255)) << "the preview's frame, view 0";
  xvfb_shot later = shot_until("later", [&](const xvfb_shot& s) { return preview_changes(first, s) > 5; });
  EXPECT_GT(preview_changes(first, later), 5) << "the show moves in the preview";

  // The log tab (x 113..128 of the strip) shows log text where the histogram
  // was. The engine takes the mouse's state once a frame, so the button is
  // held down over a few frames.
  xdo("mousemove 608 719");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xdo("mousedown 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  xdo("mouseup 1");
  xvfb_shot log = shot_until("log", [](const xvfb_shot& s) { return panel_text_pixels(s) > 20; });
  EXPECT_TRUE(same(log.at(560, 759), 216, 122, 0)) << "the log tab's outline colour";
  EXPECT_GT(panel_text_pixels(log), 20);

  // Shift+F2: the quad view's dotted two-colour frame.
  xdo("key shift+F2");
  xvfb_shot quad = shot_until("quad", [](const xvfb_shot& s) { return same(s.at(641, 0), 0, 128, 0); });
  EXPECT_TRUE(same(quad.at(641, 0), 0, 128, 0));
  EXPECT_TRUE(same(quad.at(641, 1), 192, 0, 0));

  xdo("key Escape");
  EXPECT_EQ(xvfb_wait_child(pid_, 30000), 0);
  pid_ = 0;
}

}  // namespace

namespace {

// Pixels inside a rectangle that differ between two shots.
int changes_in(const xvfb_shot& a, const xvfb_shot& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      xvfb_rgb p = a.at(x, y), q = b.at(x, y);
      n += p.r != q.r || p.g != q.g || p.b != q.b;
    }
  return n;
}

TEST_F(GuiScreenRun, ThePerformerPanelsSteerTheShow) {
  // The record file is written under dat/ of the working folder.
  ASSERT_EQ(std::system(("mkdir -p " + server_.dir() + "/dat").c_str()), 0);
  run("display_primary=gui\ninteractive\nnoloader\nrecord=e2e.vxs\nfastquit\n");
  ASSERT_TRUE(wait_log("> VEXALINE < inner loop start", 60000)) << log_text();
  // The panels: icon bar frame-rate graph, mixer background, presets frame,
  // timeline frame, the post-effect window's chain-0 frame and SOURCE 1's frame.
  auto panels_up = [](const xvfb_shot& s) {
    return same(s.at(648, 496 + 100), 192, 0, 0) && same(s.at(0, 496 + 100), 255, 255, 255) &&
           same(s.at(129 * 8, 48 + 100), 192, 0, 255) && same(s.at(0, 768 + 8 + 50), 249, 209, 87) &&
           same(s.at(648, 48 + 100), 192, 0, 0);
  };
  xvfb_shot first = shot_until("panels", panels_up);
  ASSERT_EQ(first.width, 1920);
  EXPECT_TRUE(panels_up(first)) << "icon bar, mixer, presets, timeline, post-effects and SOURCE windows";

  // The setup icon: the runtime setup box (grey paper) over the preview.
  // The box is one grey paper from (40, 120) to (599, 279), over the preview.
  auto setup_box = [](const xvfb_shot& s) {
    const xvfb_rgb a = s.at(48, 130), b = s.at(590, 270);
    return a.r > 0 && a.r == a.g && a.g == a.b && same(b, a.r, a.g, a.b);
  };
  xvfb_shot setup = click_until(648 + 8 * 34 + 6, 6, "setup", setup_box);
  EXPECT_TRUE(setup_box(setup)) << "VEXALINE RUNTIME SETUP";
  // The structure icon closes the menu and shows its graph.
  click(648 + 8 * 37 + 8, 6);
  EXPECT_TRUE(wait_log("> gui < structure view", 5000));
  click(648 + 8 * 37 + 8, 6);

  // "lum" on FADER1 changes its mode read-out.
  xvfb_shot before = server_.screenshot("before_lum");
  xvfb_shot lum =
      click_until(10, 8 * 74 + 3, "lum", [&](const xvfb_shot& s) { return changes_in(before, s, 48, 504, 128, 512) > 0; });
  EXPECT_GT(changes_in(before, lum, 48, 504, 128, 512), 0) << "the mode read-out";

  // Dragging the crossfade slider changes its number.
  xvfb_shot faded =
      drag_until(24, 560, 24, 512, "faded", [&](const xvfb_shot& s) { return changes_in(lum, s, 16, 568, 40, 576) > 0; });
  EXPECT_GT(changes_in(lum, faded, 16, 568, 40, 576), 0) << "the crossfade number";

  // Alt+F2 shows SOURCE 2 in green.
  xdo("key alt+F2");
  xvfb_shot green = shot_until("green", [](const xvfb_shot& s) { return same(s.at(648, 496 + 100), 0, 128, 0); });
  EXPECT_TRUE(same(green.at(648, 496 + 100), 0, 128, 0));

  // The PIPELINE tab, then a label drag redraws the board.
  xvfb_shot board = click_until(8 * (81 + 16) + 4 + 150, 43, "board",
                                [&](const xvfb_shot& s) { return changes_in(green, s, 656, 79, 1016, 440) > 500; });
  EXPECT_GT(changes_in(green, board, 656, 79, 1016, 440), 500) << "the pipeline board";
  xvfb_shot dragged = drag_until(660, 99, 660, 84, "dragged",
                                 [&](const xvfb_shot& s) { return changes_in(board, s, 656, 79, 800, 110) > 10; });
  EXPECT_GT(changes_in(board, dragged, 656, 79, 800, 110), 10) << "the dragged label";

  // Play moves the timeline cursor.
  xvfb_shot stopped = server_.screenshot("stopped");
  xvfb_shot playing = click_until(13, 8 * 98 + 5, "playing",
                                  [&](const xvfb_shot& s) { return changes_in(stopped, s, 8, 800, 1560, 864) > 0; });
  EXPECT_GT(changes_in(stopped, playing, 8, 800, 1560, 864), 0) << "the cursor on the ruler";

  // The quit icon ends the run at once (the file names fastquit).
  click(648 + 8 * 44 + 6, 6);
  EXPECT_EQ(xvfb_wait_child(pid_, 30000), 0);
  pid_ = 0;
  std::string saved;
  for (const char* path : {"/e2e.vxs", "/dat/e2e.vxs"}) {
    std::ifstream in(server_.dir() + path);
    if (in) saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!saved.empty()) break;
  }
  EXPECT_NE(saved.find("fader"), std::string::npos) << saved.substr(0, 400);
}

}  // namespace

namespace {

// A monitor smaller than the panels' layout: the same fixture on 1366x768.
class GuiScreenRunSmall : public GuiScreenRun {
 protected:
  const char* screen() const override { return "1366x768x24"; }
};

// Close to the timeline frame's gold after the smooth scaling.
bool goldish(const xvfb_rgb& p) { return p.r > 120 && p.g > 100 && p.b < p.g - 40 && p.r >= p.g; }

// On 1366x768 the 1568x896 GUI surface is shown whole, scaled into the
// monitor (aspect kept: 1344x768 from x 11), so the timeline at its bottom is
// on the screen, and its buttons take clicks where they are shown.
TEST_F(GuiScreenRunSmall, TheWholeGuiSurfaceIsShownScaledAndTheTimelineTakesClicks) {
  run("display_primary=gui\ninteractive\nnoloader\nfastquit\n");
  ASSERT_TRUE(wait_log("> VEXALINE < inner loop start", 60000)) << log_text();
  ASSERT_TRUE(wait_log("> gui screen < 1568 896", 1000)) << log_text();
  const std::string info = server_.run("xwininfo -name 'ORV TLS'");
  EXPECT_NE(info.find("Width: 1366"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 768"), std::string::npos) << info;

  // The timeline's frame (surface rows 776..895, the surface's last row its
  // bottom edge) lies along the window's last row, from the left bar to the
  // right one; the bars stay black.
  auto timeline_shown = [](const xvfb_shot& s) {
    int gold = 0;
    for (int x = 11; x < 11 + 1344; x++) gold += goldish(s.at(x, 767));
    return gold > 1200;
  };
  xvfb_shot shown = shot_until("small", timeline_shown);
  ASSERT_EQ(shown.width, 1366);
  ASSERT_EQ(shown.height, 768);
  EXPECT_TRUE(timeline_shown(shown)) << "the timeline's bottom edge on the last row";
  EXPECT_TRUE(same(shown.at(3, 767), 0, 0, 0) && same(shown.at(1362, 767), 0, 0, 0)) << "the bars";

  // The timeline's stop and play buttons (surface 19..29 and 8..18, rows
  // 784..794) are shown at about (32, 676) and (21, 676); clicked there, the
  // cursor on the ruler (surface 8..1560 x 800..864) stands, then moves.
  auto ruler_changes = [](const xvfb_shot& a, const xvfb_shot& b) { return changes_in(a, b, 18, 686, 1348, 740); };
  click(32, 676);
  xvfb_shot stopped = server_.screenshot("stopped");
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  xvfb_shot still = server_.screenshot("still");
  EXPECT_EQ(ruler_changes(stopped, still), 0) << "the cursor stands after stop";
  click(21, 676);
  xvfb_shot playing = shot_until("playing", [&](const xvfb_shot& s) { return ruler_changes(still, s) > 0; });
  EXPECT_GT(ruler_changes(still, playing), 0) << "the cursor moves after play";

  xdo("key Escape");
  EXPECT_EQ(xvfb_wait_child(pid_, 30000), 0);
  pid_ = 0;
}

}  // namespace
