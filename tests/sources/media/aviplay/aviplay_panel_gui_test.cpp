// The clip player's panel driven as a performer drives it: the panel window on
// a GUI surface, slot 0 of the host holding the player, and every press, drag
// and wheel turn routed through the GUI, which copies the slot's block into
// the panel's block around it and back afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "aviplay_fixture.h"
#include "core/crand.h"
#include "engine/gui_surface.h"
#include "engine/window_events.h"
#include "gui/gui_windows.h"
#include "sources/media/aviplay/aviplay_panel_parts.h"
#include "sources/media/aviplay/clip_maker.h"

namespace {

constexpr int WX = 2, WY = 3;  // the panel window's cell
constexpr int GRID_X = 8 * (WX + 1), GRID_Y = 8 * (WY + 12);
constexpr int BAR_X = 8 * (WX + 12), BAR_Y = 8 * WY;
constexpr int PREVIEW_X = 8 * (WX + 1), PREVIEW_Y = 8 * WY;

class AviplayPanelGui : public AviplayTest {
 protected:
  void SetUp() override {
    AviplayTest::SetUp();
    memcpy(saved_table_, sources_table, sizeof saved_table_);
    memcpy(saved_slots_, source_slots, sizeof saved_slots_);
    defaults(0);
    memset(sources_table, 0, sizeof sources_table);
    sources_table[0] = {aviplay_dispatch, "aviplay", "aviplay", SOURCE_FLAG_SOURCE, SOURCE_LOADED, nullptr,
                        &aviplay_static, static_cast<int32_t>(sizeof(aviplay_params))};
    for (source_slot& s : source_slots) {
      s = source_slot{};
      s.source = -1;
      s.speed = 100;
    }
    source_slots[0].source = 0;
    source_slots[0].buffer = static_cast<uint8_t*>(slot_buffer(0));
    gui_slot = 0;

    gui_state.surface_width = SURFACE_W;
    gui_state.surface_height = SURFACE_H;
    gui_setup(1);
    windows_forget_all();
    gui_state.windowed = 1;
    surface_.assign(static_cast<size_t>(SURFACE_W) * SURFACE_H, 0);
    gui_state.surface = surface_.data();
    gui_state.pitch = SURFACE_W * 4;
    gui_surface.dirty_count = 0;
    gui_state.pointer_x = gui_state.pointer_y = -100;

    source_ctx ctx = command(0, cmd_panel);
    ASSERT_EQ(ctx.panel, &aviplay_window);
    saved_place_[0] = aviplay_window.x;
    saved_place_[1] = aviplay_window.y;
    saved_place_[2] = aviplay_window.w;
    saved_place_[3] = aviplay_window.h;
    aviplay_window.x = WX;
    aviplay_window.y = WY;
    aviplay_window.w = 60;
    aviplay_window.h = 25;
    window_register(&aviplay_window);
    window_draw(&aviplay_window);
    // Without their picture the markers draw nothing over the track.
    saved_icons_ = aviplay_pics.icons;
    aviplay_pics.icons = picture{};
    ASSERT_TRUE(make_clip("dat/aviplay/a.avi", "mjpeg", 64, 48, 100));
  }
  void TearDown() override {
    aviplay_window.shown = 0;
    aviplay_window.x = saved_place_[0];
    aviplay_window.y = saved_place_[1];
    aviplay_window.w = saved_place_[2];
    aviplay_window.h = saved_place_[3];
    aviplay_pics.icons = saved_icons_;
    windows_forget_all();
    gui_state.surface = nullptr;
    gui_state.capture = 0;
    gui_state.captured = 0;
    gui_state.click_left = gui_state.click_right = gui_state.button_left = gui_state.button_right = 0;
    gui_state.wheel = 0;
    memcpy(sources_table, saved_table_, sizeof saved_table_);
    memcpy(source_slots, saved_slots_, sizeof saved_slots_);
    AviplayTest::TearDown();
  }

