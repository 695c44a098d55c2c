/*
 * Checks the ramps that turn brightness into a blend weight, held in numbered sets of 768 entries.
 * A build call fills one set for a level, and the tests then read that set through its views: the
 * flat rows, the rows with each entry repeated three times, and the multipliers. The sets are
 * shared global state, so each test builds the ones it reads first.
 */
#include "faders/level_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct entry_case {
  int level;
  int entry;
  int32_t row;    // level_rows value (weight << 8)
};

TEST(LevelTables, RampEntriesForLevels) {
  // At level 0 the ramp climbs from entry 256 to 512: entry 259 gives 3 * 127 / 256 = 1, stored as
  // 256, and entry 511 gives 126. Higher levels steepen it, so at 127 it goes from 0 to 127
  // between entries 383 and 385.
  const entry_case cases[] = {
      {0, 255, 0},        {0, 256, 0},          {0, 257, 0},   {0, 259, 256},      {0, 511, 126 << 8},
      {0, 512, 32512},    {127, 382, 0},        {127, 383, 0}, {127, 384, 63 << 8}, {127, 385, 32512},
      {128, 383, 0},      {128, 384, 32512},    {255, 256, 0}, {255, 257, 32512},  {-255, 0, 0},
      {-255, 767, 32512}, {-255, 1, 0},         {-255, 2, 0},  {-255, 8, 256},
  };
  for (const auto& c : cases) {
    level_tables_build(5, c.level);
    const int32_t* rows = level_rows_of(5);
    const int32_t* flat = level_rows_flat_of(5);
    SCOPED_TRACE(testing::Message() << "level " << c.level << " entry " << c.entry);
    EXPECT_EQ(flat[c.entry], c.row);
    // Three equal copies let a plain sum of red, green and blue index the rows without a division
    // by 3.
    for (int k = 0; k < 3; k++) EXPECT_EQ(rows[3 * c.entry + k], c.row);
  }
}

TEST(LevelTables, MultipliersCarryTheWeightInBothHalves) {
  level_tables_build(4, 0);
  const uint32_t* mul = level_mul_of(4);
  // Entry 384 is halfway up the level 0 ramp: 128 * 255 / 256 = 127, with the same weight again in
  // the upper 16 bits.
  EXPECT_EQ(mul[3 * 384], 127u + 65536u * 127u);
  EXPECT_EQ(mul[3 * 384 + 2], 127u + 65536u * 127u);
  EXPECT_EQ(mul[3 * 255], 0u);
  EXPECT_EQ(mul[3 * 767], 255u + 65536u * 255u);
  // The luma index s + 6v: at v 128 a white pixel (765) weighs 254.
  EXPECT_EQ(mul[765 + 6 * 128] & 0xFFFF, 254u);
  // A black pixel lands on index 768, which is entry 256, the foot of the ramp.
  EXPECT_EQ(mul[0 + 6 * 128] & 0xFFFF, 0u);
}

TEST(LevelTables, BuildingOneSetLeavesTheOthers) {
  for (int s = 0; s < LEVEL_SET_COUNT; s++) level_tables_build(s, 0);
  std::vector<std::vector<int32_t>> before;
  for (int s = 0; s < LEVEL_SET_COUNT; s++)
    before.emplace_back(level_rows_flat_of(s), level_rows_flat_of(s) + LEVEL_ENTRIES);
  level_tables_build(5, 100);
  for (int s = 0; s < LEVEL_SET_COUNT; s++) {
    std::vector<int32_t> now(level_rows_flat_of(s), level_rows_flat_of(s) + LEVEL_ENTRIES);
    if (s == 5)
      EXPECT_NE(now, before[s]);
    else
      EXPECT_EQ(now, before[s]) << "set " << s;
  }
}

// Levels beyond -255..255 used to write past the 768 entries; they build
// the nearest level's tables.
TEST(LevelTables, LevelsOutsideTheRangeAreClamped) {
  level_tables_build(6, 255);
  // Copied out because the next build overwrites the same set.
  std::vector<uint32_t> top(level_mul_of(6), level_mul_of(6) + 3 * LEVEL_ENTRIES);
  level_tables_build(6, 100000);
  EXPECT_EQ(std::vector<uint32_t>(level_mul_of(6), level_mul_of(6) + 3 * LEVEL_ENTRIES), top);
  level_tables_build(6, -255);
  std::vector<int32_t> bottom(level_rows_of(6), level_rows_of(6) + 3 * LEVEL_ENTRIES);
  level_tables_build(6, -9999);
  EXPECT_EQ(std::vector<int32_t>(level_rows_of(6), level_rows_of(6) + 3 * LEVEL_ENTRIES), bottom);
}

TEST(LevelTables, SetsOutsideTheRangeAreRefused) {
  level_tables_build(0, 0);
  std::vector<int32_t> set0(level_rows_flat_of(0), level_rows_flat_of(0) + LEVEL_ENTRIES);
  level_tables_build(7, 100);
  level_tables_build(-1, 100);
  EXPECT_EQ(std::vector<int32_t>(level_rows_flat_of(0), level_rows_flat_of(0) + LEVEL_ENTRIES), set0);
  // This compares pointers: asking for a set out of range hands back set 0.
  EXPECT_EQ(level_rows_flat_of(9), level_rows_flat_of(0));
}

}  // namespace
