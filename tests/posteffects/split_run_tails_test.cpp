// RGB SPLIT's runs ending at every place within a step of sixteen pixels,
// and the colour counts of a frame, each held to a plain per-pixel form.
#include <vector>

#include "core/cpu_ident.h"
#include "picture/image_stats.h"
#include "posteffects/layer_fixture.h"
#include "posteffects/pfx_effects.h"

namespace {

class SplitRunTails : public LayerTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    LayerTest::TearDown();
  }
};

// Widths putting each run's end at every offset from a whole step of eight
// and sixteen, with the channels' wrap points at, inside and near the row's
// ends: every run length 0 .. 15 past its whole steps comes up.
TEST_F(SplitRunTails, RgbSplitGivesThePlainBytesForEveryRunEnd) {
  struct shifts {
    int bx, gx, rx, by, gy, ry;
  };
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  for (int lanes : {16, 32, 64}) {
    if (lanes > widest) continue;
    for (int w : {1, 2, 15, 16, 17, 18, 23, 31, 32, 33, 40, 47, 48, 49, 63, 64, 65, 79}) {
      cpu_limit_lanes(lanes);
      use_size(w, 3);
      const shifts cases[] = {{0, 0, 0, 0, 0, 0},  {1, 2, 3, 0, 1, 2},  {w - 1, w / 2, 5, 1, 0, 2},
                              {-7, 13, -29, 2, 1, 0}, {17, 16, 15, 0, 0, 1}, {w + 3, -w - 9, 2 * w - 1, 0, 2, 1}};
      for (const auto& c : cases) {
        layer_reset();
        layer->fill_random(uint32_t(w * 977 + c.bx));
        const std::vector<uint32_t> b(layer->words.begin(), layer->words.end());
        auto was = [&](int x, int y) { return b[size_t(y) * w + size_t(x)]; };
        rec.rgb_split_level = 127, rec.rgb_split_level_type = 0;
        rec.rgb_split_bx = c.bx, rec.rgb_split_by = c.by, rec.rgb_split_gx = c.gx, rec.rgb_split_gy = c.gy;
        rec.rgb_split_rx = c.rx, rec.rgb_split_ry = c.ry;
        run(pfx_rgb_split_apply);
        const int dx[3] = {c.bx, c.gx, c.rx}, dy[3] = {c.by, c.gy, c.ry};
        for (int y = 0; y < 3; y++)
          for (int x = 0; x < w; x++) {
            uint32_t want = was(x, y) & 0xFF000000u;
            for (int k = 0; k < 3; k++)
              want |= was(((x - dx[k]) % w + w) % w, ((y + dy[k]) % 3 + 3) % 3) & (0xFFu << (8 * k));
            ASSERT_EQ(px(x, y), want) << lanes << "-byte lanes, width " << w << " at (" << x << "," << y
                                      << "), shifts " << c.bx << " " << c.gx << " " << c.rx;
          }
        expect_guards();
      }
    }
  }
}

// The counts as one pass over the sample grid gives them.
std::vector<int32_t> plain_counts(const uint32_t* frame, int w, int h) {
  std::vector<int32_t> c(768, 0);
  const int xs = w / 160 < 1 ? 1 : w / 160, ys = h / 120 < 1 ? 1 : h / 120;
  for (int y = 2; y < h; y += ys)
    for (int x = 2; x < w; x += xs) {
      const uint32_t p = frame[size_t(y) * w + size_t(x)];
      c[p & 255]++, c[256 + (p >> 8 & 255)]++, c[512 + (p >> 16 & 255)]++;
    }
  return c;
}

// Frames too small for a sample, one sampled row or column, steps of one
// and above, and a last sampled row at the frame's foot.
TEST_F(SplitRunTails, ColourCountsMatchThePlainGrid) {
  struct size {
    int w, h;
  } sizes[] = {{1, 1}, {2, 1}, {3, 3}, {2, 7}, {7, 2}, {159, 121}, {320, 242}, {481, 359}, {1920, 1080}};
  for (const auto& s : sizes) {
    use_size(s.w, s.h);
    layer->fill_random(uint32_t(s.w * 31 + s.h));
    std::vector<int32_t> got(768, -5);
    histogram_rgb(got.data(), layer_ptr);
    ASSERT_EQ(got, plain_counts(layer_ptr, s.w, s.h)) << s.w << "x" << s.h;
    expect_guards();
  }
}

}  // namespace
