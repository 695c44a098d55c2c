// HUE, LEVELS, GAMMA, SATURATION, HISTO DIST, RGB SPLIT, COPPER and CRT.
#include "core/cpu_ident.h"
#include "picture/image_stats.h"
#include "posteffects/layer_fixture.h"
#include "posteffects/pfx_effects.h"

namespace {

// Adds a snapshot of the source to the layer fixture, for effects whose result is checked against
// the pixels they started from. The snapshot has to be taken after the layer is filled and before
// the effect runs.
class ToneColour : public LayerTest {
 protected:
  // The source pixels before the effect.
  std::vector<uint32_t> before() const { return {layer->words.begin(), layer->words.end()}; }
  // Rows are found with the current frame_width, so the size must not change between the snapshot
  // and this lookup.
  uint32_t was(const std::vector<uint32_t>& b, int x, int y) const { return b[size_t(y) * frame_width + x]; }
};

// The effects run one after another on the same layer, so a single hash at the end covers all
// five. Levels of 255 on all three channels must be exact here, although the next test has 255
// scale a byte down when red is lowered: 200 would become 200 * 255 >> 8 = 199.
TEST_F(ToneColour, NeutralSettingsLeaveTheFrame) {
  const uint64_t h = layer_hash();
  rec.hue_level = 0;
  run(pfx_hue_apply);
  rec.red_level = rec.green_level = rec.blue_level = 255;
  run(pfx_levels_apply);
  rec.gamma_level = 128;
  run(pfx_gamma_apply);
  rec.saturation_level = 64;
  run(pfx_saturation_apply);
  rec.histodistort_level = 0;
  run(pfx_histo_dist_apply);
  EXPECT_EQ(layer_hash(), h);
}

TEST_F(ToneColour, LevelsRedZeroClearsRed) {
  rec.red_level = 0;
  const auto b = before();
  run(pfx_levels_apply);
  for (int y = 0; y < frame_height; y += 7)
    for (int x = 0; x < frame_width; x += 5) {
      EXPECT_EQ(px(x, y) & 0x00FF0000u, 0u);
      // The fourth byte is scaled along with blue and green, so 128 there becomes 127.
      for (int k : {0, 8, 24})  // the other bytes times 255 / 256
        EXPECT_EQ(px(x, y) >> k & 255, (was(b, x, y) >> k & 255) * 255 >> 8);
    }
}

TEST_F(ToneColour, GammaZeroLeavesOnlyFullValues) {
  rec.gamma_level = 0;
  const auto b = before();
  run(pfx_gamma_apply);
  for (int i = 0; i < frame_width * frame_height; i++) {
    for (int k = 0; k < 24; k += 8) {
      uint32_t v = b[size_t(i)] >> k & 255;
      // Even 254 drops to 0; 255 is the one value that survives.
      ASSERT_EQ(layer_ptr[i] >> k & 255, v == 255 ? 255u : 0u);
    }
    ASSERT_EQ(layer_ptr[i] >> 24, b[size_t(i)] >> 24);
  }
}

TEST_F(ToneColour, SaturationZeroTurnsGrey) {
  rec.saturation_level = 0;
  run(pfx_saturation_apply);
  // Grey means three equal colour bytes; the brightness chosen and the fourth byte are not
  // checked.
  for (int i = 0; i < frame_width * frame_height; i++) {
    uint32_t p = layer_ptr[i];
    ASSERT_EQ(p & 255, p >> 8 & 255);
    ASSERT_EQ(p & 255, p >> 16 & 255);
  }
}

TEST_F(ToneColour, HistoDistShiftsEachChannelByOneRunningAverage) {
  rec.histodistort_level = 320;
  const auto b = before();
  // The expected table is built from the untouched frame, before the effect can change what
  // layer_ptr shows.
  int32_t table[768];
  histogram_rgb(table, layer_ptr);
  histogram_levels(table, 320);
  run(pfx_histo_dist_apply);
  const int w = frame_width, h = frame_height;
  // Set once, outside both loops: the average runs on from the last row of blue into the first of
  // green, and from green into red. Resetting it for each channel would give other shifts.
  int32_t d = 0;
  int shifted = 0;
  for (int c = 0; c < 3; c++)
    for (int y = 0; y < h; y++) {
      // Row 0 reads a channel's entry 0 and the last row its entry 255, so h must be above 1. Two
      // entries of 100 starting from d = 0 give 50, then 75.
      d = (d + table[c * 256 + 255 * y / (h - 1)]) / 2;
      shifted += d % w != 0;
      for (int x = 0; x < w; x++)
        ASSERT_EQ(px(x, y) >> (8 * c) & 255, was(b, (x + d) % w, y) >> (8 * c) & 255) << c << " " << y << " " << x;
    }
  // Without a row that really moved, the comparison above would also pass for an effect that did
  // nothing.
  EXPECT_GT(shifted, 0);
}

// ---- RGB SPLIT --------------------------------------------------------------

struct split_case {
  const char* name;
  int level, type;
  int32_t rx, ry, gx, gy, bx, by;
  int shift[3][2];  // expected (dx, dy) for blue, green, red
};

TEST_F(ToneColour, RgbSplitMovesEachChannel) {
  use_size(640, 480);
  // Level 0 cancels the shifts in types 0 and 2 but leaves them whole in type 1. At level 42 type
  // 1 has handed most of red's 10 to blue, as 9 and 1. The last case is reduced round the frame:
  // 9999 - 15 * 640 = 399, and -1 becomes 479.
  const split_case cases[] = {
      {"none", 127, 0, 0, 0, 0, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}},
      {"level 0", 0, 0, 10, 3, 4, 5, 6, 7, {{0, 0}, {0, 0}, {0, 0}}},
      {"red right", 127, 0, 10, 0, 0, 0, 0, 0, {{0, 0}, {0, 0}, {10, 0}}},
      {"blue up", 127, 0, 0, 0, 0, 0, 0, 5, {{0, 5}, {0, 0}, {0, 0}}},
      {"rot at 0", 0, 1, 10, 0, 0, 0, 0, 5, {{0, 5}, {0, 0}, {10, 0}}},
      {"int+rot at 0", 0, 2, 10, 0, 0, 0, 0, 5, {{0, 0}, {0, 0}, {0, 0}}},
      {"rot at 42", 42, 1, 10, 0, 0, 0, 0, 0, {{9, 0}, {0, 0}, {1, 0}}},
      {"9999", 127, 0, 9999, -1, 0, 0, 0, 0, {{0, 0}, {0, 0}, {399, 479}}},
  };
  for (const auto& c : cases) {
    layer_reset();
    const auto b = before();
    rec.rgb_split_level = c.level, rec.rgb_split_level_type = uint8_t(c.type);
    rec.rgb_split_rx = c.rx, rec.rgb_split_ry = c.ry, rec.rgb_split_gx = c.gx, rec.rgb_split_gy = c.gy;
    rec.rgb_split_bx = c.bx, rec.rgb_split_by = c.by;
    run(pfx_rgb_split_apply);
    for (int y = 0; y < 480; y += 13)
      for (int x = 0; x < 640; x += 11) {
        for (int k = 0; k < 3; k++) {
          // A positive shift moves a channel right and up, so the source lies to the left and
          // below. With dx = 10, column 0 reads -10 + 640 = 630. The expected dy is never
          // negative, so one remainder is enough for the row.
          const int sx = ((x - c.shift[k][0]) % 640 + 640) % 640, sy = (y + c.shift[k][1]) % 480;
          ASSERT_EQ(px(x, y) >> (8 * k) & 255, was(b, sx, sy) >> (8 * k) & 255) << c.name << " " << k;
        }
        ASSERT_EQ(px(x, y) >> 24, was(b, x, y) >> 24) << c.name;
      }
  }
}

