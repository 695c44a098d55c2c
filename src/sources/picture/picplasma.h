// Picplasma: every row of the layer is read out of a picture with a drifting
// start offset; after each pixel the read position jumps on by a step that a
// triangular table gives for the pixel's blue byte, so the picture smears
// into moving bands that follow its colours.
#pragma once
#include <cstdint>

#include "sources/picture/picture_list.h"

struct source_ctx;
struct gui_window;

struct picplasma_params {
  int32_t pic;  // 0.. list position, -1..-4 the last output of slot 0..3
  int32_t v1;   // drift period, ms
  int32_t v2;   // drift range, pixels
  int32_t v3;   // base height of the step table
  int32_t v4;   // period of the step swing, ms
  int32_t v5;   // period of the row delay's swing, ms
  int32_t v6;   // row delay
  int32_t v7;   // step swing, peak to peak
  int32_t v8;   // scale of the step swing, 1/1024
};

extern picplasma_params picplasma_static;
extern picture_list picplasma_pictures;
extern gui_window picplasma_window;

void picplasma_dispatch(uint8_t command, source_ctx* ctx);
// Draws the layer from a resolved picture (tests and the benchmark).
void picplasma_draw(const picplasma_params* p, const picture* pic, uint32_t* frame, int32_t now);
