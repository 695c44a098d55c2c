// The "ms-dos" source: runs one batch of the emulated PC at every render and
// paints its 80 x 25 colour text screen, 16 x 28 pixels a cell.
#pragma once
#include <cstdint>

struct source_ctx;

void msdos_dispatch(uint8_t command, source_ctx* ctx);
// The text screen, the RAM image behind it and the cursor, drawn into a
// frame of the render size; everything stays inside the frame.
void msdos_draw(uint32_t* frame);
