// The stem field source: 64 slender stems, laid out once from a fixed seed,
// grow over 17 seconds and sway with the engine clock over a plain colour.
#pragma once
#include <cstdint>

#include "sources/generated/colour_levels.h"

struct source_ctx;

constexpr int TAPGROVE_STEMS = 64;

struct stem {
  int32_t index;
  double base_x, base_y;  // the foot
  double bend_dx, bend_dy;  // the bend at full growth, relative to the foot
  double tip_dx, tip_dy;    // the tip at full growth, relative to the bend
  double half_width;        // half the foot's width at full growth
  double angle;             // advanced by ticks while `rot` is set; not drawn
};

struct tapgrove_params {
  int32_t start_time;  // the stems grow from this moment
  float tick_sum;
  int32_t show;
  int32_t rot;
  int32_t flow, flow_time;
  int32_t zoom, zoom_time;
  int32_t zoom_pause, zoom_pause_time;
  int32_t scale, scale_time;
  int32_t scale_pause, scale_pause_time;
  colour_levels levels;  // red_level, green_level, blue_level: the background
  int32_t credits;
};

extern tapgrove_params tapgrove_static;
extern stem tapgrove_stems[TAPGROVE_STEMS];

void tapgrove_dispatch(uint8_t command, source_ctx* ctx);
// Lays the stems out for the current frame size from seed 74735.
void tapgrove_layout();
