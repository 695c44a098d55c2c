// rows_rotate_channels at every lane width against the plain per-pixel rotation:
// each colour byte of a row comes from its channel's shifted place (wrapping
// round the row), the destination's fourth byte stays, and nothing past the
// picture is written.
#include <random>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

int wrapped(int v, int n) {
  const int r = v % n;
  return r < 0 ? r + n : r;
}

std::vector<uint32_t> plain_rotation(const std::vector<uint32_t>& src, std::vector<uint32_t> dst, int w, int h,
                                     const std::vector<int32_t>& shifts) {
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t v = dst[size_t(y) * w + x] & 0xFF000000u;
      for (int c = 0; c < 3; c++) {
        const int from = wrapped(x + shifts[size_t(y) * 3 + c], w);
        v |= src[size_t(y) * w + from] & (0xFFu << (8 * c));
      }
      dst[size_t(y) * w + x] = v;
    }
  return dst;
}

class RotateChannelsLanes : public KernelTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    KernelTest::TearDown();
  }
};

TEST_F(RotateChannelsLanes, EveryLaneWidthGivesThePlainRotation) {
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  struct size {
    int w, h;
  };
  const size sizes[] = {{1, 1}, {2, 1}, {3, 2}, {15, 3}, {16, 2}, {17, 3}, {31, 2}, {33, 4}, {47, 5}, {130, 3}};
  for (int lanes : {16, 32, 64}) {
    if (lanes > widest) continue;
    cpu_limit_lanes(lanes);
    for (auto [w, h] : sizes) {
      set_size(w, h);
      std::mt19937 gen(uint32_t(w * 131 + h * 7 + lanes));
      // Per row: no shift, the row's last pixel, one past either end, and
      // shifts that split the row into runs at different places per channel.
      std::vector<int32_t> shifts(size_t(h) * 3);
      for (int y = 0; y < h; y++)
        for (int c = 0; c < 3; c++) {
          const int32_t pick[] = {0, w - 1, -1, w + 1, int32_t(gen() % uint32_t(2 * w)) - w / 2, 1 + c * w / 3};
          shifts[size_t(y) * 3 + c] = pick[(y + c * 2) % 6];
        }
      auto& s = make_frame();
      auto& d = make_frame();
      s.fill_random(uint32_t(gen()));
      d.fill_random(uint32_t(gen()));
      const std::vector<uint32_t> src(s.words.begin(), s.words.begin() + size_t(w) * h);
      const std::vector<uint32_t> before(d.words.begin(), d.words.begin() + size_t(w) * (h + 1));
      std::vector<uint32_t> want = plain_rotation(src, before, w, h, shifts);
      rows_rotate_channels(s.data(), d.data(), shifts.data());
      const std::string where = std::to_string(w) + "x" + std::to_string(h) + " lanes " + std::to_string(lanes);
      size_t bad = 0;
      while (bad < want.size() && d.words[bad] == want[bad]) bad++;
      EXPECT_EQ(bad, want.size()) << where << ": first difference at pixel " << bad;
      EXPECT_TRUE(std::equal(src.begin(), src.end(), s.words.begin())) << where << ": the source is left as it came";
      expect_guards();
    }
  }
}

}  // namespace