// Every pixel, at sizes narrower than four pixels and around them, with the
// channels' wrap points at the row's ends, inside a group of four and past
// the frame (reduced round it). Each lane width in turn: the wider forms
// take runs in blocks of 8 and 16 and leave the rest to the narrower ones.
TEST_F(ToneColour, RgbSplitMovesEveryPixelAtOddSizesAndWraps) {
  struct shifts {
    int32_t bx, by, gx, gy, rx, ry;
  };
  for (int lanes : {16, 32, 64})
    for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {3, 2}, {4, 1}, {5, 3}, {7, 5}, {9, 2}, {33, 17}, {71, 3}}) {
      SCOPED_TRACE(testing::Message() << lanes << "-byte lanes");
      cpu_limit_lanes(lanes);
      use_size(w, h);
      const shifts cases[] = {{0, 0, 0, 0, 0, 0},         {1, 0, 2, 1, 3, -1},       {w - 1, 1, 1, h - 1, w, h},
                              {-1, -h, w + 1, 2, -w - 3, 7}, {9999, -9999, 5, 0, 6, 3}, {2, 0, 2, 0, 2, 0}};
      for (const auto& c : cases) {
        layer_reset();
        layer->fill_random(uint32_t(w * 131 + h));
        const auto b = before();
        rec.rgb_split_level = 127, rec.rgb_split_level_type = 0;
        rec.rgb_split_bx = c.bx, rec.rgb_split_by = c.by, rec.rgb_split_gx = c.gx, rec.rgb_split_gy = c.gy;
        rec.rgb_split_rx = c.rx, rec.rgb_split_ry = c.ry;
        run(pfx_rgb_split_apply);
        const int32_t dx[3] = {c.bx, c.gx, c.rx}, dy[3] = {c.by, c.gy, c.ry};
        for (int y = 0; y < h; y++)
          for (int x = 0; x < w; x++) {
            // The fourth byte comes from the pixel's own place, whatever the three channels do.
            uint32_t want = was(b, x, y) & 0xFF000000u;
            for (int k = 0; k < 3; k++) {
              // Here the vertical shift can be negative too, so both axes are reduced twice: at
              // height 5, row 0 with -9999 gives -4, then 1.
              const int sx = ((x - dx[k]) % w + w) % w, sy = ((y + dy[k]) % h + h) % h;
              want |= was(b, sx, sy) & (0xFFu << (8 * k));
            }
            ASSERT_EQ(px(x, y), want) << w << "x" << h << " at (" << x << "," << y << ") shifts " << c.bx << " "
                                      << c.gx << " " << c.rx;
          }
        expect_guards();
      }
    }
  // The lane limit outlives the test body; 0 lifts it for the tests that follow.
  cpu_limit_lanes(0);
}

