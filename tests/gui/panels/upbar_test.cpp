// The icon bar: rate colours, the icons' presses through gui_mouse_dispatch,
// the snapshot lamp lit by a script, the quit question and a golden picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "control/executor.h"
#include "control/snapshot.h"
#include "control/triggers.h"
#include "core/config_store.h"
#include "engine/engine_clock.h"
#include "engine/program_entry.h"
#include "gui/gui_draw.h"
#include "gui/panels/runtime_setup.h"
#include "gui/panels/structure_view.h"
#include "gui/panels/upbar.h"
#include "mixer/composer.h"
#include "mixer/monoscope.h"
#include "engine/engine_test_support.h"
#include "performer_test_support.h"

namespace {

class UpbarTest : public PerformerTest {
 protected:
  void SetUp() override {
    PerformerTest::SetUp();
    quit_state = 0;
    record_mode = 0;
    record_frame_count = 0;
    engine_settings.fps25 = 0;
    runtime_setup_shown = structure_shown = 0;
    runtime_setup_open();
    structure_open();
    upbar_open();
  }
  void TearDown() override {
    quit_state = 0;
    record_mode = 0;
    engine_settings.fps25 = 0;
    ini_clear();
    PerformerTest::TearDown();
  }
  // Pixel of the icon at cell column c of the bar, plus (dx, dy).
  void press(int column, int dx = 2, int dy = 2) { click(8 * (81 + column) + dx, dy); }
};

TEST(UpbarRateColour, BlendsTowardTheNextColourAndTurnsWhiteAbove31) {
  const struct {
    float rate;
    uint32_t colour;
  } cases[] = {{31.5f, 0xE9FFEA}, {40.0f, 0xFFFFFF}, {0.0f, 0xFF0000}, {26.0f, 0x00FF00}, {-3.0f, 0xFF0000},
               {2.5f, 0xFF1B00}};
  for (const auto& c : cases) EXPECT_EQ(upbar_rate_colour(c.rate), c.colour) << c.rate;
}

TEST(UpbarQuitPrompt, TextsFollowTheBlinkingSequence) {
  const struct {
    int32_t t;
    const char* text;
  } cases[] = {{0, "  Y"}, {450, "Y/N"}, {1600, "  N"}, {2000, "Y/N"}, {2798, "   "},
               {5600, "Y  "}, {5800, "Y/ "}, {6000, "Y/N"}, {5600 + 2598, "Y/N"}, {5600 + 2600, "   "}};
  for (const auto& c : cases) EXPECT_STREQ(quit_prompt_text(c.t), c.text) << c.t;
}

TEST(UpbarIconCopy, SmallFilesAreCopiedOnlyAsFarAsTheyReach) {
  picture icon{}, small{}, big{};
  picture_alloc32(&icon, 16, 16);
  picture_alloc32(&small, 8, 5);
  picture_alloc32(&big, 40, 40);
  memset(small.pixels, 0x7F, 8 * 5 * 4);
  memset(big.pixels, 0x11, 40 * 40 * 4);
  memset(icon.pixels, 0xEE, 16 * 16 * 4);
  upbar_icon_copy(icon, small);
  const uint32_t* p = reinterpret_cast<const uint32_t*>(icon.pixels);
  EXPECT_EQ(p[4 * 16 + 7], 0x7F7F7F7Fu);
  EXPECT_EQ(p[4 * 16 + 8], 0u);
  EXPECT_EQ(p[5 * 16 + 0], 0u);
  upbar_icon_copy(icon, big);
  EXPECT_EQ(p[15 * 16 + 15], 0x11111111u);
  picture empty{};
  upbar_icon_copy(icon, empty);
  EXPECT_EQ(p[0], 0u);
  for (picture* q : {&icon, &small, &big}) picture_free(q);
}

TEST_F(UpbarTest, GraphColoursInk13AndDrawsAFullBarAbove31) {
  fps_current = 40.0f;
  windows_update_all();
  EXPECT_EQ(ink_palette[13], 0xFFFFFFu);
  const uint32_t* px = reinterpret_cast<const uint32_t*>(upbar_graph.pixels);
  for (int y = 0; y < 31; y++) EXPECT_EQ(px[y * 80 + 79], 0xFFFFFFu) << y;
  fps_current = 4.0f;
  windows_update_all();
  // Five rows of bar from the bottom, the tip (fraction 0: dark grey) above.
  EXPECT_EQ(px[30 * 80 + 79], 0xFF3700u);
  EXPECT_EQ(px[26 * 80 + 79], 0xFF3700u);
  EXPECT_EQ(px[25 * 80 + 79], 0x404040u);
  EXPECT_EQ(px[30 * 80 + 78], 0xFFFFFFu) << "the graph scrolled left";
}

TEST_F(UpbarTest, RecordIconStartsThenRequestsTheStop) {
  const uint8_t want[3] = {1, 2, 2};
  record_frame_count = 77;
  for (uint8_t w : want) {
    press(21);
    EXPECT_EQ(record_mode, w);
  }
  EXPECT_EQ(record_frame_count, 0) << "a new recording counts from 0";
  EXPECT_STREQ(upbar_counter_text(0, nullptr), "0000");
  record_mode = 0;
  EXPECT_STREQ(upbar_counter_text(0, nullptr), "    ");
}

TEST_F(UpbarTest, Fps25OffRebasesTheClock) {
  static int32_t timer = 1000;
  engine_clock_set_timer([] { return timer; });
  engine_clock_reset();
  engine_clock_update();  // reference taken at 1000
  press(11);
  EXPECT_EQ(engine_settings.fps25, 1);
  EXPECT_FLOAT_EQ(fps_current, 25.0f);
  for (int i = 0; i < 50; i++) engine_clock_update();  // fixed steps: 2000 ms
  const int32_t fixed_now = engine_now;
  timer = 60000;  // much real time has passed meanwhile
  press(11);
  EXPECT_EQ(engine_settings.fps25, 0);
  engine_clock_update();
  EXPECT_EQ(engine_now, fixed_now) << "the engine time goes on without a jump";
  timer += 40;
  engine_clock_update();
  EXPECT_EQ(engine_now, fixed_now + 40);
  engine_clock_set_timer(nullptr);
  engine_clock_reset();
}

TEST_F(UpbarTest, MenuAndStructureAreNeverShownTogether) {
  press(34);
  EXPECT_TRUE(runtime_setup_shown);
  press(37, 4);
  EXPECT_TRUE(structure_shown);
  EXPECT_FALSE(runtime_setup_shown);
  EXPECT_FALSE(runtime_setup_window.shown);
  press(34);
  EXPECT_FALSE(structure_shown);
  EXPECT_TRUE(runtime_setup_shown);
  press(34);
  EXPECT_FALSE(runtime_setup_shown);
}

TEST_F(UpbarTest, SnapshotIconsRaiseTheirRequestsAndMonoscopeToggles) {
  screen_snapshot_request = state_snapshot_request = 0;
  press(25);
  EXPECT_EQ(screen_snapshot_request, 1);
  press(29);
  EXPECT_EQ(state_snapshot_request, 1);
  screen_snapshot_request = state_snapshot_request = 0;
  const uint8_t mono = monoscope_on;
  press(14);
  EXPECT_NE(monoscope_on, mono);
  monoscope_on = mono;
  // A press outside the hit area does nothing.
  press(25, 2, 20);
  EXPECT_EQ(screen_snapshot_request, 0);
}

// A script's `screenshot` line asks for the picture as the icon does, and
// lights the camera icon only while the GUI is shown: the icon's rows drop
// and come back over the next passes, drawn on the bar.
TEST_F(UpbarTest, TheScreenshotWordLightsTheCameraIconOnlyWhileTheGuiShows) {
  if (!open_pack()) GTEST_SKIP() << "no built pack";
  upbar_open();
  const uint8_t saved_on_display = engine_settings.gui_on_display;
  const int x0 = 8 * (81 + 25), w = upbar_snap_icon.width, h = upbar_snap_icon.height;
  auto shown = [&] {
    std::vector<uint32_t> out;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) out.push_back(px(x0 + x, y));
    return out;
  };
  auto screenshot_line = [](int32_t t) {
    record_event(t, "screenshot", nullptr, 0);
    records_replay(t, trigger_record_callback, record_execute);
  };
  settle();
  const std::vector<uint32_t> idle = shown();
  ASSERT_NE(std::count(idle.begin(), idle.end(), 0u), static_cast<long>(idle.size())) << "the icon is drawn";
  struct {
    uint8_t gui_shown;
    bool lit;
  } cases[] = {{0, false}, {1, true}};
  int32_t t = 0;
  for (const auto& c : cases) {
    engine_settings.gui_on_display = c.gui_shown;
    engine_settings.snapshot_request = 1;
    screen_snapshot_request = 0;
    screenshot_line(t += 100);
    EXPECT_EQ(screen_snapshot_request, 1) << int(c.gui_shown);
    EXPECT_EQ(engine_settings.snapshot_request, 0) << "a pending PrtSc is taken over";
    bool changed = false;
    for (int pass = 0; pass < 20; pass++) {
      windows_update_all();
      changed = changed || shown() != idle;
    }
    EXPECT_EQ(changed, c.lit) << int(c.gui_shown);
    EXPECT_EQ(shown(), idle) << "the icon comes back to rest";
  }
  engine_settings.gui_on_display = saved_on_display;
  screen_snapshot_request = 0;
}

