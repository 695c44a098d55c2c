// The copper source: soft-edged colour bars that swing inside a moving
// rectangle of the frame; colours, thickness, opacity and positions are sine
// oscillators of the engine clock, with optional fading trails.
#pragma once
#include <cstdint>

struct source_ctx;

struct copper_params {
  uint8_t keep_bg;   // restore the kept background before drawing, keep the result after
  uint8_t clear_bg;  // clear the frame before drawing
  uint8_t erase;     // clear the bar rectangle before each direction's bars
  uint8_t time_ds;   // pass the frame through the mixer's time distortion
  uint8_t dir_h;     // horizontal bars
  uint8_t dir_v;     // vertical bars
  uint8_t shade;     // shade both ends of every bar line
  int32_t levels;    // fade per render when clear_bg is off; 255 none
  int32_t shade_size;
  int32_t bar_cnt;
  int32_t alfa;
  int32_t alfa_time;
  int32_t alfa_amp;
  int32_t time1;
  int32_t mul1;
  int32_t bar_size;
  int32_t time2;
  int32_t amp2;
  int32_t x, y, w, h;
  int32_t sx, ax, sy, ay, sw, aw, sh, ah;
  int32_t col_r, col_rs, col_ra;
  int32_t col_g, col_gs, col_ga;
  int32_t col_b, col_bs, col_ba;
  int32_t col_rm, col_gm, col_bm;
};

constexpr int COPPER_BARS_MAX = 32;

extern copper_params copper_static;
// Set by the time distortion once it filled its history with this source.
extern int32_t copper_tdistort_filled;

void copper_dispatch(uint8_t command, source_ctx* ctx);

// The bar rectangle at engine time t, always inside the frame.
struct copper_rect {
  int32_t x, y, w, h;
};
copper_rect copper_bar_rect(const copper_params& p, int32_t t);
