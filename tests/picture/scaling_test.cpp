#include "picture/scaling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory.h"
#include "picture/resample.h"
#include "picture_fixtures.h"

namespace {

struct ScalingTest : ::testing::Test {
  static void SetUpTestSuite() { ensure_gfxlib(); }
};

TEST_F(ScalingTest, BilinearNeverReadsTheLastSourceColumn) {
  std::vector<uint32_t> src(640 * 4, 0), dst(640 * 2, 0);
  for (int y = 0; y < 4; y++) src[y * 640 + 639] = 0x00FFFFFF;
  scale_bilinear(dst.data(), 640, 2, src.data(), 640, 4, 0, 0);
  for (uint32_t p : dst) EXPECT_EQ(p, 0u);
  // The last destination column samples column 637 (its neighbour 638 gets weight 0 there).
  for (int y = 0; y < 4; y++) src[y * 640 + 637] = 0x00C8C8C8;
  scale_bilinear(dst.data(), 640, 2, src.data(), 640, 4, 0, 0);
  EXPECT_EQ(dst[639], 0x00C7C7C7u);
}

// A block of rows and columns is the whole picture's bytes there, at odd,
// tiny and full-size frames, blocks at the frame's edges, one column wide
// or of odd width; everything outside it stays as it was.
TEST_F(ScalingTest, BlocksAreTheWholePicturesBytes) {
  struct block_case { int sw, sh, dw, dh, first, end, left, right; };
  const block_case cases[] = {
      {640, 480, 1920, 1080, 0, 275, 1438, 1920}, {640, 480, 1920, 1080, 0, 1080, 0, 1920},
      {640, 480, 641, 479, 3, 50, 1, 640},        {640, 480, 641, 479, 0, 479, 640, 641},
      {7, 5, 1, 1, 0, 1, 0, 1},                   {7, 5, 2, 1, 0, 1, 1, 2},
      {1, 1, 3, 2, 0, 2, 0, 3},                   {2, 3, 37, 11, 10, 11, 36, 37},
      {640, 480, 37, 11, 2, 9, 5, 30},            {640, 480, 38, 12, 0, 12, 7, 99},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> src(size_t(c.sw) * c.sh);
    uint32_t seed = uint32_t(c.dw * 31 + c.left);
    for (auto& p : src) p = seed = seed * 1664525u + 1013904223u;
    std::vector<uint32_t> whole(size_t(c.dw) * c.dh, 0x5A5A5A5Au), block = whole;
    scale_bilinear(whole.data(), c.dw, c.dh, src.data(), c.sw, c.sh, 0, 0);
    scale_bilinear_block(block.data(), c.dw, c.dh, src.data(), c.sw, c.sh, 0, 0, c.first, c.end, c.left, c.right);
    int wrong = 0;
    for (int y = 0; y < c.dh; y++)
      for (int x = 0; x < c.dw; x++) {
        const bool inside = y >= c.first && y < c.end && x >= c.left && x < c.right;
        wrong += block[size_t(y) * c.dw + x] != (inside ? whole[size_t(y) * c.dw + x] : 0x5A5A5A5Au);
      }
    EXPECT_EQ(wrong, 0) << c.dw << "x" << c.dh << " rows " << c.first << ".." << c.end << " columns " << c.left
                        << ".." << c.right;
  }
}

TEST_F(ScalingTest, DestinationPitchLeavesTheGapAlone) {
  std::vector<uint32_t> src(8 * 8, 0x00202020);
  for (int pitch : {0, 16}) {
    std::vector<uint32_t> dst(6 * 16, 0xAB000000);
    scale_bilinear(dst.data(), 6, 4, src.data(), 8, 8, 0, pitch);
    const int step = pitch ? pitch : 6;
    for (int y = 0; y < 4; y++) {
      for (int x = 0; x < 6; x++) EXPECT_EQ(dst[y * step + x], 0xAB1F1F1Fu);
      if (pitch) {
        for (int x = 6; x < 16; x++) EXPECT_EQ(dst[y * step + x], 0xAB000000u);
      }
    }
    if (!pitch) {
      EXPECT_EQ(dst[4 * 6], 0xAB000000u);
    }
  }
}

TEST_F(ScalingTest, FourthByteKeptOrInterpolatedAndEightBitScaled) {
  std::vector<uint32_t> src(8 * 8, 0x80404040), dst(4 * 4, 0x11000000);
  scale_bilinear(dst.data(), 4, 4, src.data(), 8, 8, 0, 0);
  for (uint32_t p : dst) EXPECT_EQ(p, 0x113F3F3Fu);
  scale_bilinear_stride(dst.data(), 4, 4, src.data(), 8, 8, 0, 0);
  for (uint32_t p : dst) {
    EXPECT_EQ(p & 0xFFFFFF, 0x3F3F3Fu);
    EXPECT_TRUE((p >> 24) == 0x7E || (p >> 24) == 0x7F) << std::hex << p;  // weights sum 252..255
  }
  std::vector<uint8_t> s8(8 * 8, 64), d8(4 * 4, 0);
  scale_bilinear8(d8.data(), 4, 4, s8.data(), 8, 8, 0, 0);
  for (uint8_t p : d8) EXPECT_EQ(p, 63);
}

// The 32-bit scalers against the 8-bit one run on each byte plane (the
// same sample grid and weights), for several sizes in a row so that a column
// table kept from the call before must not be reused for a different size.
TEST_F(ScalingTest, ThirtyTwoBitBilinearIsTheEightBitOnePerByte) {
  using z = const scale_size&;
  expect_byte_planes(
      5, 53, 31, {{53, 31, 80, 45}, {53, 31, 17, 9}, {40, 31, 80, 45}, {53, 31, 80, 45}, {1, 31, 5, 7}, {53, 1, 9, 3}},
      [](uint8_t* d, z s, const uint8_t* p) { scale_bilinear8(d, s.dw, s.dh, p, s.sw, s.sh, 53, 0); },
      [](uint32_t* d, z s, const uint32_t* p) { scale_bilinear_stride(d, s.dw, s.dh, p, s.sw, s.sh, 53, 0); },
      [](uint32_t* d, z s, const uint32_t* p) { scale_bilinear(d, s.dw, s.dh, p, s.sw, s.sh, 53, 0); });
}

// Sources one pixel wide or high would step backwards before the source; the
// one column or row is repeated instead.
TEST_F(ScalingTest, NarrowSourcesAreRepeatedNotReadBefore) {
  struct size {
    int w, h;
  } table[] = {{1, 1}, {1, 5}, {5, 1}};
  for (const auto& s : table) {
    std::vector<uint32_t> block(s.w * s.h + 16, 0x00FFFFFF);
    uint32_t* src = block.data() + 8;
    for (int k = 0; k < s.w * s.h; k++) src[k] = 0x00404040;
    std::vector<uint32_t> dst(7 * 5, 0);
    scale_bilinear(dst.data(), 7, 5, src, s.w, s.h, 0, 0);
    for (uint32_t p : dst) EXPECT_EQ(p, 0x003F3F3Fu) << s.w << "x" << s.h;
    std::vector<uint8_t> b8(s.w * s.h + 16, 255);
    for (int k = 0; k < s.w * s.h; k++) b8[8 + k] = 64;
    std::vector<uint8_t> d8(7 * 5, 0);
    scale_bilinear8(d8.data(), 7, 5, b8.data() + 8, s.w, s.h, 0, 0);
    for (uint8_t p : d8) EXPECT_EQ(p, 63) << s.w << "x" << s.h;
  }
}

// The picture layer's box scalers sample the same grid as the resampler's.
TEST_F(ScalingTest, BoxScalersShareTheResamplersGrid) {
  std::vector<uint32_t> src(37 * 23), a(9 * 7, 0xEE000000), b(9 * 7, 0xEE000000), g(9 * 7, 0xEE000000);
  std::vector<uint8_t> src8(37 * 23), b8(9 * 7);
  for (int k = 0; k < 37 * 23; k++) src[k] = static_cast<uint32_t>(k * 2654435761u) & 0xFFFFFF, src8[k] = static_cast<uint8_t>(k * 7);
  scale_box_rgb(a.data(), 9, 7, src.data(), 37, 23);
  image_scale_box(b.data(), 9, 7, src.data(), 37, 23, 0);
  EXPECT_EQ(a, b);
  scale_box_grey8(g.data(), 9, 7, src8.data(), 37, 23);
  image_scale_box8(b8.data(), 9, 7, src8.data(), 37, 23, 0);
  for (int k = 0; k < 9 * 7; k++) EXPECT_EQ(g[k], 0xEE000000u | b8[k] * 0x010101u) << k;
}

TEST_F(ScalingTest, FitFrameTable) {
  frame_size_guard size(640, 480);
  struct fit {
    int w, h, type;
    int out_h, first_row, rows;
  } table[] = {
      {320, 100, 2, 480, 140, 200},
      {320, 100, 1, 480, 140, 200},
      {100, 400, 2, 2560, 0, 2560},
      {1280, 480, 2, 480, 120, 240},
  };
  for (const auto& f : table) {
    picture p = f.type == 2 ? make_picture32(f.w, f.h, [](int, int) { return 0xFF404040u; })
                            : make_picture8(f.w, f.h, [](int, int) { return uint8_t{64}; });
    picture_fit_frame(&p);
    ASSERT_NE(p.pixels, nullptr);
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, f.out_h);
    EXPECT_EQ(p.type, f.type);
    for (int y = 0; y < p.height; y += 1) {
      bool inside = y >= f.first_row && y < f.first_row + f.rows;
      uint32_t v = f.type == 2 ? pixel32(p, 320, y) : p.pixels[y * 640 + 320];
      uint32_t want = inside ? (f.type == 2 ? 0x003F3F3Fu : 63u) : 0u;
      ASSERT_EQ(v, want) << f.w << "x" << f.h << " row " << y;
    }
    release(p);
  }
  // A picture of the frame size keeps its very block.
  picture same = make_picture32(640, 480, [](int, int) { return 1u; });
  uint8_t* block = same.pixels;
  picture_fit_frame(&same);
  EXPECT_EQ(same.pixels, block);
  release(same);
}

