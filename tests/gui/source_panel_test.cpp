// The header item every source panel begins with: its record, the black box
// it paints in the two update passes after each draw, and the cells it clears.
#include "gui/source_panel.h"

#include "../gui/gui_test_support.h"
#include "gui/gui_draw.h"

namespace {

class SourcePanelHeader : public GuiSurfaceTest {
 protected:
  static constexpr uint32_t PAPER = 0x00336699;
  test_window window;
  widget_custom header{};

  void SetUp() override {
    open_surface(400, 200);
    gui_state.redraw_frames = 2;
    header = source_panel_header();
  }
  void place(int cell_x, int cell_y) {
    window_init(&window, "TEST", cell_x, cell_y, 0, 0);
    window_add_item(&window, 0, 0, &header, item_custom);
    window_create_items(&window);
  }
  void paper() {
    for (int i = 0; i < width * height; i++) mem[GUARD + i] = PAPER;
  }
  // Pixels of the box's area that are black.
  int black_in_box(int x, int y) const {
    int n = 0;
    for (int yy = y; yy < y + 187; yy++)
      for (int xx = x; xx < x + 374; xx++) n += (px(xx, yy) & 0xFFFFFF) == 0;
    return n;
  }
};

TEST_F(SourcePanelHeader, RecordHoldsTheSharedCallbacks) {
  EXPECT_EQ(header.redraw, 0);
  EXPECT_EQ(header.update, source_panel_frame_draw);
  EXPECT_EQ(header.draw, source_panel_cells_clear);
  EXPECT_EQ(header.mouse, nullptr);
  EXPECT_EQ(header.draw_count, 0);
}

TEST_F(SourcePanelHeader, BoxInExactlyTheNextTwoUpdatePasses) {
  place(1, 1);  // the item at pixel (8, 8): the box at (9, 4)
  paper();
  window_update(&window);  // never drawn yet: nothing
  EXPECT_EQ(black_in_box(9, 4), 0);
  window_draw(&window);
  for (int pass = 0; pass < 4; pass++) {
    paper();
    window_update(&window);
    EXPECT_EQ(black_in_box(9, 4), pass < 2 ? 374 * 187 : 0) << pass;
    EXPECT_EQ(px(8, 4) & 0xFFFFFF, PAPER) << pass;   // one pixel right of the item
    EXPECT_EQ(px(9, 3) & 0xFFFFFF, PAPER) << pass;   // four pixels above it
  }
  EXPECT_TRUE(guards_intact());
}

TEST_F(SourcePanelHeader, NoBoxWithinFourPixelsOfTheTop) {
  place(1, 0);
  paper();
  window_draw(&window);
  window_update(&window);
  EXPECT_EQ(count_set(), width * height);
  for (int i = 0; i < width * height; i++) ASSERT_EQ(mem[GUARD + i] & 0xFFFFFF, PAPER);
  EXPECT_TRUE(guards_intact());
}

TEST_F(SourcePanelHeader, DrawClearsTheCellsRightOfTheItem) {
  open_surface(400, 240);
  place(2, 3);
  for (int i = 0; i < cell_screen.cols * cell_screen.rows; i++) cell_screen.chars[i] = 'x';
  window_draw(&window);
  auto ch = [](int x, int y) { return cell_screen.chars[y * cell_screen.cols + x]; };
  if (cell_screen.cols < 48 || cell_screen.rows < 26) GTEST_SKIP() << "cell screen too small";
  EXPECT_EQ(ch(3, 3), 255);
  EXPECT_EQ(ch(3 + 44, 3 + 21), 255);
  EXPECT_EQ(ch(2, 3), 'x');
  EXPECT_EQ(ch(3 + 45, 3), 'x');
  EXPECT_EQ(ch(3, 3 + 22), 'x');
}

}  // namespace
