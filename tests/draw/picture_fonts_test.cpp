#include "draw/picture_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "picture/picture_fixtures.h"

namespace {

// Row 0: cell ' ' (3 columns), 127, cell '!' (2), 127, cell '"' (empty), 127,
// cell '#' (1), 127. Three glyph rows, then the row that ends the glyphs.
const uint8_t kFont[4][10] = {
    {255, 0, 255, 127, 255, 254, 127, 127, 255, 127},
    {0, 255, 0, 127, 255, 255, 127, 127, 255, 127},
    {255, 255, 255, 127, 0, 255, 127, 127, 255, 127},
    {127, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

struct PictureFonts : ::testing::Test {
  frame_size_guard size{40, 20};
  std::vector<uint32_t> frame = std::vector<uint32_t>(40 * 21, 0xAA000000);
  picture font = make_picture8(10, 4, [](int x, int y) { return kFont[y][x]; });
  const uint8_t colour[3] = {0x12, 0x34, 0x56};
  ~PictureFonts() override { release(font); }
  // The inked pixels of the frame as "x,y" words.
  std::vector<std::string> inked() const {
    std::vector<std::string> out;
    for (int y = 0; y < 20; y++)
      for (int x = 0; x < 40; x++)
        if (frame[y * 40 + x] == 0x00123456u) out.push_back(std::to_string(x) + "," + std::to_string(y));
    return out;
  }
  void print(int x, int y, const char* text) { picfont_print(frame.data(), &font, x, y, text, colour); }
};

using Pixels = std::vector<std::string>;

TEST_F(PictureFonts, CellsAdvanceByTheirWidthPlusOne) {
  print(10, 5, "!!");
  // '!' ink: (0,0) (0,1) (1,1) (1,2); byte 254 is not ink. The second '!' is 3 further.
  EXPECT_EQ(inked(), (Pixels{"10,5", "13,5", "10,6", "11,6", "13,6", "14,6", "11,7", "14,7"}));
  EXPECT_EQ(frame[0], 0xAA000000u);
}

TEST_F(PictureFonts, SpaceEmptyCellsAndLineBreaks) {
  print(0, 0, " #");  // space is cell 0 (3 wide): '#' at 4
  EXPECT_EQ(inked(), (Pixels{"0,0", "2,0", "4,0", "1,1", "4,1", "0,2", "1,2", "2,2", "4,2"}));
  std::fill(frame.begin(), frame.end(), 0u);
  print(0, 0, "\"#\n#\r\n#");  // empty cell advances one; CR LF is two lines
  EXPECT_EQ(inked(), (Pixels{"1,0", "1,1", "1,2", "0,3", "0,4", "0,5", "0,9", "0,10", "0,11"}));
}

// Characters the font has no cell for are skipped, and the search for a
// cell never runs past the font's first row.
TEST_F(PictureFonts, CharactersWithoutCellsAreSkipped) {
  print(0, 0, "#Z\x05\xC8#");
  EXPECT_EQ(inked(), (Pixels{"0,0", "2,0", "0,1", "2,1", "0,2", "2,2"}));
}

TEST_F(PictureFonts, GlyphsClipToTheFramePixelByPixel) {
  print(38, 18, "##");  // the first '#' at column 38, the second at 40 is outside
  EXPECT_EQ(inked(), (Pixels{"38,18", "38,19"}));
  std::fill(frame.begin(), frame.end(), 0u);
  print(-2, -1, " ");  // only the visible part of a glyph that starts outside
  EXPECT_EQ(inked(), (Pixels{"0,1"}));
}

TEST_F(PictureFonts, FontWithoutItsEndRowStaysInsideThePicture) {
  picture tall = make_picture8(10, 3, [](int x, int y) { return kFont[y][x]; });
  picfont_print(frame.data(), &tall, 0, 0, "#", colour);
  EXPECT_EQ(inked(), (Pixels{"0,0", "0,1", "0,2"}));
  release(tall);
  picture flat = make_picture8(2, 1, [](int, int) { return uint8_t{127}; });  // glyph height 0
  std::fill(frame.begin(), frame.end(), 0u);
  picfont_print(frame.data(), &flat, 0, 0, "  ", colour);
  EXPECT_TRUE(inked().empty());
  release(flat);
}

}  // namespace

namespace {

// The bounding box of the pixels that differ from the background.
struct box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
box changed(const std::vector<uint32_t>& frame, int w, int h, uint32_t background) {
  box b;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (frame[y * w + x] != background) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
  return b;
}

TEST(PictureRotated, UnturnedPictureCoversItsRectangle) {
  frame_size_guard size(400, 300);
  std::vector<uint32_t> frame(400 * 301, 0);
  picture pic = make_picture32(100, 50, [](int, int) { return 0xFF3366CCu; });
  picture_draw_rotated(frame.data(), 0, 200, 100, 1.0f, 0.0f, &pic);
  box b = changed(frame, 400, 300, 0);
  EXPECT_NEAR(b.x0, 150, 1);
  EXPECT_NEAR(b.x1, 250, 1);
  EXPECT_NEAR(b.y0, 75, 1);
  EXPECT_NEAR(b.y1, 125, 1);
  EXPECT_EQ(frame[100 * 400 + 200] & 0xFFFFFF, 0x3366CCu);
  // Scaled by two about the same centre: twice the extent.
  std::fill(frame.begin(), frame.end(), 0u);
  picture_draw_rotated(frame.data(), 3, 200, 100, 2.0f, 0.0f, &pic);
  b = changed(frame, 400, 300, 0);
  EXPECT_NEAR(b.x0, 100, 1);
  EXPECT_NEAR(b.x1, 300, 1);
  release(pic);
}

TEST(PictureRotated, QuarterTurnPutsTheTopEdgeOnTheRight) {
  frame_size_guard size(400, 300);
  std::vector<uint32_t> frame(400 * 301, 0);
  // Top ten rows red, the rest blue.
  picture pic = make_picture32(100, 50, [](int, int y) { return y < 10 ? 0xFFFF0000u : 0xFF0000FFu; });
  picture_draw_rotated(frame.data(), 1, 200, 150, 1.0f, 1.5707963f, &pic);
  box b = changed(frame, 400, 300, 0);
  EXPECT_NEAR(b.x0, 175, 1);
  EXPECT_NEAR(b.x1, 225, 1);
  EXPECT_NEAR(b.y0, 100, 1);
  EXPECT_NEAR(b.y1, 200, 1);
  EXPECT_EQ(frame[150 * 400 + 222] & 0xFFFFFF, 0xFF0000u);  // near the right edge: the top rows
  EXPECT_EQ(frame[150 * 400 + 180] & 0xFFFFFF, 0x0000FFu);
  release(pic);
}

}  // namespace
