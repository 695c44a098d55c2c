// GRAD MAP, OVERLAY and the shared mode blend.
#include "control/combos.h"
#include "core/cpu_ident.h"
#include "draw/frame_blends.h"
#include "faders/fader_maps.h"
#include "draw/frame_convert.h"
#include "picture/image_cache.h"
#include "posteffects/layer_fixture.h"
#include "posteffects/grad_overlay.h"
#include "posteffects/pfx_effects.h"

namespace {

// Checks the gradient tables, the gradient map, the overlay and one mode blend by filling in rec,
// running an effect and comparing pixels or frame hashes. An effect may exchange the layer with a
// spare frame, so the tests read results through layer_ptr, px or what run returns, and look at
// the spare frame separately. Overlay tests that need a picture call make_pictures first and then
// offer, which makes it the single entry of the global choice list. Set-up and tear-down save and
// restore that list's count and first entry. The two pictures are static because the image cache
// goes on naming them after a test ends.
class GradOverlay : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    saved_count = picture_choice_count;
    saved_first = picture_choice_list[0];
  }
  void TearDown() override {
    picture_choice_count = saved_count;
    picture_choice_list[0] = saved_first;
    LayerTest::TearDown();
  }
  // Registers a w x h picture filled with v (8- or 32-bit) once and makes it
  // the only entry of the picture list.
  void offer(picture* pic) {
    if (!img_cache_find(pic == &pic8 ? "test/overlay8" : "test/overlay32"))
      img_cache_add(pic, pic == &pic8 ? "test/overlay8" : "test/overlay32", "test");
    // The choice list holds cache indexes, and other pictures may be cached already, so the index
    // is searched for by pointer instead of being taken as 0.
    for (int i = 0; i < img_cache_count(); i++)
      if (img_cache_get(i) == pic) picture_choice_list[0] = i;
    picture_choice_count = 1;
  }
  int32_t saved_count = 0, saved_first = 0;
  static picture pic8, pic32;
};
picture GradOverlay::pic8{}, GradOverlay::pic32{};

// A non-null pixels pointer marks a picture as made, so only the first call allocates and later
// tests reuse the same two pictures. The 8-bit bytes run from 100 to 159 without a repeat, so a
// drawn value tells its place: column 9 of row 5 is index 59, value 159.
void make_pictures(picture& p8, picture& p32) {
  if (!p8.pixels) {
    picture_alloc8(&p8, 10, 6);
    for (int i = 0; i < 60; i++) p8.pixels[i] = uint8_t(100 + i);
  }
  if (!p32.pixels) {
    picture_alloc32(&p32, 10, 6);
    uint32_t* q = reinterpret_cast<uint32_t*>(p32.pixels);
    // The top byte is neither 0 nor 255, so a comparison of whole words also notices a lost or
    // rewritten top byte.
    for (int i = 0; i < 60; i++) q[i] = 0x80FFFFFFu;
  }
}

TEST_F(GradOverlay, GradientTables) {
  uint32_t t[256];
  grad_table_build(t, {0, 0, 0}, {255, 255, 255}, 256, 0, 0, 0);
  for (int i = 0; i < 256; i++) ASSERT_EQ(t[i], uint32_t(i) * 0x010101u) << i;
  grad_table_build(t, {0, 0, 0}, {255, 255, 255}, 256, 0, 0, 1);  // inverted
  // The division rounds down, so i = 0 gives 255 - 0 = 255, i = 1 gives 255 - 510 / 256 = 254 and
  // i = 255 gives 0. With i in place of i + 1 the last entry would be 1.
  for (int i = 0; i < 256; i++) ASSERT_EQ(t[i], uint32_t(255 - (i + 1) * 255 / 256) * 0x010101u) << i;
  grad_table_build(t, {10, 20, 30}, {200, 100, 50}, 4, 0, 3, 0);  // sqr: C0, C1, C1, C1
  // Eight entries span two periods of 4, so the repeat is checked as well as the shape. The words
  // are the two end colours: 0x0A141E is 10, 20, 30 and 0xC86432 is 200, 100, 50.
  for (int i = 0; i < 8; i++) EXPECT_EQ(t[i], i % 4 == 0 ? 0x0A141Eu : 0xC86432u) << i;
  for (int wave : {1, 2, 4})
    for (int n : {1, 2, 3, 7, 256}) {
      // Position 5 lies past the end of the intervals 1, 2 and 3, and an interval of 1 has a
      // single step. The exact values are left open; red just has to stay between its two end
      // colours, 10 and 200.
      grad_table_build(t, {10, 20, 30}, {200, 100, 50}, n, 5, wave, 0);
      for (int i = 0; i < 256; i++) {
        ASSERT_GE(t[i] >> 16 & 255, 10u);
        ASSERT_LE(t[i] >> 16 & 255, 200u);
      }
    }
}

