// LUMA PIXEL, COUNTOUR, DIFFERENCE, FONT, OFFSET, SHIFT, 3D PLANE and KALEIDO:
// what each effect passes to its kernel.
#include "draw/offset_warps.h"
#include "posteffects/layer_fixture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/pfx_effects.h"

namespace {

class KernelArgs : public LayerTest {
 protected:
  // The hash of a kernel call on a copy of the current layer through the
  // slot's spare (as the effect does).
  template <typename Call>
  uint64_t expected(Call call) {
    auto& copy = make_frame();
    std::copy(layer->words.begin(), layer->words.end(), copy.words.begin());
    uint32_t* f = copy.data();
    uint32_t* spare = slot_spare_frame[0];
    call(&f);
    uint64_t h = bytes_hash(f, size_t(frame_width) * frame_height * 4);
    // Undo the kernel's exchange so the effect starts from the same spare.
    if (f != copy.data()) slot_spare_frame[0] = spare;
    fill_fixture(*spare_[0]);
    return h;
  }
  // A frame as the 32-bit picture the effects hand their kernels.
  static picture picture_of(guarded_frame& f) {
    picture p{};
    p.type = 2, p.width = f.width, p.height = f.height, p.pixels = reinterpret_cast<uint8_t*>(f.data());
    return p;
  }
  void reset_layer() {
    fill_fixture(*layer);
    layer_ptr = layer->data();
    slot_spare_frame[0] = spare_[0]->data();
    fill_fixture(*spare_[0]);
  }
};

TEST_F(KernelArgs, LumaPixelPicksKernelAndDarkFlag) {
  reset_layer();
  const uint64_t h = layer_hash();
  rec.luma_pixel_size = 0, rec.luma_pixel_type = 3;
  run(pfx_luma_pixel_apply);
  EXPECT_EQ(layer_hash(), h);
  rec.luma_pixel_size = 9;
  const uint64_t e = expected([](uint32_t** f) { luma_pixel_kernel_b(f, 0, 1, 9); });
  reset_layer();
  run(pfx_luma_pixel_apply);
  EXPECT_EQ(layer_hash(), e);
}

TEST_F(KernelArgs, CountourTypeFourIsLevelsVariantOneAndStepZeroEnds) {
  rec.countour_type = 4, rec.countour_step = 40;
  reset_layer();
  const uint64_t e = expected([](uint32_t** f) { contour_levels(f, 0, 40, 1); });
  reset_layer();
  run(pfx_countour_apply);
  EXPECT_EQ(layer_hash(), e);
  // A stored step of 0 runs with step 1 and returns.
  rec.countour_step = 0;
  reset_layer();
  const uint64_t one = expected([](uint32_t** f) { contour_levels(f, 0, 1, 1); });
  reset_layer();
  run(pfx_countour_apply);
  EXPECT_EQ(layer_hash(), one);
}

TEST_F(KernelArgs, DifferenceOfAStillPictureIsBlackFromTheSecondFrame) {
  rec.difference = 1, rec.difference_type = 0, rec.gray = 0;
  std::fill_n(pfx_buffers[0].hold_frame, frame_width * frame_height, 0u);
  reset_layer();
  run(pfx_difference_apply);
  EXPECT_NE(layer->count_not(0u), 0);
  reset_layer();
  run(pfx_difference_apply);
  EXPECT_EQ(layer->count_not(0u), 0);
  // Grey: the grey kernel, from the same per-slot history.
  rec.gray = 1;
  reset_layer();
  std::fill_n(pfx_buffers[0].hold_frame, frame_width * frame_height, 0u);
  std::vector<uint32_t> history(size_t(frame_width) * (frame_height + 1), 0u);
  auto& copy = make_frame();
  fill_fixture(copy);
  difference_kernel_b(history.data(), 0, copy.data());
  run(pfx_difference_apply);
  EXPECT_EQ(layer_hash(), copy.hash());
}

TEST_F(KernelArgs, FontPicksTheKernelByCellSizeAndNeedsAFont) {
  rec.font = 1, rec.font_mix = 1;
  // A 16 x 8 font uses the 8 x 16 kernels.
  pfx_mosaic_fonts[1].glyph_width = 16, pfx_mosaic_fonts[1].glyph_height = 8;
  rec.font_face = 1;
  reset_layer();
  const uint8_t* g = pfx_mosaic_fonts[1].glyphs;
  const uint8_t* t = pfx_mosaic_fonts[1].brightness;
  const uint64_t e = expected([&](uint32_t** f) { font_mosaic8x16_rgb(*f, g, t); });
  reset_layer();
  run(pfx_font_apply);
  EXPECT_EQ(layer_hash(), e);
  for (uint8_t face : {3, 200}) {
    rec.font_face = face;
    reset_layer();
    const uint64_t h = layer_hash();
    run(pfx_font_apply);
    EXPECT_EQ(layer_hash(), h) << int(face);
  }
}

TEST_F(KernelArgs, OffsetRebuildsOnlyOnChangeAndNeedsAMap) {
  rec.offset = 1, rec.offset_map = 0, rec.offset_level = 100, rec.offset_antialias = 1;
  reset_layer();
  run(pfx_offset_apply);
  EXPECT_EQ(rec.offset_level_last, 100);
  EXPECT_EQ(rec.offset_map_last, 0);
  std::vector<int32_t> expect(size_t(frame_width) * frame_height);
  offset_map_build(0, expect.data(), 100, 1);
  EXPECT_TRUE(std::equal(expect.begin(), expect.end(), pfx_buffers[0].offset_table));
  // Same level and map: the table is taken as it is.
  pfx_buffers[0].offset_table[0] = 0;
  reset_layer();
  run(pfx_offset_apply);
  EXPECT_EQ(pfx_buffers[0].offset_table[0], 0);
  EXPECT_EQ(px(0, 0), layer->at(0, 0));
  rec.offset_level = 101;
  run(pfx_offset_apply);
  EXPECT_EQ(rec.offset_level_last, 101);
  EXPECT_NE(pfx_buffers[0].offset_table[0], 0);
  // Level 255 takes the map's own table whatever the stamps say, and builds nothing.
  rec.offset_level = 255, rec.offset_level_last = 255, rec.offset_map_last = 0;
  offset_full[5] = 0;
  pfx_buffers[0].offset_table[5] = 4 * 9;
  reset_layer();
  run(pfx_offset_apply);
  EXPECT_EQ(px(5, 0), layer->at(0, 0));
  EXPECT_EQ(pfx_buffers[0].offset_table[5], 4 * 9);
  // No map at that place, level 0: the layer stays.
  for (auto [map, level] : {std::pair{1, 100}, {-1, 100}, {0, 0}}) {
    rec.offset_map = map, rec.offset_level = level;
    reset_layer();
    const uint64_t h = layer_hash();
    run(pfx_offset_apply);
    EXPECT_EQ(layer_hash(), h);
    EXPECT_EQ(layer_ptr, layer->data());
  }
}

TEST_F(KernelArgs, ShiftNormalisesAndMoves) {
  use_size(640, 480);
  rec.pos_x = -10, rec.pos_y = 0, rec.pos_gen = 0;
  reset_layer();
  run(pfx_shift_apply);
  EXPECT_EQ(rec.pos_x, 630);
  EXPECT_EQ(px(630, 7), layer->at(0, 7));
  EXPECT_EQ(px(0, 7), layer->at(10, 7));
  rec.pos_x = 0, rec.pos_y = 0;
  reset_layer();
  run(pfx_shift_apply);
  EXPECT_EQ(layer_ptr, layer->data());
}

TEST_F(KernelArgs, PlaneDefaultsPassZeroAnglesAndScaleOne) {
  rec.plane3d = 1, rec.plane3d_angle_x = rec.plane3d_angle_y = rec.plane3d_angle_z = 256;
  rec.plane3d_scale = 64, rec.plane3d_pos_x = rec.plane3d_pos_y = 0, rec.plane3d_angle_gen = 0;
  reset_layer();
  auto& src = make_frame();
  fill_fixture(src);
  auto& expect = make_frame();
  picture pic = picture_of(src);
  plane3d_kernel(expect.data(), 0, &pic, 0.0f, 0.0f, 0.0f, 1.0f, 0, 0);
  run(pfx_3dplane_apply);
  EXPECT_EQ(layer_hash(), expect.hash());
}

TEST_F(KernelArgs, KaleidoSizeBelow32Gets32) {
  use_size(640, 480);
  rec.kaleido = 1, rec.kaleido_size = 40, rec.kaleido_size_gen = 1, rec.generators[0].out_x = -30;
  rec.kaleido_type = 0, rec.kaleido_pos_x = rec.kaleido_pos_y = rec.kaleido_rot = 0;
  reset_layer();
  auto& src = make_frame();
  fill_fixture(src);
  auto& expect = make_frame();
  picture pic = picture_of(src);
  std::copy(spare_[0]->words.begin(), spare_[0]->words.end(), expect.words.begin());
  kaleido_kernel(expect.data(), 0, &pic, 32, 0, 0, 0);
  run(pfx_kaleido_apply);
  EXPECT_EQ(layer_hash(), expect.hash());
}

}  // namespace
