// Whole-frame conversions, thresholds and remaps of one 32-bit frame: grey
// into the frame, its A byte or an 8-bit plane, two-colour thresholds, fades
// towards the negative, scaling, saturation, offset and displacement maps and
// the two deinterlacers. Luma: Y = ((28 B + 151 G) >> 8) + ((76 R) >> 8).
#pragma once
#include <cstdint>

inline uint32_t pixel_luma(uint32_t px) {
  return ((28 * (px & 255) + 151 * ((px >> 8) & 255)) >> 8) + ((76 * ((px >> 16) & 255)) >> 8);
}

void mmx_luma_to_alpha(uint32_t* buf);
void mmx_greyscale(uint32_t* buf);
void mmx_to_grey8(uint8_t* dst, const uint32_t* src);
void mmx_threshold_luma(uint32_t* buf, int32_t level, uint32_t low, uint32_t high);
void mmx_threshold_channels(uint32_t* buf, int32_t level, uint32_t low, uint32_t high);
void mmx_negate_level(uint32_t* buf, int32_t level);
void mmx_tint(uint32_t* buf, uint32_t colour);
void mmx_saturation(uint32_t* buf, int32_t level);
void mmx_add_colour_sat(uint32_t* buf, uint32_t colour, int32_t count);
// Nothing calls this yet; the show keeps it.
void mmx_scale32(uint32_t* dst, const uint32_t* src, int32_t factor);
void mmx_scale8(uint8_t* dst, const uint8_t* src, int32_t factor);
// Destination pixel i = the 32-bit word at byte offset map[i] of src.
void mmx_copy_offset_map(const uint32_t* src, uint32_t* dst, const int32_t* map);
void mmx_displace(uint32_t* dst, const uint32_t* src, const uint32_t* map, int32_t level);
// The displacement of one map pixel at a level (0..255): (B + G) * level and
// (G + R) * level kept to 16 bits, shifted right by 9.
inline void displace_offsets(uint32_t m, uint32_t level, int32_t& dx, int32_t& dy) {
  const uint32_t b = m & 255, g = (m >> 8) & 255, r = (m >> 16) & 255;
  dx = int32_t((((b + g) * level) & 0xFFFF) >> 9);
  dy = int32_t((((g + r) * level) & 0xFFFF) >> 9);
}
// Rows y0 .. y1 - 1 of the displacement, whose map and output rows are held
// from row y0 on (frame row y at row y - y0 of map and dst), so that a band
// of them can stay in the cache; src is the whole frame, read up to 127 rows
// below. The same pixels as those rows of the whole-frame form.
void mmx_displace_rows(uint32_t* dst, const uint32_t* src, const uint32_t* map, int32_t level, int32_t y0,
                       int32_t y1);
// The deinterlacers write whole rows, the last column of an odd width too:
// the capture display maps pictures of any width through their output.
void deinterlace_keep_even(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height);
void deinterlace_keep_odd(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height);
