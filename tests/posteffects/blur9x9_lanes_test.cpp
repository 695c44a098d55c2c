// BLUR 9x9 in each of its lane widths against the plain per-tap form: the
// 32-byte form works four pixels a group and leaves up to three pixels of a
// row to the one-pixel form, the 64-byte form masks the ends of its groups of
// sixteen, so widths around every multiple of four and sixteen matter, as do
// frames too small for any group and the largest sums (all bytes 255). The
// 64-byte form keeps the even and the odd bytes of a pixel in separate
// halves, so fills with only the even or only the odd bytes at their largest
// catch a half joined to the wrong bytes or a sum spilling into its
// neighbour; heights with one to four rows of output catch the single-row
// tail of its two-row sweep.
#include <string>
#include <vector>

#include "posteffects/kernel_fixture.h"
#include "core/cpu_ident.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/reference_blur_kernels.h"

namespace {

const reference::tap TAPS_9[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},  {0, 1},   {1, -1},  {1, 0},   {1, 1},
                                 {0, -2},  {0, 2},  {-2, 0}, {2, 0},   {-1, -2}, {1, -2},  {-1, 2},  {1, 2},
                                 {0, -4},  {0, 4},  {-4, 0}, {4, 0},   {-4, -4}, {-4, 4},  {4, -4},  {4, 4},
                                 {-2, -4}, {-2, 4}, {2, -4}, {2, 4},   {-4, -2}, {-4, 2},  {4, -2},  {4, 2}};

class Blur9x9Lanes : public KernelTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    KernelTest::TearDown();
  }

  // One frame through blur9x9 in the lanes asked for; the output (the old
  // spare's bytes where no tap set reaches) must be the plain form's.
  void compare(int w, int h, int lanes, uint32_t fill, const char* what) {
    set_size(w, h);
    cpu_limit_lanes(lanes);
    auto& f = make_frame();
    if (fill)
      f.fill(fill);
    else
      f.fill_random(uint32_t(w * 131 + h));
    for (int i = 0; i < w * h; i++) spare_[3]->words[size_t(i)] = 0x55AA33CCu ^ uint32_t(i * 2654435761u);
    const std::vector<uint32_t> in(f.words.begin(), f.words.begin() + size_t(w) * h);
    std::vector<uint32_t> want(spare_[3]->words.begin(), spare_[3]->words.begin() + size_t(w) * h);
    reference::blur_taps(in.data(), want.data(), w, h, TAPS_9, 32, 4, 5);
    uint32_t* p = f.data();
    blur9x9(&p, 3);
    guarded_frame* out = owner(p);
    ASSERT_NE(out, nullptr);
    const std::string name = std::to_string(lanes) + "-byte lanes on " + what + " at " + std::to_string(w) +
                             "x" + std::to_string(h);
    for (size_t i = 0; i < want.size(); i++)
      if (want[i] != out->words[i]) {
        ADD_FAILURE() << name << ": first difference at (" << i % size_t(w) << "," << i / size_t(w) << ") " << std::hex
                      << out->words[i] << " want " << want[i];
        break;
      }
    EXPECT_TRUE(std::equal(in.begin(), in.end(), f.words.begin())) << name << ": the input is left as it came";
    slot_spare_frame[3] = spare_[3]->data();
    expect_guards();
  }
};

TEST_F(Blur9x9Lanes, BothFormsGiveThePlainFormsBytes) {
  std::vector<std::pair<int, int>> sizes = {{1, 1},   {2, 1},   {1, 2},    {8, 8},     {8, 9},
                                            {9, 9},   {33, 17}, {61, 47},  {64, 10},   {1920, 13},
                                            {1920, 1080}};
  for (int w = 10; w <= 24; w++) sizes.push_back({w, 9 + w % 3});
  for (int w = 9; w <= 52; w++) sizes.push_back({w, 9 + w % 4});  // one to four output rows
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  for (auto [w, h] : sizes)
    for (int lanes : {16, 32, 64}) {
      if (lanes > widest) continue;
      compare(w, h, lanes, 0, "noise");
      compare(w, h, lanes, 0xFFFFFFFFu, "white");
      compare(w, h, lanes, 0xFF00FF00u, "odd bytes 255");
      compare(w, h, lanes, 0x00FF00FFu, "even bytes 255");
    }
}

}  // namespace
