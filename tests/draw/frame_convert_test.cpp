/*
 * Checks the whole-frame pixel operations against the same rules written out as plain integer
 * arithmetic, one pixel or one byte at a time. The mmx_ operations are not passed a frame size, so
 * set_size has to come before them and has to agree with the buffers; the deinterlacers take their
 * size as arguments. Many buffers run past the frame or start out filled with a marker value, so
 * that a write too far, or a pixel that should have stayed, shows up. Truncation and 16-bit wrap
 * are part of the rules, so results are compared exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "draw/frame_convert.h"
#include "draw_fixture.h"

namespace {

class Convert : public DrawTest {};

// The single channels give 75 + 150 + 27 = 252 but white gives 253, so the fractions are added
// before the result is cut to an integer. Rounding each channel down on its own would lose that
// one.
TEST_F(Convert, LumaOfThePrimaries) {
  EXPECT_EQ(pixel_luma(0xFFFFFFu), 253u);
  EXPECT_EQ(pixel_luma(0xFF0000u), 75u);
  EXPECT_EQ(pixel_luma(0x00FF00u), 150u);
  EXPECT_EQ(pixel_luma(0x0000FFu), 27u);
}

TEST_F(Convert, GreyConversionsWriteTheLuma) {
  set_size(10, 3);
  // The two pixels past the 30 of the frame show whether an in-place operation runs on too far.
  auto src = random_pixels(7, 30 + 2);
  auto grey = src, alpha = src;
  mmx_greyscale(grey.data());
  mmx_luma_to_alpha(alpha.data());
  std::vector<uint8_t> plane(32, 0xEE);
  mmx_to_grey8(plane.data(), src.data());
  for (int i = 0; i < 30; i++) {
    uint32_t y = pixel_luma(src[i]);
    // The multiplication repeats the luma in all four bytes, the top one included: 75 becomes
    // 0x4B4B4B4B. The alpha form keeps the three colour bytes and replaces only the top one.
    EXPECT_EQ(grey[i], y * 0x01010101u) << i;
    EXPECT_EQ(alpha[i], (src[i] & 0xFFFFFFu) | y << 24) << i;
  }
  // Eight-pixel groups: one group per row of 10, the last two of each row's
  // worth of the run stay as they were.
  for (int i = 0; i < 24; i++) EXPECT_EQ(plane[i], pixel_luma(src[i])) << i;
  // 10 / 8 gives one group for each of 3 rows, so 24 pixels. The groups follow each other without
  // a jump at a row's end: pixels 8 and 9 belong to the second group, and it is pixels 24 to 29
  // that go without a luma.
  for (int i = 24; i < 32; i++) EXPECT_EQ(plane[i], 0xEE) << i;
  EXPECT_EQ(grey[30], src[30]);
}

TEST_F(Convert, ThresholdsPickTheLowOrHighColour) {
  set_size(4, 1);
  // The cases fit a sum of the three colour bytes held against 3 * (255 - level): at level 0 a sum
  // of 765 is high and 764 low, at level 254 a sum of 3 is high and 2 low. At level 255 that bound
  // is 0, yet black still counts as low. Level 511 answers as 255 does.
  struct {
    int level;
    uint32_t pixel;
    bool high;
  } cases[] = {{0, 0xFFFFFF, true}, {0, 0xFFFFFE, false}, {254, 0x010101, true}, {254, 0x010100, false},
               {255, 0x000001, true}, {255, 0x000000, false}, {255 + 256, 0x000001, true}};
  for (const auto& c : cases) {
    std::vector<uint32_t> f(4, c.pixel);
    mmx_threshold_luma(f.data(), c.level, 0x11111111u, 0x22222222u);
    EXPECT_EQ(f[3], c.high ? 0x22222222u : 0x11111111u) << c.level << " " << c.pixel;
  }
  // Each byte is judged alone, and a byte equal to the level is high: 0x80, 0xFF, 0x00, 0x80
  // against 128 take AA, BB, 00, DD. 0x7F is one short and takes the low byte.
  std::vector<uint32_t> f = {0x80FF0080u, 0x7F000081u, 0, 0};
  mmx_threshold_channels(f.data(), 128, 0x00000000u, 0xAABBCCDDu);
  EXPECT_EQ(f[0], 0xAABB00DDu);
  EXPECT_EQ(f[1], 0x000000DDu);
  // Level 0 is a case of its own: even bytes of 0xFF take the low colour.
  std::vector<uint32_t> g(4, 0xFFFFFFFFu);
  mmx_threshold_channels(g.data(), 0, 0x01020304u, 0xFFFFFFFFu);
  EXPECT_EQ(g[0], 0x01020304u);
}

TEST_F(Convert, PerByteOperationsFollowTheirRules) {
  set_size(6, 3);
  auto src = random_pixels(3, 18 + 2);
  // Runs op on a copy of src and rebuilds each expected pixel from rule, which gets the byte's
  // value, its index from the low end and the whole source pixel; saturation needs the last of
  // these for the luma.
  auto check = [&](const char* name, auto op, auto rule) {
    auto f = src;
    op(f.data());
    for (int i = 0; i < 18; i++) {
      uint32_t want = 0;
      for (int k = 0; k < 4; k++) want |= uint32_t(rule(int(src[i] >> (8 * k) & 255), k, src[i])) << (8 * k);
      ASSERT_EQ(f[i], want) << name << " " << i;
    }
    EXPECT_EQ(f[18], src[18]) << name;
  };
  // The floor matters once a byte is above 127, where the change is negative: for c = 200 at level
  // 64 it is -145 * 64 / 256 = -36.25, which must become -37 and give 163. Integer division would
  // cut it to -36.
  for (int level : {0, 1, 64, 128, 255, 256}) {
    check("negate", [&](uint32_t* b) { mmx_negate_level(b, level); },
          [&](int c, int, uint32_t) { return c + int(std::floor((255 - 2 * c) * level / 256.0)); });
  }
  // The table holds the tint's bytes from the low end up. Dividing by 256 means that even a factor
  // of 0xFF darkens: 255 * 255 / 256 is 254.
  check("tint", [](uint32_t* b) { mmx_tint(b, 0x80FF4000u); }, [](int c, int k, uint32_t) {
    const int m[4] = {0x00, 0x40, 0xFF, 0x80};
    return c * m[k] / 256;
  });
  // Sums stop at 255 instead of carrying into the next byte: 200 + 0x80 is 328 and gives 255.
  check("add colour", [](uint32_t* b) { mmx_add_colour_sat(b, 0x00C01080u, -1); }, [](int c, int k, uint32_t) {
    const int m[4] = {0x80, 0x10, 0xC0, 0};
    return std::min(255, c + m[k]);
  });
  // Level 0 leaves the bare luma, 64 the source pixel, and 128 doubles each byte's distance from
  // the luma. With y = 100 and c = 10, level 128 reaches 100 - 180 = -80, hence the clamp. The top
  // byte is treated like the colours.
  for (int level : {0, 32, 64, 100, 128}) {
    check("saturation", [&](uint32_t* b) { mmx_saturation(b, level); }, [&](int c, int, uint32_t p) {
      int y = int(pixel_luma(p));
      return std::clamp(y + int(std::floor((c - y) * level / 64.0)), 0, 255);
    });
  }
  // Factor 256 has to return the source bytes unchanged and 0 has to clear them.
  for (int factor : {0, 100, 256}) {
    auto f = src;
    std::vector<uint32_t> out(20, 0x12345678u);
    mmx_scale32(out.data(), f.data(), factor);
    for (int i = 0; i < 18; i++)
      for (int k = 0; k < 4; k++) ASSERT_EQ(int(out[i] >> (8 * k) & 255), int(src[i] >> (8 * k) & 255) * factor / 256);
    EXPECT_EQ(out[18], 0x12345678u);
  }
}

// The faded negation at each lane width against the per-byte rule, at sizes
// that leave tails of each step: only whole pairs of each row's width are
// counted, so with an odd width the frame's last pixels stay.
TEST_F(Convert, NegateLevelMatchesTheRuleInEveryLaneWidth) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 1}, {3, 1}, {5, 3}, {9, 2}, {17, 3}, {34, 1}, {65, 3}};
  for (int lanes : {16, 32, 64})
    for (auto [w, h] : sizes)
      for (int level : {-5, 0, 1, 77, 128, 255, 256, 300}) {
        SCOPED_TRACE(testing::Message() << lanes << "-byte lanes, " << w << "x" << h << ", level " << level);
        cpu_limit_lanes(lanes);
        set_size(w, h);
        // Pairs run on through the frame without regard to row ends. At 5x3 there are 2 * 3 pairs,
        // so 12 of 15 pixels are negated, and the three left over are the end of the last row, not
        // one per row. Levels outside 0 to 256 act as the nearer end.
        const int n = w * h, covered = (w / 2) * h * 2, l = std::clamp(level, 0, 256);
        auto src = random_pixels(uint32_t(n + level), n + 1), f = src;
        mmx_negate_level(f.data(), level);
        // Runs one past the frame, so the extra pixel is checked as well.
        for (int i = 0; i <= n; i++) {
          uint32_t want = src[i];
          if (i < covered) {
            want = 0;
            for (int k = 0; k < 32; k += 8) {
              const int c = int(src[i] >> k & 255);
              // The same rule as the floor form above, kept free of negative numbers: c = 200 at
              // level 64 gives (200 * 192 + 55 * 64) >> 8 = 163.
              want |= uint32_t((c * (256 - l) + (255 - c) * l) >> 8) << k;
            }
          }
          ASSERT_EQ(f[i], want) << i;
        }
      }
  // The lane limit is set outside the fixture's frame size, so it is put back to 0 separately once
  // the last size is done.
  cpu_limit_lanes(0);
}

TEST_F(Convert, PlaneScaleKeepsItsProductTo16Bits) {
  set_size(16, 2);
  std::vector<uint8_t> src(32), dst(32, 0xEE);
  for (int i = 0; i < 32; i++) src[i] = uint8_t(i * 8 + 7);
  // Factor 300 makes products too large for 16 bits, and these wrap, they do not saturate: 255 *
  // 300 = 76500 keeps 10964, and the result is 42.
  for (int factor : {0, 77, 256, 300}) {
    mmx_scale8(dst.data(), src.data(), factor);
    for (int i = 0; i < 32; i++) ASSERT_EQ(dst[i], ((src[i] * factor) & 0xFFFF) >> 8) << factor << " " << i;
  }
}

TEST_F(Convert, OffsetMapAndDisplacementCopyWholePixels) {
  set_size(8, 4);
  std::vector<uint32_t> src(32), dst(32, 0);
  for (int i = 0; i < 32; i++) src[i] = 0xA0000000u + i;
  std::vector<int32_t> map(32);
  // Map entries are byte offsets into the source, hence the factor 4; this map reverses the frame.
  for (int i = 0; i < 32; i++) map[i] = 4 * (31 - i);
  mmx_copy_offset_map(src.data(), dst.data(), map.data());
  EXPECT_EQ(dst[0], src[31]);
  EXPECT_EQ(dst[31], src[0]);

  // The shift is a sum of two map bytes times the level, cut to 16 bits, then >> 9. For white, 510
  // * 128 = 65280 gives 127, but 510 * 129 = 65790 wraps to 254 and gives 0, and 510 * 255 wraps
  // to 64514 and gives 126.
  struct {
    int level;
    uint32_t map_pixel;
    int dx, dy;
  } cases[] = {{255, 0xFFFFFF, 126, 126}, {128, 0xFFFFFF, 127, 127}, {129, 0xFFFFFF, 0, 0},
               {64, 0x000800, 1, 1},      {0, 0xFFFFFF, 0, 0},      {64, 0x0000FF, 31, 0}};
  set_size(200, 200);
  std::vector<uint32_t> big(200 * 200);
  // Each source pixel holds its own index, so an output value tells where it was read from.
  for (int i = 0; i < 200 * 200; i++) big[i] = uint32_t(i);
  for (const auto& c : cases) {
    std::vector<uint32_t> m(200 * 200, c.map_pixel), out(200 * 200);
    mmx_displace(out.data(), big.data(), m.data(), c.level);
    EXPECT_EQ(out[10 * 200 + 20], uint32_t((10 + c.dy) * 200 + 20 + c.dx)) << c.level;
    EXPECT_EQ(out[199 * 200 + 199], uint32_t(199 * 200 + 199));  // clamped at the last row and column
  }
  // Random maps against the rule: widths of four-pixel groups plus a last
  // pair, tiny frames, and a frame wide and tall enough that most reads are
  // not clamped (and rows are asked for 127 ahead). The frame is walked in
  // pairs: widths are even.
  struct size_case {
    int w, h;
  } sizes[] = {{22, 9}, {2, 1}, {4, 3}, {6, 2}, {302, 140}};
  for (const size_case& sc : sizes) {
    const int W = sc.w, H = sc.h;
    set_size(W, H);
    auto rmap = random_pixels(9, size_t(W) * H), rsrc = random_pixels(10, size_t(W) * H);
    for (int level : {1, 37, 100, 128, 200, 255}) {
      std::vector<uint32_t> out(size_t(W) * H);
      mmx_displace(out.data(), rsrc.data(), rmap.data(), level);
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          uint32_t m = rmap[y * W + x];
          // The low and second bytes move the read along the row, the second and third move it
          // down. The top byte of the map has no part in it.
          int dx = int((((m & 255) + (m >> 8 & 255)) * level & 0xFFFF) >> 9);
          int dy = int((((m >> 8 & 255) + (m >> 16 & 255)) * level & 0xFFFF) >> 9);
          ASSERT_EQ(out[y * W + x], rsrc[std::min(y + dy, H - 1) * W + std::min(x + dx, W - 1)])
              << W << "x" << H << " level " << level << " at " << x << "," << y;
        }
    }
  }
  set_size(200, 200);
  // The output may be the map itself.
  std::vector<uint32_t> m(200 * 200, 0x000800u);
  // This works only if a map pixel is read before the output written over it. 0x08 * 64 >> 9 is 1
  // both ways, so pixel 0 reads row 1, column 1, which is 201.
  mmx_displace(m.data(), big.data(), m.data(), 64);
  EXPECT_EQ(m[0], uint32_t(201));
}

// A band of rows, its map and output held from the band's first row, gives
// those rows of the whole-frame displacement, whatever the band's height
// (one row, rows reaching the last, bands near the frame's foot where reads
// clamp) and on odd widths, whose last column neither form writes.
TEST_F(Convert, DisplacementBandsGiveTheWholeFramesRows) {
  struct size_case {
    int w, h, band;
  } sizes[] = {{1, 1, 1}, {2, 1, 1}, {3, 5, 2}, {37, 9, 4}, {64, 200, 32}, {301, 161, 7}};
  for (const size_case& sc : sizes) {
    const int W = sc.w, H = sc.h;
    set_size(W, H);
    auto map = random_pixels(21, size_t(W) * H), src = random_pixels(22, size_t(W) * H);
    for (int level : {1, 100, 126, 200}) {
      // Both outputs start from the same marker, so a column that neither form writes compares
      // equal.
      std::vector<uint32_t> whole(size_t(W) * H, 0xEEEEEEEEu), banded = whole;
      mmx_displace(whole.data(), src.data(), map.data(), level);
      // The last band may be shorter than the others: 200 rows in bands of 32 leave 8, and 9 rows
      // in bands of 4 leave one.
      for (int y0 = 0; y0 < H; y0 += sc.band) {
        const int y1 = std::min(H, y0 + sc.band);
        // Only the map and the output are cut to the band. The source stays whole, because a
        // displaced read may land in rows below the band.
        std::vector<uint32_t> band_map(map.begin() + ptrdiff_t(y0) * W, map.begin() + ptrdiff_t(y1) * W);
        mmx_displace_rows(banded.data() + ptrdiff_t(y0) * W, src.data(), band_map.data(), level, y0, y1);
      }
      ASSERT_EQ(banded, whole) << W << "x" << H << " level " << level;
    }
  }
}

TEST_F(Convert, DeinterlacersRebuildTheDroppedRows) {
  const int w = 4, h = 7;
  std::vector<uint32_t> src(w * h), even(w * h, 0xEEEEEEEEu), odd(w * h, 0xEEEEEEEEu);
  // Odd rows hold bytes of 1 and even rows 1, 81, 161 and 241, so a copied row and an averaged one
  // cannot be mistaken for each other.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) src[y * w + x] = y % 2 ? 0x01010101u : uint32_t(y * 40 + 1) * 0x01010101u;
  src[0] = 0xFFFFFFFFu, src[2 * w] = 0xFFFFFFFFu;
  deinterlace_keep_even(src.data(), even.data(), w, h);
  deinterlace_keep_odd(src.data(), odd.data(), w, h);
  EXPECT_EQ(even[1 * w], 0xFEFEFEFEu);  // two white bytes give 254
  EXPECT_EQ(even[4 * w + 1], src[4 * w + 1]);
  // Each neighbour is halved before the addition, so the sum fits a byte: 40 + 80 = 120, where
  // halving the sum would give 121.
  EXPECT_EQ(even[3 * w + 1], (uint32_t(81 / 2 + 161 / 2)) * 0x01010101u);
  EXPECT_EQ(even[5 * w], 0xEEEEEEEEu);  // odd height: the last two rows are not written
  EXPECT_EQ(even[6 * w], 0xEEEEEEEEu);
  EXPECT_EQ(odd[0], 0xEEEEEEEEu);
  EXPECT_EQ(odd[2 * w], 0u);  // 1 / 2 + 1 / 2
  EXPECT_EQ(odd[5 * w], 0x01010101u);
  EXPECT_EQ(odd[6 * w], 0xEEEEEEEEu);

  // An odd width: the last column follows the same rule as the others.
  const int ow = 5, oh = 4;
  std::vector<uint32_t> os(ow * oh), oe(ow * oh, 0xEEEEEEEEu), oo(ow * oh, 0xEEEEEEEEu);
  for (int i = 0; i < ow * oh; i++) os[i] = uint32_t(i * 12 + 2) * 0x01010101u;
  deinterlace_keep_even(os.data(), oe.data(), ow, oh);
  deinterlace_keep_odd(os.data(), oo.data(), ow, oh);
  for (int x = 0; x < ow; x++) {
    EXPECT_EQ(oe[x], os[x]) << x;
    EXPECT_EQ(oe[2 * ow + x], os[2 * ow + x]) << x;
    EXPECT_EQ(oe[ow + x], uint32_t(os[x] / 0x01010101u / 2 + os[2 * ow + x] / 0x01010101u / 2) * 0x01010101u) << x;
    EXPECT_EQ(oo[3 * ow + x], os[3 * ow + x]) << x;
    EXPECT_EQ(oo[2 * ow + x], uint32_t(os[ow + x] / 0x01010101u / 2 + os[3 * ow + x] / 0x01010101u / 2) * 0x01010101u)
        << x;
  }
  // With an even height the last row has no kept row below it to average with, so it stays
  // unwritten.
  EXPECT_EQ(oe[3 * ow + 4], 0xEEEEEEEEu);

  std::vector<uint32_t> s2(640 * 480, 0x10101010u), d2(640 * 480, 0xEEEEEEEEu);
  deinterlace_keep_even(s2.data(), d2.data(), 640, 480);
  EXPECT_EQ(d2[478 * 640 + 639], 0x10101010u);
  EXPECT_EQ(d2[479 * 640], 0xEEEEEEEEu);
}

TEST_F(Convert, FullHdFrameIsConvertedToTheLastPixelAndNotTheSpareRow) {
  const int w = 1920, h = 1080, n = w * h;
  set_size(w, h);
  const auto src = random_pixels(11, size_t(n) + w);
  const uint32_t spare = 0x5A5A5A5Au;
  // Hands out a new copy for each operation, with the row after the frame set to the marker.
  auto fresh = [&] {
    auto f = src;
    std::fill(f.begin() + n, f.end(), spare);
    return f;
  };
  // Each in-place operation against its rule for one pixel, checked at the
  // first pixel, the middle and the last pixel of the frame.
  struct {
    const char* name;
    void (*op)(uint32_t*);
    uint32_t (*rule)(uint32_t);
  } cases[] = {
      {"greyscale", [](uint32_t* b) { mmx_greyscale(b); }, [](uint32_t p) { return pixel_luma(p) * 0x01010101u; }},
      {"luma to alpha", [](uint32_t* b) { mmx_luma_to_alpha(b); },
       [](uint32_t p) { return (p & 0xFFFFFFu) | pixel_luma(p) << 24; }},
      {"negate 256", [](uint32_t* b) { mmx_negate_level(b, 256); }, [](uint32_t p) { return ~p; }},
      {"tint white", [](uint32_t* b) { mmx_tint(b, 0x00FFFFFFu); },
       [](uint32_t p) {
         // The tint's top byte is 0, so the result's top byte is 0 too; the loop leaves it out.
         uint32_t r = 0;
         for (int k = 0; k < 3; k++) r |= ((p >> (8 * k) & 255) * 255 >> 8) << (8 * k);
         return r;
       }},
      {"saturation 0", [](uint32_t* b) { mmx_saturation(b, 0); },
       [](uint32_t p) { return pixel_luma(p) * 0x01010101u; }},
      {"threshold luma", [](uint32_t* b) { mmx_threshold_luma(b, 128, 0x11u, 0x22u); },
       [](uint32_t p) { return (p & 255) + (p >> 8 & 255) + (p >> 16 & 255) > 3 * 127 - 1 ? 0x22u : 0x11u; }},
      {"add colour", [](uint32_t* b) { mmx_add_colour_sat(b, 0x00010203u, -1); },
       [](uint32_t p) {
         uint32_t r = p & 0xFF000000u;
         for (int k = 0; k < 3; k++) r |= std::min(255u, (p >> (8 * k) & 255) + (0x010203u >> (8 * k) & 255)) << (8 * k);
         return r;
       }},
  };
  for (const auto& c : cases) {
    auto f = fresh();
    c.op(f.data());
    // n / 2 + 1 is the second pixel of row 540, a place off the start of a row.
    for (int i : {0, n / 2 + 1, n - 1}) EXPECT_EQ(f[i], c.rule(src[i])) << c.name << " pixel " << i;
    EXPECT_EQ(f[n], spare) << c.name;
    EXPECT_EQ(f[n + w - 1], spare) << c.name;
  }
  // Plane and two-frame forms: the last pixel is written, nothing past it.
  std::vector<uint8_t> plane(size_t(n) + 8, 0xEE), scaled(size_t(n) + 8, 0xEE);
  mmx_to_grey8(plane.data(), src.data());
  EXPECT_EQ(plane[n - 1], pixel_luma(src[n - 1]));
  EXPECT_EQ(plane[n], 0xEE);
  mmx_scale8(scaled.data(), plane.data(), 256);
  EXPECT_EQ(scaled[n - 1], plane[n - 1]);
  EXPECT_EQ(scaled[n], 0xEE);
  std::vector<uint32_t> out(size_t(n) + w, spare);
  std::vector<int32_t> map(n);
  // The largest offset is 4 * 2073599 = 8294396 bytes, well within an int32_t.
  for (int i = 0; i < n; i++) map[i] = 4 * (n - 1 - i);
  mmx_copy_offset_map(src.data(), out.data(), map.data());
  EXPECT_EQ(out[0], src[n - 1]);
  EXPECT_EQ(out[n - 1], src[0]);
  EXPECT_EQ(out[n], spare);
  // A white map at level 255 moves every pixel 126 right and down, held at
  // the last column and row.
  std::vector<uint32_t> white(n, 0x00FFFFFFu);
  mmx_displace(out.data(), src.data(), white.data(), 255);
  EXPECT_EQ(out[0], src[126 * w + 126]);
  // Column 1820 + 126 = 1946 is held at 1919, while row 500 + 126 = 626 is still inside.
  EXPECT_EQ(out[500 * w + (w - 100)], src[626 * w + (w - 1)]);
  EXPECT_EQ(out[(h - 1) * w + 3], src[(h - 1) * w + 129]);
  EXPECT_EQ(out[n - 1], src[n - 1]);
  EXPECT_EQ(out[n], spare);
}

}  // namespace