  // One GUI update as a frame runs it: the slot's block in and out around it.
  void update() {
    slot_params_save(gui_slot);
    windows_update_all();
    slot_params_restore(gui_slot);
  }
  void pointer_event(int x, int y) {
    gui_state.event_kind = GUI_EVENT_POINTER;
    gui_state.pointer_x = x;
    gui_state.pointer_y = y;
    gui_mouse_dispatch();
  }
  // A press and release at GUI pixel (x, y).
  void click(int x, int y, bool right = false) {
    update();
    (right ? gui_state.click_right : gui_state.click_left) = 1;
    (right ? gui_state.button_right : gui_state.button_left) = 1;
    pointer_event(x, y);
    gui_state.click_left = gui_state.click_right = 0;
    pointer_event(x, y);
    gui_state.button_left = gui_state.button_right = 0;
    pointer_event(x, y);
  }
  // A press at (x0, y), moved with the button held to (x1, y), released.
  void drag(int x0, int x1, int y) {
    update();
    gui_state.click_left = gui_state.button_left = 1;
    pointer_event(x0, y);
    gui_state.click_left = 0;
    pointer_event(x1, y);
    gui_state.button_left = 0;
    pointer_event(x1, y);
  }
  void wheel(int x, int y, int steps) {
    gui_state.wheel = steps;
    pointer_event(x, y);
    gui_state.wheel = 0;
  }
  // The centre of grid cell i, in GUI pixels.
  static int cell_x(int i) {
    static constexpr int row_offset[3] = {0, 7, 28};
    return GRID_X + (i % 10) * 36 + row_offset[i / 10] + 18;
  }
  static int cell_y(int i) { return GRID_Y + (i / 10) * 27 + 13; }
  static int stop_x() { return 8 * (WX + 14) + 92 + 5; }
  static int stop_y() { return 8 * (WY + 3) + 6 + 5; }
  // A clip of the test's one file, with a key in bank 0 and maybe a group.
  static int32_t clip(char key, const char* name, const char* group = "") {
    const int32_t i = add_clip(0, key, name);
    snprintf(clips[i].file, sizeof clips[i].file, "dat\\aviplay\\a.avi");
    snprintf(clips[i].group, sizeof clips[i].group, "%s", group);
    clips[i].open = 0;
    return i;
  }
  aviplay_params& slot() { return P(0); }
  uint32_t px(int x, int y) const { return surface_[static_cast<size_t>(y) * SURFACE_W + x]; }

