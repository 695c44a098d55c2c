/*
 * Checks the picture scalers against sample positions and weights worked out by hand. The box
 * scalers average 2 x 2 or 4 x 4 source samples per output pixel, while the bilinear one blends
 * with a table of weights that the fixture builds before the first test. The scalers differ in the
 * fourth byte: it is kept, averaged or set to 255. The last argument is the source row length in
 * pixels, where 0 means the source width.
 */
#include "picture/resample.h"

#include <gtest/gtest.h>

#include <vector>

#include "picture_fixtures.h"

namespace {

struct ResampleTest : ::testing::Test {
  static void SetUpTestSuite() { bilinear_weights_init(); }
};

TEST_F(ResampleTest, WeightTableMatchesTheIntegerFormulaAndItsKnownEntries) {
  for (int j = 0; j < 16; j++) {
    for (int i = 0; i < 16; i++) {
      // Each weight is cut to a whole number, so the four can lose up to 3 of 255. At i = j = 8
      // each is 255 * 64 / 256 = 63, which gives the lowest sum, 252.
      const uint8_t* w = bilinear_weights[j * 16 + i];
      EXPECT_EQ(w[0], 255 * (16 - i) * (16 - j) / 256) << i << "," << j;
      EXPECT_EQ(w[1], 255 * i * (16 - j) / 256) << i << "," << j;
      EXPECT_EQ(w[2], 255 * j * (16 - i) / 256) << i << "," << j;
      EXPECT_EQ(w[3], 255 * i * j / 256) << i << "," << j;
      int sum = w[0] + w[1] + w[2] + w[3];
      EXPECT_GE(sum, 252);
      EXPECT_LE(sum, 255);
    }
  }
  struct known {
    int entry;
    uint8_t w[4];
  } table[] = {{0, {255, 0, 0, 0}}, {8, {127, 127, 0, 0}}, {8 * 16 + 8, {63, 63, 63, 63}}, {255, {0, 14, 14, 224}}};
  for (const auto& k : table)
    for (int b = 0; b < 4; b++) EXPECT_EQ(bilinear_weights[k.entry][b], k.w[b]) << k.entry;
}

// Halving 640 x 480: output column i averages source columns first and second.
TEST_F(ResampleTest, BoxHalvingSamplesTheDocumentedColumns) {
  // The columns fit a 16.16 step of 639 * 65536 / 640 = 65433, taken twice per output pixel. For
  // output 318, steps 636 and 637 both land in column 635, because the cut fraction has added up
  // by then.
  struct sample {
    int out, first, second;
  } table[] = {{0, 0, 0}, {1, 1, 2}, {100, 199, 200}, {318, 635, 635}, {319, 636, 637}};
  std::vector<uint32_t> src(640 * 480), dst(320 * 240);
  for (const auto& s : table) {
    // A lit column adds 100 for each sample that hits it: 200 when both samples coincide, and 0
    // for the column just past the second.
    for (int probe : {s.first, s.second, s.second + 1}) {
      std::fill(src.begin(), src.end(), 0u);
      for (int y = 0; y < 480; y++) src[y * 640 + probe] = 200;
      image_scale_box(dst.data(), 320, 240, src.data(), 640, 480, 0);
      int hits = (probe == s.first) + (probe == s.second);
      EXPECT_EQ(dst[5 * 320 + s.out] & 0xFF, static_cast<uint32_t>(100 * hits)) << "out " << s.out << " probe " << probe;
    }
  }
}

// The 32-bit box scalers against the 8-bit one run on each byte plane (the
// same sample grid): the three-byte form keeps the destination's fourth
// byte, the four-byte form averages it too.
TEST_F(ResampleTest, ThirtyTwoBitBoxIsTheEightBitOnePerByte) {
  using z = const scale_size&;
  // The first two sizes share a destination but not a source size, so a sample grid reused from
  // the call before would show. Rows stay 61 pixels apart even when fewer are read.
  expect_byte_planes(
      11, 61, 33, {{61, 33, 30, 16}, {60, 32, 30, 16}, {61, 33, 7, 5}, {61, 33, 61, 33}, {1, 1, 3, 2}},
      [](uint8_t* d, z s, const uint8_t* p) { image_scale_box8(d, s.dw, s.dh, p, s.sw, s.sh, 61); },
      [](uint32_t* d, z s, const uint32_t* p) { image_scale_box_rgba(d, s.dw, s.dh, p, s.sw, s.sh, 61); },
      [](uint32_t* d, z s, const uint32_t* p) { image_scale_box(d, s.dw, s.dh, p, s.sw, s.sh, 61); });
}

// Quarter step on 16 -> 4: (16 x 65536 - 3 x 65536) / 16 = 53248, so output
// column 0 samples columns 0, 0, 1, 2 and column 3 columns 9, 10, 11, 12.
TEST_F(ResampleTest, FourByFourSamplesQuarterSteps) {
  std::vector<uint32_t> src(16 * 16);
  std::vector<uint8_t> src8(16 * 16);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) src[y * 16 + x] = static_cast<uint32_t>(16 * x), src8[y * 16 + x] = static_cast<uint8_t>(16 * x);
  std::vector<uint32_t> dst(4 * 4);
  std::vector<uint8_t> dst8(4 * 4);
  image_scale_box4x4(dst.data(), 4, 4, src.data(), 16, 16, 0);
  image_scale_box4x4_8(dst8.data(), 4, 4, src8.data(), 16, 16, 0);
  // The rows are identical, so only the columns matter: output 0 is 16 * 3 / 4 = 12 and output 3
  // is 16 * 42 / 4 = 168. The source's fourth byte is 0, so the 0xFF comes from the scaler.
  EXPECT_EQ(dst[0], 0xFF000000u | 16 * (0 + 0 + 1 + 2) / 4);
  EXPECT_EQ(dst[3], 0xFF000000u | 16 * (9 + 10 + 11 + 12) / 4);
  EXPECT_EQ(dst8[0], 16 * (0 + 0 + 1 + 2) / 4);
  EXPECT_EQ(dst8[3], 16 * (9 + 10 + 11 + 12) / 4);
}