// A very narrow picture would need more rows than any block can hold: the
// allocation fails as a failed allocation does, without a wrapped size.
TEST_F(ScalingTest, FitFrameRefusesBlocksBeyondTheAllocator) {
  frame_size_guard size(1920, 1080);
  picture thin = make_picture32(1, 16384, [](int, int) { return 0xFF404040u; });
  error_flag = 0;
  picture_fit_frame(&thin);
  EXPECT_EQ(thin.pixels, nullptr);
  EXPECT_EQ(thin.width, 1920);
  EXPECT_EQ(thin.height, 1920 * 16384);
  EXPECT_EQ(error_flag, 1);
  error_flag = 0;
  picture none{};
  picture_fit_frame(&none);  // no pixels, no size: nothing to do
  EXPECT_EQ(none.width, 0);
}

TEST_F(ScalingTest, Fit640480CropsAndPadsCentred) {
  frame_size_guard size(8, 6);
  // Larger: the centre 8 x 6 of a 12 x 10 picture whose pixel is x + 16 y.
  picture big = make_picture32(12, 10, [](int x, int y) { return static_cast<uint32_t>(x + 16 * y); });
  picture_fit640480(&big);
  ASSERT_EQ(big.width, 8);
  ASSERT_EQ(big.height, 6);
  EXPECT_EQ(pixel32(big, 0, 0), 2u + 16 * 2);
  EXPECT_EQ(pixel32(big, 7, 5), 9u + 16 * 7);
  release(big);
  // Smaller and 8-bit: padded with black, bytes become grey words.
  picture small = make_picture8(3, 3, [](int, int) { return uint8_t{0x40}; });
  picture_fit640480(&small);
  ASSERT_EQ(small.type, 2);
  // dx = (3 - 8) >> 1 = -3, dy = (3 - 6) >> 1 = -2: columns 3..5, rows 2..4.
  EXPECT_EQ(pixel32(small, 3, 2), 0x404040u);
  EXPECT_EQ(pixel32(small, 5, 4), 0x404040u);
  EXPECT_EQ(pixel32(small, 2, 2), 0u);
  EXPECT_EQ(pixel32(small, 6, 4), 0u);
  EXPECT_EQ(pixel32(small, 3, 1), 0u);
  EXPECT_EQ(pixel32(small, 3, 5), 0u);
  release(small);
}

