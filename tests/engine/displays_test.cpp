#include "engine/displays.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "core/frames.h"
#include "core/log.h"
#include "engine/output_copy.h"
#include "engine/program_entry.h"
#include "engine/render_workers.h"
#include "gui/gui_state.h"
#include "platform/platform.h"

namespace {

int draws = 0;
// The output draw, counted.
void count_draw(uint8_t* pixels, int32_t pitch) {
  draws++;
  output_draw(pixels, pitch);
}

// Off-screen windows stand in for the monitors.
class Displays : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
    memset(&engine_settings, 0, sizeof engine_settings);
    engine_settings.display_primary = 0;
    engine_settings.display_secondary = -1;
    engine_settings.output_mode_width = 320;
    engine_settings.output_mode_height = 200;
    engine_settings.output_scanline_end = 199;
    frame_width = 320;
    frame_height = 200;
    frame.assign(320 * 201, 0xFF112233);
    frame_out = frame.data();
    engine_now = 0;
    last_output_recreate_time = 0;
    draws = 0;
    platform_window_desc d{};
    d.title = "full screen";
    d.width = 320;
    d.height = 200;
    d.kind = WINDOW_OUTPUT;
    fullscreen_window = platform_window_create(&d);
    ASSERT_NE(fullscreen_window, 0u);
    log_set_capture(&Displays::capture, this);
  }
  void TearDown() override {
    log_set_capture(nullptr, nullptr);
    display_release_all();
    display_list_clear();
    platform_window_destroy(fullscreen_window);
    fullscreen_window = 0;
    frame_out = nullptr;
    platform_shutdown();
  }
  static void capture(const char* text, void* self) { static_cast<Displays*>(self)->logged_.push_back(text); }
  int count(const std::string& t) const {
    int n = 0;
    for (const auto& l : logged_) n += l == t;
    return n;
  }
  std::vector<uint32_t> frame;
  std::vector<std::string> logged_;
};

TEST_F(Displays, ThePrimaryDriverEntryGivesWayToTheFirstMonitor) {
  display_list_t list{};
  display_enum_count = 0;
  const uint8_t m1[16] = {1, 2, 3};
  const uint8_t m2[16] = {4, 5, 6};
  EXPECT_EQ(display_enum_callback(nullptr, "primary", "drv", &list, 0), 1);
  EXPECT_EQ(display_enum_callback(m1, "one", "drv", &list, 0), 1);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.head->identifier[0], 1);
  EXPECT_EQ(list.head->identifier_ptr, list.head->identifier);
  EXPECT_EQ(display_enum_callback(m1, "one again", "drv", &list, 0), 1);
  EXPECT_EQ(list.count, 1) << "a known identifier is not added twice";
  EXPECT_EQ(display_enum_callback(m2, "two", "drv", &list, 1), 0) << "the third device counted ends it";
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(display_enum_callback(nullptr, "x", "drv", nullptr, 0), 0);
  display_device* d = list.head;
  while (d) {
    display_device* n = d->next;
    delete d;
    d = n;
  }
}

TEST_F(Displays, SetUpCreatesTheOutputDisplayAndFlipsItEveryFrame) {
  displays_setup();
  display_set_draw_callback(0, count_draw);
  EXPECT_EQ(displays_ready, 1);
  EXPECT_EQ(count("> primary < output: 320 200"), 1);
  display_device* d = display_find(0);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->device, 0u);
  displays_present();
  displays_present();
  EXPECT_EQ(draws, 2);
  std::vector<uint8_t> shown(320 * 200 * 4);
  ASSERT_EQ(platform_window_read(d->device, shown.data(), 320, 200), 0);
  EXPECT_EQ(shown[4 * (100 * 320 + 10)], 0x33) << "the output frame reached the window";
}

