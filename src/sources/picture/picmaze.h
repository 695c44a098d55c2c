// Picmaze: up to 255 wandering points (slides) weave two pictures into the
// layer: strips drawn at each slide (type 0), or lines joining pairs of
// slides sampled from both pictures (type 1), with ring or mirrored-line
// overlays. The slides live in the slot buffer: each slot moves its own.
#pragma once
#include <cstdint>

#include "picture/picture.h"
#include "sources/picture/picture_list.h"

struct source_ctx;
struct gui_window;

constexpr int32_t PICMAZE_SLIDES = 256;

struct picmaze_slide {
  int32_t x0, y0;  // where the segment started
  int32_t x, y;
  int32_t dir;     // 0 right, 1 left, 2 down, 3 up
  int32_t start;   // engine time of the segment's start, -1 before the first tick
  int32_t len;     // segment length, pixels
  int32_t step;    // ms per pixel
  int32_t strip;   // strip length last drawn
};

struct picmaze_params {
  int32_t slides;
  int32_t type;  // 0 strips, 1 pair lines, others nothing
  int32_t v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16;
  int32_t jitter;  // panel only, never saved
  uint8_t keep_bg, overlay, mid, skew;
  int32_t levels;
  picmaze_slide slide[PICMAZE_SLIDES];
  uint8_t col_r, col_g, col_b;
  int32_t pic1, pic2;
  // The pixel function's context while a type-1 line is drawn: the slot's own.
  picture current;
  int32_t current_code;
  int32_t offx, offy;
};

extern picmaze_params picmaze_static;
extern picture_list picmaze_pictures;
extern gui_window picmaze_window;

void picmaze_dispatch(uint8_t command, source_ctx* ctx);
// Moves the 256 slides of a block to engine time now (frame size W x H).
void picmaze_tick(picmaze_params* p, int32_t now);
// The colour of one point of a type-1 line (context: the slot's block).
uint32_t picmaze_pixel(int32_t offset, int32_t x, int32_t y, void* context, int32_t level);
