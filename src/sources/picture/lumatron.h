// The lumatron source: a frame-size picture drawn in two luminance-keyed
// passes, each keeping the pixels inside its own luminance window and laid
// over a black frame at its own drifting position.
#pragma once
#include <cstdint>

#include "core/source_host.h"
#include "sources/picture/picture_list.h"

struct lumatron_param_block {
  int32_t pic1, pic2;
  int32_t pos1_x, pos1_y, pos2_x, pos2_y;
  int32_t speed1_x, speed1_y;
  int32_t luma1_start, luma1_end;
  int32_t speed2_x, speed2_y;
  int32_t luma2_start, luma2_end;
  uint8_t keep_bg, overlay;
  uint8_t col_r, col_g, col_b;
};

extern lumatron_param_block lumatron_params;
extern picture_list lumatron_picture_list;

void lumatron_dispatch(uint8_t command, source_ctx* ctx);
void lumatron_pic1_step(int32_t entry);
void lumatron_pic2_step(int32_t entry);
void lumatron_colour_take();
