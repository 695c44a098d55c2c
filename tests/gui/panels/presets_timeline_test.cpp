// The PRESETS and TIMELINE windows driven through gui_mouse_dispatch: pages,
// marks, timeline mode, the last-preset read-out, play and stop with their
// records, stepping, deleting, dragging on the ruler and golden pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "control/launcher.h"
#include "core/records.h"
#include "control/snapshot.h"
#include "control/timeline.h"
#include "core/config_store.h"
#include "gui/gui_draw.h"
#include "gui/panels/presets_window.h"
#include "gui/panels/timeline_windows.h"
#include "performer_test_support.h"
#include "support/temp_folder.h"

namespace {

class PresetsTimelineTest : public PerformerTest {
 protected:
  std::filesystem::path old_cwd_, root_;
  void SetUp() override {
    PerformerTest::SetUp();
    const std::string tmpl = temp_folder_make("vexaline-presets-");
    ASSERT_FALSE(tmpl.empty());
    root_ = tmpl;
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    std::filesystem::create_directory("dat");
    launcher_clear();
    timeline_clear();
    timeline_state = {};
    timeline_view = {0, 16, 0, 300000};
    ini_clear();
    presets_window_open();
    timeline_window_open();
    presets_page = 0;
    settle();
  }
  void TearDown() override {
    timeline_clear();
    timeline_state = {};
    launcher_clear();
    ini_clear();
    std::filesystem::current_path(old_cwd_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    PerformerTest::TearDown();
  }
  // Adds a preset file to the launcher (its next free slot).
  static void add_preset(const std::string& name) {
    std::ofstream(name, std::ios::binary) << "mixer,blur,1\n";
    ASSERT_EQ(launcher_add_preset(name.c_str(), 0), 0) << name;
  }
  // Pixel of grid cell i of the PRESETS window (grid at (0, 2), 6 pixels in).
  static int cell_x(int i) { return 8 * 129 + 6 + 46 * (i % 8) + 10; }
  static int cell_y(int i) { return 8 * (5 + 2) + 46 * (i / 8) + 10; }
  // Rows of the timeline at the given times, each naming preset "p<i>".
  static void rows_at(std::initializer_list<int32_t> times) {
    for (int32_t t : times) {
      timeline_row& r = timeline_rows[timeline_state.row_count];
      r = {};
      r.time = t;
      r.active = 1;
      r.preset = strdup(("p" + std::to_string(timeline_state.row_count)).c_str());
      timeline_state.row_count++;
    }
  }
  const record* find(const char* command, const char* value) const {
    for (const record* r = records_first(); r; r = r->next)
      if (strcmp(r->command, command) == 0 && r->value && strcmp(r->value, value) == 0) return r;
    return nullptr;
  }
};

TEST_F(PresetsTimelineTest, PageSpinnerWrapsFromBankSevenToZero) {
  // The right arrow of the spinner at (36, 49): after "PAGE n" (6 cells) and the left arrow.
  const int x = 8 * (129 + 36) + 8 * 8 + 4, y = 8 * (5 + 49) + 2;
  for (int i = 0; i < 7; i++) click(x, y);
  EXPECT_EQ(presets_page, 7);  // "PAGE 8" shows bank 7
  click(x, y);
  EXPECT_EQ(presets_page, 0);
  EXPECT_EQ(presets_grid.previous, -11) << "a page change redraws every cell";
}

TEST_F(PresetsTimelineTest, LeftClickChoosesRightClickMarksAndTimelineModeAddsRows) {
  add_preset("one.vxs");
  settle();
  click(cell_x(0), cell_y(0));
  ASSERT_NE(presets_last_name, nullptr);
  EXPECT_STREQ(presets_last_name, "one.vxs");
  EXPECT_EQ(timeline_state.row_count, 0) << "timeline mode is off";
  click(cell_x(0), cell_y(0), true);
  EXPECT_EQ(launcher_slot_type(0, 0), 1);
  click(cell_x(0), cell_y(0), true);
  EXPECT_EQ(launcher_slot_type(0, 0), 0);
  // Timeline mode: three clicks append three rows at the same cursor time.
  presets_timeline_mode = 1;
  timeline_view.cursor = 12345;
  for (int i = 0; i < 3; i++) click(cell_x(0), cell_y(0));
  ASSERT_EQ(timeline_state.row_count, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(timeline_rows[i].time, 12345);
    EXPECT_STREQ(timeline_rows[i].preset, "one.vxs");
    EXPECT_EQ(timeline_rows[i].active, 1);
  }
  // An empty slot takes no press; chosen otherwise, it leaves no last preset
  // and adds no row.
  click(cell_x(45), cell_y(45));
  EXPECT_STREQ(presets_last_name, "one.vxs");
  presets_cell_click(45, 1, 0);
  EXPECT_EQ(presets_last_name, nullptr);
  EXPECT_EQ(timeline_state.row_count, 3);
}

TEST_F(PresetsTimelineTest, LaunchPadPresetsAddRowsOnlyInTimelineMode) {
  add_preset("pad.vxs");
  timeline_add_row("pad.vxs");
  EXPECT_EQ(timeline_state.row_count, 0);
  presets_timeline_mode = 1;
  timeline_add_row("pad.vxs");
  timeline_add_row("nobody.vxs");
  ASSERT_EQ(timeline_state.row_count, 1);
  EXPECT_EQ(timeline_rows[0].launcher_data, launcher_slot_data(0, 0));
}

TEST_F(PresetsTimelineTest, LastPresetReadOut) {
  presets_last_name = nullptr;
  EXPECT_STREQ(presets_last_text(0, nullptr), "last~181~no preset           ");
  const std::string n25(25, 'a'), n40(40, 'b');
  presets_last_name = n25.c_str();
  EXPECT_EQ(std::string(presets_last_text(0, nullptr)), "last~181~" + n25);  // 34 in all
  presets_last_name = n40.c_str();
  EXPECT_EQ(std::string(presets_last_text(0, nullptr)), "last~181~" + std::string(32, 'b'));
  presets_last_name = "abc";
  EXPECT_EQ(std::string(presets_last_text(0, nullptr)), "last~181~abc" + std::string(17, ' '));
}

TEST_F(PresetsTimelineTest, UpdateAsksForAStateSnapshotOfTheLastPreset) {
  add_preset("upd.vxs");
  click(cell_x(0), cell_y(0));
  state_snapshot_request = 0;
  click(8 * (129 + 36) + 2, 8 * (5 + 51) + 2);
  EXPECT_EQ(state_snapshot_request, 1);
  EXPECT_STREQ(state_snapshot_name, "upd.vxs");
  state_snapshot_request = 0;
}

TEST_F(PresetsTimelineTest, PlayWithLoopSchedulesEarlierRowsAsDone) {
  rows_at({10000, 70000});
  timeline_rows[0].xfade = 1;
  timeline_rows[0].xfade_type = 5;  // motion
  timeline_rows[0].xfade_time = 2000;
  timeline_rows[1].xfade = 1;
  timeline_rows[1].xfade_time = 2000;  // cross
  timeline_state.loop = 1;
  timeline_state.loop_start = 60000;
  timeline_state.loop_end = 10;  // before the start: raised by the button
  timeline_button(0);
  EXPECT_EQ(engine_now, 60000);
  EXPECT_EQ(timeline_state.started, 1);
  EXPECT_EQ(timeline_state.loop_end, 60000);
  const record* a = find("insert", "p0");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->done, 1);
  const record* fade = find("fx_scene_fade", "2000,motion,10");
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->time, 9000);
  const record* b = find("insert", "p1");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->done, 0);
  const record* cross = find("fx_scene_fade", "2000,cross,10");
  ASSERT_NE(cross, nullptr);
  EXPECT_EQ(cross->time, 70000);
}