TEST_F(ResampleTest, OnePixelSourceIsRepeatedByEveryScaler) {
  uint32_t one = 0x80402010;
  std::vector<uint32_t> dst(32 * 24, 0);
  image_scale_box(dst.data(), 32, 24, &one, 1, 1, 0);
  // The fourth byte is masked off because this scaler leaves the destination's own there.
  for (uint32_t p : dst) EXPECT_EQ(p & 0xFFFFFF, 0x402010u);
  image_scale_box4x4(dst.data(), 32, 24, &one, 1, 1, 0);
  for (uint32_t p : dst) EXPECT_EQ(p, 0xFF402010u);
  uint8_t grey = 77;
  std::vector<uint8_t> d8(32 * 24, 0);
  image_scale_box8(d8.data(), 32, 24, &grey, 1, 1, 0);
  for (uint8_t p : d8) EXPECT_EQ(p, 77);
  image_scale_box4x4_8(d8.data(), 32, 24, &grey, 1, 1, 0);
  for (uint8_t p : d8) EXPECT_EQ(p, 77);
}

// Narrow sources: the one column (or row) stands for its missing neighbour,
// so the result is the source's own value, never a blend with memory beside it.
TEST_F(ResampleTest, NarrowSourcesReadOnlyTheirOwnPixels) {
  struct size {
    int w, h;
  } table[] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {2, 1}};
  for (const auto& s : table) {
    // Sentinels around the source in memory.
    std::vector<uint32_t> block(s.w * s.h + 2, 0x00FFFFFF);
    uint32_t* src = block.data() + 1;
    for (int k = 0; k < s.w * s.h; k++) src[k] = 0x00404040;
    std::vector<uint32_t> dst(9 * 7, 0);
    image_scale_bilinear(dst.data(), 9, 7, src, s.w, s.h, 0);
    // Grey 64 comes out as 63 because the weights sum to 252 to 255 and are divided by 256: 64 *
    // 252 / 256 = 63 and 64 * 255 / 256 = 63.75. A white sentinel in the blend would raise it.
    for (uint32_t p : dst) EXPECT_EQ(p, 0xFF3F3F3Fu) << s.w << "x" << s.h;
    image_scale_box4x4(dst.data(), 9, 7, src, s.w, s.h, 0);
    for (uint32_t p : dst) EXPECT_EQ(p, 0xFF404040u) << s.w << "x" << s.h;
  }
}

TEST_F(ResampleTest, BilinearWhiteStaysJustBelowFullAndAlphaIsSet) {
  std::vector<uint32_t> src(50 * 40, 0x00FFFFFF), dst(33 * 21, 0);
  image_scale_bilinear(dst.data(), 33, 21, src.data(), 50, 40, 0);
  EXPECT_EQ(dst[0], 0xFFFEFEFEu);  // weights 255, 0, 0, 0
  for (uint32_t p : dst) {
    EXPECT_EQ(p >> 24, 255u);
    // The bounds follow from the weight sums: 255 * 252 / 256 gives 251 and 255 * 255 / 256 gives
    // 254.
    EXPECT_GE(p & 0xFF, 251u);
    EXPECT_LE(p & 0xFF, 254u);
  }
}

TEST_F(ResampleTest, BoxScalersTreatTheFourthByteAsDocumented) {
  std::vector<uint32_t> src(8 * 8, 0x80102030), dst(4 * 4, 0x11000000);
  // The destination starts with 0x11 in the fourth byte, so a kept byte can be told from the
  // source's 0x80.
  image_scale_box(dst.data(), 4, 4, src.data(), 8, 8, 0);
  for (uint32_t p : dst) EXPECT_EQ(p, 0x11102030u);
  image_scale_box_rgba(dst.data(), 4, 4, src.data(), 8, 8, 0);
  for (uint32_t p : dst) EXPECT_EQ(p, 0x80102030u);
}

TEST_F(ResampleTest, RowLengthSelectsAWindowOfAWiderPicture) {
  // A 4 x 4 window at column 2 of a 10-pixel-wide picture.
  std::vector<uint32_t> wide(10 * 4, 0);
  for (int y = 0; y < 4; y++)
    for (int x = 2; x < 6; x++) wide[y * 10 + x] = 0x00505050;
  std::vector<uint32_t> dst(2 * 2, 0);
  image_scale_box(dst.data(), 2, 2, wide.data() + 2, 4, 4, 10);
  for (uint32_t p : dst) EXPECT_EQ(p, 0x00505050u);
  // Rows now start at wide[2], [6], [10] and [14], so black pixels beside the window enter the
  // last average.
  image_scale_box(dst.data(), 2, 2, wide.data() + 2, 4, 4, 0);  // rows taken 4 apart: mostly outside the window
  EXPECT_NE(dst[3], 0x00505050u);
}

// Each call has one side that is zero or negative, in the source or in the destination, and must
// return before touching dst.
TEST_F(ResampleTest, EmptySizesWriteNothing) {
  uint32_t src = 0x123456, dst = 0xDEADBEEF;
  image_scale_box(&dst, 1, 1, &src, 0, 1, 0);
  image_scale_bilinear(&dst, 1, 1, &src, 1, -1, 0);
  image_scale_box4x4(&dst, 0, 1, &src, 1, 1, 0);
  EXPECT_EQ(dst, 0xDEADBEEFu);
}

}  // namespace
