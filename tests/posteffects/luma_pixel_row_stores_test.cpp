// LUMA PIXEL's lanes write whole groups of picked pixels (sixteen whole
// pixels, or thirty-two pixels' colour bytes under the row's own alpha) in
// single stores. Against the plain form: rows that end on a group's last
// pixel, one past it and one short of it, frames too small for a group, one
// row only (the stores then end just before the spare row), and each lane
// width; nothing past the picture is touched.
#include <algorithm>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/reference_blur_kernels.h"

namespace {

class LumaPixelRowStores : public KernelTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    KernelTest::TearDown();
  }
};

TEST_F(LumaPixelRowStores, WholeGroupStoresGiveThePlainFormsBytes) {
  using kernel_fn = void (*)(uint32_t**, uint8_t, uint8_t, uint8_t);
  using plain_fn = void (*)(const uint32_t*, uint32_t*, int, int, uint8_t, uint8_t);
  struct form {
    const char* name;
    kernel_fn kernel;
    plain_fn plain;
  };
  const form FORMS[] = {{"whole pixels", luma_pixel_kernel, reference::luma_pixel<false>},
                        {"per colour byte", luma_pixel_kernel_b, reference::luma_pixel<true>}};
  struct size {
    int w, h;
  };
  const size SIZES[] = {{1, 1},  {2, 1},  {15, 2}, {16, 1}, {17, 3}, {31, 2}, {32, 1}, {33, 2}, {47, 3},
                        {48, 1}, {49, 2}, {63, 3}, {64, 1}, {65, 2}, {96, 3}, {97, 2}, {130, 7}};
  constexpr uint32_t SPARE_ROW = 0x5A5A5A5Au;
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  for (int lanes : {16, 32, 64}) {
    if (lanes > widest) continue;
    for (const form& f : FORMS)
      for (const size& sz : SIZES)
        for (int level : {10, 255})
          for (uint8_t mode : {0, 1}) {
            const int w = sz.w, h = sz.h;
            set_size(w, h);
            cpu_limit_lanes(lanes);
            auto& in = make_frame();
            in.fill_random(uint32_t(w * 977 + h * 31 + level + mode));
            // Distinct words with every alpha in the spare frame, which the
            // per-byte form keeps; its spare row must stay as it is.
            guarded_frame& spare = *spare_[2];
            for (int i = 0; i < w * h; i++) spare.words[size_t(i)] = 0x9E3779B9u * uint32_t(i + 1);
            for (int x = 0; x < w; x++) spare.words[size_t(h) * w + size_t(x)] = SPARE_ROW;
            std::vector<uint32_t> want(spare.words.begin(), spare.words.begin() + size_t(w) * h);
            f.plain(in.data(), want.data(), w, h, mode, uint8_t(level));
            uint32_t* p = in.data();
            f.kernel(&p, 2, mode, uint8_t(level));
            const std::string what = std::string(f.name) + ", " + std::to_string(lanes) + "-byte lanes, " +
                                     std::to_string(w) + "x" + std::to_string(h) + ", level " +
                                     std::to_string(level) + "/" + std::to_string(mode);
            ASSERT_EQ(p, spare.data()) << what;
            EXPECT_TRUE(std::equal(want.begin(), want.end(), p)) << what;
            for (int x = 0; x < w; x++)
              ASSERT_EQ(p[size_t(h) * w + size_t(x)], SPARE_ROW) << what << ": spare row, column " << x;
            slot_spare_frame[2] = spare.data();
            expect_guards();
          }
  }
}

}  // namespace
