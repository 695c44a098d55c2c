// BLUR 9x9 at widths about each multiple of sixteen, where the 64-byte form
// changes its groups and masks, against the plain per-tap form. That form
// keeps the even and the odd bytes of a pixel in separate halves, so fills
// with only the even or only the odd bytes at their largest catch a half
// joined to the wrong bytes or a sum spilling into its neighbour; heights
// with one and with two rows of output catch the single-row tail of the
// two-row sweep. Each lane width, as cpu_lane_bytes() allows.
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/reference_blur_kernels.h"

namespace {

const reference::tap TAPS_9[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},  {0, 1},   {1, -1},  {1, 0},   {1, 1},
                                 {0, -2},  {0, 2},  {-2, 0}, {2, 0},   {-1, -2}, {1, -2},  {-1, 2},  {1, 2},
                                 {0, -4},  {0, 4},  {-4, 0}, {4, 0},   {-4, -4}, {-4, 4},  {4, -4},  {4, 4},
                                 {-2, -4}, {-2, 4}, {2, -4}, {2, 4},   {-4, -2}, {-4, 2},  {4, -2},  {4, 2}};

class Blur9x9Halves : public KernelTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    KernelTest::TearDown();
  }

  // fill 0: noise. Returns false at the first difference, reported.
  bool same_as_plain(int w, int h, int lanes, uint32_t fill) {
    set_size(w, h);
    cpu_limit_lanes(lanes);
    auto& f = make_frame();
    if (fill)
      f.fill(fill);
    else
      f.fill_random(uint32_t(w * 7919 + h * 31 + lanes));
    for (int i = 0; i < w * h; i++) spare_[2]->words[size_t(i)] = 0x13579BDFu * uint32_t(i + 1);
    const std::vector<uint32_t> in(f.words.begin(), f.words.begin() + size_t(w) * h);
    std::vector<uint32_t> want(spare_[2]->words.begin(), spare_[2]->words.begin() + size_t(w) * h);
    reference::blur_taps(in.data(), want.data(), w, h, TAPS_9, 32, 4, 5);
    uint32_t* p = f.data();
    blur9x9(&p, 2);
    guarded_frame* out = owner(p);
    slot_spare_frame[2] = spare_[2]->data();
    if (!out) {
      ADD_FAILURE() << w << "x" << h << ": the output is no frame of the test's";
      return false;
    }
    const std::string name = std::to_string(lanes) + "-byte lanes, fill " + std::to_string(fill) + ", " +
                             std::to_string(w) + "x" + std::to_string(h);
    for (size_t i = 0; i < want.size(); i++)
      if (want[i] != out->words[i]) {
        ADD_FAILURE() << name << ": first difference at (" << i % size_t(w) << "," << i / size_t(w) << ") "
                      << std::hex << out->words[i] << " want " << want[i];
        return false;
      }
    if (!std::equal(in.begin(), in.end(), f.words.begin())) {
      ADD_FAILURE() << name << ": the input changed";
      return false;
    }
    expect_guards();
    return !HasFailure();
  }
};

TEST_F(Blur9x9Halves, EveryWidthAboutTheGroupsGivesThePlainBytes) {
  std::vector<std::pair<int, int>> sizes = {{1, 1}, {2, 1}, {8, 9}, {9, 9}, {64, 10}, {1920, 13}};
  for (int w = 9; w <= 52; w++) sizes.push_back({w, 9 + w % 4});  // one to four output rows
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  for (auto [w, h] : sizes)
    for (int lanes : {16, 32, 64}) {
      if (lanes > widest) continue;
      for (uint32_t fill : {0u, 0xFF00FF00u, 0x00FF00FFu, 0xFFFFFFFFu})
        if (!same_as_plain(w, h, lanes, fill)) return;
    }
}

}  // namespace
