// Whole-frame blends of two 32-bit frames under a level: all four bytes of a
// pixel are treated alike. A count is a number of pixels, -1 the whole frame
// (frame_width x frame_height); operations that step two pixels at a time
// leave the last pixel of an odd count untouched.
//
// The level step used by the fades: step(a, b, w) = a + floor((b - a) * w / 256).
#pragma once
#include <cstdint>

void mmx_lerp(uint32_t* dst, const uint32_t* src, int32_t level, int32_t count);
void mmx_lerp_pitch(uint32_t* dst, const uint32_t* src, int32_t level, int32_t src_skip);
void mmx_blend_map_lut(uint32_t* dst, const uint32_t* src, const uint8_t* map, const uint8_t* weights);
// set: the 2304-entry weight ramp of one level-table set (each entry one
// weight 0..255 in both 16-bit halves); entry 6 * key + (B + G + R) of the
// source pixel weighs the pixel. key 0..256.
void mmx_blend_lut(const uint32_t* set, uint32_t* dst, const uint32_t* src, int32_t key, int32_t count);
// One-pass forms of mmx_lerp, mmx_crossfade_add and mmx_blend_lut: dst gets
// the blend of a (the side dst holds in the in-place form) and b, so a copy
// of a into dst and a second pass are not needed. dst may be a; the pixel
// after the last whole pair of an odd count is a's.
void mmx_lerp_into(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t level, int32_t count);
void mmx_crossfade_add_into(uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t level, int32_t count);
void mmx_blend_lut_into(const uint32_t* set, uint32_t* dst, const uint32_t* a, const uint32_t* b, int32_t key,
                        int32_t count);
void mmx_crossfade(uint32_t* dst, const uint32_t* src, int32_t level, int32_t count);
void mmx_crossfade_dif(uint32_t* dst, const uint32_t* src, int32_t level);
void mmx_crossfade_add(uint32_t* dst, const uint32_t* src, int32_t level, int32_t count);
// The whole-frame form steps (frame_width / 2) x frame_height pairs from the
// frame's start: on frames of odd width the pixels after them keep dst.
void mmx_multiply_blend(uint32_t* dst, const uint32_t* src, int32_t level);
// The same two over count pixels (-1: the whole frame), a part of a frame at a time.
void mmx_crossfade_dif_count(uint32_t* dst, const uint32_t* src, int32_t level, int32_t count);
void mmx_multiply_blend_count(uint32_t* dst, const uint32_t* src, int32_t level, int32_t count);
// Nothing calls this yet; the show keeps it.
void mmx_add_sat(uint32_t* dst, const uint32_t* src);
// Nothing calls this yet; the show keeps it.
void mmx_sub_sat(uint32_t* dst, const uint32_t* src);
// Nothing calls this yet; the show keeps it.
void mmx_sub_sat_into(uint32_t* dst, const uint32_t* a, const uint32_t* b);
void mmx_modulate(uint32_t* dst, const uint32_t* src);

// Pixels covered by a count argument (-1: the whole frame); 0 for counts the
// design never passes.
int64_t blend_pixel_count(int32_t count);
