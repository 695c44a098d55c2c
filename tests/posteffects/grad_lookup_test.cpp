// GRAD MAP's gradient drawn into the spare frame through the byte-plane
// look-up: every map byte against the table word it names, at each lane
// width, at sizes below, at and past whole steps of 64 pixels, and with the
// spare frame's words past the picture left alone.
#include "core/cpu_ident.h"
#include "posteffects/grad_overlay.h"
#include "posteffects/layer_fixture.h"
#include "posteffects/pfx_effects.h"

namespace {

class GradLookup : public LayerTest {};

TEST_F(GradLookup, SpareHoldsTheTableWordOfEveryMapByte) {
  const int sizes[][2] = {{1, 1}, {2, 1}, {63, 1}, {64, 1}, {65, 3}, {130, 7}, {257, 4}};
  // Level 0 leaves the layer and keeps just the gradient; a mode other than
  // the cross blend draws it whole first.
  const struct {
    int level, fader, wave;
  } cases[] = {{0, 0, 2}, {200, 4, 1}, {255, 3, 0}};
  for (const auto& sz : sizes)
    for (const auto& c : cases)
      for (int lanes : {16, 32, 64}) {
        use_size(sz[0], sz[1]);
        rec.grad_map = 1, rec.grad_map_pic = 0, rec.grad_interval = 7, rec.grad_interval_pos = 3;
        rec.grad_interval_type = uint8_t(c.wave), rec.grad_map_inv = 1, rec.grad_map_fader = uint8_t(c.fader);
        rec.grad_low_color_r = 10, rec.grad_low_color_g = 250, rec.grad_low_color_b = 0;
        rec.grad_high_color_r = 240, rec.grad_high_color_g = 5, rec.grad_high_color_b = 255;
        rec.grad_map_level = c.level, rec.grad_map_level_dir = 0;
        const int n = sz[0] * sz[1];
        for (int i = 0; i < n; i++) fader_map.pixels[i] = uint8_t(i * 37 + 11);
        uint32_t table[256];
        grad_table_build(table, {10, 250, 0}, {240, 5, 255}, 7, 3, c.wave, 1);
        const uint32_t past = 0xDEADBEEFu;
        slot_spare_frame[0][n] = past;
        cpu_limit_lanes(lanes);
        run(pfx_grad_map_apply);
        cpu_limit_lanes(0);
        SCOPED_TRACE(testing::Message() << sz[0] << "x" << sz[1] << " level " << c.level << " fader " << c.fader
                                        << " lanes " << lanes);
        // A mode blend may exchange the spare with the layer; the gradient
        // then lies in neither, so only the frames that keep it are checked.
        if (c.level == 0 || c.fader != 7) {
          const uint32_t* spare = slot_spare_frame[0];
          for (int i = 0; i < n; i++) ASSERT_EQ(spare[i], table[fader_map.pixels[i]]) << "pixel " << i;
          EXPECT_EQ(spare[n], past);
        }
      }
  expect_guards();
}

}  // namespace
