// GRAD MAP's cross blend, drawn with the gradient as it is made, held to a
// plain per-pixel form: the table word of each map byte, then
// (a x (256 - w) + b x w) >> 8 of every byte for each whole pair of pixels.
// Sizes sit below, at and past whole steps of 64 pixels (where the permute
// look-up hands over to the 16-pixel and single-pixel tails), both
// directions, at each lane width, and nothing is written past the frames.
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/grad_overlay.h"
#include "posteffects/layer_fixture.h"
#include "posteffects/pfx_effects.h"

namespace {

uint32_t lerp_bytes(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) out |= (((a >> s & 255) * (256 - w) + (b >> s & 255) * w) >> 8) << s;
  return out;
}

class GradCrossForms : public LayerTest {};

TEST_F(GradCrossForms, MatchesThePlainPerPixelBlend) {
  const int sizes[][2] = {{1, 1}, {2, 1}, {3, 1}, {17, 1}, {63, 1}, {64, 1}, {65, 1}, {66, 1},
                          {127, 1}, {128, 1}, {129, 3}, {255, 2}};
  for (const auto& sz : sizes)
    for (int dir : {0, 1})
      for (int level : {1, 128, 255})
        for (int lanes : {16, 32, 64}) {
          use_size(sz[0], sz[1]);
          rec.grad_map = 1, rec.grad_map_pic = 0, rec.grad_interval = 5, rec.grad_interval_pos = 9;
          rec.grad_interval_type = 3, rec.grad_map_inv = 0, rec.grad_map_fader = 0;
          rec.grad_low_color_r = 3, rec.grad_low_color_g = 200, rec.grad_low_color_b = 90;
          rec.grad_high_color_r = 250, rec.grad_high_color_g = 17, rec.grad_high_color_b = 181;
          rec.grad_map_level = level, rec.grad_map_level_dir = uint8_t(dir);
          const int n = sz[0] * sz[1];
          // Bytes of both halves of the table, so both permute halves are read.
          for (int i = 0; i < n; i++) fader_map.pixels[i] = uint8_t(i * 149 + 200);
          uint32_t table[256];
          grad_table_build(table, {3, 200, 90}, {250, 17, 181}, 5, 9, 3, 0);
          const std::vector<uint32_t> before(layer_ptr, layer_ptr + n);
          cpu_limit_lanes(lanes);
          const uint32_t* out = run(pfx_grad_map_apply);
          cpu_limit_lanes(0);
          const uint32_t* spare = slot_spare_frame[0];
          SCOPED_TRACE(testing::Message() << sz[0] << "x" << sz[1] << " dir " << dir << " level " << level
                                          << " lanes " << lanes);
          const int pairs = n & ~1;
          for (int i = 0; i < n; i++) {
            const uint32_t t = table[fader_map.pixels[i]], l = before[size_t(i)];
            if (dir == 0) {
              ASSERT_EQ(out[i], i < pairs ? lerp_bytes(l, t, uint32_t(level)) : l) << "layer pixel " << i;
              ASSERT_EQ(spare[i], t) << "spare pixel " << i;
            } else {
              ASSERT_EQ(out[i], i < pairs ? lerp_bytes(t, l, uint32_t(255 - level)) : t) << "layer pixel " << i;
              ASSERT_EQ(spare[i], l) << "spare pixel " << i;
            }
          }
        }
  expect_guards();
}

}  // namespace