TEST_F(ToneColour, RgbSplitLevelTakesNoTouchPad) {
  // Red's shift of 10 makes the test sensitive: a level taken from the generator setting instead
  // of the stored 0 could move red and change the hash.
  rec.rgb_split_level = 0, rec.rgb_split_level_type = 0, rec.rgb_split_rx = 10, rec.rgb_split_level_gen = 76;
  const uint64_t h = layer_hash();
  run(pfx_rgb_split_apply);
  EXPECT_EQ(layer_hash(), h);  // the stored 0: no shift
  EXPECT_EQ(rec.rgb_split_level, 0);
}

// ---- COPPER and CRT -----------------------------------------------------------

TEST_F(ToneColour, CopperMarginsAt640x480) {
  use_size(640, 480);
  struct copper_case {
    int type, level, shade;
  };
  // Returns the pixels from before the effect, since the expected margin is a copy of a source row
  // or column.
  auto run_copper = [&](copper_case c) {
    layer_reset();
    rec.copper_type = uint8_t(c.type), rec.copper_level = c.level, rec.copper_shade = uint8_t(c.shade);
    auto b = before();
    run(pfx_copper_apply);
    return b;
  };
  // The margin spans n = 639 * 255 / 255 columns, so the whole row repeats its last pixel.
  auto b = run_copper({0, 255, 0});  // left, n = 639
  for (int y = 0; y < 480; y += 17)
    for (int x = 0; x < 640; x += 31) ASSERT_EQ(px(x, y), was(b, 639, y));
  b = run_copper({2, 1, 1});  // top, n = 1, shaded: row 0 black
  for (int x = 0; x < 640; x++) ASSERT_EQ(px(x, 0), 0u);
  EXPECT_EQ(px(9, 1), was(b, 9, 1));
  // Unshaded, the same one-row margin repeats row 1, the first row past it.
  b = run_copper({2, 1, 0});
  for (int x = 0; x < 640; x++) ASSERT_EQ(px(x, 0), was(b, x, 1));
  auto& ref = make_frame();
  fill_fixture(ref);
  // These settings draw no margin, so the result must equal a freshly filled fixture picture.
  for (copper_case none : {copper_case{6, 1, 0}, {4, 255, 1}, {4, 1, 0}}) {
    run_copper(none);
    EXPECT_EQ(layer_hash(), ref.hash()) << none.type;
  }
  // Right, shaded, n = 510 x 2 / 255 = 4: factors 255, 191, 127, 63.
  use_size(511, 10);
  layer_fill(0xC8C8C8C8u);
  rec.copper_type = 1, rec.copper_level = 2, rec.copper_shade = 1;
  run(pfx_copper_apply);
  // Column 506 is the last outside the margin. Inside it every byte, the fourth included, is
  // multiplied by the factor and shifted down by 8: 200 * 191 >> 8 = 149, which is 0x95.
  EXPECT_EQ(px(506, 3), 0xC8C8C8C8u);
  EXPECT_EQ(px(507, 3), 0xC7C7C7C7u);
  EXPECT_EQ(px(508, 3), 0x95959595u);
  EXPECT_EQ(px(509, 3), 0x63636363u);
  EXPECT_EQ(px(510, 3), 0x31313131u);
}

