// COUNTOUR keeps its bands in planes as narrow as the step allows. The level
// contour has a byte a channel, or, where the step leaves no band above 15,
// three nibbles in a 16-bit word that are spread back to their colour bytes;
// each colour byte must still follow only its own channel's bands, so the
// pictures here vary every channel on its own, and the steps sit on both
// sides of the switch between planes and at its ends. The edge contour keeps
// a byte a pixel with the widest lanes, whose smallest step gives bands up to
// 254. Both, in every mode and lane width, are held to the plain per-level
// forms' bytes, with the row past the frame untouched.
#include <random>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/reference_pattern_kernels.h"

namespace {

constexpr uint32_t MARK = 0x5A5A5A5Au;

using contour_fn = void (*)(uint32_t**, uint8_t, uint8_t, uint8_t);

struct contour_kernel {
  const char* name;
  contour_fn fn, plain;
  std::vector<uint8_t> steps;
};

class ContourBandPlanes : public KernelTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    KernelTest::TearDown();
  }

  // The picture: kind 0 is noise in every byte, kind 1 ramps that run at a
  // different pace in each channel, kind 2 a flat grey with one channel
  // stepping at a time (a fault that mixes up channels shows as a stray
  // byte).
  static std::vector<uint32_t> picture(int kind, int w, int h, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint32_t> in(size_t(w) * size_t(h));
    for (size_t i = 0; i < in.size(); i++) {
      const uint32_t x = uint32_t(i % size_t(w)), y = uint32_t(i / size_t(w)), a = gen() & 0xFF000000u;
      if (kind == 0) {
        in[i] = gen();
      } else if (kind == 1) {
        in[i] = a | ((x * 5 + y * 2 + (gen() & 7)) & 255) | ((x * 11 + y * 7) & 255) << 8 | ((x * 3 + y * 13) & 255) << 16;
      } else {
        const uint32_t c = uint32_t(gen() % 3), v = (x * 37 + y * 17) & 255;
        in[i] = a | (0x808080u & ~(0xFFu << (8 * c))) | v << (8 * c);
      }
    }
    return in;
  }

  // Runs the kernel and the plain form on the same picture and compares the
  // frames they leave.
  void compare(const contour_kernel& k, int w, int h, int kind, uint8_t step, uint8_t mode, int lanes) {
    set_size(w, h);
    const size_t n = size_t(w) * size_t(h);
    const std::vector<uint32_t> in = picture(kind, w, h, uint32_t(w * 131 + h * 7 + kind + step * 3));

    auto& a = make_frame();
    std::copy(in.begin(), in.end(), a.words.begin());
    uint32_t* pa = a.data();
    k.plain(&pa, 1, step, mode);
    const std::vector<uint32_t> want(pa, pa + n);

    auto& b = make_frame();
    std::copy(in.begin(), in.end(), b.words.begin());
    for (size_t i = n; i < n + size_t(w); i++) b.words[i] = MARK;
    guarded_frame* spare = owner(slot_spare_frame[1]);
    ASSERT_NE(spare, nullptr);
    for (size_t i = n; i < n + size_t(w); i++) spare->words[i] = MARK;
    uint32_t* pb = b.data();
    k.fn(&pb, 1, step, mode);

    const std::string where = std::string(k.name) + " at " + std::to_string(w) + "x" + std::to_string(h) + " picture " + std::to_string(kind) +
                              " step " + std::to_string(step) + " mode " + std::to_string(mode) + " lanes " +
                              std::to_string(lanes);
    size_t bad = 0;
    while (bad < n && pb[bad] == want[bad]) bad++;
    EXPECT_EQ(bad, n) << where << ": first difference at pixel " << bad;
    for (guarded_frame* g : {&b, spare})
      for (size_t i = n; i < n + size_t(w); i++)
        if (g->words[i] != MARK) {
          ADD_FAILURE() << where << ": written past the frame at " << i;
          break;
        }
    expect_guards();
  }
};

TEST_F(ContourBandPlanes, EveryPlaneGivesThePlainFormsBytes) {
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  struct size {
    int w, h;
  };
  // Tiny frames with no inner pixel, odd widths that leave tails in every
  // step, and one wide enough for several chunks and the stores around the
  // cache.
  const std::vector<size> sizes = {{1, 1}, {2, 1}, {3, 3}, {17, 5}, {33, 7}, {64, 3}, {97, 11}, {1283, 9}};
  const contour_kernel kernels[] = {
      {"levels", contour_levels, reference::contour_levels, {0, 15, 16, 17, 85, 255}},
      {"edges", contour_edges, reference::contour_edges, {0, 1, 16, 85, 255}},
  };
  for (int lanes : {16, 32, 64}) {
    if (lanes > widest) continue;
    cpu_limit_lanes(lanes);
    for (const contour_kernel& k : kernels)
      for (auto [w, h] : sizes)
        for (int kind = 0; kind < 3; kind++)
          for (uint8_t step : k.steps)
            for (uint8_t mode = 0; mode < 3; mode++) compare(k, w, h, kind, step, mode, lanes);
  }
}

}  // namespace
