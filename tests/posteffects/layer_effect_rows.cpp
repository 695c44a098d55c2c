/*
 * Builds, once, the table of effect cases that the tests walk, and holds the extreme settings they
 * can lay over a case. make_rows calls add for nearly every case. A test resets a record, lets the
 * row's set function switch its effect on, may then call effect_bounds to push the numeric
 * settings to one end, and calls the row's applies in order on each frame. set therefore touches
 * only what its case needs and leaves the rest as the reset left it. Row names act as keys: the
 * golden list and the thread test find rows by them.
 */
#include "posteffects/layer_effect_rows.h"

#include "core/frames.h"
#include "posteffects/pfx_effects.h"

namespace {

using fn = void (*)(source_ctx*);

// Moves its arguments into a new row at the end of rows, so table order is call order. The
// defaults fit an effect that shows within a single frame. hash_fader_map has no parameter here
// and stays false.
void add(std::vector<effect_row>& rows, std::string name, std::function<void(pfx_params&)> set, std::vector<fn> applies,
         int frames = 1, bool changes = true) {
  effect_row r;
  r.name = std::move(name);
  r.set = std::move(set);
  r.applies = std::move(applies);
  r.frames = frames;
  r.changes = changes;
  rows.push_back(std::move(r));
}

// The settings lambdas run after these loops have ended, so those that use a loop variable capture
// it by value; a reference would dangle. A row added or renamed here needs the same change in the
// golden list, whose length is compared with this table's and whose names are looked up in the
// results.
std::vector<effect_row> make_rows() {
  std::vector<effect_row> rows;
  // Ten modes by two directions give 20 feedback and 20 merge rows, interleaved. Three frames run,
  // so state kept from one frame can show in the next. The order of the applies matters: out
  // before in for feedback, in before out for merge.
  for (int mode = 0; mode < 10; mode++)
    for (int dir = 0; dir < 2; dir++) {
      add(rows, "feedback_" + std::to_string(mode) + "_" + std::to_string(dir),
          [=](pfx_params& r) {
            r.feedback = 1, r.feedback_level = 100, r.feedback_fader = uint8_t(mode), r.feedback_level_dir = uint8_t(dir);
          },
          {pfx_feedback_out_apply, pfx_feedback_in_apply}, 3);
      add(rows, "merge_" + std::to_string(mode) + "_" + std::to_string(dir),
          [=](pfx_params& r) {
            r.merge = 1, r.merge_level = 180, r.merge_fader = uint8_t(mode), r.merge_level_dir = uint8_t(dir);
          },
          {pfx_merge_in_apply, pfx_merge_out_apply}, 3);
    }
  add(rows, "merge_swap", [](pfx_params& r) { r.merge_swap = 1; }, {pfx_merge_swap_apply}, 3);
  // Both frame counts start equal at 2, and the 7 frames run go well past them.
  for (int xfd = 0; xfd < 2; xfd++)
    add(rows, "gapper_" + std::to_string(xfd),
        [=](pfx_params& r) { r.gapper = 1, r.gapper_xfd = uint8_t(xfd), r.gapper_frames = r.gapper_frames_next = 2; },
        {pfx_gapper_apply}, 7);
  {
    // Filled in by hand because add cannot set hash_fader_map. With it set, the sweep hashes the
    // fader map after the commit instead of the layer, and expects a hash other than that of the
    // map before the run.
    effect_row snap;
    snap.name = "fader_snap";
    snap.set = [](pfx_params& r) { r.fader_snap = 1; };
    snap.applies = {pfx_fader_snap_apply};
    snap.hash_fader_map = true;
    rows.push_back(snap);
  }
  add(rows, "hue", [](pfx_params& r) { r.hue = 1, r.hue_level = 200; }, {pfx_hue_apply});
  add(rows, "levels", [](pfx_params& r) { r.red_level = 30, r.green_level = 200, r.blue_level = 255; }, {pfx_levels_apply});
  add(rows, "gamma", [](pfx_params& r) { r.gamma = 1, r.gamma_level = 200; }, {pfx_gamma_apply});
  add(rows, "saturation", [](pfx_params& r) { r.saturation = 1, r.saturation_level = 100; }, {pfx_saturation_apply});
  add(rows, "histo_dist", [](pfx_params& r) { r.histodistort = 1, r.histodistort_level = 250; }, {pfx_histo_dist_apply});
  for (int t = 0; t < 4; t++) {
    add(rows, "luma_pixel_" + std::to_string(t),
        [=](pfx_params& r) { r.luma_pixel = 1, r.luma_pixel_size = 60, r.luma_pixel_type = uint8_t(t); },
        {pfx_luma_pixel_apply});
    add(rows, "luma_blur_" + std::to_string(t),
        [=](pfx_params& r) { r.luma_blur = 1, r.luma_blur_size = 60, r.luma_blur_type = uint8_t(t); },
        {pfx_luma_blur_apply});
  }
  add(rows, "emboss_blur", [](pfx_params& r) { r.emboss_blur = 1, r.emboss_blur_size = 40; }, {pfx_emboss_blur_apply});
  add(rows, "pix_interpol", [](pfx_params& r) { r.pixelate_interpol = 1, r.pixelate_interpol_size = 9; },
      {pfx_pixelate_interpol_apply});
  for (int t = 0; t < 6; t++)
    add(rows, "countour_" + std::to_string(t),
        [=](pfx_params& r) { r.countour = 1, r.countour_step = 48, r.countour_type = uint8_t(t); }, {pfx_countour_apply});
  // The sweep adds 0x00030507 to every word of the second frame, so the two frames differ. The
  // test that rows change the fixture expects a new hash only from one-frame rows, so it makes no
  // check on these.
  for (int t = 0; t < 3; t++)
    for (int grey = 0; grey < 2; grey++)
      add(rows, "difference_" + std::to_string(t) + (grey ? "_grey" : "_colour"),
          [=](pfx_params& r) { r.difference = 1, r.difference_type = uint8_t(t), r.gray = uint8_t(grey); },
          {pfx_difference_apply}, 2);
  add(rows, "modulo", [](pfx_params& r) { r.modulo = 1; }, {pfx_modulo_apply});
  for (int face = 0; face < 3; face++)
    for (int mix = 0; mix < 2; mix++)
      add(rows, "font_" + std::to_string(face) + (mix ? "_rgb" : "_mono"),
          [=](pfx_params& r) { r.font = 1, r.font_face = uint8_t(face), r.font_mix = uint8_t(mix); }, {pfx_font_apply});
  // offset_map 0 is the single map that LayerTest::use_size builds; another index would have no
  // map from the fixture behind it.
  for (int aa = 0; aa < 2; aa++)
    add(rows, "offset_" + std::to_string(aa),
        [=](pfx_params& r) { r.offset = 1, r.offset_level = 150, r.offset_map = 0, r.offset_antialias = uint8_t(aa); },
        {pfx_offset_apply});
  add(rows, "shift", [](pfx_params& r) { r.pos_x = 33, r.pos_y = -7; }, {pfx_shift_apply});
  for (int t = 0; t < 5; t++)
    add(rows, "vertical3d_" + std::to_string(t),
        [=](pfx_params& r) { r.vertical3d = 1, r.vertical3d_size = 90, r.vertical3d_type = uint8_t(t); },
        {pfx_vertical3d_apply});
  for (int t = 0; t < 2; t++)
    add(rows, "sphere3d_" + std::to_string(t),
        [=](pfx_params& r) { r.sphere3d = 1, r.sphere3d_size = 120, r.sphere3d_type = uint8_t(t); },
        {pfx_3dsphere_apply});
  add(rows, "plane3d",
      [](pfx_params& r) {
        r.plane3d = 1, r.plane3d_angle_x = 300, r.plane3d_angle_y = 200, r.plane3d_angle_z = 280;
        r.plane3d_scale = 50, r.plane3d_pos_x = 4, r.plane3d_pos_y = -3;
      },
      {pfx_3dplane_apply});
  for (int t = 0; t < 2; t++)
    add(rows, "kaleido_" + std::to_string(t),
        [=](pfx_params& r) {
          r.kaleido = 1, r.kaleido_size = 100, r.kaleido_type = uint8_t(t), r.kaleido_rot = 9, r.kaleido_pos_x = 5;
        },
        {pfx_kaleido_apply});
  add(rows, "tile", [](pfx_params& r) { r.tile = 1, r.tile_size = 40; }, {pfx_tile_apply});
  for (int t = 0; t < 3; t++)
    add(rows, "rgb_split_" + std::to_string(t),
        [=](pfx_params& r) {
          r.rgb_split = 1, r.rgb_split_level = 90, r.rgb_split_level_type = uint8_t(t);
          // The six offsets are all different and of mixed sign, so a swapped channel or axis asks
          // for a different shift.
          r.rgb_split_rx = 12, r.rgb_split_ry = -3, r.rgb_split_gx = -7, r.rgb_split_gy = 4, r.rgb_split_bx = 2,
          r.rgb_split_by = 9;
        },
        {pfx_rgb_split_apply});
  // Type 4 passes changes as false: for copper_4_0 and copper_4_1 the sweep expects the layer's
  // hash to equal the fixture's, while the other 12 rows must differ from it.
  for (int t = 0; t < 7; t++)
    for (int shade = 0; shade < 2; shade++)
      add(rows, "copper_" + std::to_string(t) + "_" + std::to_string(shade),
          [=](pfx_params& r) {
            r.copper = 1, r.copper_level = 90, r.copper_type = uint8_t(t), r.copper_shade = uint8_t(shade);
          },
          {pfx_copper_apply}, 1, t != 4);
  for (int t = 0; t < 3; t++)
    add(rows, "crt_" + std::to_string(t), [=](pfx_params& r) { r.crt = 1, r.crt_type = uint8_t(t); }, {pfx_crt_apply});
  for (int wave = 0; wave < 5; wave++)
    add(rows, "grad_map_" + std::to_string(wave),
        [=](pfx_params& r) {
          r.grad_map = 1, r.grad_map_pic = 0, r.grad_map_level = 170, r.grad_map_fader = 0;
          r.grad_interval = 37, r.grad_interval_pos = 5, r.grad_interval_type = uint8_t(wave);
          // Red (10 to 250) and green (40 to 180) rise from low to high while blue falls from 200
          // to 0, so mixed-up channels or ends can show in the checksum.
          r.grad_low_color_r = 10, r.grad_low_color_g = 40, r.grad_low_color_b = 200;
          r.grad_high_color_r = 250, r.grad_high_color_g = 180, r.grad_high_color_b = 0;
        },
        {pfx_grad_map_apply});
  // pic indexes picture_choice_list, where the sweep's SetUp puts the 8-bit picture at 0 and the
  // 32-bit one at 1; the name suffixes rely on that order. The level direction follows the mode's
  // parity instead of doubling the rows: overlay_7_32 is mode 7 with direction 1.
  for (int mode = 0; mode < 11; mode++)
    for (int pic = 0; pic < 2; pic++)
      add(rows, "overlay_" + std::to_string(mode) + (pic ? "_32" : "_8"),
          [=](pfx_params& r) {
            r.overlay = 1, r.overlay_pic = pic, r.overlay_level = 160, r.overlay_fader = uint8_t(mode);
            r.overlay_pos_x = 13, r.overlay_pos_y = -5, r.overlay_level_dir = uint8_t(mode % 2);
          },
          {pfx_overlay_apply});
  for (int dir = 0; dir < 2; dir++)
    for (int fit = 0; fit < 2; fit++)
      add(rows, "rotate_90_" + std::to_string(dir) + "_" + std::to_string(fit),
          [=](pfx_params& r) { r.rotate_90 = 1, r.rotate_90_dir = uint8_t(dir), r.rotate_90_fit = uint8_t(fit); },
          {pfx_rotate_90_apply});
  add(rows, "hologram", [](pfx_params& r) { r.hologram = 1; }, {pfx_hologram_apply});
  // Type and level move together: types 0 to 3 get levels 60, 100, 140 and 180, so no level is
  // tried with two types.
  for (int t = 0; t < 4; t++)
    add(rows, "stretch_" + std::to_string(t),
        [=](pfx_params& r) { r.stretch = 1, r.stretch_level = 60 + 40 * t, r.stretch_type = uint8_t(t); },
        {pfx_stretch_apply});
  for (int t = 0; t < 2; t++)
    add(rows, "median_" + std::to_string(t),
        [=](pfx_params& r) { r.median = 1, r.median_level = 30, r.median_type = uint8_t(t); }, {pfx_median_apply});
  add(rows, "sharpen", [](pfx_params& r) { r.sharpen = 1; }, {pfx_sharpen_apply});
  add(rows, "anaglyph", [](pfx_params& r) { r.anaglyph = 1, r.anaglyph_level = 40; }, {pfx_anaglyph_apply});
  for (int shape = 0; shape < 3; shape++)
    for (int dir = 0; dir < 3; dir++)
      add(rows, "block_swap_" + std::to_string(shape) + "_" + std::to_string(dir),
          [=](pfx_params& r) {
            r.block_swap = 1, r.block_swap_type = uint8_t(shape), r.block_swap_rand_type = uint8_t(dir);
            r.block_swap_size = 32, r.block_swap_rand = 200, r.block_swap_rand_seed = 17;
          },
          {pfx_block_swap_apply});
  for (int t = 0; t < 4; t++)
    add(rows, "pixel_sort_" + std::to_string(t), [=](pfx_params& r) { r.pixel_sort = 1, r.pixel_sort_type = uint8_t(t); },
        {pfx_pixel_sort_apply});
  return rows;
}

}  // namespace

