// The key table of post-effect lines, in the order keys are compared.
#include "posteffects/pfx_keys.h"

#include <cstddef>
#include <cstring>

#include "core/frames.h"
#include "posteffects/pfx_lists.h"
#include "posteffects/posteffects.h"

namespace {

// Describes the text keys of post-effect lines as rows of one table, and finds, bounds, reads,
// resets and writes values through those rows. A row reaches its record field by byte offset and
// size, so the functions below need no case for each key. pfx_key_find turns a key's text into a
// row, and the other functions take that row or walk the whole table. Limits that depend on the
// frame size or on a list's count are worked out at each call, so those must be set before
// pfx_key_defaults runs.
#define FLD(m) static_cast<int16_t>(offsetof(pfx_params, m)), static_cast<uint8_t>(sizeof(pfx_params::m))
// FLD expands to two arguments, offset and size, and so fills two parameters of a builder at once;
// OFS gives the offset alone, as a twin needs. The int16_t cast means a described field must start
// within the first 32768 bytes of the record.
#define OFS(m) static_cast<int16_t>(offsetof(pfx_params, m))

// The base of the other builders. It starts a row with no twin (-1), a fixed range and null
// pointers, and each builder then sets what its kind of key adds. The initialiser goes by
// position, so a change in the member order of pfx_key must be carried over here and to the rows
// written out in full.
constexpr pfx_key make(const char* key, pfx_key_form form, int16_t field, uint8_t size, int32_t min, int32_t max,
                       int32_t def) {
  return pfx_key{key, form, field, size, -1, min, max, DYN_NONE, def, nullptr, nullptr, nullptr, 0, nullptr};
}

// A number with fixed limits; the limits are data for pfx_key_range and are not applied when a
// value is stored.
constexpr pfx_key k_int(const char* key, int16_t field, uint8_t size, int32_t min, int32_t max, int32_t def) {
  return make(key, KF_INT, field, size, min, max, def);
}

// The upper limit is known only at run time. max repeats min as a placeholder, and pfx_key_range
// replaces it according to dyn.
constexpr pfx_key k_dyn(const char* key, int16_t field, uint8_t size, int32_t min, pfx_key_dyn dyn, int32_t def) {
  pfx_key k = make(key, KF_INT, field, size, min, min, def);
  k.dyn = dyn;
  return k;
}

// For forms that take their meaning from the form itself. min and max stay 0, so pfx_key_range
// reports 0..0 for such a row, which says nothing about the values its field may hold.
constexpr pfx_key k_form(const char* key, pfx_key_form form, int16_t field, uint8_t size, int32_t def) {
  return make(key, form, field, size, 0, 0, def);
}

// The value the key stands for sits in both min and max, while def is the default of the field.
// For red_75% these are 191 and 255, so a reset writes 255 and not 191.
constexpr pfx_key k_const(const char* key, int16_t field, uint8_t size, int32_t value, int32_t def) {
  return make(key, KF_CONST, field, size, value, value, def);
}

// The choices are one string with bars between the words. The row does not hold their number, and
// pfx_key_range gives 0..0 here, so the string is the only record of how many there are.
constexpr pfx_key k_words(const char* key, pfx_key_form form, int16_t field, uint8_t size, const char* words,
                          int32_t def) {
  pfx_key k = make(key, form, field, size, 0, 0, def);
  k.words = words;
  return k;
}

// The on/off switch of an effect, with the keys of the settings that belong to it. extra and
// extra3 are plain text naming other rows of this table, for example zoom names zoom_size. A
// renamed row must be renamed here too, as the compiler cannot notice a mismatch.
constexpr pfx_key k_main(const char* key, int16_t field, uint8_t size, int32_t def, const char* extra,
                         const char* extra3 = nullptr, uint8_t extra_empty = 0) {
  pfx_key k = make(key, KF_MAIN, field, size, 0, 1, def);
  k.extra = extra;
  k.extra3 = extra3;
  k.extra_empty = extra_empty;
  return k;
}

// Adds a second field that receives the same value on every store and reset. It is written with
// the size of the row's main field, so both fields must have the same width.
constexpr pfx_key twin(pfx_key k, int16_t field) {
  k.twin = field;
  return k;
}

// Keys with no field of their own. The offset -1 makes the reset and the store pass over them, and
// pfx_key_get answers 0.
constexpr pfx_key k_special(const char* key, pfx_key_form form) { return make(key, form, -1, 0, 0, 0, 0); }

// The value lives in a variable outside the record, so all chains share it. The field stays -1,
// and the functions below must therefore test global before they look at the field.
constexpr pfx_key k_global(const char* key, int32_t* global, int32_t min, int32_t max, int32_t def) {
  pfx_key k = make(key, KF_INT, -1, 4, min, max, def);
  k.global = global;
  return k;
}

// Both keys write the same lens_twirl switch, and the mode that tells them apart is carried in min
// and max: 1 for twirl, 0 for lens. The level key names a global row, so the level is shared by
// all chains.
constexpr pfx_key k_lens_twirl(const char* key, int32_t mode, const char* level_key) {
  pfx_key k = make(key, KF_LENS_TWIRL, OFS(lens_twirl), 1, mode, mode, 0);
  k.extra = level_key;
  return k;
}

// Ten words, shared by the feedback, merge and grad_map faders. The keys in pfx_input.cpp that
// step feedback_fader and merge_fader wrap at a literal 10, so a word added here needs that number
// raised as well.
constexpr const char* FADER_WORDS = "cross|lumakey|lumashade|colorize|add|addsatur|dif|offset|lumacut|lumacutinv";
// The same ten words in the same order with alfa added at the end, so the positions of the shared
// words agree in both lists.
constexpr const char* OVERLAY_FADER_WORDS =
    "cross|lumakey|lumashade|colorize|add|addsatur|dif|offset|lumacut|lumacutinv|alfa";
// Four words, in line with the keys that step luma_pixel_type and luma_blur_type within 0..3.
constexpr const char* LUMA_TYPE_WORDS = "light_luma|dark_luma|light_rgb|dark_rgb";
// Used by emboss and difference alike; the live keys select types 0 to 2 for both.
constexpr const char* EMBOSS_TYPE_WORDS = "normal|light|shadow";
// Shared by the level direction keys of feedback, merge, overlay and grad_map.
constexpr const char* DIR_WORDS = "up|down";

}  // namespace

