// The default show as a new user meets it: headless from start to its `end`
// with the built pack, and in a window on a virtual X server as `make run`
// starts it.
#include <gtest/gtest.h>
#include <spawn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../platform/xvfb_server.h"
#include "core/records.h"
#include "core/config_store.h"
#include "core/data_pack.h"
#include "engine/engine_clock.h"
#include "core/frame_pool.h"
#include "core/frames.h"
#include "core/log.h"
#include "engine/module_startup.h"
#include "engine/program_entry.h"
#include "core/source_host.h"
#include "support/temp_folder.h"

namespace {

const std::string BUILD = VEXALINE_BINARY_DIR;
const std::string PACK = BUILD + "/vexaline.dat";

// A fresh folder holding a link to the built pack.
struct show_folder {
  std::string dir;
  std::filesystem::path old;
  show_folder() {
    const std::string tmpl = temp_folder_make("vexaline-defshow-");
    if (tmpl.empty()) return;
    dir = tmpl;
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::filesystem::create_symlink(PACK, "vexaline.dat");
  }
  ~show_folder() {
    if (dir.empty()) return;
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Whether the built pack's replay script reads into records: the frame
// pool's start-up loads it as the engine does, through the hooks the
// program's start installs.
bool replay_script_reads() {
  if (access(PACK.c_str(), R_OK) != 0) return false;
  show_folder folder;
  engine_hooks_install();
  log_set_stderr(false);
  if (datapack_open("") != 0) return false;
  ini_clear();
  ini_add_line("replay=envelope.ctl");
  int32_t w = frame_width, h = frame_height;
  frame_width = 64;
  frame_height = 32;
  frames_alloc();
  int n = records_count();
  records_clear();
  frames_free();
  frame_width = w;
  frame_height = h;
  ini_clear();
  datapack_close();
  log_set_stderr(true);
  return n > 0;
}

// Share of pixels with any colour, in percent.
double lit_percent(const uint32_t* pixels, size_t count) {
  size_t lit = 0;
  for (size_t i = 0; i < count; ++i) lit += (pixels[i] & 0xFFFFFFu) != 0;
  return 100.0 * static_cast<double>(lit) / static_cast<double>(count);
}

constexpr int SECTIONS = 12;
constexpr int FRAME_CAP = 6000;
std::vector<std::vector<uint32_t>> section_frames;
int observed_frames = 0;
std::vector<std::string> log_text;

// Rides on a spare row as the overcontrol source: it sees every frame's tick
// and keeps the output one second into each section.
void observer_dispatch(uint8_t command, source_ctx* ctx) {
  if (command == cmd_tick) {
    ++observed_frames;
    size_t section = section_frames.size();
    if (section < SECTIONS && engine_now >= static_cast<int32_t>(section) * 15000 + 1000 && frame_out)
      section_frames.emplace_back(frame_out, frame_out + static_cast<size_t>(frame_width) * frame_height);
    if (observed_frames >= FRAME_CAP) quit_state = 2;
  }
  static int32_t block;
  ctx->param_block = &block;
  ctx->param_size = sizeof block;
}

TEST(DefaultShow, PlaysHeadlessToItsEndWithEverySectionShowing) {
  if (access(PACK.c_str(), R_OK) != 0) GTEST_SKIP() << "no built pack";
  ASSERT_TRUE(replay_script_reads()) << "the built pack's envelope.ctl gave no records";
  show_folder folder;
  ASSERT_FALSE(folder.dir.empty());
  std::ofstream("vexaline.ini") << "fps25\nfps_nolimit\nnosound\nres_x=640\nres_y=360\nsource_genetron\n"
                                   "source_genetron_overcontrol\nreplay=envelope.ctl\n";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("XDG_RUNTIME_DIR", folder.dir.c_str(), 1);
  sources_table[source_row_find("genetron")].dispatch = observer_dispatch;
  log_set_capture([](const char* text, void*) { log_text.push_back(text); }, nullptr);
  const char* argv[] = {"vexaline", "win", nullptr};
  EXPECT_EQ(program_main(2, const_cast<char**>(argv)), 0);
  log_set_capture(nullptr, nullptr);

  EXPECT_GT(observed_frames, 4400);
  EXPECT_LT(observed_frames, FRAME_CAP) << "the show did not reach its end";
  const char* const failures[] = {"Records: can't find source", "script > can't insert", "geoplay error access",
                                  "error loading vector video", "> timeline < error init sound file",
                                  "geoplay no vids loaded", "can't load"};
  for (const std::string& line : log_text)
    for (const char* f : failures) EXPECT_EQ(line.find(f), std::string::npos) << line;
  ASSERT_EQ(section_frames.size(), static_cast<size_t>(SECTIONS));
  for (int s = 0; s < SECTIONS; ++s) {
    EXPECT_GE(lit_percent(section_frames[s].data(), section_frames[s].size()), 5.0) << "section " << s + 1;
    if (s > 0) {
      EXPECT_NE(section_frames[s], section_frames[s - 1]) << "section " << s + 1;
    }
  }
}

size_t lit_pixels(const xvfb_shot& shot) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) n += shot.rgb[i] || shot.rgb[i + 1] || shot.rgb[i + 2];
  return n;
}

TEST(DefaultShow, MakeRunShowsTheShowMovingInAWindow) {
  if (access(PACK.c_str(), R_OK) != 0) GTEST_SKIP() << "no built pack";
  ASSERT_TRUE(replay_script_reads()) << "the built pack's envelope.ctl gave no records";
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool missing";
  XvfbServer server;
  if (!server.start("2048x1200x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
  // As the run target starts it: ./vexaline win in the build folder.
  std::vector<std::string> env = {"DISPLAY=" + server.display(), "XDG_RUNTIME_DIR=" + server.dir(),
                                  "SDL_AUDIODRIVER=dummy", "HOME=" + server.dir(), "PATH=/usr/bin:/bin"};
  xvfb_exec e;
  e.program = BUILD + "/vexaline";
  e.argv = {e.program, "win"};
  e.env = env;
  e.dir = BUILD;
  e.err = server.dir() + "/stderr.txt";
  const pid_t pid = server.spawn(e);
  ASSERT_GT(pid, 0);
  // Three seconds after the start, but on a loaded machine not before the
  // window has been up for a moment.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 400; ++i) {
    if (server.run("xwininfo -name 'Orvex Talimus - Velmor'").find("IsViewable") != std::string::npos) break;
    if (waitpid(pid, nullptr, WNOHANG) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto shot_at = std::max(start + std::chrono::seconds(3), std::chrono::steady_clock::now() + std::chrono::milliseconds(1500));
  std::this_thread::sleep_until(shot_at);
  xvfb_shot first = server.screenshot("first");
  // A loaded machine may still be starting the show: the first picture is the
  // first one after three seconds that shows anything.
  for (int i = 0; i < 40 && lit_pixels(first) == 0 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    first = server.screenshot("first");
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  xvfb_shot second = server.screenshot("second");
  bool running = waitpid(pid, nullptr, WNOHANG) == 0;
  server.run("xdotool search --onlyvisible --name 'Orvex Talimus - Velmor' windowfocus key Escape");
  int code = xvfb_wait_child(pid, 60000);
  ASSERT_TRUE(running) << "the show ended by itself";
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(first.rgb.empty());
  size_t pixels = first.rgb.size() / 3;
  EXPECT_GE(lit_pixels(first) * 20, pixels);
  EXPECT_GE(lit_pixels(second) * 20, pixels);
  EXPECT_NE(first.rgb, second.rgb);
}

}  // namespace
