// An evening's first minute as a performer lives it, on the built program:
// the setup screen switches `fastquit` and `replay` off and saves the
// configuration and runs the show from it; on the GUI display SOURCE 2 gets a
// source, the lock takes the MASTER chain along with its slot and an effect
// goes on there; two seconds are recorded, a snapshot and a preset are taken,
// and Escape asks before the show ends. Everything is driven with mouse and
// keys on a 1920x1080 virtual X server and checked on screen and on disk.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "../platform/wait_until.h"
#include "../platform/xvfb_server.h"
#include "picture/picture.h"
#include "picture/tga.h"

namespace {

const std::string PROGRAM = std::string(VEXALINE_BINARY_DIR) + "/vexaline";
const std::string PACK = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";

bool same(const xvfb_rgb& a, int r, int g, int b) { return a.r == r && a.g == g && a.b == b; }

// Pixels of a colour inside a rectangle (inclusive).
int count_colour(const xvfb_shot& s, int x0, int y0, int x1, int y1, int r, int g, int b) {
  int n = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) n += same(s.at(x, y), r, g, b);
  return n;
}
// Orange: a switched-on toggle's glyph.
int orange(const xvfb_shot& s, int x0, int y0, int x1, int y1) { return count_colour(s, x0, y0, x1, y1, 255, 160, 0); }
int lit(const xvfb_shot& s, int x0, int y0, int x1, int y1) {
  return (x1 - x0 + 1) * (y1 - y0 + 1) - count_colour(s, x0, y0, x1, y1, 0, 0, 0);
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program writes "folder\name" for files under its working folder.
std::string disk_name(const std::string& dir, std::string logged) {
  for (char& c : logged)
    if (c == '\\') c = '/';
  return dir + "/" + logged;
}

// While it lives, copies the program starts and then leaves (the show the
// setup screen launches) become this process's children, so their exit code
// can be read; the setting is dropped again however the test ends.
struct adopt_orphans {
  adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

class PerformerRun : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/xwininfo", "/usr/bin/ffprobe"})
      if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " missing";
    if (!server_.start("1920x1080x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
    ASSERT_EQ(access(PROGRAM.c_str(), X_OK), 0) << PROGRAM;
    if (access(PACK.c_str(), R_OK) != 0) GTEST_SKIP() << "no data pack built";
    dir_ = server_.dir();
    ASSERT_EQ(symlink(PACK.c_str(), (dir_ + "/vexaline.dat").c_str()), 0);
  }
  void TearDown() override {
    if (show_ > 0) xvfb_wait_child(show_, 0);
  }

  std::string log_text() { return file_text(dir_ + "/stderr.txt"); }
  bool wait_log(const std::string& text, int limit = WAIT_LIMIT_MS) {
    return wait_until([&] { return log_text().find(text) != std::string::npos; }, limit, 100);
  }
  // The text after a log line's start, up to the line's end ("" when absent).
  std::string logged_after(const std::string& start) {
    const std::string log = log_text();
    const size_t at = log.rfind(start);
    if (at == std::string::npos) return "";
    const size_t from = at + start.size();
    return log.substr(from, log.find('\n', from) - from);
  }
  // Screenshots until the predicate holds or the limit passes; the last one.
  template <typename Pred>
  xvfb_shot shot_until(const char* name, Pred ok, int limit_ms = 20000 * WAIT_SCALE) {
    xvfb_shot s;
    wait_until(
        [&] {
          s = server_.screenshot(name);
          return ok(s);
        },
        limit_ms, 200);
    return s;
  }
  // A press of the first button at a screen pixel, held over several frames:
  // the program reads the mouse once a frame.
  void click(int x, int y) {
    server_.run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server_.run("xdotool mousedown 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    server_.run("xdotool mouseup 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Clicks until the screen shows what the click should do; a click the
  // program did not take in time is given again only after a long wait, so
  // a switch is never flipped twice by a slow frame.
  template <typename Pred>
  bool click_until(const char* name, int x, int y, Pred done) {
    for (int attempt = 0; attempt < 3; attempt++) {
      click(x, y);
      if (done(shot_until(name, done, 8000 * WAIT_SCALE))) return true;
    }
    return false;
  }
  void keys_to(const std::string& title, const std::string& keys) {
    server_.run("xdotool search --name '" + title + "' windowfocus key " + keys);
  }
  // The upper-left corner and size of a viewable window; false while none.
  bool window_place(const std::string& title, int* x, int* y, int* w, int* h) {
    const std::string info = server_.run("xwininfo -name '" + title + "'");
    std::smatch m[4];
    if (info.find("IsViewable") == std::string::npos ||
        !std::regex_search(info, m[0], std::regex("Absolute upper-left X: +(-?\\d+)")) ||
        !std::regex_search(info, m[1], std::regex("Absolute upper-left Y: +(-?\\d+)")) ||
        !std::regex_search(info, m[2], std::regex("Width: (\\d+)")) ||
        !std::regex_search(info, m[3], std::regex("Height: (\\d+)")))
      return false;
    *x = std::stoi(m[0][1]);
    *y = std::stoi(m[1][1]);
    *w = std::stoi(m[2][1]);
    *h = std::stoi(m[3][1]);
    return true;
  }
  // This process's child running the program with the words, 0 while none.
  pid_t copy_with(const std::string& words) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
      const pid_t pid = std::stoi(name);
      if (pid == setup_ || xvfb_parent_of(pid) != getpid()) continue;
      std::string cmd = file_text("/proc/" + name + "/cmdline");
      for (char& c : cmd)
        if (c == 0) c = ' ';
      if (cmd.find("vexaline " + words) != std::string::npos) return pid;
    }
    return 0;
  }

  XvfbServer server_;
  std::string dir_;
  pid_t setup_ = 0, show_ = 0;
};

TEST_F(PerformerRun, SetupSavesTheShowRunsFromItRecordsSnapsKeepsAPresetAndAsksBeforeItEnds) {
  adopt_orphans adopt;
  // The display role and the shifter source come from the file the setup
  // screen reads (a source the file leaves out stays out of the saved show);
  // the two switches it is to turn off are on there.
  std::ofstream(dir_ + "/vexaline.ini", std::ios::binary)
      << "display_primary=gui\ninteractive\nnoloader\nfastquit\nreplay=envelope.ctl\nsource_shifter\n";
  xvfb_exec e;
  e.program = PROGRAM;
  e.argv = {PROGRAM};
  e.env = {"XDG_RUNTIME_DIR=" + dir_, "SDL_AUDIODRIVER=dummy", "HOME=" + dir_, "PATH=/usr/bin:/bin",
           "DISPLAY=" + server_.display()};
  e.dir = dir_;
  e.err = dir_ + "/stderr.txt";
  setup_ = server_.spawn(e);
  ASSERT_GT(setup_, 0);

  // ---- the setup screen: Alt+F1 opens the CORE page over the launcher.
  const std::string setup_title = "Orvex Talimus - Velmor";
  int wx = 0, wy = 0, ww = 0, wh = 0;
  ASSERT_TRUE(wait_until([&] { return window_place(setup_title, &wx, &wy, &ww, &wh); }, WAIT_LIMIT_MS, 100))
      << log_text();
  ASSERT_TRUE(wait_until(
      [&] {
        keys_to(setup_title, "alt+F1");
        return wait_until([&] { return window_place(setup_title, &wx, &wy, &ww, &wh) && ww == 960; }, 3000);
      },
      WAIT_LIMIT_MS, 0))
      << "the CORE page did not open";
  ASSERT_EQ(wh, 640);
  // The toggles of `fastquit` (cell row 13) and `replay` (row 33): orange
  // while on, as the file says.
  struct row_place {
    const char* key;
    int y;
  } rows[] = {{"fastquit", 13 * 8}, {"replay", 33 * 8}};
  auto toggle_on = [&](const xvfb_shot& s, int row_y) { return orange(s, wx + 6, wy + row_y, wx + 24, wy + row_y + 7) > 4; };
  xvfb_shot page = shot_until("page", [&](const xvfb_shot& s) { return toggle_on(s, rows[0].y) && toggle_on(s, rows[1].y); });
  for (const auto& r : rows) ASSERT_TRUE(toggle_on(page, r.y)) << r.key << " shows on, as the file has it";
  for (const auto& r : rows)
    EXPECT_TRUE(click_until(r.key, wx + 14, wy + r.y + 3, [&](const xvfb_shot& s) { return !toggle_on(s, r.y); }))
        << r.key << " switched off";

  // Ctrl+R asks "SAVE CONFIG & RUN VEXA?"; Y saves and starts the show.
  keys_to(setup_title, "ctrl+r");
  xvfb_shot asked = shot_until("asked", [&](const xvfb_shot& s) { return lit(s, wx + 384, wy + 624, wx + 600, wy + 631) > 40; });
  EXPECT_GT(lit(asked, wx + 384, wy + 624, wx + 600, wy + 631), 40) << "the prompt on the status line";
  keys_to(setup_title, "y");
  ASSERT_TRUE(wait_log("> config < vexaline.ini saved")) << log_text();
  EXPECT_EQ(xvfb_wait_child(setup_, WAIT_LIMIT_MS), 0) << "the setup screen ends once the show is started";
  setup_ = 0;
  const std::string saved = file_text(dir_ + "/vexaline.ini");
  EXPECT_NE(saved.find("\n;fastquit"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\n;replay="), std::string::npos) << saved;
  EXPECT_NE(saved.find("\ndisplay_primary=gui"), std::string::npos) << saved;

  // ---- the show, started by the setup screen with its display words (and
  // its size word: the file names no render size, the page showed that one).
  ASSERT_TRUE(wait_until([&] { return (show_ = copy_with("fs hdr fgpu")) > 0; }, WAIT_LIMIT_MS, 100)) << log_text();
  ASSERT_TRUE(wait_log("> VEXALINE < inner loop start")) << log_text();
  EXPECT_EQ(log_text().find("> REPLAY <"), std::string::npos) << "the saved ;replay holds";
  int render_w = 0, render_h = 0;
  ASSERT_EQ(sscanf(logged_after("> engine < init ").c_str(), "%dx%d", &render_w, &render_h), 2) << log_text();
  ASSERT_TRUE(wait_until([&] { return window_place("ORV TLS", &wx, &wy, &ww, &wh); }, WAIT_LIMIT_MS, 100));
  EXPECT_EQ(std::to_string(ww) + "x" + std::to_string(wh), "1920x1080") << "the GUI display covers the screen";
  // The panels are up: SOURCE 1's window frame and chain 1's post-effect frame.
  xvfb_shot up = shot_until("up", [](const xvfb_shot& s) {
    return same(s.at(650, 600), 255, 208, 64) && same(s.at(650, 148), 120, 0, 0);
  });
  ASSERT_TRUE(same(up.at(650, 600), 255, 208, 64)) << "SOURCE 1's window";

  // SOURCE 2's tab shows its window (cyan frame); its chooser picks "shifter".
  EXPECT_TRUE(click_until("source2", 740, 475, [](const xvfb_shot& s) { return same(s.at(650, 600), 96, 208, 255); }))
      << "SOURCE 2's window";
  EXPECT_TRUE(click_until("shifter", 762, 507, [](const xvfb_shot& s) {
    return same(s.at(740, 504), 0, 128, 0) && same(s.at(650, 600), 96, 208, 255);
  })) << "shifter chosen on SOURCE 2";

  // The lock, then the MASTER tab: the post-effect windows follow the slot
  // to the master chain (grey frame), where NEGA goes on.
  EXPECT_TRUE(click_until("lock", 960, 475, [](const xvfb_shot& s) { return orange(s, 976, 472, 1000, 479) > 4; }))
      << "the lock";
  EXPECT_TRUE(click_until("master", 866, 475, [](const xvfb_shot& s) {
    return same(s.at(650, 600), 192, 192, 192) && same(s.at(650, 148), 120, 120, 120);
  })) << "MASTER POSTEFFECTS shown with the MASTER slot";
  EXPECT_TRUE(click_until("nega", 962, 75, [](const xvfb_shot& s) { return orange(s, 950, 72, 972, 79) > 4; }))
      << "NEGA on in the master chain";

  // REC, two seconds, REC again; then the camera and the preset icons.
  click(823, 8);
  ASSERT_TRUE(wait_log("> RECORD < avi\\")) << log_text();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  click(823, 8);
  ASSERT_TRUE(wait_log(" frames")) << log_text();
  click(856, 8);
  ASSERT_TRUE(wait_log("> SNAPSHOT < ")) << log_text();
  click(888, 8);
  ASSERT_TRUE(wait_log("> STATE SAVE < ")) << log_text();

  // Escape asks (the prompt under the quit icon) and the show goes on; Y ends it.
  keys_to("ORV TLS", "Escape");
  xvfb_shot question = shot_until("question", [](const xvfb_shot& s) { return lit(s, 1000, 24, 1023, 31) > 5; });
  EXPECT_GT(lit(question, 1000, 24, 1023, 31), 5) << "the quit question under the icon";
  EXPECT_EQ(waitpid(show_, nullptr, WNOHANG), 0) << "Escape ended the show without its question";
  keys_to("ORV TLS", "y");
  EXPECT_EQ(xvfb_wait_child(show_, WAIT_LIMIT_MS), 0);
  show_ = 0;

  // The recording reads back at the render size.
  const std::string avi = disk_name(dir_, logged_after("> RECORD < avi\\").insert(0, "avi\\"));
  const std::string probe = command_output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                           "stream=width,height,nb_read_frames -of csv=p=0 '" + avi + "' 2>&1");
  int aw = 0, ah = 0, frames = 0;
  ASSERT_EQ(sscanf(probe.c_str(), "%d,%d,%d", &aw, &ah, &frames), 3) << avi << ": " << probe;
  EXPECT_EQ(aw, render_w);
  EXPECT_EQ(ah, render_h);
  EXPECT_GT(frames, 0);
  // The snapshot reads back as a picture.
  const std::string tga = disk_name(dir_, logged_after("> SNAPSHOT < "));
  picture snap{};
  ASSERT_EQ(tga_read(tga.c_str(), &snap), 0) << tga;
  EXPECT_EQ(snap.width, render_w);
  EXPECT_EQ(snap.height, render_h);
  picture_free(&snap);
  // The preset keeps NEGA on the master chain, and there only.
  const std::string preset = file_text(disk_name(dir_, logged_after("> STATE SAVE < ")));
  EXPECT_NE(preset.find("\nposteffect,master,nega\r"), std::string::npos) << preset.substr(0, 2000);
  for (const char* slot : {"down", "up", "right"})
    EXPECT_EQ(preset.find(std::string("\nposteffect,") + slot + ",nega\r"), std::string::npos) << slot;
  EXPECT_EQ(log_text().find("> REPLAY <"), std::string::npos);
}

}  // namespace
