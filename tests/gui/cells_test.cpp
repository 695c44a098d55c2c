/*
 * Checks the text-cell layer of the GUI: markup strings and fills go into the cell_screen arrays,
 * and cells_render paints changed cells as 8 x 8 pixel blocks on a surface. The tests write cells,
 * render, then read back the arrays or the pixels. A change is drawn over two render passes and
 * counted down in cell_screen.attrs, so the number and order of render calls matter.
 */
#include "gui/cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/engine_clock.h"
#include "gui_test_support.h"
#include "picture/picture.h"
#include "support/temp_folder.h"

namespace {

// The arrays are stored row by row: in 8 columns, cell (4, 3) is index 3 * 8 + 4 = 28. The range
// is not checked here.
class CellsTest : public GuiSurfaceTest {
 protected:
  int at(int x, int y) const { return y * cell_screen.cols + x; }
  uint8_t ch(int x, int y) const { return cell_screen.chars[at(x, y)]; }
  uint8_t co(int x, int y) const { return cell_screen.colours[at(x, y)]; }
  void render() { cells_render(gui_state.surface, gui_state.pitch); }
};

TEST_F(CellsTest, GridFollowsThePixelSize) {
  EXPECT_EQ(cell_screen.cols, 8);
  EXPECT_EQ(cell_screen.rows, 6);
  EXPECT_EQ(ch(0, 0), 255) << "starts transparent";
}

TEST_F(CellsTest, MarkupColoursGlyphsAndLengths) {
  // #0a# sets the colour byte and ~65~ prints a glyph by decimal number, so ten characters of
  // markup fill three cells.
  cells_printf(0, 0, "#0a#AB~65~");
  EXPECT_EQ(ch(0, 0), 'A');
  EXPECT_EQ(ch(1, 0), 'B');
  EXPECT_EQ(ch(2, 0), 65);
  EXPECT_EQ(co(0, 0), 0x0a);
  EXPECT_EQ(ch(3, 0), 255);
  EXPECT_EQ(markup_visible_length("#0a#AB~65~"), 3);
  cells_printf(0, 1, "~~##^^");
  EXPECT_EQ(ch(0, 1), '~');
  EXPECT_EQ(ch(1, 1), '#');
  EXPECT_EQ(ch(2, 1), '^');
  EXPECT_EQ(markup_visible_length("~~##^^"), 4);
  // Glyph numbers keep their low byte: 300 - 256 = 44.
  cells_printf(0, 2, "~300~x~12");
  EXPECT_EQ(ch(0, 2), 44);
  EXPECT_EQ(ch(1, 2), 'x');
  EXPECT_EQ(ch(2, 2), 1) << "an unterminated glyph code prints glyph 1";
  // After ^A a lower-case letter prints as its capital, after ^O the digits 0 and 9 become glyphs
  // 0 and 9, and ^+ leaves z with a redraw count of 2.
  cells_printf(0, 3, "^Aab^O09^+z");
  EXPECT_EQ(ch(0, 3), 'A');
  EXPECT_EQ(ch(2, 3), 0);
  EXPECT_EQ(ch(3, 3), 9);
  EXPECT_EQ(cell_screen.attrs[at(4, 3)] & 0x7F, 2) << "forced redraw";
  cells_printf(0, 4, "#z5#Q");
  EXPECT_EQ(co(0, 4), 0x05) << "a non-hex first digit shifts the current ink up";
}

TEST_F(CellsTest, PrintingClipsToTheGrid) {
  cells_printf(5, 0, "abcdef");
  EXPECT_EQ(ch(5, 0), 'a');
  EXPECT_EQ(ch(7, 0), 'c');
  EXPECT_EQ(ch(0, 1), 255) << "nothing wraps";
  // From column -2, a and b fall left of the grid and c lands in column 0.
  cells_printf(-2, 2, "abcd");
  EXPECT_EQ(ch(0, 2), 'c');
  EXPECT_EQ(ch(1, 2), 'd');
  cells_printf(0, 6, "x");
  cells_printf(0, -1, "x");
  cells_fill(-3, -3, 100, 100, 'q', 0x12);
  cells_clear(6, 4, 10, 10);
  cells_invalidate(-5, 2, 20, 1);
  cells_see_through(-1, -1, 50, 50);
  cells_cursor_set(40, 40);
  cells_cursor_on();
  render();
  EXPECT_EQ(ch(7, 5), 255);
  EXPECT_EQ(ch(5, 3), 'q');
  EXPECT_TRUE(guards_intact());
}

TEST_F(CellsTest, ChangeIsDrawnInExactlyTwoPasses) {
  render();
  gui_surface.dirty_count = 0;
  cells_printf(1, 1, "A");
  // A change sets the redraw count to 2 and a render takes one off, so two of the four passes draw
  // and the rest mark nothing dirty.
  int drawn = 0;
  for (int pass = 0; pass < 4; pass++) {
    gui_surface.dirty_count = 0;
    render();
    drawn += gui_surface.dirty_count > 0;
  }
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(px(8 + 7, 8 + 7), paper_palette[0]) << "a cell is painted opaque";
  // Set back before the next render: nothing is drawn.
  cells_printf(1, 1, "B");
  cells_printf(1, 1, "A");
  gui_surface.dirty_count = 0;
  render();
  EXPECT_EQ(gui_surface.dirty_count, 0);
}

TEST_F(CellsTest, FillClearAndInvalidate) {
  cells_fill(0, 0, 2, 1, 0, 0x00);
  render();
  EXPECT_EQ(cell_screen.attrs[0] & 0x7F, 1) << "glyph 0 still forces a redraw";
  cells_clear(0, 0, 1, 1);
  const uint32_t before = px(0, 0);
  render();
  render();
  EXPECT_EQ(px(0, 0), before) << "a cleared cell keeps its old pixels";
  cells_fill(3, 3, 1, 1, 'x', 0xff);
  // Two renders use up the count from the fill, so a mark after this would have to come from
  // cells_invalidate.
  render();
  render();
  cells_invalidate(3, 3, 1, 1);
  gui_surface.dirty_count = 0;
  render();
  EXPECT_EQ(gui_surface.dirty_count, 0) << "colour 255 is not redrawn by invalidate";
}

TEST_F(CellsTest, CursorBlinksAndIsErased) {
  cells_fill(2, 2, 1, 1, ' ', 0x00);
  render();
  render();
  cells_cursor_set(2, 2);
  cells_cursor_on();
  engine_now = 1200;  // phase 200: shown
  render();
  // The underline covers pixels 1 to 6 of the cell's bottom row, 2 * 8 + 7 = 23, and leaves pixel
  // 0 out.
  for (int x = 1; x <= 6; x++) EXPECT_EQ(px(16 + x, 16 + 7), 0xFFFFFFu);
  EXPECT_EQ(px(16, 23), 0u);
  engine_now = 1700;  // phase 700: hidden on the next redraw
  render();
  render();
  EXPECT_EQ(px(17, 23), 0u);
  engine_now = 2100;
  render();
  EXPECT_EQ(px(17, 23), 0xFFFFFFu);
  cells_cursor_off();
  render();
  EXPECT_EQ(px(17, 23), 0u) << "switching off erases the underline";
  // The clock is global, so it is put back for the tests that follow.
  engine_now = 0;
}

TEST_F(CellsTest, SeeThroughOutsideTheFrameIsOpaque) {
  cells_fill(0, 0, 1, 1, ' ', 0x40);
  cells_see_through(0, 0, 1, 1);
  render();
  EXPECT_TRUE(guards_intact());
}

// A font of our own, read from the data folder: glyph 1 is one ink pixel,
// glyph 2 a full block. Ink is '#', outline 'o': the left, right, upper,
// lower, upper-left and lower-right neighbours, never the other two corners.
TEST_F(CellsTest, GlyphMaskOutlinesSixNeighbours) {
  const std::string root = temp_folder_make("vexaline-cells-");
  ASSERT_FALSE(root.empty());
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::create_directories(root + "/dat/vexaline/gui");
  std::string font(2048, '\0');
  // The font holds 256 glyphs of 8 row bytes, highest bit leftmost. 0x80 >> 4 in row 3 is column
  // 4; it shows up at column 5, row 4 because the 10 x 10 mask has a one-pixel margin.
  font[1 * 8 + 3] = char(0x80 >> 4);
  for (int r = 0; r < 8; r++) font[2 * 8 + r] = char(0xFF);
  std::ofstream(root + "/dat/vexaline/gui/guidev6.fnt", std::ios::binary) << font;
  // The font path is relative, so the working directory must change before open_surface. It is
  // restored before the next ASSERT, because a failed one returns at once and would leave the
  // whole process in the temporary folder.
  std::filesystem::current_path(root);
  open_surface(64, 48);
  std::filesystem::current_path(old_cwd);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  auto drawn = [](int g) {
    std::string rows;
    for (int i = 0; i < 100; i++) {
      const uint8_t v = glyph_masks[g].pixels[i];
      rows += v == 255 ? '#' : v == 1 ? 'o' : v == 0 ? '.' : '?';
      if (i % 10 == 9) rows += '\n';
    }
    return rows;
  };
  ASSERT_TRUE(glyph_masks[1].pixels && glyph_masks[2].pixels);
  EXPECT_EQ(drawn(1),
            "..........\n"
            "..........\n"
            "..........\n"
            "....oo....\n"
            "....o#o...\n"
            ".....oo...\n"
            "..........\n"
            "..........\n"
            "..........\n"
            "..........\n");
  // The upper-right and lower-left corners stay empty because diagonal neighbours on that side get
  // no outline.
  EXPECT_EQ(drawn(2),
            "ooooooooo.\n"
            "o########o\n"
            "o########o\n"
            "o########o\n"
            "o########o\n"
            "o########o\n"
            "o########o\n"
            "o########o\n"
            "o########o\n"
            ".ooooooooo\n");
  std::string blank;
  for (int r = 0; r < 10; r++) blank += "..........\n";
  EXPECT_EQ(drawn(3), blank)
      << "a glyph without ink has no outline";
  open_surface(64, 48);  // the usual font again for the tests after this one
}

TEST_F(CellsTest, DigitGlyphsAndEscaping) {
  // The leading 8 becomes glyph 8, while digits inside ~12~ and #0a# stay text so that the codes
  // still parse. The a turns into a capital, which is the same hex digit.
  char t[32] = "8in ~12~ #0a#x";
  markup_digit_glyphs(t);
  EXPECT_EQ(t[0], 8);
  EXPECT_EQ(t[1], 'I');
  EXPECT_EQ(std::string(t + 3), " ~12~ #0A#X");
  char e[32];
  markup_escape(e, sizeof e, "a#b~c^d");
  EXPECT_STREQ(e, "a##b~~c^^d");
  cells_print(0, 5, e);
  EXPECT_EQ(ch(1, 5), '#');
  EXPECT_EQ(ch(3, 5), '~');
  EXPECT_EQ(ch(5, 5), '^');
}

TEST_F(CellsTest, GoldenScreen) {
  open_surface(128, 32);
  cells_printf(0, 0, "#0a#AB~65~ #40#Hi!");
  cells_printf(0, 1, "^A^Ogui 0123");
  cells_printf(0, 2, "~201~~205~~187~ ~16~~17~~24~~25~~251~");
  render();
  expect_golden("cells_screen", width, height, gui_state.surface, width);
}

}  // namespace
