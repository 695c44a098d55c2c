// Text with picture fonts (an 8-bit picture whose row 0 marks glyph cells with
// separator bytes 127, ink 255) and whole pictures drawn rotated and scaled.
#pragma once
#include <cstdint>

#include "picture/picture.h"

// Prints text at (x, y) in colour (R, G, B), clipped to the frame. Bytes 10
// and 13 start a new line; characters without a cell are skipped.
void picfont_print(uint32_t* frame, const picture* font, int x, int y, const char* text, const uint8_t* colour);
