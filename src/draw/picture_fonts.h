// Text with picture fonts (an 8-bit picture whose row 0 marks glyph cells with
// separator bytes 127, ink 255) and whole pictures drawn rotated and scaled.
#pragma once
#include <cstdint>

#include "picture/picture.h"

// Prints text at (x, y) in colour (R, G, B), clipped to the frame. Bytes 10
// and 13 start a new line; characters without a cell are skipped.
void picfont_print(uint32_t* frame, const picture* font, int x, int y, const char* text, const uint8_t* colour);

// Draws a 32-bit picture turned by angle (radians) and scaled by scale about
// (cx, cy), as two textured triangles through the slot's filler tables.
void picture_draw_rotated(uint32_t* frame, int slot, int cx, int cy, float scale, float angle, picture* pic);