TEST_F(GradOverlay, GradMapColoursTheFaderMapAndBlends) {
  // A black to white ramp over 256 steps turns each map byte into the grey of the same value, so
  // byte 90 has to come out as 0x5A5A5A and the map itself serves as the expected picture.
  rec.grad_map = 1, rec.grad_map_pic = 0, rec.grad_interval = 256, rec.grad_interval_pos = 0;
  rec.grad_interval_type = 0, rec.grad_map_inv = 0;
  rec.grad_low_color_r = rec.grad_low_color_g = rec.grad_low_color_b = 0;
  rec.grad_high_color_r = rec.grad_high_color_g = rec.grad_high_color_b = 255;
  rec.grad_map_level = 255, rec.grad_map_level_dir = 1, rec.grad_map_fader = 0;  // dir 1 at 255: the picture
  run(pfx_grad_map_apply);
  for (int i = 0; i < frame_width * frame_height; i += 7) ASSERT_EQ(layer_ptr[i], fader_map.pixels[i] * 0x010101u);
}

// The cross blend read as the gradient is made gives the bytes of the
// gradient drawn whole and then blended, in the layer and in the spare frame,
// both ways, at odd and tiny sizes (an odd last pixel is left unblended).
TEST_F(GradOverlay, GradMapCrossGivesTheSameBytesAtEveryLaneWidth) {
  const int sizes[][2] = {{37, 5}, {16, 2}, {5, 3}, {2, 1}, {1, 1}};
  for (const auto& sz : sizes)
    for (int dir : {0, 1})
      for (int level : {1, 128, 255}) {
        // Filled by the 16-lane pass, which runs first; the 32- and 64-lane passes are compared
        // with it. The order of the lane list therefore matters.
        uint64_t want[2] = {0, 0};
        for (int lanes : {16, 32, 64}) {
          use_size(sz[0], sz[1]);
          rec.grad_map = 1, rec.grad_map_pic = 0, rec.grad_interval = 7, rec.grad_interval_pos = 3;
          rec.grad_interval_type = 1, rec.grad_map_inv = 0, rec.grad_map_fader = 0;
          rec.grad_low_color_r = 10, rec.grad_low_color_g = 250, rec.grad_low_color_b = 0;
          rec.grad_high_color_r = 240, rec.grad_high_color_g = 5, rec.grad_high_color_b = 255;
          rec.grad_map_level = level, rec.grad_map_level_dir = uint8_t(dir);
          // The factor 37 is odd, so the bytes do not repeat within 256 pixels, and the largest
          // size here has 185. Pixel 7 gives 270, which wraps to 14.
          for (int i = 0; i < sz[0] * sz[1]; i++) fader_map.pixels[i] = uint8_t(i * 37 + 11);
          cpu_limit_lanes(lanes);
          const uint32_t* out = run(pfx_grad_map_apply);
          // The limit is process-wide state for the kernels, so it is lifted before anything is
          // compared or the next size is set up.
          cpu_limit_lanes(0);
          const size_t bytes = size_t(sz[0]) * sz[1] * 4;
          const uint64_t got[2] = {bytes_hash(out, bytes), bytes_hash(slot_spare_frame[0], bytes)};
          if (lanes == 16) {
            want[0] = got[0], want[1] = got[1];
            continue;
          }
          SCOPED_TRACE(testing::Message() << sz[0] << "x" << sz[1] << " dir " << dir << " level " << level
                                          << " lanes " << lanes);
          EXPECT_EQ(got[0], want[0]);
          EXPECT_EQ(got[1], want[1]);
        }
      }
}

