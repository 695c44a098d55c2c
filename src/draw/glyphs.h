// Row-oriented primitives: gradient rows and bands (flat, ramp up from black,
// ramp down towards black) and one 8x8 one-bit glyph cell into any 32-bit
// buffer. They trust their coordinates.
#pragma once
#include <cstdint>

// mode 0 flat, 1 ramp up from black, 2 ramp down towards black; any other
// mode writes nothing. A count below 1 writes nothing.
void row_fill_gradient(uint32_t* dst, uint32_t colour, int32_t count, uint8_t mode);
// Writes count rows of frame_width pixels from dst_row on, each a copy of
// src_row scaled by the row's ramp factor.
void gradient_copy(uint32_t* dst_row, const uint32_t* src_row, int32_t count, uint8_t mode);

// Glyph rows are bytes, bit 7 the leftmost pixel; glyph_index is the byte
// index of the glyph's first row. The cell's top-left pixel is at byte
// dest_offset from dest, rows pitch bytes apart.
void glyph8_draw_opaque(const uint8_t* glyphs, int32_t glyph_index, void* dest, int32_t pitch, int32_t dest_offset,
                        uint32_t fg, uint32_t bg);
void glyph8_draw_transparent(const uint8_t* glyphs, int32_t glyph_index, void* dest, int32_t pitch,
                             int32_t dest_offset, uint32_t fg);
// Clear bits show frame_out at src_offset (bytes) darkened to a quarter with
// shade added to the whole word; set bits take fg.
void glyph8_draw_shaded(const uint8_t* glyphs, int32_t glyph_index, void* dest, int32_t pitch, int32_t dest_offset,
                        int32_t src_offset, uint32_t fg, uint32_t shade);
