// HUE, TILE, MODULO, DIFFERENCE and the block shuffle: in-place kernels
// checked pixel by pixel on small frames.
#include <iterator>
#include <set>
#include <vector>

#include "core/crand.h"
#include "core/cpu_ident.h"
#include "picture/colour_tables.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

class ColourKernels : public KernelTest {};

uint32_t rgb(int r, int g, int b, int a = 0) { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
int red(uint32_t p) { return int(p >> 16 & 255); }
int green(uint32_t p) { return int(p >> 8 & 255); }
int blue(uint32_t p) { return int(p & 255); }

TEST_F(ColourKernels, HueTurnsTheChannelsByThirds) {
  const uint32_t in = rgb(200, 100, 30, 77);
  struct hue_case { uint32_t level, expect; };
  const hue_case cases[] = {
      {127, rgb(100, 30, 200, 77)}, {128, rgb(100, 30, 200, 77)}, {255, rgb(30, 200, 100, 77)},
      {256, rgb(30, 200, 100, 77)}, {383, rgb(200, 100, 30, 77)}, {384, in}, {1000, in},
  };
  for (const auto& c : cases) {
    uint32_t p = in;
    hue_rotate(&p, c.level, 1);
    EXPECT_EQ(p, c.expect) << "level " << c.level;
  }
  // Level 64: halves through rows 63 and 64.
  uint32_t p = in;
  hue_rotate(&p, 64, 1);
  EXPECT_EQ(red(p), uint8_t(coltab[63 * 256 + 200] + coltab[64 * 256 + 100]));
  EXPECT_EQ(blue(p), uint8_t(coltab[63 * 256 + 30] + coltab[64 * 256 + 200]));
  auto& f = make_frame(in);
  hue_rotate(f.data(), 127, -1);
  EXPECT_EQ(f.count_not(rgb(100, 30, 200, 77)), 0);
  EXPECT_EQ(f.at(0, 48), in) << "the spare row is not part of the frame";
}

// HUE as it was first written, six table reads a pixel: the fast forms must
// give its bytes for every table, size and level.
void hue_reference(uint32_t* pixels, uint32_t level, int64_t n) {
  if (level >= 384) return;
  const uint32_t third = level / 128, t = level % 128;
  const uint8_t* own = coltab + (127 - t) * 256;
  const uint8_t* next = coltab + t * 256;
  static const int src_of[3][3][2] = {
      {{0, 16}, {8, 0}, {16, 8}}, {{16, 8}, {0, 16}, {8, 0}}, {{8, 0}, {16, 8}, {0, 16}}};
  const auto& s = src_of[third];
  for (int64_t i = 0; i < n; i++) {
    const uint32_t p = pixels[i];
    const uint32_t b = uint8_t(own[p >> s[0][0] & 255] + next[p >> s[0][1] & 255]);
    const uint32_t g = uint8_t(own[p >> s[1][0] & 255] + next[p >> s[1][1] & 255]);
    const uint32_t r = uint8_t(own[p >> s[2][0] & 255] + next[p >> s[2][1] & 255]);
    pixels[i] = (p & 0xFF000000u) | r << 16 | g << 8 | b;
  }
}

TEST_F(ColourKernels, HueGivesTheBytesOfTheSixReadFormForAnyTableSizeAndLevel) {
  struct size_case { int32_t w, h; };
  // Widths around the eight- and sixteen-pixel steps of the wider forms.
  const size_case sizes[] = {{1, 1}, {2, 1}, {3, 1}, {5, 1}, {7, 3}, {9, 1}, {17, 1}, {33, 17}, {64, 48}};
  const uint32_t levels[] = {0, 1, 2, 63, 64, 126, 127, 128, 129, 200, 254, 255, 256, 257, 320, 382, 383, 384};
  const uint32_t edges[] = {0x00000000u, 0xFFFFFFFFu, 0xFF000000u, 0x00FFFFFFu, 0x00FF0000u,
                            0x0000FF00u, 0x000000FFu, 0x80808080u, 0x7F7F7F7Fu, 0x01FE01FEu};
  // The shipped weight rows (the computed path), then a table of its own
  // whose rows add past 255 (the table path, sums wrapping per byte).
  for (int table = 0; table < 2; table++) {
    if (table == 1) {
      csrand(47);
      for (int i = 0; i < 128 * 256; i++) coltab[i] = uint8_t(crand());
    }
    for (int lanes : {16, 32, 64}) {
      cpu_limit_lanes(lanes);
      for (const auto& sz : sizes) {
        set_size(sz.w, sz.h);
        for (uint32_t level : levels) {
          auto& f = make_frame();
          f.fill_random(level * 31 + uint32_t(sz.w));
          for (size_t k = 0; k < std::size(edges) && k < size_t(sz.w) * sz.h; k++) f.words[k] = edges[k];
          std::vector<uint32_t> want(f.words);
          hue_reference(want.data(), level, int64_t(sz.w) * sz.h);
          hue_rotate(f.data(), level, -1);
          EXPECT_EQ(f.words, want) << "table " << table << ", " << sz.w << "x" << sz.h << ", level " << level
                                   << ", lanes " << lanes;
          // A count of its own stops where it says, tails of 1 to 15 pixels included.
          for (int32_t count : {1, 2, 3, 5, 6, 9, 15, 17, 31}) {
            if (count > sz.w * sz.h) break;
            auto& g = make_frame();
            g.fill_random(uint32_t(count) * 7 + level);
            std::vector<uint32_t> part(g.words);
            hue_reference(part.data(), level, count);
            hue_rotate(g.data(), level, count);
            EXPECT_EQ(g.words, part) << "table " << table << ", count " << count << ", level " << level
                                     << ", lanes " << lanes;
          }
        }
      }
    }
  }
  cpu_limit_lanes(0);
  expect_guards();
}

TEST_F(ColourKernels, TileSizeOneBlendsTheOuterColumnsThenRows) {
  auto& f = make_frame(rgb(0, 0, 0, 9));
  for (int y = 0; y < 48; y++) f.at(0, y) = rgb(255, 255, 255, 9);
  tile_kernel(f.data(), 1);
  // Rows: right = 255 * 255/256 = 254, left = 254 * 255/256 = 253; then the
  // columns take the bottom row's values the same way.
  EXPECT_EQ(red(f.at(63, 10)), 254);
  EXPECT_EQ(red(f.at(0, 10)), 253);
  EXPECT_EQ(red(f.at(63, 0)), 253) << "the top row takes the bottom row's 254, scaled";
  EXPECT_EQ(red(f.at(63, 47)), 252) << "and the bottom row the new top, scaled again";
  EXPECT_EQ(red(f.at(0, 0)), 252);
  EXPECT_EQ(red(f.at(0, 47)), 251);
  EXPECT_EQ(red(f.at(10, 10)), 0) << "inside the bands nothing changes";
  EXPECT_EQ(f.at(0, 10) >> 24, 9u) << "alpha stays";
  // A band pixel at i = size - 1 keeps about (size - 1) / size of its colour.
  auto& g = make_frame(rgb(0, 0, 200));
  for (int y = 0; y < 48; y++) g.at(60, y) = rgb(0, 0, 0);
  tile_kernel(g.data(), 4);
  EXPECT_EQ(blue(g.at(60, 20)), 49) << "a quarter of its partner's 200, rounded down";
}

TEST_F(ColourKernels, ModuloRampsAndEdges) {
  set_size(640, 480);
  auto& f = make_frame(rgb(255, 255, 255, 3));
  f.at(320, 240) = rgb(255, 255, 200, 3);
  modulo_kernel(f.data(), 0);
  EXPECT_EQ(f.at(319, 239), rgb(0, 0, 0, 3)) << "255 mod 255 and 510 mod 255";
  EXPECT_EQ(blue(f.at(320, 240)), 55);
  EXPECT_EQ(f.at(0, 0) & 0xFFFFFF, 0u) << "corners black";
  EXPECT_EQ(f.at(639, 479) & 0xFFFFFF, 0u);
  EXPECT_EQ(blue(f.at(100, 0)), 0) << "row ramp 0 on the first row";
  EXPECT_EQ(green(f.at(0, 100)), 0) << "column ramp 0 on the first column";
  auto& z = make_frame(rgb(0, 1, 0, 4));
  modulo_kernel(z.data(), 2);
  EXPECT_EQ(z.count_not(rgb(0, 0, 0, 4)), 0) << "0 stays 0, a byte of 1 becomes 0, alpha stays";
  // Mode 2: the top-left pixel sees both ramps at 255, the bottom right both at 0.
  auto& m = make_frame(rgb(100, 100, 100));
  modulo_kernel(m.data(), 2);
  EXPECT_EQ(m.at(0, 0), rgb(510 % 100, 255 % 100, 255 % 100));
  EXPECT_EQ(m.at(639, 479), rgb(0, 0, 0));
  // Odd sizes: the tent's middle entry is 255; tiny ramps divide by 1.
  for (auto [w, h] : {std::pair{5, 3}, {1, 1}, {2, 2}, {4097, 3}}) {
    set_size(w, h);
    auto& o = make_frame(rgb(255, 255, 255));
    modulo_kernel(o.data(), 0);
    if (w == 5) {
      EXPECT_EQ(o.at(2, 1), rgb(0, 0, 0)) << "middle of both tents at 255";
    }
  }
}

// The lane forms against the byte form: at 512 x 512 both ramps take every
// value 0..255 once a side, so over 256 frames whose bytes step through
// every value at every pixel each (ramp sum, byte) pair of each channel is
// met; then every mode on noise at sizes with a narrow tail. The 32-byte
// form looks the remainders up, the 64-byte form works them out.
TEST_F(ColourKernels, ModuloWideLanesMatchTheByteForm) {
  if (cpu_lane_bytes() < 32) GTEST_SKIP() << "no wider lanes on this machine";
  for (int lanes : {32, 64}) {
    SCOPED_TRACE(testing::Message() << lanes << "-byte lanes");
    auto both = [&](guarded_frame& wide, guarded_frame& narrow, uint8_t mode) {
      narrow.words = wide.words;
      cpu_limit_lanes(lanes);
      modulo_kernel(wide.data(), mode);
      cpu_limit_lanes(16);
      modulo_kernel(narrow.data(), mode);
      cpu_limit_lanes(0);
      int wrong = 0;
      for (int i = 0; i < wide.width * wide.height; i++) wrong += wide.words[size_t(i)] != narrow.words[size_t(i)];
      return wrong;
    };
    set_size(512, 512);
    auto& wide = make_frame();
    auto& narrow = make_frame();
    int wrong = 0;
    for (int k = 0; k < 256; k++) {
      for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
          const int v = k + x + 3 * y;
          wide.at(x, y) = rgb(v * 5 & 255, v * 3 & 255, v & 255, k);
        }
      wrong += both(wide, narrow, 0);
    }
    EXPECT_EQ(wrong, 0) << "every ramp value against every byte";
    struct size_case { int w, h; };
    for (auto [w, h] : {size_case{1, 1}, {2, 1}, {7, 2}, {9, 3}, {17, 2}, {1925, 5}, {1920, 1080}}) {
      set_size(w, h);
      auto& a = make_frame();
      auto& b = make_frame();
      for (uint8_t mode = 0; mode < 3; mode++) {
        a.fill_random(uint32_t(w * 3 + mode));
        EXPECT_EQ(both(a, b, mode), 0) << w << "x" << h << " mode " << int(mode);
      }
    }
  }
  expect_guards();
}

