// Steps shared by the sources that mix two coded pictures, and the "col"
// links that take the colors tool's current colour.
#pragma once
#include <cstdint>

#include "sources/picture/picture_list.h"
#include "tools/shared_colours.h"

// Q/W step the first code back/on, A/S the second, Z/X step the first and
// give the second the same code; codes run -4 .. count - 1 with wrap-around.
inline void picture_pair_key(uint8_t key, int32_t* first, int32_t* second, int32_t count) {
  switch (key) {
    case 'Q': *first = picture_code_back(*first, count); break;
    case 'W': *first = picture_code_on(*first, count); break;
    case 'A': *second = picture_code_back(*second, count); break;
    case 'S': *second = picture_code_on(*second, count); break;
    case 'Z': *second = *first = picture_code_back(*first, count); break;
    case 'X': *second = *first = picture_code_on(*first, count); break;
    default: break;
  }
}

// The panels' "prev" (entry 0) and "next" (entry 1) on a code.
inline void picture_panel_step(int32_t* code, int32_t entry, int32_t count) {
  *code = entry == 0 ? picture_code_prev(*code, count) : picture_code_next(*code, count);
}

// Red, green and blue of the colors tool's current colour, low bytes.
inline void colour_take(uint8_t* r, uint8_t* g, uint8_t* b) {
  *r = static_cast<uint8_t>(colors_tool_rgb.r);
  *g = static_cast<uint8_t>(colors_tool_rgb.g);
  *b = static_cast<uint8_t>(colors_tool_rgb.b);
}