TEST_F(ScalingTest, DoublerTurnsTheSourceUprightAndAverages) {
  std::vector<uint32_t> src(320 * 240), dst(640 * 480, 0xAA000000);
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 320; x++) src[y * 320 + x] = static_cast<uint32_t>((y << 8) | (x & 0xFE));
  scale2x_320x240_flipped(dst.data(), src.data());
  EXPECT_EQ(dst[0], src[239 * 320]);                                    // row 0 from source row 239
  EXPECT_EQ(dst[2 * 640 + 4], src[238 * 320 + 2]);                      // even pixels whole
  EXPECT_EQ(dst[3], 0xAA000000u | (238u << 8) | 1u);  // per byte halves of source pixels 1 and 2, alpha kept
  EXPECT_EQ(dst[638], src[239 * 320 + 319]);
  EXPECT_EQ(dst[639], src[239 * 320 + 319]);
  EXPECT_EQ(dst[1 * 640 + 0] & 0xFFFFFF, static_cast<uint32_t>((119 << 8) + (119 << 8)) & 0xFFFFFF);
  EXPECT_EQ(0, memcmp(&dst[479 * 640], &dst[478 * 640], 640 * 4));
}

TEST_F(ScalingTest, ThumbnailFlipTurnsItUpsideDown) {
  std::vector<uint32_t> src(90 * 60);
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 90; x++) src[y * 90 + x] = static_cast<uint32_t>(y * 4) << 8 | static_cast<uint32_t>(x * 2);
  picture up{}, down{};
  picture_thumb36x27(src.data(), 90, 60, &up, 0);
  picture_thumb36x27(src.data(), 90, 60, &down, 1);
  ASSERT_EQ(up.width, 36);
  ASSERT_EQ(up.height, 27);
  ASSERT_EQ(up.type, 2);
  for (int y = 0; y < 27; y++)
    for (int x = 0; x < 36; x++) {
      EXPECT_EQ(pixel32(up, x, y), pixel32(down, x, 26 - y));
      EXPECT_EQ(pixel32(up, x, y) >> 24, 255u);
    }
  release(up);
  release(down);
}

