// The tools in the running program, twice. First `vexaline win` with the
// browser, the GIF maker, the painter and the clipboard loaded, and a replay
// script that puts the GIF maker on the first slot and drags its rectangle
// with the pointer. Then the same tools in the control GUI, as a performer
// uses them: `vexaline 2` with the GUI role on the one screen of a
// 1920 x 1080 virtual X server, steered with the real pointer (xdotool). The
// browser walks from "C:\" to a temporary folder by list position and adds
// the PNG it finds there; the GIF maker captures frames on request and saves
// them to snap/, where ffprobe counts them.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../platform/show_window.h"
#include "core/data_files.h"
#include "core/source_host.h"
#include "platform/wait_until.h"
#include "tools/browser/browser.h"
#include "tools/ffprobe_reader.h"
#include "tools/png_fixture.h"

namespace {

using namespace show_window;

// The GIF maker's marking colour {255, 192, 0} at alpha 200, over a dark
// output: strong red, middling green, no blue.
bool orange(const xvfb_rgb& c) { return c.r >= 150 && c.g >= 90 && c.g <= 200 && c.b <= 60 && c.r > c.g; }

// Orange pixels of the screenshot row nearest output row y (the window may
// show the 640 x 360 output scaled), best of the rows next to it.
int orange_in_row(const xvfb_shot& shot, int ox, int oy, double k, int y) {
  int best = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    int n = 0;
    const int row = oy + static_cast<int>(y * k) + dy;
    for (int x = ox; x < ox + static_cast<int>(640 * k); ++x) n += orange(shot.at(x, row));
    best = std::max(best, n);
  }
  return best;
}

using ToolsWindow = ShowWindow;

TEST_F(ToolsWindow, TheFourToolsLoadAndTheGifMakerFollowsADrag) {
  int ox = 0, oy = 0, width = 0;
  auto locate = [&] {
    if (!window_origin(server_, &ox, &oy)) return false;
    const std::string info = server_.run(std::string("xwininfo -name '") + TITLE + "'");
    const size_t w = info.find("Width:");
    if (w != std::string::npos) width = atoi(info.c_str() + w + 6);
    return width > 0;
  };
  // Pressed at (300, 100) and held to (320, 110): the fixed 1920 x 96 band
  // starts at the frame's left edge and spans rows 100..195.
  const std::vector<std::string> drag = {"mouse_position,300,100", "mouse_buttons,1,0", "mouse_position,320,110",
                                         "mouse_buttons,0,0"};
  auto marked = [&](const xvfb_shot& shot) {
    return locate() && orange_in_row(shot, ox, oy, width / 640.0, 100) >= 300 &&
           orange_in_row(shot, ox, oy, width / 640.0, 195) >= 300;
  };
  shown s = run_show(server_, {"tool_browser", "tool_gifmaker", "tool_painter", "tool_clipboard"},
                     script("gifmaker", {}, drag), marked, "tools");
  ASSERT_TRUE(s.ran) << "the program ended by itself:\n" << s.log;
  // The whole log (the shown one keeps only its tail).
  std::ifstream in(server_.dir() + "/tools/stderr.txt");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* tool : {"browser", "gifmaker", "painter", "clipboard"})
    EXPECT_NE(log.find(std::string("TOOL > ") + tool + " < loading"), std::string::npos) << tool << "\n" << log;
  EXPECT_EQ(log.find("skipping"), std::string::npos) << log;
  // Where the window was while the show ran.
  ASSERT_GT(width, 0) << "no window";
  const double k = width / 640.0;
  EXPECT_GE(orange_in_row(s.second, ox, oy, k, 100), 300) << "the band's top edge at the pressed row\n" << s.log;
  EXPECT_GE(orange_in_row(s.second, ox, oy, k, 195), 300) << "the band's bottom edge, 96 rows on";
  EXPECT_LT(orange_in_row(s.second, ox, oy, k, 320), 20) << "below the band";
}

}  // namespace

