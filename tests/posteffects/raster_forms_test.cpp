// RASTER's widest forms (two 8-pixel blocks a step through two-table
// permutes, and the row-pair form of the 2- and 4-pixel blocks) against the
// block-by-block form: unique pixel words, several drawn permutations, sizes
// with and without whole steps, part blocks at the right and bottom, frames
// smaller than one block, and nothing written past the frame.
#include <algorithm>
#include <vector>

#include "core/cpu_ident.h"
#include "core/crand.h"
#include "posteffects/effect_fixture.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"

namespace {

class RasterForms : public EffectTest {
 protected:
  std::vector<uint32_t> run(int type, uint32_t seed, int lanes) {
    restart();
    fill_index();
    rec.raster = 1, rec.raster_type = uint8_t(type);
    csrand(seed);
    cpu_limit_lanes(lanes);
    apply(pfx_raster_apply);
    cpu_limit_lanes(0);
    const int w = frame().width, h = frame().height;
    return std::vector<uint32_t>(frame().words.begin(), frame().words.begin() + size_t(w) * h);
  }
};

TEST_F(RasterForms, EveryLaneWidthPlacesPixelsAsTheBlockLoop) {
  struct size_case {
    int w, h;
  };
  const size_case sizes[] = {{1, 1}, {2, 1}, {8, 8}, {15, 8}, {16, 8}, {16, 16}, {24, 9},
                             {33, 17}, {47, 23}, {64, 8}, {130, 31}, {257, 16}};
  for (const size_case& size : sizes) {
    init(size.w, size.h);
    for (int type = 0; type <= 7; ++type)
      for (uint32_t seed : {1u, 77u, 4242u}) {
        if (type < 6 && seed != 1) continue;  // fixed types draw nothing
        const auto want = run(type, seed, 16);
        for (int lanes : {32, 64})
          EXPECT_EQ(run(type, seed, lanes), want)
              << "type " << type << " seed " << seed << " at " << size.w << "x" << size.h << ", " << lanes << "-byte lanes";
      }
  }
  expect_guards();
}

// The 8-pixel form on its own terms: each whole block holds its own pixels
// rearranged, by one arrangement for every block (left and right of a step
// alike), and the part blocks keep their pixels.
TEST_F(RasterForms, EightPixelBlocksShareOnePermutation) {
  const int w = 37, h = 19;  // two steps of 16, a part block right and below
  init(w, h);
  const auto out = run(7, 99, 64);
  auto cell = [&](int bx, int by, int j) { return out[size_t(by * 8 + j / 8) * w + bx * 8 + j % 8]; };
  for (int by = 0; by < 2; ++by)
    for (int bx = 0; bx < 4; ++bx) {
      std::vector<uint32_t> seen;
      for (int j = 0; j < 64; ++j) {
        const uint32_t v = cell(bx, by, j);
        const int sx = int(v % w) - bx * 8, sy = int(v / w) - by * 8;
        ASSERT_TRUE(sx >= 0 && sx < 8 && sy >= 0 && sy < 8) << "block " << bx << "," << by << " cell " << j;
        // The source offset within the block matches block (0, 0)'s.
        const uint32_t v0 = cell(0, 0, j);
        EXPECT_EQ(sy * 8 + sx, int(v0 / w) * 8 + int(v0 % w)) << "block " << bx << "," << by << " cell " << j;
        seen.push_back(v);
      }
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "block " << bx << "," << by;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x < 32 && y < 16) continue;
      EXPECT_EQ(out[size_t(y) * w + x], uint32_t(y * w + x)) << x << "," << y;
    }
  expect_guards();
}

}  // namespace
