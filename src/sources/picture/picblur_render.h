// One frame of a picblur slot: the shown entry's window (fitted, zoomed or
// unscaled, or a GIF frame on a cleared canvas) moved by pan, jitter, orbit
// and shift, blended into the slot's history, with fire, flash and the colour
// cut into the target.
#pragma once
#include <cstdint>

#include "sources/picture/picblur_source.h"

void picblur_render(picblur_params* b, int slot, uint32_t* target);
// The size of the zoomed copy of a w x h picture at zoom s (w > FW, h > FH).
void picblur_zoom_size(int32_t w, int32_t h, int32_t s, int32_t* out_w, int32_t* out_h);
// The fire pass over a frame of the render size in place: each pixel's B, G
// and R become the sum of the quarters of the four pixels below it (one and
// three rows down, and both diagonal neighbours two rows down), so the
// picture smears upward. The shifter runs the same pass.
void picblur_fire(uint32_t* frame);
// Rows y0 .. y1 - 1 of that pass (held to 0 .. height - 4), for a caller that
// writes the frame row by row and fires each row once the three below it
// are written and not yet fired: the rows are then still in the cache.
void picblur_fire_rows(uint32_t* frame, int32_t y0, int32_t y1);
// The colour cut of the history into the target.
void picblur_colour_cut(const picblur_params* b, const uint32_t* history, uint32_t* target);