TEST_F(Displays, ARefusedOutputTriesHeight800Then1440x900ThenSwitchesOff) {
  const uint32_t live = fullscreen_window;
  fullscreen_window = live + 1000;  // no such window: every creation fails
  displays_setup();
  fullscreen_window = live;
  const std::vector<std::string> modes = {"> primary < output: 320 200", "> primary < output: 320 800",
                                          "> primary < output: 1440 900"};
  for (const auto& m : modes) EXPECT_EQ(count(m), 1) << m;
  EXPECT_EQ(count("> primary < can't init"), 1);
  EXPECT_EQ(engine_settings.display_primary, -1);
  EXPECT_EQ(displays_ready, 1);
  displays_present();
  EXPECT_EQ(count("recreate output"), 0) << "a switched-off display is never re-created";
}

TEST_F(Displays, ASecondDisplayOnOneMonitorIsSwitchedOff) {
  if (platform_display_count() > 1) GTEST_SKIP() << "two monitors here";
  engine_settings.display_secondary = 0;
  displays_setup();
  display_set_draw_callback(0, count_draw);
  EXPECT_EQ(count("DISPLAY_SECONDARY: no dual-head graphics card"), 1);
  EXPECT_EQ(engine_settings.display_secondary, -1);
  displays_present();
  EXPECT_EQ(draws, 1);
}