// On white the result is the mask itself. Types 1 and 2 clear the fourth byte and start with red,
// by row and by column; type 0 keeps that byte and starts with blue. Type 3 changes nothing.
TEST_F(ToneColour, CrtPatternsOnWhite) {
  use_size(640, 480);
  layer_fill(0xFFFFFFFFu);
  rec.crt_type = 1;
  run(pfx_crt_apply);
  EXPECT_EQ(px(5, 0), 0x00FF0000u);
  EXPECT_EQ(px(5, 1), 0x0000FF00u);
  EXPECT_EQ(px(5, 2), 0x000000FFu);
  EXPECT_EQ(px(5, 3), 0x00FF0000u);
  layer_fill(0xFFFFFFFFu);
  rec.crt_type = 0;
  run(pfx_crt_apply);
  EXPECT_EQ(px(0, 0), 0xFF0000FFu);
  EXPECT_EQ(px(1, 0), 0xFF00FF00u);
  EXPECT_EQ(px(2, 0), 0xFFFF0000u);
  EXPECT_EQ(px(0, 1), 0xFF00FF00u);  // 640 mod 3 = 1: row 1 starts green
  EXPECT_EQ(px(1, 1), 0xFFFF0000u);
  layer_fill(0xFFFFFFFFu);
  rec.crt_type = 2;
  run(pfx_crt_apply);
  EXPECT_EQ(px(0, 7), 0x00FF0000u);
  EXPECT_EQ(px(1, 7), 0x0000FF00u);
  EXPECT_EQ(px(2, 7), 0x000000FFu);
  layer_fill(0xFFFFFFFFu);
  rec.crt_type = 3;
  run(pfx_crt_apply);
  EXPECT_EQ(layer->count_not(0xFFFFFFFFu), 0);
}

// The three patterns against the per-pixel rule at each lane width: widths
// around the 12-, 24- and 48-pixel periods, tiny frames, and frames whose
// size is not a multiple of three (the last part-group stays).
TEST_F(ToneColour, CrtPatternsMatchThePerPixelRuleInEveryLaneWidth) {
  const uint32_t rgb[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  const uint32_t packed[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
  for (int lanes : {16, 32, 64})
    for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {4, 1}, {11, 2}, {13, 3}, {25, 2}, {47, 3}, {49, 1}, {50, 3}, {97, 5}})
      for (int type : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << lanes << "-byte lanes, " << w << "x" << h << ", type " << type);
        cpu_limit_lanes(lanes);
        use_size(w, h);
        layer->fill_random(uint32_t(w * 7 + h + type));
        const auto b = before();
        rec.crt_type = uint8_t(type);
        run(pfx_crt_apply);
        // Type 0 counts pixels through the whole frame, so its pattern carries over row ends: at
        // width 13, row 1 starts with 13 % 3 = 1, green. Only full groups of three are masked: 49
        // x 1 gives end = 48 and pixel 48 stays, while a 1 x 1 frame has end = 0 and is left
        // whole.
        const int64_t n = int64_t(w) * h, end = 3 * (n / 3);
        for (int y = 0; y < h; y++)
          for (int x = 0; x < w; x++) {
            const int64_t k = int64_t(y) * w + x;
            const uint32_t mask = type == 0 ? (k < end ? packed[k % 3] : ~0u) : type == 1 ? rgb[y % 3] : rgb[x % 3];
            ASSERT_EQ(px(x, y), was(b, x, y) & mask) << "at (" << x << "," << y << ")";
          }
        expect_guards();
      }
  cpu_limit_lanes(0);
}

}  // namespace
