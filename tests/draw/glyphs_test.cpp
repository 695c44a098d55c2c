/*
 * Checks the gradient fills and the 8x8 glyph cells on small buffers with values worked out by
 * hand, and the gradient band also against a reference form. The gradients scale every byte of a
 * colour by a factor that rises or falls along a row or down a band. Pixels around each drawn area
 * keep a known fill, which shows where writing stops.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/frames.h"
#include "draw/glyphs.h"
#include "draw_fixture.h"
#include "reference_glyphs.h"

namespace {

class Glyphs : public DrawTest {};

TEST_F(Glyphs, GradientRowRamps) {
  std::vector<uint32_t> row(258, 0xDEADBEEFu);
  // Mode 1 rises from factor 0, so a single pixel comes out black. Mode 2 falls from 255, and 0xFF
  // * 255 >> 8 is 0xFE.
  row_fill_gradient(row.data(), 0xFFFFFFFFu, 1, 1);
  EXPECT_EQ(row[0], 0u);
  row_fill_gradient(row.data(), 0xFF804020u, 1, 2);
  EXPECT_EQ(row[0], 0xFE7F3F1Fu);
  EXPECT_EQ(row[1], 0xDEADBEEFu);
  // Over 256 pixels the factors fit x * 255 >> 8: pixels 0 and 1 both get 0, pixel 2 gets 1 and
  // pixel 255 gets 254, so the ramp never reaches full colour.
  row_fill_gradient(row.data(), 0xFFFFFFFFu, 256, 1);
  EXPECT_EQ(row[0], 0u);
  EXPECT_EQ(row[1], 0u);
  EXPECT_EQ(row[2], 0u);           // factor 1: 255 * 1 >> 8
  EXPECT_EQ(row[3], 0x01010101u);  // factor 2
  EXPECT_EQ(row[255], 0xFDFDFDFDu);  // factor 254
  EXPECT_EQ(row[256], 0xDEADBEEFu);
  // Mode 0 fills with the plain colour; mode 3, further down, writes nothing.
  row_fill_gradient(row.data(), 0x12345678u, 3, 0);
  EXPECT_EQ(row[2], 0x12345678u);
  std::vector<uint32_t> untouched(4, 7);
  row_fill_gradient(untouched.data(), 0xFFFFFFFFu, 4, 3);
  row_fill_gradient(untouched.data(), 0xFFFFFFFFu, 0, 1);  // no division by zero
  EXPECT_EQ(untouched, std::vector<uint32_t>(4, 7));
}

TEST_F(Glyphs, GradientBandCopiesOneRowDown) {
  set_size(4, 6);
  std::vector<uint32_t> frame(24, 0), src = {0xFFFFFFFFu, 0x80808080u, 0, 0x01020304u};
  gradient_copy(frame.data(), src.data(), 3, 0);
  for (int r = 0; r < 3; r++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(frame[r * 4 + x], src[x]);
  EXPECT_EQ(frame[12], 0u);
  gradient_copy(frame.data(), src.data(), 2, 2);
  EXPECT_EQ(frame[0], 0xFEFEFEFEu);
  EXPECT_EQ(frame[4], uint32_t(0xFF * 127 >> 8) * 0x01010101u);  // factor (65280 - 32640) >> 8
  gradient_copy(frame.data() + 12, src.data(), 0, 1);
  EXPECT_EQ(frame[12], 0u);
}

// The band copy against its first form: tiny, odd and wide rows, short and
// long bands (a factor per row), every mode, bytes at both ends of the range.
TEST_F(Glyphs, GradientBandMatchesTheFirstForm) {
  const int sizes[][2] = {{1, 1}, {2, 1}, {3, 2}, {5, 7}, {7, 300}, {17, 3}, {1921, 4}};
  for (const auto& sz : sizes)
    for (uint8_t mode : {0, 1, 2, 3}) {
      set_size(sz[0], sz[1]);
      const size_t n = size_t(sz[0]) * sz[1];
      std::vector<uint32_t> src(static_cast<size_t>(sz[0]), 0u), a(n, 0x5A5A5A5Au), b(n, 0x5A5A5A5Au);
      // Pixel 0 and every third one after it are all ones, where the truncation of each factor
      // shows.
      for (size_t x = 0; x < src.size(); x++) src[x] = x % 3 == 0 ? 0xFFFFFFFFu : uint32_t(x * 0x9E3779B1u);
      gradient_copy(a.data(), src.data(), sz[1], mode);
      reference_gradient_copy(b.data(), src.data(), sz[1], mode);
      EXPECT_EQ(a, b) << sz[0] << "x" << sz[1] << " mode " << int(mode);
    }
}

TEST_F(Glyphs, CellsDrawBitSevenLeftmost) {
  // The offset 8 passed below skips the first, empty glyph. Row 0 is then 0x81, which sets columns
  // 0 and 7, and row 1 is 0x40, which sets column 1.
  const uint8_t glyphs[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x81, 0x40, 0, 0, 0, 0, 0, 0xFF};
  std::vector<uint32_t> buf(10 * 9, 0x11111111u);
  // Cell at (1, 1) of a 10-pixel-wide buffer.
  glyph8_draw_opaque(glyphs, 8, buf.data(), 40, 44, 0xAAAAAAAAu, 0xBBBBBBBBu);
  EXPECT_EQ(buf[1 * 10 + 1], 0xAAAAAAAAu);
  EXPECT_EQ(buf[1 * 10 + 8], 0xAAAAAAAAu);
  for (int c = 1; c < 7; c++) EXPECT_EQ(buf[1 * 10 + 1 + c], 0xBBBBBBBBu);
  EXPECT_EQ(buf[2 * 10 + 2], 0xAAAAAAAAu);
  EXPECT_EQ(buf[1 * 10 + 9], 0x11111111u);
  EXPECT_EQ(buf[0], 0x11111111u);
  std::vector<uint32_t> t(10 * 9, 0x11111111u);
  glyph8_draw_transparent(glyphs, 8, t.data(), 40, 0, 0xAAAAAAAAu);
  EXPECT_EQ(t[0], 0xAAAAAAAAu);
  EXPECT_EQ(t[1], 0x11111111u);
  EXPECT_EQ(t[7 * 10 + 3], 0xAAAAAAAAu);
}

TEST_F(Glyphs, ShadedCellShowsTheOutputDarkened) {
  set_size(16, 8);
  std::vector<uint32_t> out(16 * 9, 0xFF804020u), cell(8 * 8, 0);
  // The shaded cell reads the global frame_out, so the test points it at its own buffer and has to
  // put the old pointer back at the end.
  uint32_t* saved = frame_out;
  frame_out = out.data();
  const uint8_t glyphs[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
  glyph8_draw_shaded(glyphs, 0, cell.data(), 32, 0, 4 * 8, 0x12345678u, 0);
  EXPECT_EQ(cell[0], 0x12345678u);
  EXPECT_EQ(cell[1], 0xFF201008u);
  // Unset bits show the output's colour bytes divided by 4, plus the shade as one 32-bit addition:
  // 0x08 + 0xFF = 0x107 leaves 0x07 and raises 0x10 to 0x11.
  glyph8_draw_shaded(glyphs, 0, cell.data(), 32, 0, 0, 0, 0x000000FFu);
  EXPECT_EQ(cell[1], 0xFF201107u);  // the shade carries into the next byte
  frame_out = saved;
}

}  // namespace