namespace {

using show_window::BUILD;

// Where the GUI screen lays out what the test clicks, in screen pixels (the
// GUI's cells are 8 x 8).
// The slot tabs' window sits at cells (81, 59); TOOL is x 255..283 of the strip.
constexpr int TOOL_TAB_X = 648 + 269, TOOL_TAB_Y = 472 + 4;
// The view tabs: cell row 60 of the preview window, drawn 3 pixels in; the
// tool's view (tab 8) is x 480..518 of the strip.
constexpr int TOOL_VIEW_X = 3 + 499, TOOL_VIEW_Y = 480 + 3 + 4;
// The TOOL window at cells (81, 62): its chooser at (2, 1), entries 9 cells
// apart, five to a row; the tool's panel at (0, 10).
constexpr int CHOOSER_X = 8 * 83, CHOOSER_Y = 8 * 63;
constexpr int PANEL_X = 8 * 81, PANEL_Y = 8 * 72;
// The TOOL window's outline colour, also the frame of the tool's view.
constexpr xvfb_rgb TOOL_ORANGE = {255, 168, 0};

struct point {
  int x, y;
};
// The middle of a cell of the tool's panel.
point panel_cell(int cx, int cy) { return {PANEL_X + 8 * cx + 4, PANEL_Y + 8 * cy + 4}; }

bool same_rgb(const xvfb_rgb& a, const xvfb_rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// A rectangle of the screen (pixels, both corners inside).
struct area {
  int x0, y0, x1, y1;
};
// The browser panel's list view, below its path line (cells 1..45 of row 2).
constexpr area LIST_VIEW = {PANEL_X + 8, PANEL_Y + 24, PANEL_X + 367, PANEL_Y + 175};
// A folder opened: its path line changes, or, where the path is longer than
// the line shows, the list of what the folder holds.
constexpr area PATH_AND_LIST = {PANEL_X + 8, PANEL_Y + 16, PANEL_X + 367, PANEL_Y + 175};
// The browser's "add" button (cell 21 of row 0, three letters).
constexpr area BROWSER_ADD = {PANEL_X + 168, PANEL_Y, PANEL_X + 191, PANEL_Y + 7};
// The GIF maker's "add frame" entry (cell 30 of row 3) and its frame count
// (the three digits at cell 20 of row 1).
constexpr area GIF_ADD_FRAME = {PANEL_X + 240, PANEL_Y + 24, PANEL_X + 311, PANEL_Y + 31};
constexpr area GIF_FRAMES = {PANEL_X + 160, PANEL_Y + 8, PANEL_X + 183, PANEL_Y + 15};

bool differs(const xvfb_shot& a, const xvfb_shot& b, const area& r) {
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x)
      if (!same_rgb(a.at(x, y), b.at(x, y))) return true;
  return false;
}

// The browser's list of a folder as the program builds it: the drive label,
// then the folder's names in the listing's order, without ".".
std::vector<std::string> browser_listing(const std::string& dos_folder) {
  std::vector<std::string> names = {"[C:]"};
  file_list((dos_folder + "*.*").c_str(), 1, &names, [](void* arg, const char* name, int) {
    if (std::string(name) != ".") static_cast<std::vector<std::string>*>(arg)->push_back(name);
  });
  return names;
}

// The chooser entry of a tool: tools take the entries in the sources table's
// order, counting only those loaded.
int chooser_entry(const std::vector<std::string>& loaded, const std::string& tool) {
  int n = 0;
  for (int i = 0; i < SOURCE_ROW_COUNT && sources_table[i].name; ++i) {
    if (!(sources_table[i].flags & SOURCE_FLAG_TOOL)) continue;
    if (std::find(loaded.begin(), loaded.end(), sources_table[i].name) == loaded.end()) continue;
    if (tool == sources_table[i].name) return n;
    ++n;
  }
  return -1;
}

class ToolsGuiScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access((BUILD + "/vexaline").c_str(), X_OK) != 0 || access((BUILD + "/vexaline.dat").c_str(), R_OK) != 0)
      GTEST_SKIP() << "the program or its pack is not built";
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool missing: no pointer to drive the GUI with";
    if (!ffprobe_available()) GTEST_SKIP() << "ffprobe missing: nothing outside reads the saved GIF";
    if (!server_.start("1920x1080x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
    folder_ = server_.dir() + "/run";
  }
  void TearDown() override {
    if (pid_ > 0) xvfb_wait_child(pid_, 0);
    if (!pictures_.empty()) std::filesystem::remove_all(pictures_);
  }

  // Starts `vexaline 2` in the run folder: the GUI takes the primary display,
  // the tools named are loaded, and an empty script and timeline leave the
  // slots alone.
  void start(const std::vector<std::string>& tools) {
    std::filesystem::create_directories(folder_ + "/dat");
    std::filesystem::create_symlink(BUILD + "/vexaline.dat", folder_ + "/vexaline.dat");
    {
      std::ofstream conf(folder_ + "/vexaline.ini");
      conf << "display_primary=gui\ninteractive\nnoloader\nnosound\nreplay=tools_e2e.ctl\nfastquit\n";
      for (const std::string& t : tools) conf << "tool_" << t << "\n";
    }
    std::ofstream(folder_ + "/dat/tools_e2e.ctl") << "00:00:00.000,start\nEOF\n";
    std::ofstream(folder_ + "/dat/timeline.ctd") << "";
    pid_ = server_.spawn(program_exec(server_, folder_, "2"));
    ASSERT_GT(pid_, 0);
  }
  std::string log_text() const {
    std::ifstream in(folder_ + "/stderr.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  bool wait_log(const std::string& text) {
    return wait_until([&] { return log_text().find(text) != std::string::npos || !running(); }, WAIT_LIMIT_MS, 250) &&
           log_text().find(text) != std::string::npos;
  }
  // Screenshots until one satisfies `ok` (the engine draws at its own pace).
  template <typename Ok>
  bool shot_until(Ok ok, int limit_ms = WAIT_LIMIT_MS) {
    bool held = false;
    wait_until(
        [&] {
          held = ok(server_.screenshot("gui"));
          return held || !running();
        },
        limit_ms, 250);
    return held;
  }
  // A press of a pointer button at (x, y). The engine reads the pointer once
  // a frame, so the button stays down over many frames; a held button does
  // nothing more than one press while the pointer stays put.
  void click(point p, int button = 1) {
    const std::string at = std::to_string(p.x) + " " + std::to_string(p.y);
    server_.run("xdotool search --name 'ORV TLS' windowfocus mousemove " + at);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server_.run("xdotool mousedown " + std::to_string(button));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    server_.run("xdotool mouseup " + std::to_string(button));
  }
  // Clicks where a click that arrives again does nothing more (a tab, a
  // chooser entry) until the screen shows what it chose: a click the
  // engine never saw is made again.
  template <typename Ok>
  bool click_until(point p, Ok ok) {
    for (int tries = 0; tries < 6 && running(); ++tries) {
      click(p);
      if (shot_until(ok, WAIT_LIMIT_MS / 6)) return true;
    }
    return false;
  }
  // Clicks and waits until `r` of the screen differs from what it was.
  bool click_changing(point p, const area& r, int button = 1) {
    const xvfb_shot before = server_.screenshot("before");
    click(p, button);
    return shot_until([&](const xvfb_shot& s) { return differs(before, s, r); });
  }
  void choose_tool(const std::vector<std::string>& loaded, const std::string& tool, const area& shows) {
    const int n = chooser_entry(loaded, tool);
    ASSERT_GE(n, 0) << tool;
    const xvfb_shot before = server_.screenshot("before");
    ASSERT_TRUE(click_until({CHOOSER_X + 72 * (n % 5) + 12, CHOOSER_Y + 8 * (n / 5) + 3},
                            [&](const xvfb_shot& s) { return differs(before, s, shows); }))
        << tool << "'s panel\n" << log_text();
  }

  // Opens the name in the browser's list of the folder with the middle
  // button, after paging with the "+19" button until it is in view. The list
  // was just built: `top` 0, the cursor on the first name after the drive
  // label. Its place comes from the same listing the program makes.
  void open_named(const std::string& dos_folder, const std::string& name, const area& changes) {
    const std::vector<std::string> names = browser_listing(dos_folder);
    const auto at = std::find(names.begin(), names.end(), name);
    ASSERT_NE(at, names.end()) << name << " in " << dos_folder;
    const int index = static_cast<int>(at - names.begin()), count = static_cast<int>(names.size());
    int cursor = 1, top = 0;
    while (index >= top + BROWSER_SHOWN) {
      ASSERT_TRUE(click_changing(panel_cell(13, 0), LIST_VIEW)) << "paging to entry " << index;
      cursor = std::min(cursor + BROWSER_ROWS, count - 1);
      if (cursor >= top + BROWSER_SHOWN) top = std::max(0, cursor - (BROWSER_SHOWN - 1));
    }
    const int k = index - top;
    const point p = {PANEL_X + 8 + 184 * (k / BROWSER_ROWS) + 12, PANEL_Y + 24 + 8 * (k % BROWSER_ROWS) + 4};
    ASSERT_TRUE(click_changing(p, changes, 2)) << "opening " << dos_folder << name << "\n" << log_text();
  }

  XvfbServer server_;
  std::string folder_, pictures_;
  pid_t pid_ = 0;
};

TEST_F(ToolsGuiScreen, ABrowsedPngGoesToTheImageCacheAndASavedGifHoldsTheCapturedFrames) {
  // The picture, in a folder of its own whose name sorts before every usual
  // name, so that files coming and going in the temporary folder while the
  // test walks do not move it in the list.
  std::string made = (std::filesystem::temp_directory_path() / "!vexaline-browse-XXXXXX").string();
  ASSERT_NE(mkdtemp(made.data()), nullptr);
  pictures_ = std::filesystem::canonical(made).string();
  ASSERT_TRUE(png_write(pictures_ + "/pic.png", 300, 200, 3, [](int, int) { return rgba(12, 200, 90); }));
  const std::vector<std::string> tools = {"browser", "gifmaker", "painter", "clipboard"};
  ASSERT_NO_FATAL_FAILURE(start(tools));
  ASSERT_TRUE(wait_log("> VEXALINE < inner loop start")) << log_text();

  // Once the GUI shows SOURCE 1's window (red), the TOOL slot's window, then
  // the browser on it.
  ASSERT_TRUE(shot_until([](const xvfb_shot& s) { return same_rgb(s.at(648, 596), {192, 0, 0}); }))
      << "the GUI screen\n" << log_text();
  ASSERT_TRUE(click_until({TOOL_TAB_X, TOOL_TAB_Y},
                          [](const xvfb_shot& s) { return same_rgb(s.at(648, 596), TOOL_ORANGE); }))
      << "the TOOL window\n" << log_text();
  ASSERT_NO_FATAL_FAILURE(choose_tool(tools, "browser", BROWSER_ADD));

  // From "C:\" down the folders by their places in the list.
  std::string dos = "C:\\";
  for (const auto& part : std::filesystem::path(pictures_).relative_path()) {
    ASSERT_NO_FATAL_FAILURE(open_named(dos, part.string(), PATH_AND_LIST));
    dos += part.string() + "\\";
  }
  // The file (after ".."): the cursor moves onto it and it is decoded into
  // the preview.
  ASSERT_NO_FATAL_FAILURE(open_named(dos, "pic.png", LIST_VIEW));
  click(panel_cell(22, 0));
  EXPECT_TRUE(wait_log("browser: added " + dos + "pic.png")) << log_text();
  EXPECT_EQ(log_text().find("browser: no pic file"), std::string::npos);

  // The GIF maker, with the tool's view chosen so that the engine renders
  // the tool slot (its captures happen in that render).
  ASSERT_NO_FATAL_FAILURE(choose_tool(tools, "gifmaker", GIF_ADD_FRAME));
  ASSERT_TRUE(click_until({TOOL_VIEW_X, TOOL_VIEW_Y},
                          [](const xvfb_shot& s) { return same_rgb(s.at(641, 100), TOOL_ORANGE); }))
      << "the tool's view";
  // Each "add frame" captures one frame: the panel's count changes.
  constexpr int CAPTURES = 3;
  for (int i = 0; i < CAPTURES; ++i)
    ASSERT_TRUE(click_changing(panel_cell(32, 3), GIF_FRAMES)) << "capture " << i + 1 << "\n" << log_text();
  click(panel_cell(21, 5));
  // The save's log line names the file and the count the GIF maker kept.
  const std::string said = "gifmaker: saved snap\\";
  ASSERT_TRUE(wait_log(said)) << log_text();
  const std::string log = log_text();
  const size_t name_at = log.find(said) + said.size(), comma = log.find(", ", name_at);
  ASSERT_NE(comma, std::string::npos) << log;
  EXPECT_EQ(log.substr(comma, log.find('\n', comma) - comma), ", " + std::to_string(CAPTURES) + " frames");
  const std::string gif = folder_ + "/snap/" + log.substr(name_at, comma - name_at);
  EXPECT_EQ(ffprobe_frame_count(gif), CAPTURES) << gif << "\n" << ffprobe_output("-v error -show_streams", gif);

  // Escape ends the run in order (and a sanitizer build finds nothing).
  server_.run("xdotool search --name 'ORV TLS' windowfocus key Escape");
  EXPECT_EQ(xvfb_wait_child(pid_, WAIT_LIMIT_MS), 0) << log_text();
  pid_ = 0;
}

}  // namespace
