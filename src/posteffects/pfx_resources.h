// The start-up resources of the effects: per-slot buffers, fonts, offset
// maps and tables, made once by command 0 and released by command 9.
#pragma once
#include <cstddef>
#include <cstdint>

#include "draw/offset_warps.h"
#include "picture/picture.h"

// LENS/TWIRL's square: side and the number of its pixels.
constexpr int32_t LENS_SIDE = 440;
constexpr int32_t LENS_PIXELS = LENS_SIDE * LENS_SIDE;

// grey_sum_table[B + G + R] is the grey value (the sum / 3).
extern uint8_t grey_sum_table[768];
// Entry y is the byte offset of frame row y (y x W x 4); null until start-up.
extern int32_t* pfx_row_offsets;
inline int32_t*& frame_row_offsets = pfx_row_offsets;

// Font names (the file name up to its first '.', at most 8 characters); the
// glyphs and brightness maps are in pfx_mosaic_fonts, pfx_font_count counts them.
extern char pfx_font_names[PFX_MOSAIC_FONT_MAX][9];
// Per offset map: the full-strength table (W x H byte offsets, built at the
// start-up) and the 32 x 24 preview the panels show; the X and Y
// pictures are in pfx_offset_pictures, pfx_offset_map_count counts them.
extern int32_t* pfx_offset_full_tables[PFX_OFFSET_PAIR_MAX];
extern picture pfx_offset_previews[PFX_OFFSET_PAIR_MAX];
// Map m's full-strength table; null when m is no map or its table could
// not be allocated at the start-up.
const int32_t* pfx_offset_full_table(int32_t m);

// The level each slot's lens and twirl table was last built for.
extern int32_t pfx_lens_built_level[4];
extern int32_t pfx_twirl_built_level[4];

// The pictures the post-effect panels offer: image-cache indexes, the cache's
// first PICTURE_CHOICE_MAX pictures, taken again by the rebuild.
constexpr int PICTURE_CHOICE_MAX = 512;
extern int32_t picture_choice_list[PICTURE_CHOICE_MAX];
extern int32_t picture_choice_count;
void picture_choice_list_rebuild();

void pfx_init_once();
void pfx_resources_free();

// The font list's size word: 8x8, 16x16 or 8x16 into w and h; false for any
// other word.
bool pfx_font_size_word(const char* word, int32_t* w, int32_t* h);
// Takes one font file's bytes as font number index (a copy is kept): the
// glyph count and brightness map follow from the size. False, with nothing
// kept, when the bytes hold less than one glyph or the index is out of range.
bool pfx_font_adopt(int32_t index, const uint8_t* bytes, int32_t size, int32_t w, int32_t h, const char* file);
// The preview of offset map m from its X and Y pictures.
void pfx_offset_preview_build(int32_t m);

// A resource an effect needs and the start-up could not make: the effect
// leaves its frame unchanged. Logs the first time for each name; returns true
// when p is null.
bool pfx_missing(const void* p, const char* what);
