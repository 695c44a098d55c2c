// DITHER's 64-byte form against its 16-byte form (the lanes capped at 16),
// for every matrix type. The wide form works sixteen pixels a step from the
// row's start and leaves the rest to the 8-pixel and per-pixel forms, so
// widths around multiples of eight and sixteen matter; heights past 16 reach
// every matrix row. The sums picture holds every B + G + R from 0 to 765, so
// each threshold is met exactly, just under and just over.
#include <cstring>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "core/crand.h"
#include "posteffects/effect_fixture.h"
#include "posteffects/pfx_effects.h"

namespace {

class DitherLanes : public EffectTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    EffectTest::TearDown();
  }

  // input 0: random words; 1: the sums picture, with noise in the fourth byte.
  void fill(int input, uint32_t seed) {
    guarded_frame& f = frame();
    if (input == 0) {
      f.fill_random(seed);
      return;
    }
    for (int32_t y = 0; y < f.height; y++)
      for (int32_t x = 0; x < f.width; x++) {
        const uint32_t s = uint32_t(x * 13 + y * 7 + seed) % 766;
        const uint32_t b = s < 255 ? s : 255, g = s - b < 255 ? s - b : 255, r = s - b - g;
        f.at(x, y) = uint32_t((x * 31 + y * 17) & 255) << 24 | r << 16 | g << 8 | b;
      }
  }

  // The frame (and its spare row) after one dither at the given lanes; the
  // random matrix is drawn from the same seed each time.
  std::vector<uint32_t> run(int lanes, int input, uint32_t seed) {
    restart();
    fill(input, seed);
    cpu_limit_lanes(lanes);
    csrand(77);
    apply(pfx_dither_apply);
    guarded_frame& f = frame();
    EXPECT_EQ(&f, first) << "dither works in place";
    return {f.words.begin(), f.words.begin() + size_t(f.width) * (f.height + 1)};
  }
};

TEST_F(DitherLanes, WideFormGivesTheNarrowFormsBytes) {
  std::vector<std::pair<int, int>> sizes = {{1, 1}, {2, 1}, {1, 2}, {3, 3}, {16, 1}, {17, 2}, {1, 17}};
  for (int w : {7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 47, 48, 49}) sizes.push_back({w, 3 + w % 4});
  sizes.push_back({40, 19});
  struct setting {
    int type, level;
  };
  const setting settings[] = {{0, 10}, {1, 127}, {2, 64}, {3, 127}, {3, 0}, {4, 127}, {4, 20}, {2, 128}};
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  for (auto [w, h] : sizes) {
    init(w, h);
    rec.dither = 1;
    rec.high_color_r = 250, rec.high_color_g = 3, rec.high_color_b = 129;
    rec.low_color_r = 5, rec.low_color_g = 200, rec.low_color_b = 64;
    for (const auto& s : settings) {
      rec.dither_type = uint8_t(s.type);
      rec.dither_level = s.level;
      for (int input : {0, 1}) {
        const uint32_t seed = uint32_t(w * 131 + h * 7 + s.type * 3 + input);
        const std::vector<uint32_t> want = run(16, input, seed);
        for (int lanes : {32, 64}) {
          if (lanes > widest) continue;
          const std::vector<uint32_t> got = run(lanes, input, seed);
          for (size_t i = 0; i < want.size(); i++)
            if (got[i] != want[i]) {
              ADD_FAILURE() << lanes << "-byte lanes, type " << s.type << " level " << s.level << " input " << input
                            << " at " << w << "x" << h << ": first difference at (" << i % size_t(w) << ","
                            << i / size_t(w) << ") " << std::hex << got[i] << " want " << want[i];
              break;
            }
        }
      }
    }
    expect_guards();
  }
}

// The spare row past the picture is the frame's and no pixel of the effect's.
TEST_F(DitherLanes, LeavesTheSpareRow) {
  for (auto [lanes, w] : {std::pair{16, 33}, {64, 33}, {64, 41}, {64, 48}}) {
    init(w, 5);
    rec.dither = 1;
    rec.dither_type = 3;
    rec.dither_level = 64;
    guarded_frame& f = frame();
    for (int32_t x = 0; x < f.width; x++) f.at(x, f.height) = 0x5A5A5A5Au + uint32_t(x);
    cpu_limit_lanes(lanes);
    apply(pfx_dither_apply);
    for (int32_t x = 0; x < f.width; x++) ASSERT_EQ(f.at(x, f.height), 0x5A5A5A5Au + uint32_t(x)) << lanes << " at " << w << ", x " << x;
    expect_guards();
  }
}

}  // namespace