TEST_F(PresetsTimelineTest, PlayWithoutLoopStartsAtTimelineTimeAndStopClearsEverything) {
  rows_at({5000, 30000, 45000});
  timeline_rows[2].active = 0;
  ini_add_line("timeline_time=30000");
  timeline_button(0);
  EXPECT_EQ(engine_now, 30000);
  ASSERT_NE(find("insert", "p0"), nullptr);
  EXPECT_EQ(find("insert", "p0")->done, 0);
  EXPECT_EQ(find("insert", "p1")->time, 30000);
  EXPECT_EQ(find("insert", "p2"), nullptr) << "inactive rows are not played";
  record_event(31000, "mixer", "blur,3", 1);  // recorded input
  timeline_button(1);
  EXPECT_EQ(records_first(), nullptr);
  EXPECT_EQ(engine_now, 0);
  EXPECT_EQ(timeline_state.started, 0);
}

TEST_F(PresetsTimelineTest, RowsWithoutAPresetAreSkippedByPlay) {
  rows_at({1000, 2000});
  free(timeline_rows[0].preset);
  timeline_rows[0].preset = nullptr;
  timeline_button(0);
  EXPECT_EQ(records_count(), 1);
  EXPECT_NE(find("insert", "p1"), nullptr);
}

TEST_F(PresetsTimelineTest, LoopButtonsTakeTheCursorAndTheEndFollowsTheStart) {
  timeline_view.cursor = 90000;
  timeline_button(2);
  EXPECT_EQ(timeline_state.loop_start, 90000);
  EXPECT_EQ(timeline_state.loop_end, 90000) << "the end is raised to the start";
  timeline_view.cursor = 120000;
  timeline_button(3);
  EXPECT_EQ(timeline_state.loop_end, 120000);
}