// Several rows may write one field: red_level has a numeric row and five constant ones.
// pfx_key_defaults visits them all and the last one wins, so rows that share a field must carry
// the same default, as allfx_on and allfx_off both carry 1. Strings must be unique, because a
// later duplicate would never be found.
const pfx_key pfx_keys[] = {
    // Chain and record keys.
    k_special("init", KF_RESET),
    k_special("reset", KF_RESET),
    k_const("allfx_on", FLD(allfx), 1, 1),
    k_const("allfx_off", FLD(allfx), 0, 1),
    k_const("plusfx_on", FLD(plusfx_on), 1, 0),
    k_const("plusfx_off", FLD(plusfx_on), 0, 0),
    k_int("plusfx_pos", FLD(plusfx_pos), 0, 3, 0),
    k_special("gen", KF_GEN),
    k_special("pipeline", KF_PIPELINE),
    // Effect keys, in the order of the effect table.
    k_form("nega", KF_FLAG_WORDS, FLD(nega), 0),
    twin(k_form("strobo_nega", KF_FLAG_WORDS, FLD(strobo), 0), OFS(strobo_rising)),
    twin(k_form("strobo", KF_FLAG_WORDS, FLD(strobo), 0), OFS(strobo_rising)),
    k_int("strobo_delay", FLD(strobo_delay), 0, 255, 0),
    k_form("strobo_xfd", KF_ON_OFF, FLD(strobo_xfd), 0),
    k_form("flip_hor", KF_FLAG_WORDS, FLD(flip_hor), 0),
    k_form("flip_ver", KF_FLAG_WORDS, FLD(flip_ver), 0),
    k_form("mirror_hor", KF_FLAG_WORDS, FLD(mirror_hor), 0),
    k_form("mirror_ver", KF_FLAG_WORDS, FLD(mirror_ver), 0),
    k_form("mirror_hor_cross", KF_FLAG_WORDS, FLD(mirror_hor_cross), 0),
    k_form("mirror_ver_cross", KF_FLAG_WORDS, FLD(mirror_ver_cross), 0),
    k_main("zoom", FLD(zoom), 1, "zoom_size"),
    k_int("zoom_size", FLD(zoom_size), 0, 640, 0),
    k_form("zoom_size_gen", KF_SELECTOR, FLD(zoom_size_gen), 0),
    k_form("zoom_aa", KF_BOOL, FLD(zoom_aa), 0),
    twin(k_form("zoom2x", KF_BOOL, FLD(zoom2x), 0), OFS(zoom2x_copy)),
    k_form("zoom2x_mouse", KF_ON_OFF, FLD(zoom2x_mouse), 1),
    k_dyn("zoom2x_pos_x", FLD(zoom2x_pos_x), 0, DYN_WIDTH_1, 0),
    k_dyn("zoom2x_pos_y", FLD(zoom2x_pos_y), 0, DYN_HEIGHT_1, 0),
    k_main("mosaic", FLD(mosaic), 1, "mosaic_size"),
    k_words("mosaic_type", KF_CHOICE, FLD(mosaic_type), "sqr|hor|ver", 0),
    k_int("mosaic_size", FLD(mosaic_size), 0, 255, 0),
    k_form("mosaic_size_gen", KF_SELECTOR, FLD(mosaic_size_gen), 0),
    k_main("mosaic816", FLD(mosaic816), 0, "mosaic816_type"),
    k_words("mosaic816_type", KF_CHOICE, FLD(mosaic816_type), "8|8_interpol|8_smooth|16|16_interpol|16_smooth", 0),
    k_main("vectorize", FLD(vectorize), 0, "vectorize_level"),
    k_int("vectorize_level", FLD(vectorize_level), 200, 1000, 200),
    k_form("vectorize_level_gen", KF_SELECTOR, FLD(vectorize_level_gen), 0),
    k_words("vectorize_type", KF_WORDS, FLD(vectorize_type), "wire_luma|flat_luma", 1),
    k_main("blur", FLD(blur), 0, "blur_size"),
    k_int("blur_size", FLD(blur_size), 1, 6, 1),
    k_dyn("pos_x", FLD(pos_x), 0, DYN_WIDTH_1, 0),
    k_dyn("pos_y", FLD(pos_y), 0, DYN_HEIGHT_1, 0),
    k_form("pos_gen", KF_SELECTOR, FLD(pos_gen), 12),
    k_int("shift_x", FLD(shift_x), -64, 64, 0),
    k_int("shift_y", FLD(shift_y), -64, 64, 0),
    k_int("shift_delay", FLD(shift_delay), 0, 255, 0),
    k_form("gray", KF_BOOL, FLD(gray), 0),
    k_main("trashhold", FLD(trashhold), 0, "trashhold_level", "trashhold_mix"),
    k_words("trashhold_mix", KF_WORDS, FLD(trashhold_mix), "luma|rgb", 0),
    k_int("trashhold_level", FLD(trashhold_level), 0, 255, 128),
    k_form("trashhold_level_gen", KF_SELECTOR, FLD(trashhold_level_gen), 0),
    make("high_color", KF_RGB3, FLD(high_color_r), 0, 255, 255),
    make("low_color", KF_RGB3, FLD(low_color_r), 0, 255, 0),
    k_main("posterize", FLD(posterize), 0, "posterize_level", nullptr, 1),
    k_int("posterize_level", FLD(posterize_level), 0, 255, 64),
    k_form("posterize_level_gen", KF_SELECTOR, FLD(posterize_level_gen), 0),
    k_main("dither", FLD(dither), 0, "dither_level", "dither_type", 1),
    k_int("dither_type", FLD(dither_type), 0, 4, 0),
    k_int("dither_level", FLD(dither_level), 0, 127, 0),
    k_form("dither_level_gen", KF_SELECTOR, FLD(dither_level_gen), 0),
    k_lens_twirl("twirl", 1, "twirl_level"),
    k_global("twirl_level", &pfx_twirl_level, 0, 255, 64),
    k_lens_twirl("lens", 0, "lens_level"),
    k_global("lens_level", &pfx_lens_level, 0, 255, 64),
    k_main("font", FLD(font), 0, "font_face", "font_mix", 1),
    k_dyn("font_face", FLD(font_face), 0, DYN_FONTS, 0),
    k_words("font_mix", KF_WORDS, FLD(font_mix), "luma|rgb", 0),
    k_main("hue", FLD(hue), 0, "hue_level", nullptr, 1),
    k_int("hue_level", FLD(hue_level), 0, 383, 0),
    k_form("hue_level_gen", KF_SELECTOR, FLD(hue_level_gen), 0),
    k_int("red_level", FLD(red_level), 0, 255, 255),
    k_int("green_level", FLD(green_level), 0, 255, 255),
    k_int("blue_level", FLD(blue_level), 0, 255, 255),
    k_const("red_on", FLD(red_level), 255, 255),
    k_const("red_75%", FLD(red_level), 191, 255),
    k_const("red_50%", FLD(red_level), 127, 255),
    k_const("red_25%", FLD(red_level), 63, 255),
    k_const("red_off", FLD(red_level), 0, 255),
    k_const("green_on", FLD(green_level), 255, 255),
    k_const("green_75%", FLD(green_level), 191, 255),
    k_const("green_50%", FLD(green_level), 127, 255),
    k_const("green_25%", FLD(green_level), 63, 255),
    k_const("green_off", FLD(green_level), 0, 255),
    k_const("blue_on", FLD(blue_level), 255, 255),
    k_const("blue_75%", FLD(blue_level), 191, 255),
    k_const("blue_50%", FLD(blue_level), 127, 255),
    k_const("blue_25%", FLD(blue_level), 63, 255),
    k_const("blue_off", FLD(blue_level), 0, 255),
    k_form("red_level_gen", KF_SELECTOR, FLD(red_level_gen), 0),
    k_form("green_level_gen", KF_SELECTOR, FLD(green_level_gen), 0),
    k_form("blue_level_gen", KF_SELECTOR, FLD(blue_level_gen), 0),
    k_special("rgb_level", KF_RGB_LEVEL),
    k_main("vertical3d", FLD(vertical3d), 0, "vertical3d_size", "vertical3d_type"),
    k_words("vertical3d_type", KF_CHOICE, FLD(vertical3d_type), "line_luma|line_rgb|wire_luma|wire_rgb|alfa_luma", 0),
    k_int("vertical3d_size", FLD(vertical3d_size), 0, 255, 0),
    k_form("vertical3d_size_gen", KF_SELECTOR, FLD(vertical3d_size_gen), 0),
    k_main("3dsphere", FLD(sphere3d), 0, "3dsphere_size", "3dsphere_type"),
    k_int("3dsphere_size", FLD(sphere3d_size), 0, 255, 0),
    k_words("3dsphere_type", KF_WORDS, FLD(sphere3d_type), "light|dark", 0),
    k_form("3dsphere_size_gen", KF_SELECTOR, FLD(sphere3d_size_gen), 0),
    k_main("emboss", FLD(emboss), 0, "emboss_type"),
    k_words("emboss_type", KF_WORDS, FLD(emboss_type), EMBOSS_TYPE_WORDS, 0),
    k_int("emboss_level", FLD(emboss_level), 0, 127, 127),
    k_int("emboss_x", FLD(emboss_x), -32, 32, 0),
    k_int("emboss_y", FLD(emboss_y), -32, 32, 0),
    k_main("difference", FLD(difference), 0, "difference_type"),
    k_words("difference_type", KF_WORDS, FLD(difference_type), EMBOSS_TYPE_WORDS, 0),
    k_main("luma_pixel", FLD(luma_pixel), 0, "luma_pixel_size", "luma_pixel_type"),
    k_words("luma_pixel_type", KF_WORDS, FLD(luma_pixel_type), LUMA_TYPE_WORDS, 0),
    k_int("luma_pixel_size", FLD(luma_pixel_size), 0, 255, 0),
    k_form("luma_pixel_size_gen", KF_SELECTOR, FLD(luma_pixel_size_gen), 0),
    k_main("luma_blur", FLD(luma_blur), 0, "luma_blur_size", "luma_blur_type"),
    k_words("luma_blur_type", KF_WORDS, FLD(luma_blur_type), LUMA_TYPE_WORDS, 0),
    k_int("luma_blur_size", FLD(luma_blur_size), 0, 255, 0),
    k_form("luma_blur_size_gen", KF_SELECTOR, FLD(luma_blur_size_gen), 0),
    k_main("emboss_blur", FLD(emboss_blur), 0, "emboss_blur_size"),
    k_int("emboss_blur_size", FLD(emboss_blur_size), 0, 255, 0),
    k_form("emboss_blur_size_gen", KF_SELECTOR, FLD(emboss_blur_size_gen), 0),
    k_main("pixelate_interpol", FLD(pixelate_interpol), 0, "pixelate_interpol_size"),
    k_int("pixelate_interpol_size", FLD(pixelate_interpol_size), 0, 255, 0),
    k_form("pixelate_interpol_size_gen", KF_SELECTOR, FLD(pixelate_interpol_size_gen), 0),
    k_main("offset", FLD(offset), 0, "offset_level"),
    k_form("offset_antialias", KF_ON_OFF, FLD(offset_antialias), 1),
    k_dyn("offset_map", FLD(offset_map), 0, DYN_OFFSET_MAPS, 0),
    k_int("offset_level", FLD(offset_level), 0, 255, 255),
    k_form("offset_level_gen", KF_SELECTOR, FLD(offset_level_gen), 0),
    k_main("gausian", FLD(gausian), 0, "gausian_size"),
    k_int("gausian_size", FLD(gausian_size), 0, 255, 32),
    k_int("gausian_type", FLD(gausian_type), 0, 2, 0),
    k_form("gausian_size_gen", KF_SELECTOR, FLD(gausian_size_gen), 0),
    k_main("modulo", FLD(modulo), 0, "modulo_type"),
    k_int("modulo_type", FLD(modulo_type), 0, 0, 0),
    k_main("countour", FLD(countour), 0, "countour_step", "countour_type"),
    k_words("countour_type", KF_WORDS, FLD(countour_type), "cntr_luma|light_luma|dark_luma|cntr_rgb|light_rgb|dark_rgb",
            0),
    k_int("countour_step", FLD(countour_step), 16, 255, 64),
    k_form("countour_step_gen", KF_SELECTOR, FLD(countour_step_gen), 0),
    k_main("feedback", FLD(feedback), 0, "feedback_level", "feedback_fader"),
    k_words("feedback_fader", KF_CHOICE, FLD(feedback_fader), FADER_WORDS, 0),
    k_int("feedback_level", FLD(feedback_level), 0, 255, 0),
    k_words("feedback_level_dir", KF_WORDS, FLD(feedback_level_dir), DIR_WORDS, 0),
    k_form("feedback_level_gen", KF_SELECTOR, FLD(feedback_level_gen), 0),
    k_main("merge", FLD(merge), 0, "merge_level", "merge_fader"),
    k_words("merge_fader", KF_CHOICE, FLD(merge_fader), FADER_WORDS, 0),
    k_int("merge_level", FLD(merge_level), 0, 255, 0),
    k_words("merge_level_dir", KF_WORDS, FLD(merge_level_dir), DIR_WORDS, 0),
    k_form("merge_level_gen", KF_SELECTOR, FLD(merge_level_gen), 0),
    k_form("merge_swap", KF_BOOL, FLD(merge_swap), 0),
    k_main("gamma", FLD(gamma), 0, "gamma_level"),
    k_int("gamma_level", FLD(gamma_level), 0, 255, 128),
    k_form("gamma_level_gen", KF_SELECTOR, FLD(gamma_level_gen), 0),
    k_form("gapper", KF_GAPPER, FLD(gapper), 0),
    twin(k_int("gapper_frames", FLD(gapper_frames), 2, 64, 8), OFS(gapper_frames_next)),
    k_form("gapper_xfd", KF_ON_OFF, FLD(gapper_xfd), 1),
    k_main("saturation", FLD(saturation), 0, "saturation_level"),
    k_int("saturation_level", FLD(saturation_level), 0, 127, 64),
    k_form("saturation_level_gen", KF_SELECTOR, FLD(saturation_level_gen), 0),
    k_form("3dplane", KF_BOOL, FLD(plane3d), 0),
    k_int("3dplane_angle_x", FLD(plane3d_angle_x), 0, 511, 256),
    k_int("3dplane_angle_y", FLD(plane3d_angle_y), 0, 511, 256),
    k_int("3dplane_angle_z", FLD(plane3d_angle_z), 0, 511, 256),
    k_form("3dplane_angle_gen", KF_SELECTOR, FLD(plane3d_angle_gen), 0),
    k_words("3dplane_angle_control", KF_WORDS, FLD(plane3d_angle_control), "x|y|z", 2),
    k_int("3dplane_scale", FLD(plane3d_scale), 0, 255, 64),
    k_int("3dplane_pos_x", FLD(plane3d_pos_x), -64, 64, 0),
    k_int("3dplane_pos_y", FLD(plane3d_pos_y), -64, 64, 0),
    k_main("raster", FLD(raster), 0, "raster_type"),
    k_int("raster_type", FLD(raster_type), 0, 7, 0),
    k_main("stretch", FLD(stretch), 0, "stretch_level", "stretch_type"),
    k_words("stretch_type", KF_WORDS, FLD(stretch_type), "hor|ver|skew_hor|skew_ver", 0),
    k_int("stretch_level", FLD(stretch_level), 0, 255, 128),
    k_form("stretch_level_gen", KF_SELECTOR, FLD(stretch_level_gen), 0),
    k_main("tile", FLD(tile), 0, "tile_size"),
    k_int("tile_size", FLD(tile_size), 0, 255, 0),
    k_form("tile_size_gen", KF_SELECTOR, FLD(tile_size_gen), 0),
    k_main("copper", FLD(copper), 0, "copper_level", "copper_type"),
    k_words("copper_type", KF_WORDS, FLD(copper_type), "left|right|top|bottom|all|left_right|top_bottom", 0),
    k_int("copper_level", FLD(copper_level), 0, 255, 0),
    k_form("copper_level_gen", KF_SELECTOR, FLD(copper_level_gen), 0),
    k_form("copper_shade", KF_STRICT_ON_OFF, FLD(copper_shade), 0),
    k_main("kaleido", FLD(kaleido), 0, "kaleido_size", "kaleido_type"),
    k_words("kaleido_type", KF_WORDS, FLD(kaleido_type), "v1|v2", 0),
    k_dyn("kaleido_size", FLD(kaleido_size), 32, DYN_HEIGHT, 256),
    k_form("kaleido_size_gen", KF_SELECTOR, FLD(kaleido_size_gen), 0),
    k_int("kaleido_rot", FLD(kaleido_rot), -64, 64, 0),
    k_int("kaleido_pos_x", FLD(kaleido_pos_x), -64, 64, 0),
    k_int("kaleido_pos_y", FLD(kaleido_pos_y), -64, 64, 0),
    k_main("histodistort", FLD(histodistort), 0, "histodistort_level"),
    k_int("histodistort_level", FLD(histodistort_level), 0, 320, 0),
    k_form("histodistort_level_gen", KF_SELECTOR, FLD(histodistort_level_gen), 0),
    k_main("anaglyph", FLD(anaglyph), 0, "anaglyph_level", "anaglyph_type"),
    k_int("anaglyph_level", FLD(anaglyph_level), 0, 320, 0),
    k_form("anaglyph_level_gen", KF_SELECTOR, FLD(anaglyph_level_gen), 0),
    k_words("anaglyph_type", KF_WORDS, FLD(anaglyph_type), "r-b|r-g", 0),
    k_main("median", FLD(median), 0, "median_level", "median_type", 1),
    k_words("median_type", KF_CHOICE, FLD(median_type), "hor|ver", 0),
    k_int("median_level", FLD(median_level), 0, 127, 0),
    k_form("median_level_gen", KF_SELECTOR, FLD(median_level_gen), 0),
    k_form("crt", KF_BOOL, FLD(crt), 0),
    k_words("crt_type", KF_CHOICE, FLD(crt_type), "v1|v2|v3", 0),
    k_form("sharpen", KF_BOOL, FLD(sharpen), 0),
    k_main("overlay", FLD(overlay), 0, "overlay_level", "overlay_fader"),
    pfx_key{"overlay_pic", KF_OVERLAY_PIC, FLD(overlay_pic), -1, 0, 0, DYN_PICTURES, 0, nullptr, nullptr, nullptr, 0,
            nullptr},
    k_words("overlay_fader", KF_CHOICE, FLD(overlay_fader), OVERLAY_FADER_WORDS, 0),
    k_int("overlay_level", FLD(overlay_level), 0, 255, 0),
    // A key of its own, so that a saved chain keeps the overlay level's selector.
    k_form("overlay_level_gen", KF_SELECTOR, FLD(overlay_level_gen), 0),
    k_words("overlay_level_dir", KF_WORDS, FLD(overlay_level_dir), DIR_WORDS, 0),
    k_int("overlay_pic_len", FLD(overlay_pic_len), 0, 999, 0),
    k_form("overlay_pic_len_gen", KF_SELECTOR, FLD(overlay_pic_len_gen), 0),
    k_int("overlay_pos_x", FLD(overlay_pos_x), -9999, 9999, 0),
    k_int("overlay_pos_y", FLD(overlay_pos_y), -9999, 9999, 0),
    k_form("overlay_pos_gen", KF_SELECTOR, FLD(overlay_pos_gen), 0),
    k_form("rgb_split", KF_BOOL, FLD(rgb_split), 0),
    k_int("rgb_split_level", FLD(rgb_split_level), 0, 127, 127),
    k_words("rgb_split_level_type", KF_CHOICE, FLD(rgb_split_level_type), "int|rot|int+rot", 0),
    k_form("rgb_split_level_gen", KF_SELECTOR, FLD(rgb_split_level_gen), 0),
    k_int("rgb_split_rx", FLD(rgb_split_rx), -9999, 9999, 0),
    k_int("rgb_split_ry", FLD(rgb_split_ry), -9999, 9999, 0),
    k_int("rgb_split_gx", FLD(rgb_split_gx), -9999, 9999, 0),
    k_int("rgb_split_gy", FLD(rgb_split_gy), -9999, 9999, 0),
    k_int("rgb_split_bx", FLD(rgb_split_bx), -9999, 9999, 0),
    k_int("rgb_split_by", FLD(rgb_split_by), -9999, 9999, 0),
    k_int("rgb_split_r_wrap", FLD(rgb_split_r_wrap), 0, 1, 0),
    k_int("rgb_split_g_wrap", FLD(rgb_split_g_wrap), 0, 1, 0),
    k_int("rgb_split_b_wrap", FLD(rgb_split_b_wrap), 0, 1, 0),
    k_form("rgb_split_r_gen", KF_SELECTOR, FLD(rgb_split_r_gen), 0),
    k_form("rgb_split_g_gen", KF_SELECTOR, FLD(rgb_split_g_gen), 0),
    k_form("rgb_split_b_gen", KF_SELECTOR, FLD(rgb_split_b_gen), 0),
    k_main("grad_map", FLD(grad_map), 0, "grad_map_level"),
    pfx_key{"grad_map_pic", KF_GRAD_MAP_PIC, FLD(grad_map_pic), -1, 0, 0, DYN_FADER_MAPS, 0, nullptr, nullptr, nullptr,
            0, nullptr},
    k_int("grad_map_inv", FLD(grad_map_inv), 0, 1, 0),
    k_int("grad_map_level", FLD(grad_map_level), 0, 255, 0),
    k_words("grad_map_level_dir", KF_WORDS, FLD(grad_map_level_dir), DIR_WORDS, 0),
    k_form("grad_map_level_gen", KF_SELECTOR, FLD(grad_map_level_gen), 0),
    k_words("grad_map_fader", KF_CHOICE, FLD(grad_map_fader), FADER_WORDS, 0),
    make("grad_high_color", KF_RGB3, FLD(grad_high_color_r), 0, 255, 255),
    make("grad_low_color", KF_RGB3, FLD(grad_low_color_r), 0, 255, 0),
    // The range reaches 256 so that the default, the whole interval, reads back.
    k_int("grad_interval", FLD(grad_interval), 0, 256, 256),
    k_int("grad_interval_pos", FLD(grad_interval_pos), 0, 255, 0),
    k_words("grad_interval_type", KF_CHOICE, FLD(grad_interval_type), "saw|trg|sin|sqr|rnd", 0),
    k_form("grad_interval_gen", KF_SELECTOR, FLD(grad_interval_gen), 0),
    k_form("grad_interval_pos_gen", KF_SELECTOR, FLD(grad_interval_pos_gen), 0),
    k_main("block_swap", FLD(block_swap), 0, "block_swap_rand"),
    k_int("block_swap_size", FLD(block_swap_size), 16, 512, 64),
    k_form("block_swap_size_gen", KF_SELECTOR, FLD(block_swap_size_gen), 0),
    k_words("block_swap_type", KF_CHOICE, FLD(block_swap_type), "sqr|hor|ver", 0),
    k_int("block_swap_rand", FLD(block_swap_rand), 0, 512, 0),
    k_form("block_swap_rand_gen", KF_SELECTOR, FLD(block_swap_rand_gen), 0),
    k_words("block_swap_rand_type", KF_CHOICE, FLD(block_swap_rand_type), "all|hor|ver", 0),
    k_int("block_swap_rand_seed", FLD(block_swap_rand_seed), 0, 256, 23),
    k_main("pixel_sort", FLD(pixel_sort), 0, "pixel_sort_type"),
    k_words("pixel_sort_type", KF_CHOICE, FLD(pixel_sort_type), "rgb_asc|rgb_dsc|gray_asc|gray_dsc", 0),
    k_form("gpf_on", KF_BOOL, FLD(gpf_on), 0),
    k_form("gpf_fill", KF_BOOL, FLD(gpf_fill), 0),
    k_int("gpf_shader", FLD(gpf_shader), 0, 4, 0),
    k_int("gpf_alfa", FLD(gpf_alfa), 0, 255, 255),
    k_int("gpf_pixel_start_dist", FLD(gpf_pixel_start_dist), 0, 255, 8),
    k_int("gpf_pixel_dist", FLD(gpf_pixel_dist), 0, 255, 64),
    k_int("gpf_pixel_similiar", FLD(gpf_pixel_similiar), 1, 128, 1),
    k_int("gpf_angle_start", FLD(gpf_angle_start), 0, 359, 0),
    k_int("gpf_angle_start_rand", FLD(gpf_angle_start_rand), 0, 359, 359),
    // The range reaches 360 so that the default, a full circle, reads back.
    k_int("gpf_arc_length", FLD(gpf_arc_length), 0, 360, 360),
    k_int("gpf_dist_fade", FLD(gpf_dist_fade), 0, 100, 100),
    k_int("gpf_steps", FLD(gpf_steps), 0, 5000, 100),
    k_int("gpf_walk_steps", FLD(gpf_walk_steps), 0, 500, 50),
};

