// PIXEL SORT's grey types in each lane width against a comparison sort of
// each row's bytes. The rows are rewritten as runs of one value stored 16 or
// 64 bytes at a time, each store free to run past its run into the runs still
// to come; only the last runs of a row may not, so the rows here end in runs
// of every length around the store sizes, and the row after the last (the
// spare row) must come out as it went in.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "draw/frame_convert.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

class PixelSortRuns : public KernelTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    KernelTest::TearDown();
  }
};

struct run_kind {
  const char* name;
  uint32_t (*word)(uint32_t random, int x, int w);
};

// Greys: all four bytes end up one value (the luma of a grey is close to it
// but not always equal), so a run's length is about four times its pixels.
uint32_t grey(uint32_t v) { return v * 0x010101u; }

const run_kind KINDS[] = {
    {"noise", [](uint32_t r, int, int) { return r; }},
    {"one word", [](uint32_t, int, int) { return 0x00406080u; }},
    {"runs of a few values", [](uint32_t r, int x, int) { return (r & 1 ? 0x00FFFFFFu : 0x00010203u) + uint32_t(x / 37); }},
    // Greys rising by one every few pixels: runs of 4 to 80 bytes in a row.
    {"grey steps", [](uint32_t, int x, int) { return grey(uint32_t(x / (1 + x % 20)) & 255); }},
    // One rare value at the far end of either order: the last run is short.
    {"one dark pixel", [](uint32_t, int x, int w) { return x == w / 2 ? grey(1) : grey(200); }},
    {"one light pixel", [](uint32_t, int x, int w) { return x == w / 3 ? grey(250) : grey(30); }},
    // Last runs of 15, 16, 17, 63, 64 and 65 bytes around the end.
    {"tail runs", [](uint32_t, int x, int w) {
       const int from_end = w - 1 - x;
       return grey(from_end < 4 ? 240u : from_end < 8 ? 230u : from_end < 24 ? 220u : uint32_t(10 + x % 7));
     }},
};

TEST_F(PixelSortRuns, EveryLaneWidthOrdersTheRowsBytesAsAComparisonSortDoes) {
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  for (int lanes : {16, 32, 64}) {
    if (lanes > widest) continue;
    cpu_limit_lanes(lanes);
    for (int w : {1, 2, 3, 4, 5, 15, 16, 17, 31, 32, 33, 1921, 16385}) {
      set_size(w, 2);
      for (const auto& kind : KINDS)
        for (int type : {2, 3}) {
          auto& f = make_frame();
          std::mt19937 gen(uint32_t(w * 13 + type));
          for (int y = 0; y < 2; y++)
            for (int x = 0; x < w; x++) f.at(x, y) = kind.word(gen(), x, w);
          for (int x = 0; x < w; x++) f.at(x, 2) = 0x2468ACE1u + uint32_t(x);  // the spare row
          std::vector<uint32_t> luma(f.words.begin(), f.words.begin() + size_t(w) * 3);
          mmx_luma_to_alpha(luma.data());
          std::vector<uint8_t> want(reinterpret_cast<const uint8_t*>(luma.data()),
                                    reinterpret_cast<const uint8_t*>(luma.data()) + size_t(w) * 8);
          for (int y = 0; y < 2; y++) {
            auto row = want.begin() + ptrdiff_t(y) * w * 4;
            if (type == 2)
              std::sort(row, row + w * 4);
            else
              std::sort(row, row + w * 4, std::greater<>());
          }
          pfx_pixel_sort_rows(f.data(), type);
          const std::string name = std::to_string(lanes) + "-byte lanes, " + kind.name + ", type " +
                                   std::to_string(type) + ", width " + std::to_string(w);
          EXPECT_TRUE(std::equal(want.begin(), want.end(), reinterpret_cast<const uint8_t*>(&f.at(0, 0)))) << name;
          for (int x = 0; x < w; x++)
            if (f.at(x, 2) != 0x2468ACE1u + uint32_t(x)) {
              ADD_FAILURE() << name << ": the spare row changed at " << x;
              break;
            }
          expect_guards();
        }
    }
  }
}

}  // namespace
