// The YUV converters against the studio-range table arithmetic: edge colours,
// clamp indices, byte orders, the I420 row and chroma order, odd sizes, the
// 5-5-5 and 24-bit intake paths, and the vector path against a per-pixel
// reference on random frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "sources/media/capture/capture.h"

namespace {

// convert() sends one pixel through the converter, reference() works the same pixel out from the
// tables, and the tests compare the two or check fixed colours. The tables have to be filled
// before reference() reads them, so SetUp() does that ahead of each test.
class YuvConvert : public ::testing::Test {
 protected:
  void SetUp() override { yuv_tables_init(); }
  // One pixel through the 4:2:2 converter (both pixels of the pair get Y).
  static uint32_t convert(uint8_t y, uint8_t u, uint8_t v) {
    const uint8_t group[4] = {y, u, y, v};
    uint32_t out[2] = {0xAB000000u, 0xAB000000u};
    // The last argument picks the byte order: 0 expects Y U Y V, as in the group above, and 1
    // expects U Y V Y.
    yuv422_to_rgb32(group, out, 2, 1, 0);
    EXPECT_EQ(out[0] >> 24, 0xABu) << "the fourth byte stays";
    EXPECT_EQ(out[0], out[1]);
    return out[0] & 0xFFFFFF;
  }
  // The table rule for one pixel.
  static uint32_t reference(uint8_t y, uint8_t u, uint8_t v) {
    // The table entries carry 16 fraction bits, so the sums are shifted down before the clamp.
    // Blue lands in the low byte, green in the middle and red in bits 16 to 23.
    const int32_t l = yuv_y_table[y];
    return yuv_clamp((l + yuv_u_blue[u]) >> 16) | yuv_clamp((l - yuv_u_green[u] - yuv_v_green[v]) >> 16) << 8 |
           yuv_clamp((l + yuv_v_red[v]) >> 16) << 16;
  }
};

TEST_F(YuvConvert, EdgeColours) {
  struct row {
    uint8_t y, u, v;
    uint32_t rgb;  // 0xRRGGBB
  };
  // Chroma 128 is neutral and gives greys: Y 0 and Y 16 are both black, 235 still gives 0xFE and
  // 236 reaches 0xFF. The last three rows are near-pure red, green and blue, where the other two
  // channels must clamp to 0.
  const row rows[] = {
      {16, 128, 128, 0x000000},  {235, 128, 128, 0xFEFEFE}, {236, 128, 128, 0xFFFFFF}, {255, 128, 128, 0xFFFFFF},
      {128, 128, 128, 0x828282}, {0, 128, 128, 0x000000},   {81, 90, 240, 0xFE0000},   {145, 54, 34, 0x00FF00},
      {41, 240, 110, 0x0000FF},
  };
  for (const row& r : rows)
    EXPECT_EQ(convert(r.y, r.u, r.v), r.rgb) << "Y " << int(r.y) << " U " << int(r.u) << " V " << int(r.v);
}

TEST_F(YuvConvert, ClampTableCoversTheExtremeIndices) {
  // The extremes the arithmetic reaches: Y 0 with U 0 for blue, Y 255 with U 255.
  EXPECT_EQ((yuv_y_table[0] + yuv_u_blue[0]) >> 16, -277);
  EXPECT_EQ((yuv_y_table[255] + yuv_u_blue[255]) >> 16, 534);
  EXPECT_EQ(yuv_clamp(-277), 0);
  EXPECT_EQ(yuv_clamp(534), 255);
  // These two inputs lie outside the blue extremes above; from -384 to 639 the clamp has to cover
  // 1024 values.
  EXPECT_EQ(yuv_clamp(-384), 0);
  EXPECT_EQ(yuv_clamp(639), 255);
  EXPECT_EQ(yuv_clamp(200), 200);
  // The mask keeps blue alone, the channel whose sums were worked out above: -277 must come out as
  // 0 and 534 as 255, not as their wrapped low bytes.
  EXPECT_EQ(convert(0, 0, 0) & 0xFF, 0u);
  EXPECT_EQ(convert(255, 255, 255) & 0xFF, 255u);
}

TEST_F(YuvConvert, Yuy2AndUyvyOrdersGiveTheSamePixels) {
  // Both groups hold Y 10 and 20 with U 80 and V 90, just placed differently.
  const uint8_t yuy2[4] = {10, 80, 20, 90}, uyvy[4] = {80, 10, 90, 20};
  uint32_t a[2] = {}, b[2] = {};
  yuv422_to_rgb32(yuy2, a, 2, 1, 0);
  yuv422_to_rgb32(uyvy, b, 2, 1, 1);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  EXPECT_EQ(a[0], reference(10, 80, 90));
  EXPECT_EQ(a[1], reference(20, 80, 90));
}

TEST_F(YuvConvert, I420RowOrderAndChromaBytes) {
  // 4x2: luma rows {16,60,100,140} and {180,200,220,235}; U bytes 8, 9; V 10, 11.
  const uint8_t frame[12] = {16, 60, 100, 140, 180, 200, 220, 235, 50, 200, 220, 40};
  uint32_t out[8] = {};
  i420_to_rgb32(frame, out, 4, 2);
  for (int x = 0; x < 4; ++x) {
    // Both luma rows share one chroma row, so the column alone decides: columns 0 and 1 take U 50
    // and V 220, columns 2 and 3 take U 200 and V 40.
    const uint8_t u = x < 2 ? 50 : 200, v = x < 2 ? 220 : 40;
    EXPECT_EQ(out[4 + x], reference(frame[x], u, v)) << "first luma row lands in row 1, column " << x;
    EXPECT_EQ(out[x], reference(frame[4 + x], u, v)) << "second luma row lands in row 0, column " << x;
  }
}

TEST_F(YuvConvert, OddSizes) {
  // 4:2:2 with width 5: two pairs a row, placed with no gap; the fifth
  // pixel of every row and the tail of the buffer stay as they were.
  const uint8_t rows[16] = {16, 128, 235, 128, 16, 128, 235, 128, 235, 128, 16, 128, 235, 128, 16, 128};
  std::vector<uint32_t> out(10, 0x12345678u);
  yuv422_to_rgb32(rows, out.data(), 5, 2, 0);
  const uint32_t black = 0, white = 0xFEFEFE;
  // The second row starts at index 4, not 5, so 2 x 4 pixels fill indices 0 to 7 and the last two
  // keep the filler.
  const uint32_t want[10] = {black, white, black, white, white, black, white, black, 0x12345678u, 0x12345678u};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i] & 0xFFFFFF, want[i]) << i;
  EXPECT_EQ(out[8], want[8]);
  EXPECT_EQ(out[9], want[9]);
  // I420 with height 3: destination row 0 stays unwritten.
  std::vector<uint8_t> frame(4 * 3 + 2 * 2 * 1, 128);
  // The chroma planes round down to 2 x 1 for height 3, so there is one pair of luma rows to
  // convert, and it goes to rows 1 and 2.
  std::vector<uint32_t> dst(12, 0x77777777u);
  i420_to_rgb32(frame.data(), dst.data(), 4, 3);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(dst[x], 0x77777777u);
    EXPECT_EQ(dst[4 + x] & 0xFFFFFF, 0x828282u);
    EXPECT_EQ(dst[8 + x] & 0xFFFFFF, 0x828282u);
  }
}