TEST_F(ScalingTest, SampledThumbnailWorksWithAndWithoutTheSharedGrid) {
  int32_t offsets[972];
  thumb36x27_offsets80x60(offsets);
  EXPECT_EQ(offsets[0], 0);
  EXPECT_EQ(offsets[35], 79);
  EXPECT_EQ(offsets[36], 160);
  EXPECT_EQ(offsets[971], 59 * 80 + 79);
  int32_t flipped[972];
  thumb36x27_offsets(flipped, 80, 60, 1);
  EXPECT_EQ(flipped[0], 59 * 80);
  EXPECT_EQ(flipped[971], 79);

  picture src = make_picture32(80, 60, [](int x, int y) { return static_cast<uint32_t>(x + 100 * y); });
  picture thumb{};
  picture_alloc32(&thumb, 36, 27);
  int32_t* saved = thumb_sample_grid;
  thumb_sample_grid = nullptr;  // the GUI was not shown at set-up
  thumb36x27_sample(&thumb, &src);
  for (int k = 0; k < 972; k++) EXPECT_EQ(reinterpret_cast<uint32_t*>(thumb.pixels)[k], pixel32(src, offsets[k] % 80, offsets[k] / 80));
  thumb_sample_grid = saved;
  // A thumbnail record without pixels is left alone.
  picture empty{};
  thumb36x27_sample(&empty, &src);
  EXPECT_EQ(empty.pixels, nullptr);
  release(src);
  release(thumb);
}

// One row of the bilinear scaler against the whole picture's row, its
// fourth bytes kept, over tiny, odd, shrinking and the canvas-to-frame sizes.
TEST_F(ScalingTest, OneRowIsTheWholePicturesRow) {
  struct size_case {
    int sw, sh, row, dw, dh;
  } cases[] = {{1, 1, 0, 1, 1},  {2, 1, 0, 3, 2},   {1, 3, 0, 2, 1},     {7, 5, 9, 13, 11},
               {9, 9, 0, 4, 3},  {640, 360, 700, 1920, 1080}, {640, 360, 640, 322, 238}, {3, 2, 0, 2, 4}};
  for (const auto& c : cases) {
    std::vector<uint32_t> src(size_t(c.row ? c.row : c.sw) * c.sh);
    for (size_t i = 0; i < src.size(); i++) src[i] = uint32_t(i * 2654435761u);
    std::vector<uint32_t> whole(size_t(c.dw) * c.dh);
    for (size_t i = 0; i < whole.size(); i++) whole[i] = uint32_t(i) << 24 | 0x00123456;
    std::vector<uint32_t> rows = whole;
    scale_bilinear(whole.data(), c.dw, c.dh, src.data(), c.sw, c.sh, c.row, 0);
    for (int j = 0; j < c.dh; j++) scale_bilinear_row(rows.data() + size_t(j) * c.dw, c.dw, c.dh, src.data(), c.sw, c.sh, c.row, j);
    EXPECT_EQ(rows, whole) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
  }
}

