// The info view: its histogram tables, the five panels, tab changes and the
// log scrolling.
#include <gtest/gtest.h>

#include <cstring>

#include "core/log.h"
#include "draw/gui_fonts.h"
#include "gui/panels/infoview.h"
#include "panels_test_support.h"

namespace {

// The tables are plain data once histogram_tables_fill() has run, so the entries are checked
// directly, with no window open. The first index of histogram_shades is the row, 33 being the
// bottom one, and the second is the level.
TEST(InfoviewTables, ShadesFadeAsListedAndColumnsSpreadTheBins) {
  histogram_tables_fill();
  // Bottom row first.
  const uint8_t level5[] = {212, 170, 127, 85, 42, 0};
  // For level 5, row i from the bottom holds 255 * (5 - i) / 6 rounded down: 212.5 gives 212, and
  // row 5 is already 0.
  for (int i = 0; i < 6; i++) EXPECT_EQ(histogram_shades[33 - i][5], level5[i]) << i;
  EXPECT_EQ(histogram_shades[33 - 6][5], 0);
  const uint8_t level16_head[] = {255, 254, 238, 222};
  // Above its full bottom row level 16 loses 16 per row: 254, 238, 222 and so on, which leaves 254
  // - 14 * 16 = 30 at row 15 and 14 at row 16.
  for (int i = 0; i < 4; i++) EXPECT_EQ(histogram_shades[33 - i][16], level16_head[i]) << i;
  EXPECT_EQ(histogram_shades[33 - 15][16], 30);
  EXPECT_EQ(histogram_shades[33 - 16][16], 14);
  EXPECT_EQ(histogram_shades[33 - 17][16], 0);
  // Level 33 is white from the bottom up to the fade of its top 16 rows.
  for (int r = 17; r < 34; r++) EXPECT_EQ(histogram_shades[r][33], 255) << r;
  // The division rounds down: column 73 gives 18615 / 147 = 126, and the last column, 147, reaches
  // 255 exactly.
  for (int c : {0, 1, 73, 100, 146, 147}) EXPECT_EQ(histogram_columns[c], c * 255 / 147) << c;
  EXPECT_EQ(histogram_columns[73], 126);
  EXPECT_EQ(histogram_columns[147], 255);
}

class InfoviewTest : public PanelSurfaceTest {
 protected:
  // The tab, the scroll position and the item's selection are globals, so they are reset before
  // infoview_open(); otherwise a test would start from what the one before it left.
  void SetUp() override {
    PanelSurfaceTest::SetUp();
    infoview_tab = 0;
    infoview_scroll = 0;
    infoview_tabs_item.selected = 0;
    infoview_open();
  }
  // Calls the tab's handler directly instead of clicking, so the item's selection has to be set by
  // hand to agree with it. settle() then runs the updates that draw the panel.
  void show_tab(int tab) {
    infoview_tabs_item.selected = tab;
    infoview_tab_select(tab);
    settle();
  }
  // The text picture equals a picture holding only these lines.
  void expect_text(const std::vector<std::pair<int, std::string>>& lines, int x = 0) {
    // The wanted lines are drawn with the same font into a blank picture and all 152 * 35 bytes
    // are compared. Leftover text anywhere therefore fails, and an empty list demands a blank
    // picture.
    picture want{};
    picture_alloc8(&want, 152, 35);
    for (const auto& l : lines) font_printf(&want, 200, x, l.first, 0, "%s", l.second.c_str());
    EXPECT_EQ(0, memcmp(want.pixels, infoview_text_picture.pixels, 152 * 35));
    picture_free(&want);
  }
  // First pixel of the panel's content: past the guard, then 12 rows below and 2 columns right of
  // the view's corner at cell (61, 89).
  const uint32_t* panel_origin() const { return mem.data() + GUARD + (89 * 8 + 12) * width + 61 * 8 + 2; }
};

TEST_F(InfoviewTest, RecordsTabShowsTheDueRecordsNewestAtTheBottom) {
  record_event(1000, "alpha", "1", 0);
  record_event(2000, "beta", nullptr, 0);
  record_event(3000, "gamma", "x,y", 0);
  record_event(9000, "later", "never", 0);  // not due: never shown
  engine_now = 5000;
  show_tab(2);
  // Lines are 7 rows apart and fill upwards from row 28. A record without a value ends after its
  // command, with no comma.
  expect_text({{28, "00:00:03.000,gamma,x,y\r\n"}, {21, "00:00:02.000,beta\r\n"}, {14, "00:00:01.000,alpha,1\r\n"}});
  expect_golden("infoview_records", 152, 48, mem.data() + GUARD + 89 * 8 * width + 61 * 8, width);
}

TEST_F(InfoviewTest, RecordsTabWithEveryRecordInTheFutureIsEmpty) {
  record_event(9000, "later", "never", 0);
  engine_now = 10;
  show_tab(2);
  expect_text({});
}

TEST_F(InfoviewTest, NorecordAndMissingMidiShowTheirNotices) {
  engine_settings.norecord = 1;
  // This record is due at time 0, so the notice must replace a line that would otherwise be
  // listed.
  record_event(0, "alpha", "1", 0);
  show_tab(2);
  expect_text({{20, "RECORD DISABLED"}}, 40);
  show_tab(4);
  expect_text({{20, "NO MIDI PRESENT"}}, 40);
}

TEST_F(InfoviewTest, MidiTabShowsTheFiveNewestMessages) {
  midi_inputs_open = 1;
  const char* lines[6] = {"1 - 2", "3 - 4", "b - 7f", "10 - 0", "7 - 40", "2a - 1"};
  for (int i = 0; i < 6; i++) snprintf(midi_monitor.history[i], sizeof midi_monitor.history[i], "%s", lines[i]);
  midi_monitor.newest_time = 1234;
  show_tab(4);
  // Five lines of 7 rows fill the 35-row picture, so the oldest of the six messages, "1 - 2",
  // drops out.
  expect_text({{28, "2a - 1"}, {21, "7 - 40"}, {14, "10 - 0"}, {7, "b - 7f"}, {0, "3 - 4"}});
  EXPECT_EQ(infoview_shown, 1234);
  expect_golden("infoview_midi", 152, 48, mem.data() + GUARD + 89 * 8 * width + 61 * 8, width);
}

TEST_F(InfoviewTest, HistogramAndEmptyPanelsMatchTheirPictures) {
  // A fixed test frame: a horizontal ramp of grey with a red band.
  for (int y = 0; y < frame_height; y++)
    for (int x = 0; x < frame_width; x++) {
      // The ramp runs from 0 at the left edge to exactly 255 at the last column, because it
      // divides by the width less one.
      const uint32_t v = static_cast<uint32_t>(x * 255 / (frame_width - 1));
      out_[y * frame_width + x] = y < 60 ? 0x00FF0000u : (v << 16 | v << 8 | v);
    }
  show_tab(0);
  expect_golden("infoview_histogram", 152, 48, mem.data() + GUARD + 89 * 8 * width + 61 * 8, width);
  show_tab(1);
  for (int y = 0; y < 35; y++)
    for (int x = 0; x < 148; x++) ASSERT_EQ(panel_origin()[y * width + x], 0u) << x << "," << y;
  expect_golden("infoview_empty", 152, 48, mem.data() + GUARD + 89 * 8 * width + 61 * 8, width);
}

TEST_F(InfoviewTest, LogTabPrintsTheNewestEntriesAndScrollsNoFurtherThanZero) {
  for (int i = 0; i < 7; i++) log_line("info view test line %d", i);
  show_tab(3);
  // The messages themselves, newest at the bottom (not the splash's tokens).
  expect_text({{28, "info view test line 6"},
               {21, "info view test line 5"},
               {14, "info view test line 4"},
               {7, "info view test line 3"},
               {0, "info view test line 2"}});
  expect_golden("infoview_log_frame", 152, 12, mem.data() + GUARD + 89 * 8 * width + 61 * 8, width);

  // Each step starts from the scroll the one before left: -3 from 0 stays at 0, 2 gives 2, one
  // notch with Ctrl adds five to make 7, and -20 stops at 0.
  struct step {
    int wheel;
    bool ctrl;
    int scroll;
  } steps[] = {{-3, false, 0}, {2, false, 2}, {1, true, 7}, {-20, false, 0}};
  for (const step& s : steps) {
    gui_state.wheel = s.wheel;
    input_event.left_ctrl = s.ctrl ? 1 : 0;
    infoview_watch(4);
    EXPECT_EQ(infoview_scroll, s.scroll);
    EXPECT_EQ(infoview_shown, 0);  // the log panel is drawn again
  }
  input_event.left_ctrl = 0;
  // Scrolled past the oldest entry: an empty panel.
  infoview_scroll = 100000;
  // Writing infoview_scroll directly bypasses infoview_watch(), so the redraw it would ask for is
  // requested by hand.
  infoview_shown = 0;
  settle();
  expect_text({});
}

TEST_F(InfoviewTest, ChoosingTheChosenTabAgainChangesNothing) {
  show_tab(2);
  infoview_shown = 77;
  gui_state.click_left = 1;
  gui_state.pointer_x = 61 * 8 + 90;  // inside tab 2
  gui_state.pointer_y = 89 * 8 + 6;
  gui_mouse_dispatch();
  EXPECT_EQ(infoview_tab, 2);
  gui_state.click_left = 0;
  // The outline takes the colour of the chosen tab.
  const uint32_t outline = mem[GUARD + (89 * 8 + 4) * width + 61 * 8 + 100];
  EXPECT_EQ(outline & 0xFFFFFF, 0x088DE2u);
}

TEST_F(InfoviewTest, ClickingAnotherTabSwitchesThePanel) {
  gui_state.pointer_x = 61 * 8 + 120;  // tab 3 (the log)
  gui_state.pointer_y = 89 * 8 + 6;
  gui_state.click_left = 1;
  gui_state.event_kind = GUI_EVENT_POINTER;
  gui_mouse_dispatch();
  gui_state.click_left = 0;
  EXPECT_EQ(infoview_tab, 3);
  // No settle() follows the dispatch, so this is the value the switch itself leaves.
  EXPECT_EQ(infoview_shown, -1);
}

}  // namespace