TEST_F(ColourKernels, DifferenceModesAgainstTheHistory) {
  struct diff_case { uint8_t mode; uint8_t expect_first_frame_blue, expect_step; };
  // blue 100 -> 180: mode 0 80, mode 1 255, mode 2 100; first frame (history 0) of 180
  const diff_case cases[] = {{0, 180, 80}, {1, 255, 255}, {2, 0, 100}};
  for (const auto& c : cases) {
    set_size(7, 3);  // an odd run: the last pixel is processed too
    auto& history = make_frame(0);
    auto& f = make_frame(rgb(0, 0, 180, 200));
    difference_kernel(history.data(), c.mode, f.data());
    EXPECT_EQ(blue(f.at(6, 2)), c.expect_first_frame_blue) << int(c.mode);
    EXPECT_EQ(history.at(6, 2), rgb(0, 0, 180, 200)) << "history holds the frame as it came in";
    auto& h2 = make_frame(rgb(0, 0, 100));
    auto& g = make_frame(rgb(0, 0, 180));
    difference_kernel(h2.data(), c.mode, g.data());
    EXPECT_EQ(g.count_not(rgb(0, 0, c.expect_step)), 0) << "mode " << int(c.mode);
  }
  // First frame: mode 0 unchanged (alpha too), mode 1 doubled, mode 2 black.
  auto& h = make_frame(0);
  auto& f = make_frame(rgb(100, 20, 200, 50));
  difference_kernel(h.data(), 1, f.data());
  EXPECT_EQ(f.at(3, 1), rgb(200, 40, 255, 100));
}

