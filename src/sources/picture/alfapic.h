// The alfapic source: two pictures laid over each other, each placed (panned,
// moved, swayed) or turned and zoomed about a point, each with its opacity,
// and the two layers mixed through one of ten blend modes.
#pragma once
#include <cstdint>

#include "core/source_host.h"
#include "sources/picture/picture_list.h"

struct alfapic_param_block {
  uint8_t clear_bg;
  int32_t level;
  int32_t pic1, pic2;
  int32_t x1, x2, y1, y2;
  int32_t xx1, yy1, xx2, yy2;
  int32_t x1add, x2add, y1add, y2add;
  int32_t x1addt, x2addt, y1addt, y2addt;
  int32_t blend;
  uint8_t blend_mode;
  int32_t alfa1, alfa2;
  uint8_t roto1, roto2;
  int32_t roto1_time, roto2_time;
  int32_t roto1_angle, roto2_angle;
  int32_t roto1_angle_add, roto2_angle_add;
  int32_t roto1_time_angle, roto2_time_angle;
  int32_t roto1_scale, roto2_scale;
  uint8_t overlay;
};

extern alfapic_param_block alfapic_params;
extern picture_list alfapic_pictures;

void alfapic_dispatch(uint8_t command, source_ctx* ctx);
// The pads' backdrop: a grey cross through the centre of the 65 x 65 face.
struct widget_xy_pad;
void alfapic_pad_backdrop(widget_xy_pad* pad);
