// Map-driven texture renderers (tunnels, planes): two byte maps give per
// output pixel a column and a row into a 256 x 256 texture, scrolled by two
// offsets; coordinates wrap modulo 255.
#pragma once
#include <cstdint>

// Every pixel of frame_work.
// Nothing calls this yet; the show keeps it.
void map2_render(const uint8_t* column_map, const uint8_t* row_map, const uint32_t* texture, uint8_t column_offset,
                 uint8_t row_offset);
// 256 x 256 words of dest.
// Nothing calls this yet; the show keeps it.
void map2_render256(uint32_t* dest, const uint8_t* column_map, const uint8_t* row_map, const uint32_t* texture,
                    uint8_t column_offset, uint8_t row_offset);
// Like map2_render, but a texel whose whole word is 0 leaves the pixel.
// Nothing calls this yet; the show keeps it.
void map2_render_keyed(const uint8_t* column_map, const uint8_t* row_map, const uint32_t* texture,
                       uint8_t column_offset, uint8_t row_offset);