// Built on the first call and kept for the rest of the run, so references to rows stay valid. C++
// guards the initialisation of a function static against concurrent first calls, and the table is
// const afterwards.
const std::vector<effect_row>& effect_rows() {
  static const std::vector<effect_row> rows = make_rows();
  return rows;
}

// Call it after a row's set, whose levels, sizes and offsets it overwrites for every effect, not
// just the row's own. On switches, types and modes are left alone, so the chosen effect stays on.
void effect_bounds(pfx_params& r, int top) {
  const int32_t big = top ? 255 : 0;
  r.feedback_level = r.merge_level = big;
  // Not every bottom is 0: it is 2 here, 1 for grad_interval and median_level, 16 for
  // block_swap_size and 32 for kaleido_size. At the top of 64, the 7 frames of a gapper row end
  // before the count is reached.
  r.gapper_frames = r.gapper_frames_next = top ? 64 : 2;
  r.hue_level = top ? 383 : 0;
  r.red_level = r.green_level = r.blue_level = big;
  r.gamma_level = big;
  r.saturation_level = top ? 127 : 0;
  r.histodistort_level = top ? 320 : 0;
  r.luma_pixel_size = r.luma_blur_size = r.emboss_blur_size = r.pixelate_interpol_size = big;
  r.countour_step = top ? 255 : 0;  // 0: what the MIDI outline control can leave
  r.offset_level = big;
  // Many times the width of the largest swept frame, 4096 by 2160, in both directions.
  r.pos_x = top ? 99999 : -99999, r.pos_y = top ? 99999 : -99999;
  r.vertical3d_size = r.sphere3d_size = big;
  r.plane3d_angle_x = r.plane3d_angle_y = r.plane3d_angle_z = top ? 511 : 0;
  r.plane3d_scale = big, r.plane3d_pos_x = r.plane3d_pos_y = top ? 64 : -64;
  // Reads the current frame height, so the frame size must be set before this call. On an 8x6
  // frame the top is 6, which is below the bottom of 32.
  r.kaleido_size = top ? frame_height : 32;
  r.kaleido_rot = r.kaleido_pos_x = r.kaleido_pos_y = top ? 64 : -64;
  r.tile_size = big;
  r.rgb_split_level = top ? 127 : 0;
  r.rgb_split_rx = r.rgb_split_ry = r.rgb_split_gx = r.rgb_split_gy = r.rgb_split_bx = r.rgb_split_by =
      top ? 9999 : -9999;
  r.copper_level = big;
  r.grad_interval = top ? 256 : 1, r.grad_interval_pos = big, r.grad_map_level = big;
  r.overlay_level = big, r.overlay_pos_x = r.overlay_pos_y = top ? 9999 : -9999;
  r.stretch_level = big;
  r.median_level = top ? 127 : 1;
  r.anaglyph_level = top ? 320 : 0;
  r.block_swap_size = top ? 512 : 16, r.block_swap_rand = top ? 512 : 0, r.block_swap_rand_seed = top ? 256 : 0;
}
