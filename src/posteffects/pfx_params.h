// The chain record of one layer's post-effects: every effect's switch and
// settings, six generators, the run order and the pipeline ranks. A plain
// block without pointers, copied whole between chains, the edit block, the
// clipboard and the combos.
#pragma once
#include <cstdint>
#include <type_traits>

#include "core/generators.h"

// Holds the settings that one chain run reads, from the on switches to the order in which the
// effects take their turn. The active tests of the effect table read the switches and levels. A
// selector field names one of the record's own generators, which moves the stored level for the
// frame. The run sorts order by the ranks in pipeline and then walks it, so both arrays need one
// entry per table row. Reset fills the block with zeros first and sets the values that must differ
// afterwards.
constexpr int PFX_ROW_COUNT = 60;
constexpr int PFX_GENERATOR_COUNT = 6;
// Must match the number of DELUX_ names below: they run from 0 to 8, and delux_dir has one byte
// for each.
constexpr int PFX_DELUX_COUNT = 9;

// Order of the delux direction bytes.
enum : int {
  DELUX_THRESHOLD = 0,
  DELUX_DITHER,
  DELUX_DIFFERENCE,
  DELUX_FLIP_HOR,
  DELUX_FLIP_VER,
  DELUX_MIRROR_HOR,
  DELUX_MIRROR_VER,
  DELUX_MIRROR_HOR_CROSS,
  DELUX_MIRROR_VER_CROSS,
};

struct pfx_pipeline_pair {
  int32_t a;  // shown and saved, not used by the run
  // The lower rank runs first. Rows of equal rank keep the order they already had in the record's
  // order array.
  int32_t b;  // run-order rank
};