  static constexpr int SURFACE_W = 640, SURFACE_H = 400;
  std::vector<uint32_t> surface_;
  source_entry saved_table_[SOURCE_ROW_COUNT + 1];
  source_slot saved_slots_[SLOT_COUNT];
  picture saved_icons_{};
  int saved_place_[4] = {};
};

TEST_F(AviplayPanelGui, ClickOnAUsedCellPutsItsClipOnTheSlot) {
  const int32_t q = clip('Q', "q");
  const int32_t s = clip('S', "s");  // second row, shifted by its offset
  const int32_t m = clip('M', "m");  // third row
  struct row {
    int cell;
    bool right;
    int32_t want;
  } const rows[] = {{0, false, q}, {11, true, s}, {26, false, m}, {1, false, m} /* no clip on W */,
                    {0, true, q}};
  int32_t before = -1;
  for (const row& r : rows) {
    click(cell_x(r.cell), cell_y(r.cell), r.right);
    ASSERT_EQ(slot().clip, r.want) << "cell " << r.cell;
    EXPECT_EQ(slot().reader.is_open, 1) << "cell " << r.cell;
    EXPECT_EQ(clips[r.want].users, 1) << "cell " << r.cell;
    if (before != -1 && before != r.want) {
      EXPECT_EQ(clips[before].users, 0) << "cell " << r.cell;
    }
    before = r.want;
    update();
    EXPECT_EQ(aviplay_live_cell, r.cell == 1 ? 26 : r.cell) << "the live cell follows the clip";
  }
  // The slot plays what was clicked: its render fetches from the open reader.
  render(0);
  EXPECT_NE(slot().pixels, nullptr);
}

TEST_F(AviplayPanelGui, StopWithGroupPlayPicksTheDrawnMemberAndTheTimerRuns) {
  const int32_t members[3] = {clip('Q', "g1", "g"), clip('E', "g2", "g"), clip('R', "g3", "g")};
  clip('W', "loner", "h");  // another group, between the members in table order
  const int32_t other = clip('T', "other");
  std::set<int32_t> picked;
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    click(cell_x(4), cell_y(4));  // T: a clip outside the group
    ASSERT_EQ(slot().clip, other);
    snprintf(slot().group, sizeof slot().group, "g");
    slot().group_period = 4000;
    slot().group_timer = 1500;
    csrand(seed);
    const int32_t want = members[crand() % 3];
    csrand(seed);
    click(stop_x(), stop_y());
    ASSERT_EQ(slot().clip, want) << "seed " << seed;
    EXPECT_EQ(slot().reader.is_open, 1);
    EXPECT_EQ(clips[other].users, 0);
    EXPECT_EQ(slot().group_timer, 4000) << "seed " << seed;
    picked.insert(want);
    // Group play goes on: the timer runs down and the next member follows.
    tick(0, 40);
    EXPECT_EQ(slot().group_timer, 3960);
    for (int n = 0; n < 100 && slot().group_timer > 40; ++n) tick(0, 40);
    tick(0, 40);
    EXPECT_EQ(slot().group_timer, 4000);
    EXPECT_TRUE(slot().clip == members[0] || slot().clip == members[1] || slot().clip == members[2]);
    slot().group_timer = 0;
  }
  EXPECT_EQ(picked.size(), 3u) << "every member can be drawn";
}

// The playhead grabbed at its pixel and dragged along the 160-pixel track.
TEST_F(AviplayPanelGui, DraggingThePlayheadSeeksToTheFrameUnderIt) {
  const int32_t q = clip('Q', "q");
  click(cell_x(0), cell_y(0));
  ASSERT_EQ(slot().clip, q);
  struct row {
    bool paused, fields;
    int32_t frame;  // before the drag
    int to;         // track pixel the pointer ends on (past the end: held at the end)
    int32_t frame_after, step_after;
  } const rows[] = {
      {false, false, 0, 80, 49, 0},    // 80 x 99 / 159
      {false, false, 50, 159, 99, 0},  // the last pixel is the last frame
      {false, false, 99, 400, 99, 0},  // past the end
      {false, false, 99, -30, 0, 0},   // before the start
      {true, false, 10, 80, 10, 39},   // paused: a step there, taken at the next tick
      {true, true, 20, 80, 20, 78},    // fields: to field 2 v
  };
  for (const row& r : rows) {
    clips[q].deinterlace = r.fields ? 1 : 0;
    slot().paused = r.paused ? 1 : 0;
    slot().frame = slot().anchor_frame = slot().pause_frame = r.frame;
    slot().step = 0;
    engine_now += 1000;
    const int head = r.fields ? (r.frame / 2) * 159 / 99 : r.frame * 159 / 99;
    drag(BAR_X + head, BAR_X + r.to, BAR_Y + 8);
    EXPECT_EQ(slot().frame, r.frame_after) << r.frame << " to " << r.to;
    EXPECT_EQ(slot().step, r.step_after) << r.frame << " to " << r.to;
    if (!r.paused) {
      EXPECT_EQ(slot().anchor_frame, r.frame_after);
      EXPECT_EQ(slot().anchor_time, engine_now);
    }
  }
  // The paused step lands on the field the pointer chose.
  tick(0, 20);
  EXPECT_EQ(slot().frame, 98);
  // A press on the track away from the playhead moves nothing.
  clips[q].deinterlace = 0;
  slot().paused = 0;
  slot().frame = slot().anchor_frame = 10;
  drag(BAR_X + 120, BAR_X + 140, BAR_Y + 8);
  EXPECT_EQ(slot().frame, 10);
}

