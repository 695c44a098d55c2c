// ZOOM's own Lanczos resampler in each of its lane widths against the
// platform's bit-exact resize it replaced: every byte of every case (capped at
// 16-byte lanes it hands over to that resize, which must hold too). Widths
// around multiples of sixteen and thirty-two exercise the row tails of the
// lane forms, sizes of one and two pixels the folded frame ends, and
// saturated stripes the clamps of the colour turn-back (ringing past 0 and
// 255 in every channel).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "platform/image_resize.h"
#include "posteffects/kernels/zoom_lanczos.h"

namespace {

struct size4 {
  int32_t sw, sh, dw, dh;
};

// Noise, a grey ramp and hard black/white stripes, with a little stride slack
// after every row so a read past the rectangle would show.
std::vector<uint32_t> picture(int32_t w, int32_t h, int32_t stride_px) {
  std::vector<uint32_t> p(size_t(stride_px) * size_t(h), 0x5A5A5A5Au);
  uint32_t seed = 2024u + uint32_t(w) * 31u + uint32_t(h);
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      seed = seed * 1664525u + 1013904223u;
      uint32_t v = seed;
      const int32_t band = (x / 3 + y / 2) % 4;
      if (band == 1) v = (v & 0xFF000000u) | uint32_t((x * 7 + y) & 255) * 0x010101u;
      if (band == 2) v = ((x + y) & 1) ? 0xFFFFFFFFu : 0x00000000u;
      if (band == 3) v = (x & 2) ? 0x00FF00FFu : 0xFF00FF00u;
      p[size_t(y) * size_t(stride_px) + size_t(x)] = v;
    }
  return p;
}

class ZoomLanczosScale : public ::testing::Test {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    lanczos_resizer_free(&old_);
    zoom_lanczos_free();
  }
  // Differing pixels between the platform resize and each lane width.
  void expect_same(const size4& c) {
    const int32_t ss = c.sw + 3, ds = c.dw + 5;
    const std::vector<uint32_t> in = picture(c.sw, c.sh, ss);
    std::vector<uint32_t> want(size_t(ds) * size_t(c.dh), 0x01020304u);
    ASSERT_EQ(lanczos_resize(&old_, in.data(), c.sw, c.sh, ss * 4, want.data(), c.dw, c.dh, ds * 4), 0);
    for (int lanes : {16, 32, 0}) {
      cpu_limit_lanes(lanes);
      std::vector<uint32_t> got(want.size(), 0x01020304u);
      ASSERT_EQ(zoom_lanczos_scale(1, in.data(), c.sw, c.sh, ss * 4, got.data(), c.dw, c.dh, ds * 4), 0);
      size_t bad = 0, first = 0;
      for (size_t i = 0; i < got.size(); i++)
        if (got[i] != want[i] && !bad++) first = i;
      EXPECT_EQ(bad, 0u) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " lanes " << lanes
                         << ", first at " << first % size_t(ds) << "," << first / size_t(ds);
    }
  }
  lanczos_resizer* old_ = nullptr;
};

TEST_F(ZoomLanczosScale, EveryLaneFormGivesThePlatformResizesBytes) {
  const size4 cases[] = {
      {1, 1, 1, 1},     {2, 1, 2, 1},       {1, 1, 7, 5},     {2, 1, 5, 3},     {3, 2, 5, 4},
      {7, 5, 13, 9},    {10, 6, 64, 36},    {17, 11, 33, 29}, {10, 8, 19, 17},  {31, 9, 97, 3},
      {64, 36, 64, 108}, {64, 36, 192, 36}, {100, 60, 120, 70}, {50, 50, 50, 51}, {640, 360, 1920, 1080},
      {1280, 720, 1920, 1080}, {1918, 1079, 1920, 1080}, {10, 6, 1920, 1080},
  };
  for (const size4& c : cases) expect_same(c);
}

TEST_F(ZoomLanczosScale, RowTailsOfEveryLengthMatch) {
  // Output widths 33..96 leave every tail length of the 16- and 32-column steps.
  for (int32_t dw = 33; dw <= 96; dw++) expect_same({dw / 3 + 1, 7, dw, 13});
}

TEST_F(ZoomLanczosScale, BadArgumentsLeaveTheDestination) {
  std::vector<uint32_t> in(64, 0xFF808080u), out(64, 0x11223344u);
  EXPECT_EQ(zoom_lanczos_scale(4, in.data(), 8, 8, 32, out.data(), 8, 8, 32), -1);
  EXPECT_EQ(zoom_lanczos_scale(-1, in.data(), 8, 8, 32, out.data(), 8, 8, 32), -1);
  EXPECT_EQ(zoom_lanczos_scale(0, nullptr, 8, 8, 32, out.data(), 8, 8, 32), -1);
  EXPECT_EQ(zoom_lanczos_scale(0, in.data(), 0, 8, 32, out.data(), 8, 8, 32), -1);
  EXPECT_EQ(zoom_lanczos_scale(0, in.data(), 8, 8, 32, out.data(), 8, 0, 32), -1);
  for (uint32_t v : out) EXPECT_EQ(v, 0x11223344u);
}

}  // namespace
