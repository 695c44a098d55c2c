// Reduces a 32-bit frame to at most 256 colours by greedy orthogonal
// bipartition of the RGB cube (variance-minimising box splits over a 33^3
// table of cumulative colour moments). Module-level tables: one call at a time.
#pragma once
#include <cstdint>

#include "picture/gif_file.h"

// pixels: count words 0xAARRGGBB (alpha ignored); indices: count bytes, each
// pixel's box index; map: its count (1..256) is the most colours asked for,
// entries 0..boxes-1 get the box colours in bytes 1..3, the rest are zeroed.
// 1 on success; 0 (with a log line, nothing written) when memory runs out or
// the map cannot take the result.
int wu_quantize(const uint32_t* pixels, int64_t count, uint8_t* indices, gif_colour_table* map);
