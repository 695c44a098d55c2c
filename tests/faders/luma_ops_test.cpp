#include "faders/luma_ops.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/cpu_ident.h"
#include "draw/draw_fixture.h"
#include "faders/level_tables.h"
#include "picture/colour_tables.h"

namespace {

class LumaOpsTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    set_size(8, 6);
  }
};

uint32_t grey(int v) { return 0xAA000000u | (uint32_t(v) << 16) | (uint32_t(v) << 8) | uint32_t(v); }

TEST_F(LumaOpsTest, CopiesByThreshold) {
  struct copy_case {
    bool over;
    int level;
    uint32_t source;
    bool copied;
  };
  // t = 765 - 3 x level; comparisons are strict.
  const copy_case cases[] = {
      {true, 0, grey(255), false},   {true, 255, grey(1), true},       {true, 255, 0x11000000u, false},
      {true, 128, grey(127), false}, {true, 128, 0x00000080u | grey(127), true},
      {false, 0, grey(254), true},   {false, 0, grey(255), false},     {false, 255, grey(0), false},
      {false, 128, grey(127), false}, {false, 128, 0x00000000u, true},
  };
  for (const auto& c : cases) {
    frame_buffer dst(8, 6, 0x12345678u), src(8, 6, c.source);
    (c.over ? luma_over_copy : luma_under_copy)(dst.data(), src.data(), c.level);
    SCOPED_TRACE(testing::Message() << (c.over ? "over" : "under") << " level " << c.level << " source " << std::hex
                                    << c.source);
    EXPECT_EQ(dst.at(3, 3), c.copied ? c.source : 0x12345678u);
  }
}

TEST_F(LumaOpsTest, OutlineKeepsTheFirstAndLastRows) {
  frame_buffer dst(8, 6, 0), src(8, 6, grey(255));
  luma_outline(dst.data(), src.data(), 128, 0x00ABCDEFu);
  for (int x = 0; x < 8; x++) {
    EXPECT_EQ(dst.at(x, 0), 0u);
    EXPECT_EQ(dst.at(x, 5), 0u);
  }
  EXPECT_EQ(dst.at(0, 1), 0u);   // the run starts at the second pixel of row 1
  EXPECT_EQ(dst.at(1, 1), 0x00ABCDEFu);
  EXPECT_EQ(dst.at(6, 4), 0x00ABCDEFu);
  EXPECT_EQ(dst.at(7, 4), 0u);   // and ends before the last pixel of row h - 2
  EXPECT_EQ(dst.at(0, 2), 0x00ABCDEFu);
}

TEST_F(LumaOpsTest, OutlineMarksNeighboursOfBrightPixels) {
  frame_buffer dst(8, 6, 0), src(8, 6, 0);
  src.at(3, 3) = grey(255);
  luma_outline(dst.data(), src.data(), 10, 0x00FFFFFFu);
  EXPECT_EQ(dst.count_not(0), 4);
  EXPECT_EQ(dst.at(3, 3), 0u);  // the pixel itself is not tested
  EXPECT_EQ(dst.at(2, 3), 0x00FFFFFFu);
  EXPECT_EQ(dst.at(3, 2), 0x00FFFFFFu);
}

TEST_F(LumaOpsTest, LutBlendDarkensByTheSourceLuma) {
  level_tables_build(1, 0);
  frame_buffer dst(8, 6, 0x80C8C8C8u), src(8, 6, 0);
  src.at(1, 1) = grey(255);  // s / 3 + 2v = 255 + 256: weight 126
  src.at(2, 1) = grey(100);  // 100 + 256: weight (100 - 0) x 127 / 256 = 49
  luma_lut_blend(1, dst.data(), src.data(), 128);
  EXPECT_EQ(dst.at(0, 0), 0x80000000u | 0xC8C8C8u);  // weight 0 of a black source... at v 128 entry 256
  EXPECT_EQ(dst.at(1, 1), 0x80000000u | 0x010101u * weight(127 - 126, 200));
  EXPECT_EQ(dst.at(2, 1), 0x80000000u | 0x010101u * weight(127 - 49, 200));
}

