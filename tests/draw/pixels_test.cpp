/*
 * Checks single-pixel writes, rectangle and frame fills, inversion, the downsampling helpers and
 * the row table. Frames start with a recognisable word, so the tests can tell which operations
 * replace the fourth byte and which keep it. Functions without a target argument work on
 * frame_work, which is therefore pointed at a test buffer first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/frames.h"
#include "draw/pixels.h"
#include "draw_fixture.h"

namespace {

class Pixels : public DrawTest {};

TEST_F(Pixels, PutPixelWritesOnlyInsideTheFrame) {
  set_size(16, 12);
  struct {
    int32_t x, y;
    bool written;
  } cases[] = {{15, 11, true}, {0, 0, true}, {-1, 5, false}, {16, 5, false}, {5, -1, false}, {5, 12, false}};
  for (const auto& c : cases) {
    frame_buffer f(16, 12);
    put_pixel(f.data(), c.x, c.y, 0xFF00FF00u);
    EXPECT_EQ(f.count_not(0), c.written ? 1 : 0) << c.x << "," << c.y;
    EXPECT_EQ(f.spare(5), 0u);
    if (c.written) {
      uint8_t bytes[4];
      // In memory the word runs from its lowest byte: blue, green, red, then the fourth byte.
      std::memcpy(bytes, &f.at(c.x, c.y), 4);
      EXPECT_EQ(bytes[0], 0);
      EXPECT_EQ(bytes[1], 255);
      EXPECT_EQ(bytes[2], 0);
      EXPECT_EQ(bytes[3], 255);
    }
  }
}

TEST_F(Pixels, AlphaBlendNeverSaturatesAndKeepsTheFourthByte) {
  set_size(4, 4);
  frame_buffer f(4, 4, 0x7F000000u);
  put_pixel_alpha(f.data(), 1, 1, 0xFFFFFF, 255);
  // Blending reaches 254 at most, as 255 * 255 >> 8 is 254. Alpha 0 costs the old white one level
  // in the same way.
  EXPECT_EQ(f.at(1, 1), 0x7FFEFEFEu);
  f.at(2, 2) = 0x00FFFFFFu;
  put_pixel_alpha(f.data(), 2, 2, 0x000000, 0);
  EXPECT_EQ(f.at(2, 2), 0x00FEFEFEu);
  // Column 4 is outside; without the clip it would land on (0, 2) and raise the count.
  put_pixel_alpha(f.data(), 4, 1, 0xFFFFFF, 255);
  EXPECT_EQ(f.count_not(0x7F000000u), 2);
}

TEST_F(Pixels, RectangleFillsAreInclusiveAndEmptyWhenReversed) {
  set_size(8, 8);
  const uint8_t rgb[3] = {1, 2, 3};
  frame_buffer f(8, 8, 0xAA000000u);
  gfx_rect_fill(f.data(), 3, 4, 3, 4, rgb);
  EXPECT_EQ(f.count_not(0xAA000000u), 1);
  // A plain fill replaces the fourth byte as well.
  EXPECT_EQ(f.at(3, 4), 0x010203u);
  gfx_rect_fill(f.data(), 5, 0, 4, 7, rgb);
  EXPECT_EQ(f.count_not(0xAA000000u), 1);
  gfx_rect_fill(f.data(), 0, 0, 7, 1, rgb);
  // Two rows of 8 plus the earlier single pixel.
  EXPECT_EQ(f.count_not(0xAA000000u), 17);
  rect_fill_xor(f.data(), 0, 0, 0, 0, rgb);
  // The pixel already held this colour, so the exclusive or cancels it to 0.
  EXPECT_EQ(f.at(0, 0), 0u);
  rect_fill_xor(f.data(), 7, 7, 7, 7, rgb);
  EXPECT_EQ(f.at(7, 7), 0xAA010203u);
}

TEST_F(Pixels, FillClearAndInvertCoverTheRowsButNotTheSpareRow) {
  set_size(10, 6);
  const uint8_t rgb[3] = {0x11, 0x22, 0x33};
  frame_buffer a(10, 6, 0xFFFFFFFFu), b(10, 6, 0xFFFFFFFFu);
  frame_fill(a.data(), rgb);
  EXPECT_EQ(a.count_not(0x112233u), 0);
  EXPECT_EQ(a.spare(0), 0xFFFFFFFFu);
  frame_work = b.data();
  // With a null argument the clear goes to frame_work, here b.
  gfx_clear_frame(nullptr);
  EXPECT_EQ(b.count_not(0), 0);
  EXPECT_EQ(b.spare(9), 0xFFFFFFFFu);
  b.at(1, 1) = 0x80102030u;
  frame_invert();
  // Only the three colour bytes are inverted; 0x80 stays.
  EXPECT_EQ(b.at(1, 1), 0x80EFDFCFu);
  EXPECT_EQ(b.at(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(a.at(0, 0), 0x112233u);
}

TEST_F(Pixels, SamplersPickEveryNthColumnOfEveryNthRow) {
  struct {
    int32_t w, h, sx, sy;
  } cases[] = {{1920, 1080, 24, 18}, {640, 480, 8, 8}};
  for (const auto& c : cases) {
    set_size(c.w, c.h);
    frame_buffer f(c.w, c.h);
    // Each pixel holds its own position, so a sample shows where it came from.
    for (int32_t y = 0; y < c.h; y++)
      for (int32_t x = 0; x < c.w; x++) f.at(x, y) = uint32_t(y << 16 | x);
    std::vector<uint32_t> out(4800);
    frame_sample80x60(out.data(), f.data());
    EXPECT_EQ(out[0], 0u);
    // The column step is width / 80: 1920 / 80 = 24 and 640 / 80 = 8.
    EXPECT_EQ(out[79], uint32_t(79 * c.sx));
    EXPECT_EQ(out[59 * 80 + 1], uint32_t((59 * c.sy) << 16 | c.sx));
  }
  set_size(640, 480);
  std::vector<uint8_t> plane(640 * 480);
  // Only multiples of 20 carry a value, at most 31 + 23 = 54, so a sample taken off the grid reads
  // 255 and fails.
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) plane[y * 640 + x] = uint8_t((x % 20 == 0 && y % 20 == 0) ? x / 20 + y / 20 : 255);
  uint8_t thumb[768];
  map8_sample32x24(plane.data(), thumb);
  for (int r = 0; r < 24; r++)
    for (int c = 0; c < 32; c++) ASSERT_EQ(thumb[r * 32 + c], c + r);
}

TEST_F(Pixels, RowTableHoldsRowStartsBeyondTheOldLimit) {
  set_size(1920, 1080);
  gfx_build_row_table();
  EXPECT_EQ(gfx_row_table[2047], 2047 * 1920);
  // The table reaches past the current frame's 1080 rows.
  EXPECT_EQ(gfx_row_table[2159], 2159 * 1920);
}

}  // namespace