TEST_F(GradOverlay, GradMapLeavesTheLayerWithoutLevelOrMap) {
  const uint64_t h = layer_hash();
  rec.grad_map_level = 0;
  run(pfx_grad_map_apply);
  EXPECT_EQ(layer_hash(), h);
  rec.grad_map_level = 200;
  for (int32_t row : {1, 63, 64, -3}) {
    // These rows name no usable map, negative ones included. Row 0, which the other tests draw
    // with, is tried last with the map count at 0, so the count alone has to stop it.
    rec.grad_map_pic = row;
    run(pfx_grad_map_apply);
    EXPECT_EQ(layer_hash(), h) << row;
  }
  fader_map_count = 0;
  rec.grad_map_pic = 0;
  run(pfx_grad_map_apply);
  EXPECT_EQ(layer_hash(), h);
}

TEST_F(GradOverlay, ModeBlendOffsetAtLevel127ChangesNothingAfterTheDisplace) {
  auto& a = make_frame();
  a.fill_random(3);
  auto& b = make_frame();
  b.fill_random(4);
  auto& expect = make_frame();
  mmx_displace(expect.data(), a.data(), b.data(), 128);
  uint32_t* pa = a.data();
  uint32_t* scratch = make_frame().data();
  // Mode 7 at level 127 has to equal the plain displace at 128. The blend writes into the scratch
  // frame and exchanges the two pointers, so pa then names the result and scratch names the old
  // layer frame.
  pfx_blend_by_mode(0, &pa, b.data(), 127, 7, &scratch);
  EXPECT_EQ(bytes_hash(pa, size_t(frame_width) * frame_height * 4), expect.hash());
  EXPECT_EQ(scratch, a.data());
}

TEST_F(GradOverlay, OverlayCrossAndDirections) {
  make_pictures(pic8, pic32);
  offer(&pic8);
  rec.overlay = 1, rec.overlay_pic = 0, rec.overlay_fader = 0, rec.overlay_level = 255, rec.overlay_level_dir = 0;
  layer_fill(0x00C8C8C8u);
  run(pfx_overlay_apply);
  // Placed centred: (64 - 10) / 2 = 27, (48 - 6) / 2 = 21.
  EXPECT_EQ(px(27, 21), 0x00646464u);  // 200 + floor(-100 x 255 / 256) = 100
  EXPECT_EQ(px(0, 0), 0x00000000u);  // 200 + floor(-200 x 255 / 256) = 0
  // Direction 1 at 200: the picture frame moves toward the layer by 55/256.
  layer_fill(0x00C8C8C8u);
  // Direction 1 turns the level round: 255 - 200 = 55 is the layer's share.
  rec.overlay_level = 200, rec.overlay_level_dir = 1;
  run(pfx_overlay_apply);
  EXPECT_EQ(px(0, 0), 0x002A2A2Au);  // 0 + 200 x 55 / 256 = 42.97
  // The cross blend ends in the other frame, so the layer pointer must have moved away from the
  // frame the test filled.
  EXPECT_NE(layer_ptr, layer->data());
}