TEST_F(LumaOpsTest, LutBlendMatchesItsRowsAtEverySize) {
  // Each pixel through the coltab row its source's sum picks, against the
  // frame at odd and tiny sizes, levels at and past the table's ends.
  ASSERT_TRUE(coltab_weights_computed());
  const int sizes[][2] = {{37, 11}, {13, 5}, {8, 2}, {3, 1}, {2, 1}, {1, 1}};
  for (const auto& sz : sizes) {
    set_size(sz[0], sz[1]);
    for (int built : {-255, -40, 0, 77, 200}) {
      level_tables_build(2, built);
      for (int level : {-5, 0, 1, 128, 255, 256, 300}) {
        frame_buffer dst(sz[0], sz[1], 0), src(sz[0], sz[1], 0);
        for (int i = 0; i < sz[0] * sz[1]; i++) {
          dst.pixels[size_t(i)] = uint32_t(i + 1) * 2654435761u;
          src.pixels[size_t(i)] = uint32_t(i + 7) * 40503u * 2654435761u;
        }
        if (sz[0] * sz[1] >= 2) src.pixels[0] = 0xFFFFFFFFu, src.pixels[1] = 0;
        const frame_buffer before = dst;
        // The whole-frame blend, and the run blend told the table is
        // computed (its lanes), told it is not (its rows) or left to ask:
        // the table is computed, so every form gives the rows' bytes.
        // Each at every lane width the processor has.
        for (int told : {-2, -1, 0, 1})
          for (int lanes : {16, 32, 64}) {
            dst = before;
            cpu_limit_lanes(lanes);
            if (told == -2)
              luma_lut_blend(2, dst.data(), src.data(), level);
            else
              luma_lut_blend_n(2, dst.data(), src.data(), level, int64_t(sz[0]) * sz[1], told);
            cpu_limit_lanes(0);
            const int32_t* rows = level_rows_of(2);
            const int base = 6 * std::clamp(level, 0, 256);
            for (int i = 0; i < sz[0] * sz[1]; i++) {
              const uint32_t d = before.pixels[size_t(i)], sp = src.pixels[size_t(i)];
              const uint8_t* row = coltab + (127 << 8) - rows[base + (sp & 255) + (sp >> 8 & 255) + (sp >> 16 & 255)];
              const uint32_t want = (d & 0xFF000000u) | uint32_t(row[d >> 16 & 255]) << 16 |
                                    uint32_t(row[d >> 8 & 255]) << 8 | row[d & 255];
              ASSERT_EQ(dst.pixels[size_t(i)], want) << sz[0] << "x" << sz[1] << " built " << built << " level " << level
                                                     << " pixel " << i << " told " << told << " lanes " << lanes;
            }
          }
      }
    }
  }
}

// The run forms over a frame cut into runs of every length (odd, tiny, one
// pixel, a lone four-pixel step) give the whole-frame bytes, and leave the
// pixels after their run alone.
TEST_F(LumaOpsTest, RunsOfAnyLengthGiveTheWholeFrameBytes) {
  level_tables_build(2, 0);
  struct op {
    const char* name;
    void (*whole)(uint32_t*, const uint32_t*, int32_t);
    void (*run)(uint32_t*, const uint32_t*, int32_t, int64_t);
  } ops[] = {
      {"over", luma_over_copy, luma_over_copy_n},
      {"under", luma_under_copy, luma_under_copy_n},
      {"lut", [](uint32_t* d, const uint32_t* s, int32_t l) { luma_lut_blend(2, d, s, l); },
       [](uint32_t* d, const uint32_t* s, int32_t l, int64_t n) { luma_lut_blend_n(2, d, s, l, n); }},
  };
  const int sizes[][2] = {{37, 11}, {13, 5}, {2, 1}, {1, 1}};
  for (const auto& sz : sizes) {
    set_size(sz[0], sz[1]);
    const int64_t n = int64_t(sz[0]) * sz[1];
    frame_buffer src(sz[0], sz[1], 0), start(sz[0], sz[1], 0);
    for (int64_t i = 0; i < n; i++) {
      start.pixels[size_t(i)] = uint32_t(i + 1) * 2654435761u;
      src.pixels[size_t(i)] = uint32_t(i + 7) * 40503u * 2654435761u;
    }
    for (const op& o : ops)
      for (int level : {0, 77, 128, 255})
        for (int64_t run : {1, 3, 4, 7, 64}) {
          frame_buffer whole = start, parts = start;
          o.whole(whole.data(), src.data(), level);
          for (int64_t i = 0; i < n; i += run) o.run(parts.data() + i, src.data() + i, level, std::min(run, n - i));
          ASSERT_EQ(parts.pixels, whole.pixels) << o.name << " " << sz[0] << "x" << sz[1] << " level " << level
                                                << " runs of " << run;
        }
    frame_buffer one = start;
    luma_over_copy_n(one.data(), src.data(), 255, n - 1);
    EXPECT_EQ(one.pixels[size_t(n - 1)], start.pixels[size_t(n - 1)]) << "past the run";
  }
}

}  // namespace
