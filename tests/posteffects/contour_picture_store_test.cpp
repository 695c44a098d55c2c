// COUNTOUR's picture is drawn into the slot's spare frame with stores that
// go around the cache once the output reaches a cache line's start: a first
// masked step covers the pixels before it. These cases move that start
// through every pixel of a line (through the width and through the spare
// frame's own offset) and hold both kernels to the plain form's bytes, the
// picture in every mode and the frame it is added to or taken from in modes
// 1 and 2, with nothing written before or past the picture.
#include <random>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/reference_pattern_kernels.h"

namespace {

using contour_fn = void (*)(uint32_t**, uint8_t, uint8_t, uint8_t);

class ContourPictureStores : public KernelTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    KernelTest::TearDown();
  }

  // The picture of FN drawn into slot 1's spare frame shifted by SHIFT
  // pixels; the plain form draws into an unshifted one.
  void compare(const char* name, contour_fn fn, contour_fn plain, int w, int h, int shift, uint8_t step,
               uint8_t mode) {
    set_size(w, h);
    const size_t n = size_t(w) * size_t(h);
    std::mt19937 gen(uint32_t(w * 977 + h * 31 + shift + step));
    std::vector<uint32_t> in(n);
    // Smooth ramps with a little noise, so that band edges cut through.
    for (size_t i = 0; i < n; i++)
      in[i] = uint32_t(i % size_t(w) * 7 + i / size_t(w) * 3) * 0x010101u + (gen() & 0x0F0F0Fu) + (gen() & 0xFF000000u);

    auto& a = make_frame();
    std::copy(in.begin(), in.end(), a.words.begin());
    uint32_t* pa = a.data();
    plain(&pa, 1, step, mode);
    const std::vector<uint32_t> want(pa, pa + n);
    const uint32_t* plain_picture = mode == 0 ? pa : slot_spare_frame[1];
    const std::vector<uint32_t> want_picture(plain_picture, plain_picture + n);

    auto& b = make_frame();
    std::copy(in.begin(), in.end(), b.words.begin());
    guarded_frame* spare = owner(slot_spare_frame[1]);
    ASSERT_NE(spare, nullptr);
    spare->fill(0x11223344u);
    slot_spare_frame[1] = spare->data() + shift;
    uint32_t* pb = b.data();
    fn(&pb, 1, step, mode);
    const std::string where = std::string(name) + " mode " + std::to_string(mode) + " at " + std::to_string(w) + "x" +
                              std::to_string(h) + " shift " + std::to_string(shift) + " step " + std::to_string(step);
    const uint32_t* picture = spare->data() + shift;
    if (mode == 0) {
      ASSERT_EQ(pb, picture) << where << ": the picture is shown";
    } else {
      ASSERT_EQ(pb, b.data()) << where << ": the frame stays the slot's";
      size_t bad = 0;
      while (bad < n && pb[bad] == want[bad]) bad++;
      EXPECT_EQ(bad, n) << where << ": frame's first difference at pixel " << bad;
    }
    size_t bad = 0;
    while (bad < n && picture[bad] == want_picture[bad]) bad++;
    EXPECT_EQ(bad, n) << where << ": picture's first difference at pixel " << bad;
    for (int i = 0; i < shift; i++) EXPECT_EQ(spare->words[size_t(i)], 0x11223344u) << where << ": before the picture";
    for (size_t i = n + size_t(shift); i < size_t(w) * size_t(h + 1); i++)
      if (spare->words[i] != 0x11223344u) {
        ADD_FAILURE() << where << ": written past the picture at " << i - size_t(shift);
        break;
      }
    if (mode == 0) {
      EXPECT_TRUE(std::equal(in.begin(), in.end(), b.words.begin())) << where << ": the input is left as it came";
    }
    // Hand the frame that the fixture's guard check knows back to the slot.
    slot_spare_frame[1] = spare->data();
    expect_guards();
  }
};

TEST_F(ContourPictureStores, EveryLineStartGivesThePlainFormsBytes) {
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  struct size {
    int w, h;
  };
  std::vector<size> sizes = {{1, 1}, {2, 1}, {3, 3}, {31, 3}, {48, 4}, {600, 9}};
  for (int w = 32; w < 48; w++) sizes.push_back({w, 5});  // every start of the output within a line
  for (int lanes : {16, 32, 64}) {
    if (lanes > widest) continue;
    cpu_limit_lanes(lanes);
    for (auto [w, h] : sizes)
      for (int shift : {0, 1, 7, 15})
        for (uint8_t mode : {0, 1, 2}) {
          if (shift >= w) continue;
          compare("edges", contour_edges, reference::contour_edges, w, h, shift, 20, mode);
          compare("levels", contour_levels, reference::contour_levels, w, h, shift, 16, mode);
        }
  }
}

}  // namespace
