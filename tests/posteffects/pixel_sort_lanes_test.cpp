// PIXEL SORT's word types in each lane width against a comparison sort. The
// 64-byte forms survey a row and make and undo its keys sixteen words a step
// from the row's second word (the survey) or its first (the keys), leaving
// the rest to the 16-byte loops and the scalar tail, so widths either side
// of the steps matter, and so do rows whose only odd byte sits in the tail,
// in the first wide step or in the last, where a survey that drops a part
// would key the row wrongly.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

class PixelSortLanes : public KernelTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    KernelTest::TearDown();
  }
};

struct row_kind {
  const char* name;
  uint32_t (*word)(uint32_t random, int x, int w);
};

// One word that differs from a flat row, at a given place.
uint32_t odd_one(int x, int at) { return x == at ? 0xFF7F8081u : 0xFF808080u; }

const row_kind KINDS[] = {
    // Packed fields: each byte within a short range, the top byte across the sign.
    {"short ranges across the sign", [](uint32_t r, int, int) {
       return (0x7Eu + (r & 3)) << 24 | (0xF0 + (r >> 2 & 15)) << 16 | (0x10 + (r >> 6 & 7)) << 8 |
              (0xC0 + (r >> 9 & 63));
     }},
    {"gradient bytes", [](uint32_t r, int x, int) {
       return 0xFF000000u | ((x + (r >> 28)) & 255) << 16 | (0x40 + (r >> 24 & 15)) << 8 | (0x30 + (r >> 16 & 127));
     }},
    // Keys of the varying bits, without and with the sign bit among them.
    {"20 bits", [](uint32_t r, int, int) { return 0x00000077u | (r & 0xFFFFF) << 8; }},
    {"24 bits with the sign", [](uint32_t r, int, int) { return 0x5Au | (r & 0xFFFFFF) << 8; }},
    // Flat runs: the survey's count of repeats picks the quartered passes.
    {"repeats", [](uint32_t r, int x, int) { return x % 4 ? 0xFF101010u : 0xFF000000u | (r & 0xFFFFFF); }},
    {"whole words", [](uint32_t r, int, int) { return r; }},
    {"odd word last", [](uint32_t, int x, int w) { return odd_one(x, w - 1); }},
    {"odd word first", [](uint32_t, int x, int) { return odd_one(x, 0); }},
    {"odd word second", [](uint32_t, int x, int) { return odd_one(x, 1); }},
    {"odd word 16th", [](uint32_t, int x, int) { return odd_one(x, 16); }},
    {"odd word at the last wide step", [](uint32_t, int x, int w) { return odd_one(x, (w - 1) / 16 * 16); }},
};

TEST_F(PixelSortLanes, EveryLaneWidthOrdersTheRowsAsAComparisonSortDoes) {
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  for (int lanes : {16, 32, 64}) {
    if (lanes > widest) continue;
    cpu_limit_lanes(lanes);
    for (int w : {1, 2, 3, 15, 16, 17, 18, 31, 32, 33, 47, 48, 49, 1921}) {
      set_size(w, 3);
      for (const auto& kind : KINDS)
        for (int type : {0, 1}) {
          auto& f = make_frame();
          std::mt19937 gen(uint32_t(w * 131 + type));
          for (int y = 0; y < 3; y++)
            for (int x = 0; x < w; x++) f.at(x, y) = kind.word(gen(), x, w);
          for (int x = 0; x < w; x++) f.at(x, 3) = 0x13572468u + uint32_t(x);  // the spare row
          std::vector<int32_t> want(reinterpret_cast<const int32_t*>(&f.at(0, 0)),
                                    reinterpret_cast<const int32_t*>(&f.at(0, 0)) + size_t(w) * 3);
          for (int y = 0; y < 3; y++) {
            auto row = want.begin() + y * w;
            if (type == 0)
              std::sort(row, row + w);
            else
              std::sort(row, row + w, std::greater<>());
          }
          pfx_pixel_sort_rows(f.data(), type);
          const std::string name =
              std::to_string(lanes) + "-byte lanes, " + kind.name + ", type " + std::to_string(type) + ", width " +
              std::to_string(w);
          EXPECT_TRUE(std::equal(want.begin(), want.end(), reinterpret_cast<const int32_t*>(&f.at(0, 0)))) << name;
          for (int x = 0; x < w; x++)
            if (f.at(x, 3) != 0x13572468u + uint32_t(x)) {
              ADD_FAILURE() << name << ": the spare row changed at " << x;
              break;
            }
          expect_guards();
        }
    }
  }
}

}  // namespace