// Taken from the array itself, so adding or removing a row needs no change here.
const int pfx_key_count = static_cast<int>(sizeof pfx_keys / sizeof pfx_keys[0]);

// Compares the whole string, with case, from the top of the table, so zoom does not match
// zoom_size. An unknown key gives null, which the caller must test before using the row.
const pfx_key* pfx_key_find(const char* key) {
  for (const pfx_key& k : pfx_keys)
    if (strcmp(k.key, key) == 0) return &k;
  return nullptr;
}

// Gives the limits that hold at this moment. The lower one is always the row's own; the upper one
// may follow the frame size or the length of a list, so a result should not be kept across a
// change of either.
void pfx_key_range(const pfx_key& k, int32_t* min, int32_t* max) {
  int32_t hi = k.max;
  // The last index of a list: 5 entries give 4. An empty list gives 0 instead of -1, so the range
  // still holds one value.
  auto last = [](int32_t count) { return count > 1 ? count - 1 : 0; };
  // There is no default case, so a compiler that checks switches over enumerations can point out a
  // new kind that has no limit here. The lower limit also bounds the result: with a frame height
  // of 20, kaleido_size has a minimum of 32 and gets 32..32, never a reversed range.
  switch (k.dyn) {
    case DYN_NONE: break;
    // Positions count from 0, so a frame 640 wide ends at 639.
    case DYN_WIDTH_1: hi = frame_width - 1; break;
    case DYN_HEIGHT_1: hi = frame_height - 1; break;
    // This is a size and not a position, so the full height is allowed.
    case DYN_HEIGHT: hi = frame_height; break;
    case DYN_FONTS: hi = last(pfx_font_count); break;
    case DYN_OFFSET_MAPS: hi = last(pfx_offset_map_count); break;
    case DYN_FADER_MAPS: hi = last(pfx_fader_map_count()); break;
    case DYN_PICTURES: hi = last(pfx_picture_choice_count()); break;
  }
  *min = k.min;
  *max = hi < k.min ? k.min : hi;
}