TEST_F(Displays, CreationNeedsALiveWindowAndADisplayWithoutCallbackIsNotDrawn) {
  ASSERT_EQ(display_enumerate(), 0);
  display_device* d = display_find(0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(display_create(d, 0, 1), DISPLAY_E_FAIL);
  EXPECT_EQ(display_create(d, 987654, 1), DISPLAY_E_FAIL);
  EXPECT_EQ(display_create_surfaces(d), DISPLAY_E_FAIL) << "no device yet";
  EXPECT_EQ(display_flip(d), DISPLAY_E_FAIL);
  ASSERT_EQ(display_create(d, fullscreen_window, 1), 0);
  ASSERT_EQ(display_create_surfaces(d), 0);
  EXPECT_EQ(display_flip(d), 0);
  EXPECT_EQ(draws, 0);
  display_release(d);
  display_release(d);  // a second release does nothing
  EXPECT_EQ(display_flip(d), DISPLAY_E_FAIL);
}

TEST_F(Displays, FailedOutputFlipsRecreateAtMostEvery250ms) {
  displays_setup();
  display_set_draw_callback(0, count_draw);
  display_device* d = display_find(0);
  ASSERT_NE(d, nullptr);
  // Losing the surfaces makes the next flip fail.
  d->front_surface = 0;
  engine_now = 100;
  displays_present();
  EXPECT_EQ(count("recreate output"), 0);
  EXPECT_EQ(d->front_surface, 0);
  engine_now = 300;
  displays_present();
  EXPECT_EQ(count("recreate output"), 1);
  EXPECT_EQ(last_output_recreate_time, 300);
  EXPECT_EQ(d->front_surface, 1) << "re-created";
  displays_present();
  EXPECT_GE(draws, 1);
}

TEST_F(Displays, DeviceLayerFillsAndFlipsEveryNode) {
  ASSERT_EQ(display_enumerate(), 0);
  display_set_mode(0, 320, 200, 32);
  ASSERT_EQ(display_create_all(fullscreen_window), 0);
  display_device* d = display_find(0);
  ASSERT_EQ(display_fill(d, 0xFF00C000), 0);
  std::vector<uint8_t> shown(320 * 200 * 4);
  ASSERT_EQ(platform_window_read(d->device, shown.data(), 320, 200), 0);
  EXPECT_EQ(shown[4 * (199 * 320 + 319) + 1], 0xC0);
  display_set_draw_callback(0, count_draw);
  EXPECT_EQ(display_flip_all(), 0);
  EXPECT_EQ(draws, 1);
  const uint8_t same[16] = {1, 0x56};
  EXPECT_EQ(display_add(same, 0), DISPLAY_E_FAIL) << "monitor 1 is in the list already";
}

TEST_F(Displays, RolesWithoutAListNodeAreSkipped) {
  display_list_clear();
  engine_settings.display_secondary = 0;
  displays_present();  // no node for either role: nothing happens
  EXPECT_EQ(draws, 0);
}

// The engine thread hands frames over while this thread, the main one,
// presents them and reads the window back between presents: every read is
// one whole frame, never older than the one read before, and once the
// engine stops the window holds its last frame. The output copy is split
// over the render workers of each mode.
TEST_F(Displays, TheWindowShowsOnlyWholeFramesWhileTheEngineGoesOn) {
  displays_setup();
  display_set_draw_callback(0, output_draw);
  display_device* d = display_find(0);
  ASSERT_NE(d, nullptr);
  constexpr uint32_t FRAMES = 40;
  auto colour = [](uint32_t k) { return (k * 0x030507u) & 0xFFFFFF; };
  // Each mode's frames follow the last mode's, whose last frame is still
  // on the screen when it starts.
  uint32_t first_k = 1;
  for (uint8_t mode : {0, 2, 4}) {
    ASSERT_TRUE(render_workers_start(mode));
    std::atomic<bool> done{false};
    // Halfway through, the engine waits (at most 5 s) until this thread has
    // read the window once: on a busy machine the engine could otherwise
    // hand over every frame before this thread first looks.
    std::atomic<int> reads_seen{0};
    std::thread engine([&] {
      for (uint32_t k = first_k; k < first_k + FRAMES; k++) {
        // The engine's own frame: no presenter reads it.
        for (uint32_t& px : frame) px = 0xFF000000 | colour(k);
        displays_present();
        if (k == first_k + FRAMES / 2)
          for (int waited = 0; reads_seen.load() == 0 && waited < 5000; waited++) platform_sleep_ms(1);
      }
      done = true;
    });
    std::vector<uint8_t> shown(320 * 200 * 4);
    uint32_t last = first_k - 1;
    int reads = 0, torn = 0, older = 0;
    // 1: one whole frame, k_out its number; 0: nothing shown yet to read;
    // -1: a mix of frames or a picture no frame was.
    auto read_whole = [&](uint32_t* k_out) {
      if (platform_window_read(d->device, shown.data(), 320, 200) != 0) return 0;
      const uint32_t* px = reinterpret_cast<const uint32_t*>(shown.data());
      const uint32_t first = px[0] & 0xFFFFFF;
      for (size_t i = 0; i < 320 * 200; i++)
        if ((px[i] & 0xFFFFFF) != first) return -1;
      for (uint32_t k = 0; k < 3 * FRAMES + 1; k++)
        if ((k > 0 && colour(k) == first) || (k == 0 && first == 0x112233)) {
          *k_out = k;
          return 1;
        }
      return -1;
    };
    while (!done.load()) {
      platform_main_wait(1);
      uint32_t k = 0;
      const int r = read_whole(&k);
      if (r < 0) torn++;
      if (r <= 0) continue;
      reads++;
      reads_seen = reads;
      if (k < last) older++;
      last = k;
    }
    engine.join();
    // The last hand-over is shown once this thread serves it; a busy machine
    // may take a while to get there.
    uint32_t final_k = 0;
    int final_read = 0;
    for (int waited = 0; waited < 5000; waited += 5) {
      platform_main_wait(5);
      final_read = read_whole(&final_k);
      if (final_read == 1 && final_k == first_k + FRAMES - 1) break;
    }
    EXPECT_EQ(final_read, 1) << "mode " << int(mode);
    EXPECT_EQ(final_k, first_k + FRAMES - 1) << "mode " << int(mode) << ": the last frame handed over is the one shown";
    EXPECT_EQ(torn, 0) << "mode " << int(mode);
    EXPECT_EQ(older, 0) << "mode " << int(mode);
    EXPECT_GT(reads, 0) << "mode " << int(mode);
    render_workers_end();
    first_k += FRAMES;
  }
  int32_t shows = 0;
  double show_ms = 0;
  displays_present_shows(&shows, &show_ms);
  EXPECT_GT(shows, 0);
}

}  // namespace
