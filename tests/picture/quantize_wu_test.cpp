/*
 * Runs the colour quantizer on frames whose box means can be worked out by hand and compares the
 * colour table, the index of each pixel and the logged lines. A helper allocates the table, runs
 * the quantizer and frees the table at the end of its scope. The last test calls the quantizer
 * directly with tables it must refuse.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/crand.h"
#include "picture/gif_file.h"
#include "picture/quantize_wu.h"
#include "picture_test_util.h"

namespace {

uint32_t rgb(int r, int g, int b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// The number of colours reaches the quantizer only through the map, so the table is allocated
// first. Indices start as 0xEE to expose pixels that were never assigned. An entry takes four
// bytes, with red, green and blue at offsets 1 to 3.
struct quantized {
  gif_colour_table map = {};
  std::vector<uint8_t> indices;
  int result = 0;
  quantized(const std::vector<uint32_t>& px, int colours) {
    gif_colour_table_alloc(&map, colours);
    indices.assign(px.size(), 0xEE);
    result = wu_quantize(px.data(), static_cast<int64_t>(px.size()), indices.data(), &map);
  }
  ~quantized() { free(map.entries); }
  std::vector<int> colour(int i) const { return {map.entries[i * 4 + 1], map.entries[i * 4 + 2], map.entries[i * 4 + 3]}; }
};

}  // namespace

TEST(WuQuantize, SmallFramesGiveExactBoxes) {
  // Means are cut, not rounded: red 64 and 71 give 135 / 2 = 67, and 100, 100, 101 give 301 / 3 =
  // 100. Those pixels share a box although 256 colours are allowed, as their channels differ only
  // in the low three bits. An empty frame still succeeds, with a black box 0.
  struct q_case {
    const char* name;
    std::vector<uint32_t> pixels;
    int colours;
    std::vector<std::vector<int>> expected;  // box colours in index order
    const char* logged;
  } cases[] = {
      {"one colour", {rgb(10, 200, 33), rgb(10, 200, 33), rgb(10, 200, 33)}, 256, {{10, 200, 33}}, "Only got 1 boxes"},
      {"low bits only", {rgb(64, 64, 64), rgb(71, 65, 70)}, 256, {{67, 64, 67}}, "Only got 1 boxes"},
      {"K is one", {rgb(0, 0, 0), rgb(255, 255, 255)}, 1, {{127, 127, 127}}, "Partition done"},
      {"truncated mean", {rgb(100, 0, 0), rgb(100, 0, 0), rgb(101, 0, 0)}, 256, {{100, 0, 0}}, "Only got 1 boxes"},
      {"no pixels", {}, 256, {{0, 0, 0}}, "bogus box 0"},
  };
  for (const auto& c : cases) {
    // Declared before the quantizer runs, so that its messages are captured.
    log_lines log;
    quantized q(c.pixels, c.colours);
    EXPECT_EQ(q.result, 1) << c.name;
    for (size_t k = 0; k < c.expected.size(); k++) EXPECT_EQ(q.colour(static_cast<int>(k)), c.expected[k]) << c.name;
    for (uint8_t i : q.indices) EXPECT_EQ(i, 0) << c.name;
    EXPECT_TRUE(picture_test::logged(log, c.logged)) << c.name;
  }
}

TEST(WuQuantize, TwoColoursGetTwoExactBoxes) {
  std::vector<uint32_t> px = {rgb(255, 0, 0), rgb(0, 0, 255), rgb(255, 0, 0), rgb(0, 0, 255)};
  quantized q(px, 256);
  ASSERT_EQ(q.result, 1);
  // Which colour gets which index is left open, so the colours are looked up through the indices.
  ASSERT_NE(q.indices[0], q.indices[1]);
  EXPECT_EQ(q.indices[0], q.indices[2]);
  EXPECT_EQ(q.colour(q.indices[0]), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(q.colour(q.indices[1]), (std::vector<int>{0, 0, 255}));
}

// Every pixel's box colour lies in its own colour cell's neighbourhood when
// there are fewer distinct cells than colours asked for.
TEST(WuQuantize, FewCellsAreKeptApart) {
  std::vector<uint32_t> px;
  csrand(3);
  // At most 8 * 4 * 4 = 128 distinct colours, fewer than the 256 allowed, so each must come back
  // exactly.
  for (int i = 0; i < 5000; i++) px.push_back(rgb((crand() % 8) * 32, (crand() % 4) * 64, (crand() % 4) * 64));
  quantized q(px, 256);
  ASSERT_EQ(q.result, 1);
  for (size_t i = 0; i < px.size(); i++) {
    auto c = q.colour(q.indices[i]);
    EXPECT_EQ(c, (std::vector<int>{int(px[i] >> 16 & 255), int(px[i] >> 8 & 255), int(px[i] & 255)})) << i;
    if (::testing::Test::HasFailure()) break;
  }
}

// At 4096x2160 a channel sum of white passes 2^31: the mean must stay 255.
TEST(WuQuantize, LargeFramesDoNotOverflowTheSums) {
  // Red sums to 4096 * 2160 * 255 = 2256076800, above 2147483647, and green and blue pass that
  // limit too.
  std::vector<uint32_t> px(size_t(4096) * 2160, rgb(255, 254, 253));
  quantized q(px, 256);
  ASSERT_EQ(q.result, 1);
  EXPECT_EQ(q.colour(0), (std::vector<int>{255, 254, 253}));
}

TEST(WuQuantize, RefusesMapsItCannotFill) {
  log_lines log;
  std::vector<uint32_t> px = {rgb(1, 2, 3)};
  uint8_t idx = 0xEE;
  gif_colour_table none = {};
  EXPECT_EQ(wu_quantize(px.data(), 1, &idx, &none), 0);
  // A one-byte index can name only 256 entries, so 300 is refused before any index is written.
  gif_colour_table big = {};
  gif_colour_table_alloc(&big, 300);
  EXPECT_EQ(wu_quantize(px.data(), 1, &idx, &big), 0);
  EXPECT_EQ(idx, 0xEE);
  free(big.entries);
}
