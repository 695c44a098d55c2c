// The keyed blend and the level-table shade over the level tables' own ramps
// (one entry per three sums) at every lane width, against the blends one
// pixel at a time; and ramps that break that shape in one entry, which must
// still be followed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "draw/draw_fixture.h"
#include "draw/frame_blends.h"
#include "faders/level_tables.h"
#include "faders/luma_ops.h"

namespace {

// Random pixels, every sum 0..765 among the first 766 when there is room.
std::vector<uint32_t> pixels_with_every_sum(uint32_t seed, size_t n) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> p(n);
  for (auto& x : p) x = rng();
  for (size_t s = 0; s < n && s < 766; s++) {
    const uint32_t b = s < 255 ? uint32_t(s) : 255, g = s < 510 ? uint32_t(s) - b : 255, r = uint32_t(s) - b - g;
    p[(s * 7) % std::min<size_t>(n, 766)] = (rng() & 0xFF000000u) | r << 16 | g << 8 | b;
  }
  return p;
}

class KeyedThirds : public DrawTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    DrawTest::TearDown();
  }
  // Both forms of the blend over ramp set `ramps` against the reference;
  // the pixels after the count (or frame) must stay as they were.
  void check(const uint32_t* ramps, int32_t w, int32_t h, int32_t count, int32_t key, const std::string& what) {
    set_size(w, h);
    const size_t n = size_t(w) * h + 40, covered = count == -1 ? size_t(w) * h : size_t(count);
    const auto src = pixels_with_every_sum(uint32_t(w * 31 + h), n), start = pixels_with_every_sum(5, n);
    const uint32_t* ramp = ramps + 6 * key;
    auto want = start;
    for (size_t i = 0; i < covered; i++) want[i] = keyed_pixel(ramp, start[i], src[i]);
    for (int lanes : {16, 32, 64}) {
      cpu_limit_lanes(lanes);
      auto in_place = start, into = pixels_with_every_sum(9, n);
      auto want_into = into;
      std::copy_n(want.begin(), covered, want_into.begin());
      mmx_blend_lut(ramps, in_place.data(), src.data(), key, count);
      mmx_blend_lut_into(ramps, into.data(), start.data(), src.data(), key, count);
      cpu_limit_lanes(0);
      const std::string tag = what + " " + std::to_string(w) + "x" + std::to_string(h) + " count " +
                              std::to_string(count) + " key " + std::to_string(key) + " lanes " +
                              std::to_string(lanes);
      ASSERT_EQ(in_place, want) << tag;
      ASSERT_EQ(into, want_into) << tag;
    }
  }
};

struct size_case {
  int32_t w, h, count;
};
const size_case sizes[] = {{1, 1, -1},   {2, 1, -1},    {7, 3, -1},     {256, 1, -1},  {257, 1, -1}, {271, 3, -1},
                           {64, 8, -1},  {1920, 2, -1}, {300, 4, 255},  {300, 4, 256}, {300, 4, 263}, {300, 4, 1199},
                           {33, 9, 0}};

TEST_F(KeyedThirds, LevelTableRampsGiveThePerPixelBytes) {
  for (int level : {-255, -40, 0, 32, 127, 200, 255}) {
    level_tables_build(2, level);
    for (int32_t key : {0, 1, 128, 255, 256})
      for (const size_case& c : sizes) check(level_mul_of(2), c.w, c.h, c.count, key, "level " + std::to_string(level));
  }
}

TEST_F(KeyedThirds, RampsOfAnotherShapeAreFollowedEntryByEntry) {
  level_tables_build(2, 0);
  const uint32_t* built = level_mul_of(2);
  struct bend {
    const char* name;
    int entry;
    uint32_t value;
  };
  // Entries relative to key 128's ramp: a sum of a triple that differs,
  // unequal halves, a weight over 255, and the last sum 765.
  const bend bends[] = {{"triple", 6 * 128 + 301, 0x00500050u},
                        {"halves", 6 * 128 + 300, 0x00100020u},
                        {"over 255", 6 * 128 + 450, 0x01000100u},
                        {"last sum", 6 * 128 + 765, 0x00070007u}};
  for (const bend& b : bends) {
    std::vector<uint32_t> ramps(built, built + LEVEL_ENTRIES * 3);
    ramps[b.entry] = b.value;
    for (const size_case& c : {size_case{1920, 2, -1}, size_case{257, 1, -1}, size_case{300, 4, 263}})
      check(ramps.data(), c.w, c.h, c.count, 128, b.name);
  }
}

// The shade through the computed weight rows against its plain form through
// the colour table's rows, over sizes about the 16-pixel steps, level sets
// of every slope and a row set bent out of shape in one entry.
TEST_F(KeyedThirds, ShadeGivesThePlainFormsBytes) {
  struct bend {
    int entry;
    int32_t row;
  };
  for (int level : {-255, -40, 0, 32, 127, 255})
    for (const bend& bent : {bend{-1, 0}, bend{6 * 100 + 301, 60 << 8}}) {
      level_tables_build(3, level);
      int32_t* rows = const_cast<int32_t*>(level_rows_of(3));
      if (bent.entry >= 0) rows[bent.entry] = bent.row;
      for (int32_t key : {0, 100, 256})
        for (const size_case& c : sizes) {
          set_size(c.w, c.h);
          const int64_t n = c.count == -1 ? int64_t(c.w) * c.h : c.count;
          const auto src = pixels_with_every_sum(uint32_t(c.w + key), size_t(n) + 40);
          const auto start = pixels_with_every_sum(3, size_t(n) + 40);
          auto want = start;
          luma_lut_blend_n(3, want.data(), src.data(), key, n, 0);
          for (int lanes : {16, 32, 64}) {
            cpu_limit_lanes(lanes);
            auto got = start;
            luma_lut_blend_n(3, got.data(), src.data(), key, n, 1);
            cpu_limit_lanes(0);
            ASSERT_EQ(got, want) << "level " << level << " bent " << bent.entry << " " << c.w << "x" << c.h
                                 << " count " << c.count << " key " << key << " lanes " << lanes;
          }
        }
    }
}

}  // namespace