TEST_F(AviplayPanelGui, TimeBarShowsTheRangeInTheSlotColour) {
  const int32_t q = clip('Q', "q");
  click(cell_x(0), cell_y(0));
  ASSERT_EQ(slot().clip, q);
  auto rgb = [](int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); };
  const uint32_t grey = rgb(128, 128, 128);
  const uint32_t untouched = rgb(1, 2, 3);
  struct row {
    int32_t gui_slot, start, end;
    uint32_t colour;
    int first, last;  // the coloured pixels of the track
  } const rows[] = {
      {0, 0, 99, rgb(155, 25, 25), 0, 159},    // the whole clip: the whole track
      {0, 10, 60, rgb(155, 25, 25), 16, 96},   // 10 x 159 / 99, 60 x 159 / 99
      {1, 0, 30, rgb(25, 120, 25), 0, 48},     // from frame 0: no grey on the left
      {3, 70, 99, rgb(170, 170, 170), 112, 159},
      {2, 1, 99, rgb(25, 25, 170), 1, 159},     // one pixel in: not painted grey either
  };
  for (const row& r : rows) {
    // The slot is shown in another GUI slot: its block moves with it.
    if (r.gui_slot != gui_slot) {
      source_slots[r.gui_slot] = source_slots[gui_slot];
      source_slots[gui_slot].source = -1;
      gui_slot = r.gui_slot;
    }
    slot().range_start = r.start;
    slot().range_end = r.end;
    slot().paused = 1;
    slot().frame = slot().pause_frame = r.start;
    const int y = BAR_Y + 12;  // a row inside the track
    for (int x = 0; x < 160; ++x) surface_[static_cast<size_t>(y) * SURFACE_W + BAR_X + x] = untouched;
    for (int n = 0; n < 3; ++n) update();
    for (int x = 0; x < 160; ++x) {
      const uint32_t want = x >= r.first && x <= r.last ? r.colour : (x == 0 && r.first == 1 ? untouched : grey);
      ASSERT_EQ(px(BAR_X + x, y), want) << "slot " << r.gui_slot << " pixel " << x;
    }
  }
}

TEST_F(AviplayPanelGui, WheelOverPreviewOrBarStepsOnlyWhilePaused) {
  const int32_t q = clip('Q', "q");
  click(cell_x(0), cell_y(0));
  ASSERT_EQ(slot().clip, q);
  struct row {
    bool paused;
    int x, y;  // relative to the preview item
    int steps;
    int32_t want;
  } const rows[] = {
      {true, 0, 0, 3, 3},      {true, 79, 59, -2, -2}, {true, 88, 0, 5, 5},  {true, 247, 22, -1, -1},
      {true, 84, 10, 3, 0},    {true, 248, 5, 3, 0},   {true, 100, 23, 3, 0}, {true, 40, 30, 0, 0},
      {false, 40, 30, 3, 0},
  };
  for (const row& r : rows) {
    slot().paused = r.paused ? 1 : 0;
    slot().step = 0;
    wheel(PREVIEW_X + r.x, PREVIEW_Y + r.y, r.steps);
    EXPECT_EQ(slot().step, r.want) << r.x << "," << r.y << " paused " << r.paused;
  }
  // The next tick takes the step; a second turn before it replaces the first.
  slot().paused = 1;
  slot().pause_frame = slot().frame = 50;
  slot().step = 0;
  wheel(PREVIEW_X + 40, PREVIEW_Y + 30, 4);
  wheel(PREVIEW_X + 40, PREVIEW_Y + 30, -3);
  tick(0, 20);
  EXPECT_EQ(slot().frame, 47);
  EXPECT_EQ(slot().step, 0);
}

}  // namespace