// A snapshot that could not be written shows under the camera as a failed
// recording shows under the record icon, "FAIL", until one is written; the
// press animation stops at the failure, so the camera never bounces as after
// a good snapshot.
TEST_F(UpbarTest, AFailedSnapshotShowsFailUnderTheCameraAndStopsItsBounce) {
  const bool pack = open_pack();
  if (pack) upbar_open();
  std::vector<uint8_t> idle(upbar_snap_icon.pixels, upbar_snap_icon.pixels + 17 * 16 * 4);
  screen_snapshot_failed = 0;
  windows_update_all();
  EXPECT_EQ(cells_at(81 + 25, 2, 4), "    ");
  press(25);
  for (int i = 0; i < 4; i++) windows_update_all();
  if (pack) {
    EXPECT_NE(std::vector<uint8_t>(upbar_snap_icon.pixels, upbar_snap_icon.pixels + 17 * 16 * 4), idle)
        << "the press animation runs";
  }
  // The engine's tick serves the request and the write fails.
  screen_snapshot_request = 0;
  screen_snapshot_failed = 1;
  screen_snapshot_failures++;
  windows_update_all();
  EXPECT_EQ(cells_at(81 + 25, 2, 4), "FAIL");
  EXPECT_EQ(std::vector<uint8_t>(upbar_snap_icon.pixels, upbar_snap_icon.pixels + 17 * 16 * 4), idle)
      << "the camera stands still";
  for (int i = 0; i < 20; i++) windows_update_all();
  EXPECT_EQ(cells_at(81 + 25, 2, 4), "FAIL") << "the failure stays shown";
  // A snapshot that is written clears it; its animation runs to the end.
  press(25);
  screen_snapshot_request = 0;
  screen_snapshot_failed = 0;
  windows_update_all();
  EXPECT_EQ(cells_at(81 + 25, 2, 4), "    ");
  if (pack) {
    for (int i = 0; i < 3; i++) windows_update_all();
    EXPECT_NE(std::vector<uint8_t>(upbar_snap_icon.pixels, upbar_snap_icon.pixels + 17 * 16 * 4), idle);
  }
  for (int i = 0; i < 16; i++) windows_update_all();
}

