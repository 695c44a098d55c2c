// The engine in a window on a virtual X server, with a moving test source:
// what a person sees changes from one second to the next, and a stop that
// comes while the engine is still starting ends the run. The test process
// plays the main thread (pump) and runs the engine thread as the program does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/engine_thread.h"
#include "core/frame_pool.h"
#include "core/memory.h"
#include "engine/program_entry.h"
#include "engine_test_support.h"
#include "platform/platform.h"
#include "../platform/wait_until.h"
#include "../platform/xvfb_server.h"
#include "core/test_sources.h"

namespace {

std::atomic<int> director_ticks{0};

// Puts the moving source on slot 0 on the first tick.
void director_dispatch(uint8_t command, source_ctx* ctx) {
  if (command == cmd_tick && ++director_ticks == 1) slot_set_source(0, source_row_find("plasma"));
  static int32_t block;
  ctx->param_block = &block;
  ctx->param_size = sizeof block;
}

// Pixels of a screenshot that are not black.
size_t lit_bytes(const xvfb_shot& s) {
  size_t n = 0;
  for (char c : s.rgb) n += c != 0;
  return n;
}

class EngineWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!server.start("800x600x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
    started = true;
    platform_desktop_size(&desktop_width, &desktop_height);
    engine_test_reset(320, 180);
    frames_free();
    stamp_reset();
    stamp_fill = true;
    director_ticks = 0;
    ini_lines({"noloader", "nosound", "gui_windowed", "render_mth=0", "source_genetron",
               "source_genetron_overcontrol", "source_plasma"});
    sources_table[source_row_find("genetron")].dispatch = director_dispatch;
    sources_table[source_row_find("plasma")].dispatch = stamp_dispatch;
    ASSERT_NE(test_show_window(), 0u);
  }
  void TearDown() override {
    if (!started) return;
    platform_window_destroy(main_window);
    main_window = 0;
    for (auto& row : sources_table) row.dispatch = nullptr;
    source_host_reset();
    frames_free();
    quit_state = 0;
    pump_running = 0;
    platform_shutdown();
  }
  XvfbServer server;
  bool started = false;
  log_lines log;
};

TEST_F(EngineWindow, TwoScreenshotsASecondApartOfAMovingSourceDiffer) {
  // The shots are taken while the main thread keeps pumping; the run is
  // stopped whatever happens, so the engine never outlives the test.
  xvfb_shot first, second;
  std::thread watcher([&] {
    // Each shot waits for frames, not for the clock: under a thread sanitizer
    // on a busy machine the engine may take many seconds to start and make a
    // handful of frames a second. The first shot comes after more than 30
    // frames, the second at least a second and a few more frames later.
    if (wait_until([] { return engine_running != 0; }) &&
        wait_until([] { return director_ticks.load() > 30 && stamp_counts[0].load() > 30; })) {
      first = server.screenshot("first");
      const uint32_t shown = stamp_counts[0].load();
      platform_sleep_ms(1000);
      wait_until([&] { return stamp_counts[0].load() > shown + 2; });
      second = server.screenshot("second");
    }
    quit_state = 2;
  });
  run_engine();
  watcher.join();

  EXPECT_GT(director_ticks.load(), 30);  // frames ran at the paced rate
  EXPECT_GT(stamp_counts[0].load(), 30u);
  ASSERT_FALSE(first.rgb.empty());
  ASSERT_EQ(first.rgb.size(), second.rgb.size());
  EXPECT_GT(lit_bytes(first), size_t(320 * 180));  // the window shows the source
  EXPECT_NE(first.rgb, second.rgb);
}

// The program's own start: no window yet when the engine thread starts. The
// main thread makes the main window (hidden, with its renderer) while the
// engine reads its data, and the windowed show takes that window: it is shown
// and holds the source.
TEST_F(EngineWindow, AShowStartedWithoutAWindowShowsTheWindowTheMainThreadMade) {
  platform_window_destroy(main_window);
  main_window = 0;
  engine_settings.gui_windowed = 1;
  xvfb_shot shot;
  bool shown = false;
  uint32_t window = 0;
  std::thread watcher([&] {
    if (wait_until([] { return engine_running != 0; }) &&
        wait_until([] { return director_ticks.load() > 30 && stamp_counts[0].load() > 30; })) {
      window = main_window;
      shown = platform_window_shown(window);
      shot = server.screenshot("own");
    }
    quit_state = 2;
  });
  run_engine();
  watcher.join();
  EXPECT_NE(window, 0u);
  EXPECT_TRUE(shown);
  EXPECT_GT(lit_bytes(shot), size_t(320 * 180));
}

// The main thread leaves its start-up wait while the engine thread is still
// making its windows: it must not read what that thread is still writing
// (the thread sanitizer saw the main window's handle read unsynchronised),
// and the run still ends.
TEST_F(EngineWindow, AStopWhileTheEngineStartsEndsTheRun) {
  std::thread stopper([] {
    platform_sleep_ms(20);
    quit_state = 2;
  });
  run_engine();
  stopper.join();
  EXPECT_EQ(engine_running.load(), 0);
}

}  // namespace