TEST_F(YuvConvert, VectorPathMatchesTheTableRule) {
  // The fixed seed gives the same frames on each run, so a failure can be repeated.
  std::mt19937 gen(7);
  // Widths 2, 6 and 22 are not multiples of 8, so pixels left over from wider steps are checked
  // too. All are even, which keeps the 4:2:2 rows free of gaps.
  for (int32_t w : {2, 6, 8, 16, 22, 640}) {
    const int32_t h = 4;
    std::vector<uint8_t> packed(static_cast<size_t>(w / 2) * 4 * h), planar(static_cast<size_t>(w) * h + 2 * (w / 2) * (h / 2));
    for (auto& b : packed) b = static_cast<uint8_t>(gen());
    for (auto& b : planar) b = static_cast<uint8_t>(gen());
    for (uint8_t order : {0, 1}) {
      std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0x5A000000u);
      yuv422_to_rgb32(packed.data(), out.data(), w, h, order);
      for (int32_t i = 0; i < w * h; ++i) {
        // Two pixels share four bytes: pixel 5 is the second of group 2, at bytes 8 to 11, and its
        // luma is g[2] in order 0 and g[3] in order 1.
        const uint8_t* g = &packed[static_cast<size_t>(i / 2) * 4];
        const uint8_t y = order ? g[1 + 2 * (i & 1)] : g[2 * (i & 1)], u = order ? g[0] : g[1], v = order ? g[2] : g[3];
        ASSERT_EQ(out[i], 0x5A000000u | reference(y, u, v)) << "width " << w << " order " << int(order) << " pixel " << i;
      }
    }
    std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
    i420_to_rgb32(planar.data(), out.data(), w, h);
    const uint8_t* u = &planar[static_cast<size_t>(w) * h];
    const uint8_t* v = u + (w / 2) * (h / 2);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t x = 0; x < w; ++x) {
        // One chroma sample serves a 2 x 2 block: at width 6, row 3, column 5 it is 1 * 3 + 2 = 5,
        // the last of the six.
        const int32_t c = (r / 2) * (w / 2) + x / 2;
        ASSERT_EQ(out[static_cast<size_t>(h - 1 - r) * w + x], reference(planar[static_cast<size_t>(r) * w + x], u[c], v[c]))
            << "width " << w << " row " << r << " column " << x;
      }
  }
}

TEST_F(YuvConvert, Rgb555And24BitWords) {
  struct row {
    uint16_t word;
    uint32_t rgb;
  };
  // Five bits move to the top of their byte without filling the low three, so 31 becomes 0xF8 and
  // not 0xFF. Bit 15 carries no colour: 0x8000 is black.
  const row rows[] = {{0x7FFF, 0xF8F8F8}, {0x001F, 0x0000F8}, {0x8000, 0x000000}, {0x7C00, 0xF80000}, {0x03E0, 0x00F800}};
  for (const row& r : rows) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(r.word & 255), static_cast<uint8_t>(r.word >> 8)};
    uint32_t out = 0xC1000000u;
    rgb555_to_rgb32(bytes, &out, 1);
    EXPECT_EQ(out, 0xC1000000u | r.rgb) << std::hex << r.word;
  }
  // Bytes come blue first, so 1, 2, 3 turn into 0x030201, and the top byte of each output word
  // stays as it was.
  const uint8_t bgr[6] = {1, 2, 3, 4, 5, 6};
  uint32_t out[2] = {0xEE000000u, 0};
  bgr24_to_rgb32(bgr, out, 2);
  EXPECT_EQ(out[0], 0xEE030201u);
  EXPECT_EQ(out[1], 0x00060504u);
}

}  // namespace