TEST_F(UpbarTest, LogoTogglesTheAboutScreen) {
  about_screen_on = 0;
  press(41);
  EXPECT_EQ(about_screen_on, 1);
  press(41);
  EXPECT_EQ(about_screen_on, 0);
}

TEST_F(UpbarTest, QuitAsksAndTheAnswersEndOrCancel) {
  press(44);
  EXPECT_EQ(quit_state, 1);
  engine_now = 1000;
  windows_update_all();  // the question starts now
  EXPECT_EQ(cells_at(125, 3, 3), "  Y");
  engine_now = 1450;
  windows_update_all();
  EXPECT_EQ(cells_at(125, 3, 3), "Y/N");
  click(8 * (81 + 44) + 18, 8 * 3 + 2);  // N
  EXPECT_EQ(quit_state, 0);
  windows_update_all();
  EXPECT_EQ(quit_prompt_start, -1);
  EXPECT_EQ(cells_at(125, 3, 3), "   ");
  press(44);
  click(8 * (81 + 44) + 2, 8 * 3 + 2);  // Y
  EXPECT_EQ(quit_state, 2);
  quit_state = 0;
  ini_lines({"fastquit"});
  press(44);
  EXPECT_EQ(quit_state, 2);
}

TEST_F(UpbarTest, GoldenIconBar) {
  if (!open_pack()) GTEST_SKIP() << "no built pack";
  upbar_open();
  upbar_time_of_day = [] { return 12 * 3600 + 34 * 60 + 56; };
  fps_current = 24.5f;
  for (int i = 0; i < 3; i++) windows_update_all();
  cells_render(gui_state.surface, gui_state.pitch);
  expect_golden("upbar", 376, 40, gui_state.surface + 8 * 81, width);
}

}  // namespace