// Reads the current value of a row as an int, whatever the width of its field. For a three-channel
// colour row this is the first channel only, and a twin is not consulted.
int32_t pfx_key_get(const pfx_params* r, const pfx_key& k) {
  // Must come before the field test, because global rows have field -1 and would otherwise read as
  // 0.
  if (k.global) return *k.global;
  if (k.field < 0) return 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(r) + k.field;
  // Bytes are unsigned, so they read as 0..255. Any other size is read as four bytes, which means
  // a described field must be one or four bytes wide; a two-byte field would take in its
  // neighbour.
  if (k.size == 1) return *p;
  int32_t v;
  // memcpy reads the int from a byte address without depending on its alignment or breaking the
  // aliasing rules.
  memcpy(&v, p, sizeof v);
  return v;
}

namespace {

// The single place where record fields are written through an offset. It checks neither offset nor
// range, so callers must have ruled out field -1 first.
void put(pfx_params* r, int16_t field, uint8_t size, int32_t v) {
  uint8_t* p = reinterpret_cast<uint8_t*>(r) + field;
  // A byte field keeps only the low eight bits: 256 would be stored as 0. Other sizes write four
  // bytes, matching the read in pfx_key_get.
  if (size == 1)
    *p = static_cast<uint8_t>(v);
  else
    memcpy(p, &v, sizeof v);
}

}  // namespace