TEST_F(ColourKernels, GreyDifferenceThroughTheTables) {
  difference_table_init();
  ASSERT_NE(difference_table, nullptr);
  EXPECT_EQ(difference_table[180 * 256 + 100], 80);
  EXPECT_EQ(difference_table[100 * 256 + 180], 0);
  set_size(5, 3);
  for (uint8_t mode : {0, 1, 2}) {
    auto& h = make_frame(rgb(9, 9, 100));
    auto& f = make_frame(rgb(1, 2, 180, 99));
    difference_kernel_b(h.data(), mode, f.data());
    const uint32_t g = mode == 0 ? 80 : mode == 1 ? coltab[(128 + 40) * 256 + 180] : coltab[(127 - 40) * 256 + 180];
    EXPECT_EQ(f.count_not(g * 0x010101u), 0) << int(mode);
    EXPECT_EQ(h.at(4, 2), rgb(1, 2, 180, 99));
  }
}

TEST_F(ColourKernels, BlockShuffleMovesPixelsWithinTheirBlocks) {
  set_size(10, 9);  // a column pair and a row past the last whole block
  auto& src = make_frame();
  for (int y = 0; y < 9; y++)
    for (int x = 0; x < 10; x++) src.at(x, y) = uint32_t(y << 8 | x);
  auto& dst = make_frame(0xEEEEEEEEu);
  csrand(3);
  block_shuffle_kernel(dst.data(), src.data());
  std::set<uint32_t> block0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      const uint32_t v = dst.at(x, y);
      EXPECT_EQ(int(v & 255) / 4, x / 4);
      EXPECT_EQ(int(v >> 8) / 4, y / 4);
      EXPECT_EQ(v - src.at(x / 4 * 4, y / 4 * 4), dst.at(x % 4, y % 4) - src.at(0, 0)) << "one permutation for all blocks";
      if (x < 4 && y < 4) block0.insert(v);
    }
  EXPECT_EQ(block0.size(), 16u);
  EXPECT_EQ(dst.at(8, 3), 0xEEEEEEEEu);
  EXPECT_EQ(dst.at(3, 8), 0xEEEEEEEEu);
}

}  // namespace
