#include "draw/displace_fade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/frames.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "draw_fixture.h"

namespace {

class DisplaceFade : public DrawTest {};

// A map drawn in patches, as figures leave it: zero but in a few boxes, so
// both the plain copy of zero groups and the displaced reads are taken.
std::vector<uint32_t> patchy_map(int w, int h, uint32_t seed) {
  std::vector<uint32_t> map = random_pixels(seed, size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (((x / 5 + y / 3) % 3) != 0) map[size_t(y) * w + x] = 0;
  return map;
}

// The one pass against the displacement then the
// cross-fade, its map zeroed outside the band of rows the pass reads, over
// odd sizes, tiny frames, map bands at the frame's edges, beyond them and
// empty, every fade branch and dst being src.
TEST_F(DisplaceFade, OnePassGivesTheDisplacementThenTheCrossFade) {
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {2, 1}, {3, 2}, {5, 3}, {37, 9}, {64, 140}, {301, 161}};
  const struct {
    int32_t top, bottom;  // as fractions of the height in eighths
  } bands[] = {{0, 8}, {0, 0}, {3, 5}, {0, 1}, {7, 8}, {-8, 16}, {5, 3}};
  const struct {
    int32_t map_level, fade_level;
  } levels[] = {{128, 128}, {0, 128}, {255, 255}, {200, 0}, {100, 126}, {77, 127}, {128, 383}};
  for (const auto& sz : sizes) {
    const int W = sz.w, H = sz.h;
    set_size(W, H);
    const size_t n = size_t(W) * H;
    const std::vector<uint32_t> map = patchy_map(W, H, 31), src = random_pixels(32, n), old = random_pixels(33, n);
    std::vector<uint32_t> art = random_pixels(34, n);
    for (size_t i = 0; i < n; i += 3) art[i] = 0;
    for (const auto& b : bands) {
      const int32_t top = b.top * H / 8, bottom = b.bottom * H / 8;
      std::vector<uint32_t> zeroed(n, 0), scribbled = map;
      for (int y = std::max(top, 0); y < std::min(bottom, H); ++y)
        std::copy_n(map.begin() + ptrdiff_t(y) * W, W, zeroed.begin() + ptrdiff_t(y) * W);
      // What the pass must not read: the map outside the band.
      for (int y = 0; y < H; ++y)
        if (y < top || y >= bottom) std::fill_n(scribbled.begin() + ptrdiff_t(y) * W, W, 0x00FFFFFFu);
      for (const auto& l : levels) {
        for (bool in_place : {false, true}) {
          std::vector<uint32_t> want = in_place ? src : old, got = want;
          mmx_displace(want.data(), in_place ? want.data() : src.data(), zeroed.data(), l.map_level);
          mmx_crossfade(want.data(), art.data(), l.fade_level, -1);
          // The same pixels, the art left zero and the map zero over the rows
          // it reads, the others as they were.
          std::vector<uint32_t> map_left = scribbled, art_left = art;
          displace_crossfade_clearing(got.data(), in_place ? got.data() : src.data(), map_left.data(), top, bottom,
                                      l.map_level, art_left.data(), l.fade_level);
          ASSERT_EQ(got, want) << W << "x" << H << " rows " << top << ".." << bottom << " levels " << l.map_level
                               << "/" << l.fade_level << (in_place ? " in place" : "");
          for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
              const size_t i = size_t(y) * W + x;
              ASSERT_EQ(art_left[i], 0u) << x << "," << y;
              ASSERT_EQ(map_left[i], y >= top && y < bottom ? 0u : scribbled[i]) << x << "," << y;
            }
        }
      }
    }
  }
}

}  // namespace