// Writes the default of each row that has a field into the record. Fields that no row or twin
// describes keep what they held, so this alone does not initialise a raw record.
void pfx_key_defaults(pfx_params* r) {
  for (const pfx_key& k : pfx_keys) {
    // Globals are left alone: resetting one chain must not change the lens and twirl levels that
    // the other chains use too.
    if (k.field < 0 || k.global) continue;
    if (k.form == KF_RGB3) {
      // The row gives only the red field; green and blue are found 8 and 16 bytes after it, so the
      // record must keep that spacing. All three get the same default: 255 makes high_color white,
      // 0 makes low_color black.
      for (int c = 0; c < 3; ++c) put(r, static_cast<int16_t>(k.field + 8 * c), 4, k.def);
      continue;
    }
    // A default that depends on the frame (kaleido_size 256) is held to the
    // row's range on frames smaller than it.
    int32_t def = k.def;
    // Only rows with a run-time limit are checked; the others store their default as written in
    // the table, so it must already suit the field.
    if (k.dyn != DYN_NONE) {
      int32_t lo, hi;
      pfx_key_range(k, &lo, &hi);
      // For kaleido_size with a frame height of 200 the range is 32..200 and 256 becomes 200. Were
      // the height still 0 the range would be 32..32 and the default 32, so the frame size has to
      // be set first.
      def = def < lo ? lo : def > hi ? hi : def;
    }
    put(r, k.field, k.size, def);
    // Keeps the pair equal from the start, for example gapper_frames and gapper_frames_next both
    // at 8.
    if (k.twin >= 0) put(r, k.twin, k.size, def);
  }
}

// The reader's store of one value into a row's field (and its twin).
void pfx_key_store(pfx_params* r, const pfx_key& k, int32_t v) {
  // A global row has no field or twin to write, so the store ends here and the record stays
  // unchanged.
  if (k.global) {
    *k.global = v;
    return;
  }
  // Special keys such as init or pipeline hold no value; without this test the offset -1 would
  // write in front of the record.
  if (k.field < 0) return;
  // The value goes in as given, so limits from pfx_key_range must be applied before the call. For
  // a three-channel colour row this sets the first channel only.
  put(r, k.field, k.size, v);
  // Without this the second field would keep its old value: storing 1 for zoom2x has to set
  // zoom2x_copy to 1 as well.
  if (k.twin >= 0) put(r, k.twin, k.size, v);
}
