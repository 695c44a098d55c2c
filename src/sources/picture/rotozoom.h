// Rotozoom: two pictures of its list, each rotated, zoomed and tiled over the
// whole frame, mixed by one of ten blend modes at an oscillating level.
#pragma once
#include <cstdint>

#include "sources/picture/picture_list.h"

struct source_ctx;
struct gui_window;

struct rotozoom_params {
  int32_t blend;  // 0..9; other values mix nothing
  int32_t alfa, alfa_t, alfa_a;
  int32_t p1, p2;
  int32_t x1, y1, x2, y2;
  uint8_t adir1, adir2;
  int32_t ans1, ans2;
  int32_t anp1, anp2;
  int32_t ant1, ant2;
  int32_t ana1, ana2;
  int32_t zms1, zms2;
  int32_t zmt1, zmt2;
  int32_t zma1, zma2;
};

extern rotozoom_params rotozoom_static;
extern picture_list rotozoom_pictures;
extern gui_window rotozoom_window;

void rotozoom_dispatch(uint8_t command, source_ctx* ctx);

// The mix level at engine time `now` (0..255), and the angle and zoom of
// picture 1 (which = 0) or 2 (which = 1).
int32_t rotozoom_level(const rotozoom_params* p, int32_t now);
float rotozoom_angle(const rotozoom_params* p, int which, int32_t now);
float rotozoom_zoom(const rotozoom_params* p, int which, int32_t now);
