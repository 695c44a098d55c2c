// Table builders behind the warp post-effects: offset maps hold, per output
// pixel, where its source pixel is, so applying one is a plain gather.
#pragma once
#include <cstdint>

#include "picture/picture.h"

constexpr int PFX_MAP_COUNT = 4;
constexpr int PFX_MOSAIC_FONT_MAX = 32;
constexpr int PFX_OFFSET_PAIR_MAX = 32;

// The post-effects allocate these at their start-up; a builder given an
// unallocated table or an index out of range does nothing.
// Zoom maps: frame_width x frame_height byte offsets (4 x pixel index).
extern int32_t* pfx_zoom_maps[PFX_MAP_COUNT];
// Twirl and lens maps: w x h pixel indexes of a w x h picture.
extern int32_t* pfx_twirl_maps[PFX_MAP_COUNT];
extern int32_t* pfx_lens_maps[PFX_MAP_COUNT];

struct pfx_mosaic_font {
  uint8_t* glyphs;            // one bit per pixel, glyph_width / 8 bytes a row
  uint8_t brightness[256];    // cell brightness -> glyph number
  int32_t glyph_width;
  int32_t glyph_height;
};
extern pfx_mosaic_font pfx_mosaic_fonts[PFX_MOSAIC_FONT_MAX];

// Displacement pairs: [0] the x map, [1] the y map, 8-bit pictures of the
// frame size.
extern picture pfx_offset_pictures[PFX_OFFSET_PAIR_MAX][2];

void zoom_map_build(int32_t index, int32_t margin);
// Zooms the rectangle (x0, y0)-(x1, y1) of *frame onto the whole of the
// slot's spare frame, then exchanges *frame and the spare.
// Nothing calls this yet; the show keeps it.
void zoom_rect_to_frame(uint32_t** frame, int32_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The twirl and lens tables of a w x h square; y0 .. y1 - 1 builds those
// rows alone (a build split over threads), y1 < 0 the rows to the end.
void twirl_map_build(int32_t index, int32_t w, int32_t h, float strength, int32_t y0 = 0, int32_t y1 = -1);
void lens_map_build(int32_t index, int32_t w, int32_t h, float strength, int32_t y0 = 0, int32_t y1 = -1);
void font_brightness_table(int32_t font_index, int32_t glyph_count, int32_t glyph_width, int32_t glyph_height);
// Map pair's displacement table at strength amount (255: the full table);
// y0 .. y1 - 1 builds those rows alone, y1 < 0 the rows to the end.
void offset_map_build(int32_t pair, int32_t* out, int32_t amount, uint8_t smooth, int32_t y0 = 0, int32_t y1 = -1);
