#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/frames.h"
#include "draw/offset_warps.h"
#include "draw_fixture.h"

namespace {

class OffsetWarps : public DrawTest {};

TEST_F(OffsetWarps, ZoomMapsAndRectangleZoom) {
  set_size(16, 12);
  std::vector<int32_t> map(16 * 12, -1);
  pfx_zoom_maps[1] = map.data();
  zoom_map_build(1, 0);
  for (int i = 0; i < 16 * 12; i++) ASSERT_EQ(map[i], 4 * i);
  zoom_map_build(1, 4);
  EXPECT_EQ(map[0], 4 * (3 * 16 + 4));  // cropped by 4 columns and 3 rows
  zoom_map_build(7, 0);                 // an index out of range changes nothing
  pfx_zoom_maps[1] = nullptr;

  frame_buffer a(16, 12), spare(16, 12, 0xEEEEEEEEu);
  for (int i = 0; i < 16 * 12; i++) a.pixels[i] = uint32_t(i);
  uint32_t* saved = slot_spare_frame[2];
  slot_spare_frame[2] = spare.data();
  uint32_t* slot_frame = a.data();
  zoom_rect_to_frame(&slot_frame, 2, 0, 0, 15, 11);
  EXPECT_EQ(slot_frame, spare.data());
  EXPECT_EQ(slot_spare_frame[2], a.data());
  for (int i = 0; i < 16 * 12; i++) ASSERT_EQ(spare.pixels[i], uint32_t(i));
  // Half the frame zoomed up: each source pixel covers two.
  zoom_rect_to_frame(&slot_frame, 2, 0, 0, 7, 5);
  EXPECT_EQ(slot_frame[2 * 16 + 2], uint32_t(1 * 16 + 1));
  slot_spare_frame[2] = saved;
}

TEST_F(OffsetWarps, TwirlAndLensMapsStayInsideThePicture) {
  const int w = 40, h = 40;
  std::vector<int32_t> twirl(w * h), lens(w * h);
  pfx_twirl_maps[0] = twirl.data();
  pfx_lens_maps[0] = lens.data();
  twirl_map_build(0, w, h, 0.0f);
  for (int i = 0; i < w * h; i++) ASSERT_EQ(twirl[i], i);
  twirl_map_build(0, w, h, 3.0f);
  EXPECT_EQ(twirl[0], 0);  // outside the circle
  EXPECT_EQ(twirl[20 * w + 20], 20 * w + 20);
  for (float strength : {1.0f, 0.0f, -0.05f, -0.25f, -1.0f, -10.0f}) {
    lens_map_build(0, w, h, strength);
    EXPECT_EQ(lens[0], 0) << strength;
    EXPECT_EQ(lens[w - 1], w - 1) << strength;
    for (int i = 0; i < w * h; i++) ASSERT_TRUE(lens[i] >= 0 && lens[i] < w * h) << strength << " " << i;
  }
  lens_map_build(0, w, h, 1.0f);
  // Magnified: a pixel near the centre reads a pixel nearer still.
  EXPECT_EQ(lens[20 * w + 20], 20 * w + 20);
  int32_t near = lens[20 * w + 30];
  EXPECT_GT(near % w, 20);
  EXPECT_LT(near % w, 30);
  pfx_twirl_maps[0] = pfx_lens_maps[0] = nullptr;
}

TEST_F(OffsetWarps, FontBrightnessTableOrdersGlyphsByInk) {
  // Four 8x2 glyphs of rising ink: averages 0, 64, 128, 255.
  uint8_t glyphs[8] = {0, 0, 64, 64, 128, 128, 255, 255};
  pfx_mosaic_font& font = pfx_mosaic_fonts[3];
  font.glyphs = glyphs;
  font_brightness_table(3, 4, 8, 2);
  EXPECT_EQ(font.glyph_width, 8);
  EXPECT_EQ(font.brightness[0], 1);    // T[min = 64]
  EXPECT_EQ(font.brightness[255], 3);  // T[max = 255]
  EXPECT_EQ(font.brightness[128], 2);
  uint8_t same[4] = {50, 50, 50, 50};
  font.glyphs = same;
  font_brightness_table(3, 2, 8, 2);
  // max = min: every entry is T[min]; glyph 0 stored as 0 reads as a hole,
  // so the second glyph of the same ink takes the slot.
  for (int i = 0; i < 256; i++) ASSERT_EQ(font.brightness[i], 1);
  // Narrower than 8 pixels: no bytes per glyph, no division by zero.
  font_brightness_table(3, 2, 4, 4);
  EXPECT_EQ(font.glyph_width, 4);
  EXPECT_EQ(font.brightness[200], 0);
  font.glyphs = nullptr;
}

TEST_F(OffsetWarps, DisplacementMapAtAmountZeroIsTheIdentity) {
  set_size(12, 10);
  std::vector<uint8_t> xs(120), ys(120);
  for (int i = 0; i < 120; i++) xs[i] = uint8_t(i * 7), ys[i] = uint8_t(i * 13);
  picture px{1, 12, 10, xs.data(), nullptr, nullptr, 0}, py{1, 12, 10, ys.data(), nullptr, nullptr, 0};
  pfx_offset_pictures[2][0] = px;
  pfx_offset_pictures[2][1] = py;
  std::vector<int32_t> out(120);
  for (uint8_t smooth : {0, 1}) {
    offset_map_build(2, out.data(), 0, smooth);
    for (int i = 0; i < 120; i++) ASSERT_EQ(out[i], 4 * i);
  }
  std::memset(xs.data(), 255, 120);
  std::memset(ys.data(), 0, 120);
  offset_map_build(2, out.data(), 255, 0);
  EXPECT_EQ(out[5 * 12 + 3], 4 * (0 * 12 + 11));
  pfx_offset_pictures[2][0] = pfx_offset_pictures[2][1] = picture{};
}

}  // namespace