TEST_F(GradOverlay, OverlayPictureOnBlackWhereverItLies) {
  // The spare frame holds the picture where it lies on the frame and black
  // everywhere else, also where the picture leaves over an edge or lies off.
  make_pictures(pic8, pic32);
  // With the centred corner at (27, 21), the shift -30, -20 puts it at (-3, 1) and cuts three
  // columns. The shift 26, 21 still fits, ending at column 62 and row 47, while 27, 22 loses the
  // bottom row. The last three lie wholly off the frame.
  const int32_t shifts[][2] = {{0, 0}, {-30, -20}, {-31, -23}, {26, 21}, {27, 22}, {-40, 0}, {0, 30}, {500, 500}};
  for (picture* pic : {&pic8, &pic32}) {
    offer(pic);
    for (const auto& sh : shifts) {
      rec.overlay = 1, rec.overlay_pic = 0, rec.overlay_fader = 0, rec.overlay_level = 255;
      rec.overlay_level_dir = 0, rec.overlay_pos_x = sh[0], rec.overlay_pos_y = sh[1];
      // The marker shows up any pixel the effect fails to write, which leftover black could hide.
      std::fill_n(slot_spare_frame[0], size_t(frame_width) * frame_height, 0xDEADBEEFu);
      run(pfx_overlay_apply);
      const int32_t x0 = (frame_width - pic->width) / 2 + sh[0], y0 = (frame_height - pic->height) / 2 + sh[1];
      for (int y = 0; y < frame_height; y++)
        for (int x = 0; x < frame_width; x++) {
          const int u = x - x0, v = y - y0;
          uint32_t want = 0;
          if (u >= 0 && v >= 0 && u < pic->width && v < pic->height) {
            const int i = v * pic->width + u;
            want = pic == &pic8 ? pic8.pixels[i] * 0x010101u : reinterpret_cast<const uint32_t*>(pic32.pixels)[i];
          }
          ASSERT_EQ(slot_spare_frame[0][y * frame_width + x], want)
              << (pic == &pic8 ? "8" : "32") << "-bit, shift " << sh[0] << "," << sh[1] << " at " << x << "," << y;
        }
    }
  }
}

TEST_F(GradOverlay, OverlayAlfaDrawsStraightOnTheLayer) {
  make_pictures(pic8, pic32);
  offer(&pic8);
  rec.overlay_fader = 10, rec.overlay_level = 255;
  layer_fill(0x77C8C8C8u);
  // This fader draws in place, so the spare frame's hash and the layer pointer must both stay as
  // they were.
  const uint64_t spare = spare_[0]->hash();
  run(pfx_overlay_apply);
  EXPECT_EQ(layer_ptr, layer->data());
  EXPECT_EQ(px(27, 21), 0x00646464u);
  EXPECT_EQ(px(36, 26), 0x009F9F9Fu);  // the last picture byte, 159
  // The pixel just left of the picture keeps its top byte 0x77, while drawn pixels come out with 0
  // there.
  EXPECT_EQ(px(26, 21), 0x77C8C8C8u);
  EXPECT_EQ(spare_[0]->hash(), spare);
  offer(&pic32);
  layer_fill(0x00000000u);
  run(pfx_overlay_apply);
  EXPECT_NE(px(27, 21) & 0xFFFFFFu, 0u);
  EXPECT_EQ(px(26, 21), 0u);
}

TEST_F(GradOverlay, OverlayWithoutPicturesLeavesTheLayer) {
  rec.overlay_level = 255, rec.overlay_fader = 0;
  picture_choice_count = 0;
  const uint64_t h = layer_hash();
  run(pfx_overlay_apply);
  EXPECT_EQ(layer_hash(), h);
  EXPECT_EQ(layer_ptr, layer->data());
}

TEST_F(GradOverlay, OverlayRunLengthZeroIgnoresTheSelector) {
  make_pictures(pic8, pic32);
  offer(&pic8);
  rec.overlay_pic_len = 0, rec.overlay_pic_len_gen = 1;
  // The list has one entry, so a generator value of 5 would point past it; a run length of 0 must
  // still give the first picture.
  rec.generators[0].out_x = 5;
  rec.overlay_fader = 10, rec.overlay_level = 255;
  run(pfx_overlay_apply);
  EXPECT_EQ(px(27, 21), 0x00646464u);
}

}  // namespace