TEST_F(PresetsTimelineTest, SteppingWrapsAndDoesNothingWithoutRows) {
  timeline_step(0);
  timeline_step(1);
  EXPECT_EQ(timeline_current_row, -1);
  rows_at({1000, 2000, 3000, 4000, 5000});
  timeline_row_select(0);
  timeline_step(0);
  EXPECT_EQ(timeline_current_row, 4);
  EXPECT_EQ(timeline_edit_time, 5000);
  timeline_step(1);
  EXPECT_EQ(timeline_current_row, 0);
}

TEST_F(PresetsTimelineTest, DeletingRowTwoOfFive) {
  rows_at({1000, 2000, 3000, 4000, 5000});
  timeline_row_select(2);
  EXPECT_TRUE(timeline_preset_window.shown);
  // The delete link at (68, 0) of TIMELINE PRESET, inside TIMELINE at (64, 2).
  click(8 * (64 + 68) + 2, 8 * (96 + 2) + 2);
  EXPECT_EQ(timeline_state.row_count, 4);
  EXPECT_EQ(timeline_rows[2].time, 4000);
  EXPECT_EQ(timeline_rows[3].time, 5000);
  EXPECT_STREQ(timeline_rows[2].preset, "p3");
  EXPECT_EQ(timeline_current_row, -1);
  EXPECT_FALSE(timeline_preset_window.shown);
  timeline_row_delete();  // no current row: nothing
  EXPECT_EQ(timeline_state.row_count, 4);
}

TEST_F(PresetsTimelineTest, ClickSelectsARowAndDragStopsBeforeTheRulerEnd) {
  rows_at({0, 20000});
  picture icon{};
  picture_alloc32(&icon, 40, 40);
  timeline_rows[0].launcher_data = timeline_rows[1].launcher_data = &icon;
  settle();
  // Row 0's icon at the ruler's left, 16 pixels below its top (ruler at (1, 4)).
  const int x0 = 8 + 5, y0 = 8 * (96 + 4) + 16 + 5;
  gui_state.event_kind = GUI_EVENT_POINTER;
  gui_state.pointer_x = x0;
  gui_state.pointer_y = y0;
  gui_state.button_left = gui_state.click_left = 1;
  gui_mouse_dispatch();
  EXPECT_EQ(timeline_current_row, 0);
  gui_state.click_left = 0;
  gui_state.pointer_x = 3000;  // far past the ruler's right end
  gui_mouse_dispatch();
  gui_state.button_left = 0;
  gui_mouse_dispatch();
  EXPECT_EQ(timeline_x_of(timeline_rows[0].time), 1552 - 8);
  EXPECT_EQ(timeline_rows[1].time, 20000);
  EXPECT_EQ(timeline_rows[0].preset[1], '0') << "rows keep their order";
  timeline_rows[0].launcher_data = timeline_rows[1].launcher_data = nullptr;
  picture_free(&icon);
}

