// The mixer end to end: the engine in a 1280x720 window on a virtual X
// server, two solid sources mixed half and half through "cross"; what the
// screen shows is exact, also with the brightening curve and with the
// scanline bands.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "core/engine_test_support.h"
#include "core/engine_thread.h"
#include "core/frame_pool.h"
#include "core/program_entry.h"
#include "faders/layer_buffers.h"
#include "mixer/mixer_state.h"
#include "platform/platform.h"
#include "../platform/xvfb_server.h"

namespace {

// What the director sets on the engine thread at its next tick.
std::atomic<int> wanted_phase{0};
std::atomic<int> applied_phase{-1};
std::atomic<int> director_ticks{0};

void solid_two_dispatch(uint8_t command, source_ctx* ctx) {
  static int32_t block;
  if (command == cmd_render) {
    uint32_t c = ctx->slot == 0 ? 0xFFC82800u : 0xFF0028C8u;  // (200, 40, 0) and (0, 40, 200)
    uint32_t* f = *ctx->frame;
    for (int64_t i = 0, n = static_cast<int64_t>(frame_width) * frame_height; i < n; ++i) f[i] = c;
  }
  ctx->param_block = &block;
  ctx->param_size = sizeof block;
}

void director_dispatch(uint8_t command, source_ctx* ctx) {
  static int32_t block;
  ctx->param_block = &block;
  ctx->param_size = sizeof block;
  if (command != cmd_tick) return;
  if (++director_ticks == 1) {
    slot_set_source(0, source_row_find("plasma"));
    slot_set_source(1, source_row_find("copper"));
    mixer_var_set_text("cross_fade", "128");
  }
  int phase = wanted_phase.load();
  if (phase == applied_phase.load()) return;
  if (phase == 1) mixer_var_set_text("brightness", "127");
  if (phase == 2) {
    mixer_var_set_text("brightness", "64");
    mixer_state.scanline_blank = 1;
  }
  applied_phase = phase;
}

TEST(MixerWindow, TheScreenShowsTheMixExactly) {
  XvfbServer server;
  if (!server.start("1600x900x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  platform_desktop_size(&desktop_width, &desktop_height);

  engine_test_reset(1280, 720);
  frames_free();
  for (auto& b : layer_buffers) {
    free(b);
    b = nullptr;
  }
  wanted_phase = 0;
  applied_phase = -1;
  director_ticks = 0;
  log_lines log;
  ini_lines({"noloader", "nosound", "gui_windowed", "render_mth=4", "source_genetron", "source_genetron_overcontrol",
             "source_plasma", "source_copper"});
  sources_table[source_row_find("genetron")].dispatch = director_dispatch;
  sources_table[source_row_find("plasma")].dispatch = solid_two_dispatch;
  sources_table[source_row_find("copper")].dispatch = solid_two_dispatch;
  cmdline_windowed = 1;
  setup_mode = 0;
  quit_state = 0;
  platform_window_desc d{};
  d.title = "Orvex Talimus - Velmor";
  d.width = frame_width;
  d.height = frame_height;
  d.kind = WINDOW_OUTPUT;
  main_window = platform_window_create(&d);
  ASSERT_NE(main_window, 0u);

  xvfb_shot shots[3];
  std::string where;
  std::thread watcher([&] {
    for (int i = 0; i < 400 && !engine_running; ++i) platform_sleep_ms(50);
    if (engine_running) {
      for (int phase = 0; phase < 3; ++phase) {
        wanted_phase = phase;
        for (int i = 0; i < 200 && applied_phase.load() != phase; ++i) platform_sleep_ms(20);
        platform_sleep_ms(600);  // a few frames reach the screen
        shots[phase] = server.screenshot("phase" + std::to_string(phase));
      }
      where = server.run("xwininfo -name 'Orvex Talimus - Velmor'");
    }
    quit_state = 2;
  });
  run_engine();
  watcher.join();

  std::smatch mx, my;
  ASSERT_TRUE(std::regex_search(where, mx, std::regex("Absolute upper-left X:\\s+(-?\\d+)"))) << where;
  ASSERT_TRUE(std::regex_search(where, my, std::regex("Absolute upper-left Y:\\s+(-?\\d+)"))) << where;
  const int x0 = std::stoi(mx[1]), y0 = std::stoi(my[1]);
  auto check = [&](const xvfb_shot& s, int row, xvfb_rgb want, const char* what) {
    for (int x : {0, 1, 640, 1279}) {
      xvfb_rgb p = s.at(x0 + x, y0 + row);
      EXPECT_EQ(p.r, want.r) << what << " row " << row << " column " << x;
      EXPECT_EQ(p.g, want.g) << what << " row " << row << " column " << x;
      EXPECT_EQ(p.b, want.b) << what << " row " << row << " column " << x;
    }
  };
  ASSERT_FALSE(shots[2].rgb.empty());
  for (int row : {0, 59, 60, 360, 659, 660, 719}) check(shots[0], row, {100, 40, 100}, "cross at 128");
  for (int row : {0, 360, 719}) check(shots[1], row, {164, 57, 164}, "brightness 127");
  for (int row : {0, 59, 660, 719}) check(shots[2], row, {0, 0, 0}, "blanked");
  for (int row : {60, 360, 659}) check(shots[2], row, {100, 40, 100}, "between the bands");

  platform_window_destroy(main_window);
  main_window = 0;
  for (auto& row : sources_table) row.dispatch = nullptr;
  source_host_reset();
  frames_free();
  quit_state = 0;
  pump_running = 0;
  platform_shutdown();
}

}  // namespace
