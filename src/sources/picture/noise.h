// The noise source: a frame-size window scrolling through a picture, its rows
// sheared sideways, blended with the layer's previous output through two
// colour-table rows (or added to it with wrap-around in the burn mode).
#pragma once
#include <cstdint>

#include "core/source_host.h"
#include "sources/picture/picture_list.h"

struct noise_param_block {
  int32_t pic;
  uint8_t pic_rand, pic_seq;
  int32_t seq[8];
  uint8_t seq_pos;
  double attr_pos;
  int32_t attr_add, attr_addw;
  int32_t attr_hadd, attr_hadd_freq, attr_hadd_amp;
  int32_t attr_hadd_rand, attr_hadd_rand_line, attr_hadd_line;
  int32_t attr_blur, attr_blur_rand;
  uint8_t attr_blur_type, attr_static, attr_solid;
};

extern noise_param_block noise_params;
extern picture_list noise_picture_list;

void noise_dispatch(uint8_t command, source_ctx* ctx);
void noise_panel_zero(int32_t entry);
