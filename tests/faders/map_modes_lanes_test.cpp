// The map modes against plain per-pixel forms at every lane width: random
// pictures and maps over odd sizes, tiny frames and sizes whose wide steps
// end just before, at and after the outline run's edges. The spare row after
// the frame must come back untouched.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/cpu_ident.h"
#include "faders/fader_maps.h"
#include "faders/mode_fixture.h"
#include "picture/picture.h"

namespace {

// The weight a soft map gives map value m (0 to 255).
int soft_weight(bool triangle, int m, int v, int rotation) {
  // The mask wraps negative differences: m 10 with rotation 77 gives 189.
  const int d = (m - rotation) & 255;
  // The triangle rises to 254 at d 127 and 128 and falls back to 0 at 255, so both ends of the
  // map's range switch last.
  const int t = !triangle ? d : d <= 127 ? 2 * d : 2 * (255 - d);
  // The offset changes by one at the middle, so that v 128 gives t itself, while v 0 gives weight
  // 0 for every t.
  const int w = v < 128 ? t + 2 * v - 255 : t + 2 * v - 256;
  return w < 0 ? 0 : w > 255 ? 255 : w;
}

// Blends all four bytes, the top one included. Weight 0 returns a exactly, but 255 falls just
// short of b: from 0 towards 255 it gives 255 * 255 >> 8 = 254.
uint32_t blend_pixel(uint32_t a, uint32_t b, int w) {
  uint32_t out = 0;
  for (int k = 0; k < 4; k++) {
    const uint32_t x = (a >> 8 * k) & 255, y = (b >> 8 * k) & 255;
    out |= ((x * (256 - w) + y * w) >> 8) << 8 * k;
  }
  return out;
}

class MapModesLanes : public ModeTest {
 protected:
  // The lane limit and the maps are global, so both are reset before the next test.
  void TearDown() override {
    cpu_limit_lanes(0);
    fader_maps_free();
    ModeTest::TearDown();
  }
  // Random A, B and map at w x h; the map has its spare row too.
  void fill(int32_t w, int32_t h, uint32_t seed) {
    // Sizing comes first, since the loops below fill the buffers at their current length.
    size(w, h);
    std::mt19937 rng(seed);
    for (auto& p : a.pixels) p = rng();
    for (auto& p : b.pixels) p = rng();
    fader_maps_free();
    picture_alloc8(&fader_maps[0].map, w, h + 1);
    for (int64_t i = 0; i < int64_t(w) * (h + 1); i++) fader_maps[0].map.pixels[i] = uint8_t(rng());
    // Runs of one value so that whole 16- and 64-pixel steps switch alike.
    for (int64_t i = 0; i + 100 < int64_t(w) * h; i += 300)
      for (int k = 0; k < 100; k++) fader_maps[0].map.pixels[i + k] = uint8_t(i >> 2);
    fader_map_count = 1;
    // The modes draw over A, so the references work from this copy.
    a_start = a.pixels;
  }
  // An "on" pixel takes B, an "off" pixel with an "on" neighbour takes the outline colour, and the
  // rest keep A, spare row included.
  std::vector<uint32_t> hard_reference(int v, int rotation, bool outline, uint32_t colour) const {
    const int64_t w = frame_width, n = w * frame_height;
    const uint8_t* m = fader_maps[0].map.pixels;
    // This switches v + 1 of the 256 map values: v 1 takes rotated values 254 and 255, v 128 takes
    // 127 and up.
    auto on = [&](int64_t q) { return ((m[q] - rotation) & 255) >= 255 - v; };
    std::vector<uint32_t> out = a_start;
    // The outline covers one unbroken run of pixels whose four neighbours all lie inside the
    // frame, which needs three rows. At 7 x 3 it covers pixels 8 to 12. Within the run, left and
    // right simply mean the previous and next pixel, even across a row end.
    const bool run = outline && frame_height >= 3;
    for (int64_t i = 0; i < n; i++) {
      if (on(i))
        out[i] = b.pixels[i];
      else if (run && i >= w + 1 && i < w * (frame_height - 1) - 1 &&
               (on(i - 1) || on(i + 1) || on(i - w) || on(i + w)))
        out[i] = colour;
    }
    return out;
  }
  std::vector<uint32_t> soft_reference(bool triangle, int v, int rotation) const {
    // The soft maps work in pairs, counted as half the width times the height. A 7 x 3 frame
    // blends 3 * 3 * 2 = 18 pixels, and the last three keep A; a frame one pixel wide is left
    // alone.
    const int64_t pixels = int64_t(frame_width / 2) * frame_height * 2;
    std::vector<uint32_t> out = a_start;
    for (int64_t i = 0; i < pixels; i++)
      out[i] = blend_pixel(a_start[i], b.pixels[i], soft_weight(triangle, fader_maps[0].map.pixels[i], v, rotation));
    return out;
  }
  std::vector<uint32_t> a_start;
};

struct size_case {
  int32_t w, h;
};
const size_case sizes[] = {{1, 1}, {2, 1}, {3, 1}, {1, 5}, {7, 3}, {16, 3}, {33, 5},
                           {64, 3}, {65, 4}, {63, 5}, {130, 7}, {200, 9}, {97, 31}};

TEST_F(MapModesLanes, HardMapMatchesThePerPixelFormOnEveryLaneWidth) {
  for (const size_case& c : sizes)
    for (bool outline : {false, true})
      for (int v : {1, 100, 128, 254})
        for (int rotation : {0, 40})
          for (int lanes : {16, 32, 64}) {
            // Refilled for every run because the mode overwrites A. The seed leaves out rotation
            // and lanes, so each lane width gets the same picture.
            fill(c.w, c.h, uint32_t(c.w * 7 + c.h + v));
            mixer_state.fader_opt[0].outline = outline;
            mixer_state.fader_opt[0].rotate_offset = uint8_t(rotation);
            mixer_state.outline_color[0][0] = 0x12, mixer_state.outline_color[0][1] = 0x34;
            mixer_state.outline_color[0][2] = 0x56;
            // The first colour byte lands in red and the top byte is 0, hence 0x00123456.
            const auto want = hard_reference(v, rotation, outline, 0x123456u);
            cpu_limit_lanes(lanes);
            const uint32_t* r = run("map", v);
            // Lifted before the assertions, since a failing one leaves the test at once.
            cpu_limit_lanes(0);
            // The hard map draws in place and returns A's own buffer.
            ASSERT_EQ(r, a.data());
            ASSERT_EQ(a.pixels, want) << c.w << "x" << c.h << " outline " << outline << " v " << v << " rotation "
                                      << rotation << " lanes " << lanes;
          }
}

TEST_F(MapModesLanes, SoftMapsMatchThePerPixelFormOnEveryLaneWidth) {
  for (const size_case& c : sizes)
    for (bool triangle : {false, true})
      for (int v : {1, 64, 128, 200, 254})
        for (int rotation : {0, 77})
          for (int lanes : {16, 32, 64}) {
            fill(c.w, c.h, uint32_t(c.w * 5 + c.h + v));
            mixer_state.fader_opt[0].rotate_offset = uint8_t(rotation);
            const auto want = soft_reference(triangle, v, rotation);
            cpu_limit_lanes(lanes);
            // The triangle weights belong to "mapalfarot", the plain ramp to "mapalfa".
            run(triangle ? "mapalfarot" : "mapalfa", v);
            cpu_limit_lanes(0);
            ASSERT_EQ(a.pixels, want) << c.w << "x" << c.h << (triangle ? " triangle" : " ramp") << " v " << v
                                      << " rotation " << rotation << " lanes " << lanes;
          }
}

}  // namespace
