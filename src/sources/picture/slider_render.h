// Drawing one frame of a slot's slide show: the current and next pictures
// of the bank, held fitted in the slot buffer, the still part and the
// transition in one of three blends, and the panel's preview sample.
#pragma once
#include <cstdint>

#include "sources/picture/slider_source.h"

// Table index of the bank's picture of ordinal n (its order entry for the
// slot in random mode); 0 when the bank has fewer than n + 1 pictures.
int32_t slider_picture_at(int row, int32_t n, int slot);
// Draws a new random order for the bank's places other than ordinal c.
void slider_reshuffle(int row, int32_t c, int slot);
// Where the show stands at the slot's time: the current ordinal, the phase
// within the step and the transition level (-1 while the picture stands).
struct slider_position {
  int32_t ordinal;
  int32_t next_ordinal;
  int64_t phase;
  int32_t level;
};
bool slider_position_of(const slider_params* p, slider_position* out);
void slider_render(slider_params* p, int slot, uint32_t* frame);