// The four-pixel form against the one-row form: every row of tiny, odd,
// one-pixel-wide or -high and the canvas-to-frame sizes, stretches starting
// and ending at every remainder of four and at the row's ends, on noise
// with every byte used; the fourth bytes are kept.
TEST_F(ScalingTest, WideRowsAreTheRowsBytes) {
  struct size_case {
    int sw, sh, row, dw, dh;
  } cases[] = {{1, 1, 0, 1, 1},   {2, 1, 0, 2, 1},   {2, 1, 0, 3, 2},       {1, 3, 0, 5, 2},
               {7, 5, 9, 13, 11}, {9, 9, 0, 4, 3},   {3, 2, 0, 2, 4},       {640, 360, 1920, 1920, 1080},
               {640, 360, 640, 322, 238},            {255, 3, 0, 1023, 5}};
  for (const auto& c : cases) {
    std::vector<uint32_t> src(size_t(c.row ? c.row : c.sw) * c.sh);
    for (size_t i = 0; i < src.size(); i++) src[i] = uint32_t(i * 2654435761u) ^ uint32_t(i >> 3) * 40503u;
    const int stretches[][2] = {{0, -1}, {0, 1}, {1, c.dw - 1}, {2, c.dw - 2}, {3, 11}, {c.dw - 5, c.dw}, {c.dw - 1, c.dw}};
    const int rows[] = {0, 1, c.dh / 2, c.dh - 1};
    for (int j : rows)
      for (const auto& st : stretches) {
        if (j < 0 || j >= c.dh || st[0] < 0 || st[0] > c.dw) continue;
        std::vector<uint32_t> want(size_t(c.dw)), got;
        for (size_t i = 0; i < want.size(); i++) want[i] = uint32_t(i) << 24 | 0x00654321u;
        got = want;
        scale_bilinear_row(want.data(), c.dw, c.dh, src.data(), c.sw, c.sh, c.row, j, st[0], st[1]);
        scale_bilinear_row_wide(got.data(), c.dw, c.dh, src.data(), c.sw, c.sh, c.row, j, st[0], st[1]);
        EXPECT_EQ(got, want) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " row " << j << " columns "
                             << st[0] << ".." << st[1];
      }
  }
}

// A stretch of columns: those columns as the whole row has them, the rest
// untouched; and a destination column changes only with the source columns
// its reach names.
TEST_F(ScalingTest, ColumnStretchesAndTheirReach) {
  struct size_case {
    int sw, dw;
  } cases[] = {{1, 3}, {2, 2}, {7, 13}, {640, 1920}, {640, 322}, {9, 4}};
  for (const auto& c : cases) {
    const int sh = 3, dh = 5;
    std::vector<uint32_t> src(size_t(c.sw) * sh);
    for (size_t i = 0; i < src.size(); i++) src[i] = uint32_t(i * 2246822519u) & 0x00FFFFFFu;
    std::vector<uint32_t> whole(size_t(c.dw), 0xAB000000u);
    scale_bilinear_row(whole.data(), c.dw, dh, src.data(), c.sw, sh, 0, 2);
    const int stretches[][2] = {{0, 1}, {1, 2}, {c.dw / 3, c.dw - 1}, {c.dw - 1, c.dw}, {0, c.dw}};
    for (const auto& st : stretches) {
      std::vector<uint32_t> part(size_t(c.dw), 0x11223344u);
      scale_bilinear_row(part.data(), c.dw, dh, src.data(), c.sw, sh, 0, 2, st[0], st[1]);
      for (int i = 0; i < c.dw; i++)
        EXPECT_EQ(part[size_t(i)], i >= st[0] && i < st[1] ? (whole[size_t(i)] & 0x00FFFFFFu) | 0x11000000u : 0x11223344u)
            << c.sw << " to " << c.dw << " stretch " << st[0] << ".." << st[1] << " at " << i;
    }
    // One bright source column at a time, on every source row.
    for (int col = 0; col < c.sw && col < 40; col++) {
      std::vector<uint32_t> lit(src.size(), 0);
      for (int y = 0; y < sh; y++) lit[size_t(y) * c.sw + col] = 0x00FFFFFFu;
      std::vector<uint32_t> out(size_t(c.dw), 0);
      scale_bilinear_row(out.data(), c.dw, dh, lit.data(), c.sw, sh, 0, 2);
      for (int i = 0; i < c.dw; i++) {
        int first, last;
        scale_bilinear_reach(c.sw, c.dw, i, &first, &last);
        if (out[size_t(i)] & 0x00FFFFFFu) {
          EXPECT_TRUE(col == first || col == last) << c.sw << " to " << c.dw << " at " << i;
        }
      }
    }
  }
}

}  // namespace