// The drag's movement is the pointer's since the grab, kept between -x0 and
// W - x0 - 8 at every pointer position: on the ruler near its end, past it and
// before its start.
TEST_F(PresetsTimelineTest, RulerDragKeepsTheIconOnTheRulerWhereverThePointerIs) {
  struct Case {
    int grab;     // pixels right of the icon's left edge where it is grabbed
    int pointer;  // pointer x relative to the ruler during the drag
    int32_t dx;   // expected movement in pixels
  };
  const Case cases[] = {
      {2, 1551, 1552 - 262 - 8},   // still on the ruler, yet past the bound
      {2, 1549, 1552 - 262 - 8},   // likewise
      {2, 3000, 1552 - 262 - 8},   // past the ruler's end
      {30, 700, 700 - 262 - 30},   // within bounds: the pointer's movement
      {30, 1560, 1560 - 262 - 30}, // past the end, movement still within bounds
      {2, 100, 100 - 262 - 2},     // leftwards within bounds
      {30, 10, -262},              // on the ruler, before the lower bound
      {2, -50, -262},              // before the ruler's start
  };
  rows_at({60000});
  picture icon{};
  picture_alloc32(&icon, 40, 40);
  timeline_rows[0].launcher_data = &icon;
  const int P = 16 * 16384 / 1000;  // pixels per minute at scale 16
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "grab " << c.grab << " pointer " << c.pointer);
    timeline_rows[0].time = 60000;
    timeline_edit_time = 60000;  // the selected row's edit field writes it back
    settle();
    const int x0 = static_cast<int>(timeline_x_of(60000));
    ASSERT_EQ(x0, 262);
    gui_state.event_kind = GUI_EVENT_POINTER;
    gui_state.pointer_x = 8 + x0 + c.grab;
    gui_state.pointer_y = 8 * (96 + 4) + 16 + 5;
    gui_state.button_left = gui_state.click_left = 1;
    gui_mouse_dispatch();
    ASSERT_EQ(timeline_current_row, 0);
    gui_state.click_left = 0;
    gui_state.pointer_x = 8 + c.pointer;
    gui_mouse_dispatch();
    gui_state.button_left = 0;
    gui_mouse_dispatch();
    EXPECT_EQ(timeline_rows[0].time, 60000 + c.dx * 60000 / P);
  }
  timeline_rows[0].launcher_data = nullptr;
  picture_free(&icon);
}

TEST_F(PresetsTimelineTest, RulerGeometryHoldsBeyondSeventeenMinutes) {
  timeline_view.duration = 3600000;  // an hour
  timeline_view.position = 2048;
  timeline_view.scale = 16;
  const int64_t t = 3600000 + 60000;
  const int64_t x = timeline_x_of(t);
  EXPECT_GT(x, 0);
  EXPECT_LE(std::llabs(timeline_time_of(x) - t), 300);
  EXPECT_EQ(timeline_x_of(1000), -1) << "before the visible stretch";
}

TEST_F(PresetsTimelineTest, CursorFollowsTheClockWhilePlaying) {
  timeline_state.started = 1;
  engine_now = 4242;
  windows_update_all();
  EXPECT_EQ(timeline_view.cursor, 4242);
  timeline_state.started = 0;
}

TEST_F(PresetsTimelineTest, GoldenPresetsAndTimeline) {
  if (!open_pack()) GTEST_SKIP() << "no built pack";
  gui_patterns_load();
  presets_window_open();
  timeline_window_open();
  rows_at({5000, 40000});
  timeline_ruler_redraw();
  for (int i = 0; i < 3; i++) windows_update_all();
  cells_render(gui_state.surface, gui_state.pitch);
  expect_golden("presets", 376, 432, gui_state.surface + 8 * 5 * width + 8 * 129, width);
  expect_golden("timeline", 1568, 128, gui_state.surface + 8 * 96 * width, width);
}

}  // namespace