struct pfx_params {
  // Zero skips the chain's effects, unless the context arrives with a plus_slot other than -1.
  uint8_t allfx;
  // When set, the end of the run puts plusfx_pos into the context's plus_slot, even if this
  // chain's own effects were skipped.
  uint8_t plusfx_on;
  uint8_t plusfx_pos;
  uint8_t nega;
  uint8_t strobo;
  uint8_t strobo_count;
  int32_t strobo_delay;
  uint8_t strobo_xfd;
  uint8_t strobo_rising;
  // Enough by itself to make the STROBO row active, with strobo off.
  uint8_t strobo_ramp;
  uint8_t flip_hor;
  uint8_t flip_ver;
  uint8_t mirror_hor;
  uint8_t mirror_ver;
  uint8_t mirror_hor_cross;
  uint8_t mirror_ver_cross;
  uint8_t zoom;
  int32_t zoom_size;
  // Selector convention of the _gen fields that go through pfx_param_value: 0 uses the stored
  // level, and 1 to 6 pick a generator, so 3 means generators[2]. A selector the touch pad takes
  // rewrites the stored level, and the frame in hand still uses the old one.
  uint8_t zoom_size_gen;
  int32_t zoom_map_size;  // cache stamp
  uint8_t zoom_aa;
  uint8_t zoom2x;
  // In frame pixels. Reset puts it at the middle of the frame, 960 and 540 at 1920x1080, so it
  // depends on the frame size at that moment.
  int32_t zoom2x_pos_x;
  int32_t zoom2x_pos_y;
  uint8_t zoom2x_mouse;
  uint8_t zoom2x_copy;
  // Keeps the ZOOM2X row active even when zoom2x itself is off.
  uint8_t zoom2x_step;
  uint8_t mosaic;
  uint8_t mosaic_type;
  int32_t mosaic_size;
  uint8_t mosaic_size_gen;
  uint8_t mosaic816;
  uint8_t mosaic816_type;
  uint8_t vectorize;
  int32_t vectorize_level;
  uint8_t vectorize_level_gen;
  uint8_t vectorize_type;
  uint8_t blur;
  int32_t blur_size;
  uint8_t screenshot_take;
  // Tells the copy between slots that hold_frame has to go along. The edit block's copy of this
  // flag is also the result every command hands back.
  uint8_t screenshot_held;
  // SHIFT has no switch of its own: a non-zero pos_x, pos_y or pos_gen makes it run.
  int32_t pos_x;
  int32_t pos_y;
  uint8_t pos_gen;
  int32_t shift_x;
  int32_t shift_y;
  int32_t shift_delay;
  uint8_t gray;
  uint8_t trashhold;
  uint8_t trashhold_mix;
  int32_t trashhold_level;
  uint8_t trashhold_level_gen;
  // THRESHOLD and DITHER colours, interleaved: high red, low red, high
  // green, low green, high blue, low blue.
  int32_t high_color_r;
  int32_t low_color_r;
  int32_t high_color_g;
  int32_t low_color_g;
  int32_t high_color_b;
  int32_t low_color_b;
  uint8_t posterize;
  int32_t posterize_level;
  uint8_t posterize_level_gen;
  uint8_t dither;
  uint8_t dither_type;
  int32_t dither_level;
  uint8_t dither_level_gen;
  uint8_t fader_snap;
  uint8_t lens_twirl;
  uint8_t lens_twirl_mode;  // 0 lens, 1 twirl
  uint8_t font;
  uint8_t font_face;
  uint8_t font_mix;
  // LEVELS has no switch either. It runs when one of the three levels is below 255 or has a
  // selector, so a record of plain zeros counts as active.
  int32_t red_level;
  uint8_t red_level_gen;
  int32_t green_level;
  uint8_t green_level_gen;
  int32_t blue_level;
  uint8_t blue_level_gen;
  uint8_t hue;
  int32_t hue_level;
  uint8_t hue_level_gen;
  uint8_t vertical3d;
  uint8_t vertical3d_size_gen;
  uint8_t vertical3d_type;
  int32_t vertical3d_size;
  uint8_t sphere3d;  // key "3dsphere"
  uint8_t sphere3d_size_gen;
  uint8_t sphere3d_type;
  int32_t sphere3d_size;
  uint8_t emboss;
  uint8_t emboss_type;
  int32_t emboss_level;
  int32_t emboss_light_level;  // cache stamp
  int32_t emboss_x;
  int32_t emboss_y;
  int32_t emboss_light_x;  // cache stamp
  int32_t emboss_light_y;  // cache stamp
  uint8_t difference;
  uint8_t difference_type;
  uint8_t luma_pixel;
  uint8_t luma_pixel_type;
  int32_t luma_pixel_size;
  uint8_t luma_pixel_size_gen;
  uint8_t luma_blur;
  uint8_t luma_blur_type;
  int32_t luma_blur_size;
  uint8_t luma_blur_size_gen;
  uint8_t emboss_blur;
  int32_t emboss_blur_size;
  uint8_t emboss_blur_size_gen;
  uint8_t pixelate_interpol;
  int32_t pixelate_interpol_size;
  uint8_t pixelate_interpol_size_gen;
  uint8_t offset;
  uint8_t offset_antialias;
  int32_t offset_level;
  int32_t offset_level_last;  // cache stamp
  uint8_t offset_level_gen;
  int32_t offset_map;
  int32_t offset_map_last;  // cache stamp
  uint8_t gausian;
  int32_t gausian_size;
  uint8_t gausian_type;
  uint8_t gausian_size_gen;
  uint8_t modulo;
  uint8_t modulo_type;
  uint8_t countour;
  int32_t countour_step;
  uint8_t countour_step_gen;
  uint8_t countour_type;
  // Serves two rows: FEEDBACK IN needs this switch alone, while FEEDBACK OUT also needs a level or
  // a selector.
  uint8_t feedback;
  int32_t feedback_level;
  uint8_t feedback_level_gen;
  uint8_t feedback_level_dir;
  uint8_t feedback_fader;
  uint8_t gapper;
  uint8_t gapper_xfd;
  int32_t gapper_frames;
  // Set equal to gapper_frames each time the GAPPER row is tested while gapper is off.
  int32_t gapper_frames_next;
  uint8_t gapper_panel;  // edited by the panel only
  uint8_t gapper_phase;
  uint8_t gapper_ready;
  uint8_t gamma;
  // 128 is neutral: the GAMMA row stays inactive at that level.
  int32_t gamma_level;
  uint8_t gamma_level_gen;
  // Works like feedback: MERGE IN needs the switch alone, MERGE OUT also a level or a selector.
  uint8_t merge;
  int32_t merge_level;
  uint8_t merge_level_gen;
  uint8_t merge_level_dir;
  uint8_t merge_fader;
  // Switches a table row of its own and does not depend on merge.
  uint8_t merge_swap;
  uint8_t merge_panel;  // edited by the panel only
  uint8_t saturation;
  // 64 is neutral here, not 0: at 64 without a selector the row is skipped, while a level of 0
  // runs.
  int32_t saturation_level;
  uint8_t saturation_level_gen;
  uint8_t median;
  uint8_t median_type;
  int32_t median_level;
  uint8_t median_level_gen;
  uint8_t sharpen;
  uint8_t crt;
  uint8_t crt_type;
  uint8_t pixel_sort;
  uint8_t pixel_sort_type;
  uint8_t rgb_split;
  int32_t rgb_split_level;
  uint8_t rgb_split_level_gen;
  uint8_t rgb_split_level_type;
  int32_t rgb_split_rx;
  int32_t rgb_split_ry;
  int32_t rgb_split_gx;
  int32_t rgb_split_gy;
  int32_t rgb_split_bx;
  int32_t rgb_split_by;
  uint8_t rgb_split_r_gen;
  uint8_t rgb_split_g_gen;
  uint8_t rgb_split_b_gen;
  uint8_t rgb_split_r_wrap;
  uint8_t rgb_split_g_wrap;
  uint8_t rgb_split_b_wrap;
  // GRAD MAP end and start colours, interleaved like the THRESHOLD ones.
  int32_t grad_high_color_r;
  int32_t grad_low_color_r;
  int32_t grad_high_color_g;
  int32_t grad_low_color_g;
  int32_t grad_high_color_b;
  int32_t grad_low_color_b;
  uint8_t grad_map;
  uint8_t grad_map_inv;
  int32_t grad_map_level;
  uint8_t grad_map_level_gen;
  uint8_t grad_map_level_dir;
  uint8_t grad_map_fader;
  int32_t grad_map_pic;
  // A second GRAD MAP set that only the panel edits.
  uint8_t grad2_on;
  uint8_t grad2_inv;
  int32_t grad2_level;
  uint8_t grad2_level_gen;
  uint8_t grad2_level_dir;
  uint8_t grad2_fader;
  int32_t grad2_pic;
  int32_t grad_interval;
  uint8_t grad_interval_gen;
  uint8_t grad_interval_type;
  int32_t grad_interval_pos;
  uint8_t grad_interval_pos_gen;
  uint8_t overlay;
  int32_t overlay_pic;
  int32_t overlay_pic_len;
  uint8_t overlay_pic_len_gen;
  int32_t overlay_level;
  uint8_t overlay_level_gen;
  uint8_t overlay_level_dir;
  uint8_t overlay_fader;
  int32_t overlay_pos_x;
  int32_t overlay_pos_y;
  uint8_t overlay_pos_gen;
  uint8_t block_swap;
  int32_t block_swap_size;
  uint8_t block_swap_type;
  uint8_t block_swap_size_gen;
  int32_t block_swap_rand;
  uint8_t block_swap_rand_type;
  uint8_t block_swap_rand_gen;
  int32_t block_swap_rand_seed;
  // Settings the panel edits and no effect reads.
  uint8_t panel_bytes_a[2];
  int32_t panel_ints_a[4];
  uint8_t panel_bytes_b[4];
  uint8_t hologram;
  int32_t panel_ints_b[4];
  uint8_t panel_bytes_c[8];
  uint8_t panel_levels_c[3];  // 0..7
  int32_t delux_level;        // delux crossfade position 0..255
  uint8_t delux_dir[PFX_DELUX_COUNT];
  uint8_t plane3d_angle_control;  // 0 x, 1 y, 2 z
  uint8_t histodistort;
  int32_t histodistort_level;
  uint8_t histodistort_level_gen;
  uint8_t tile;
  int32_t tile_size;
  uint8_t tile_size_gen;
  uint8_t kaleido;
  int32_t kaleido_size;
  uint8_t kaleido_size_gen;
  int32_t kaleido_rot;
  int32_t kaleido_pos_x;
  int32_t kaleido_pos_y;
  uint8_t kaleido_type;
  uint8_t anaglyph;
  int32_t anaglyph_level;
  uint8_t anaglyph_level_gen;
  uint8_t anaglyph_type;
  uint8_t plane3d;  // key "3dplane"
  uint8_t plane3d_angle_gen;
  int32_t plane3d_angle_x;
  int32_t plane3d_angle_y;
  int32_t plane3d_angle_z;
  int32_t plane3d_scale;
  int32_t plane3d_pos_x;
  int32_t plane3d_pos_y;
  uint8_t raster;
  uint8_t raster_type;
  uint8_t stretch;
  // Neutral at 128. Any other level, or a selector, lets STRETCH run.
  int32_t stretch_level;
  uint8_t stretch_level_gen;
  uint8_t stretch_type;
  uint8_t copper;
  int32_t copper_level;
  uint8_t copper_level_gen;
  uint8_t copper_type;
  uint8_t copper_shade;
  uint8_t rotate_90;
  uint8_t rotate_90_dir;
  uint8_t rotate_90_fit;
  // Painter settings: stored, saved and loaded, read by no effect.
  uint8_t gpf_on;
  uint8_t gpf_fill;
  uint8_t gpf_shader;
  int32_t gpf_alfa;
  int32_t gpf_pixel_start_dist;
  int32_t gpf_pixel_dist;
  int32_t gpf_pixel_similiar;
  int32_t gpf_angle_start;
  int32_t gpf_angle_start_rand;
  int32_t gpf_arc_length;
  int32_t gpf_dist_fade;
  int32_t gpf_steps;
  int32_t gpf_walk_steps;
  // Levels with the same selector draw on the same generator.
  generator generators[PFX_GENERATOR_COUNT];  // selector n means generators[n - 1]
  // Keeps the result of the last sort, which is the starting point of the next. Reset fills it
  // with 0, 1, 2 and so on.
  int32_t order[PFX_ROW_COUNT];               // table rows in run order
  // Indexed by table row, not by position in the run.
  pfx_pipeline_pair pipeline[PFX_ROW_COUNT];  // per table row
};

// Reset also relies on this when it clears the record with memset. A pointer member would still
// pass the test, so keeping pointers out is up to whoever adds a field.
static_assert(std::is_trivially_copyable_v<pfx_params>, "chain records are copied as plain bytes");
// offsetof is only sure to work on a standard-layout type, so the members must share one access
// level and there can be no virtual functions.
static_assert(std::is_standard_layout_v<pfx_params>, "field offsets drive the key table");
