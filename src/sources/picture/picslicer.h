// Picslicer: cuts the current picture into columns (vertical pass) or rows
// (horizontal pass) whose size and pan swing with time and lag along the
// layer, with skip patterns, alpha, fading edges, darkening, a kept
// background and an overlay mesh moved by the layer's brightness.
#pragma once
#include <cstdint>

#include "sources/picture/picture_list.h"

struct source_ctx;
struct gui_window;

struct picslicer_params {
  int32_t photo_alfa;  // 255 copies the slices, lower blends by the picture's alpha
  int32_t photo;       // list position
  uint8_t dir_h, dir_v, overlay;
  int32_t levels;      // brightness of the result, 1/256 (255 unchanged)
  int32_t v1, v2, v3, v4, v5, v6, v7, v8, v9;
  int32_t skip, skip_add;
  int32_t pos_x, pos_y, pos2_x, pos2_y;
  int32_t level_x, level_y, level2_x, level2_y;
  uint8_t col_r, col_g, col_b;
  int32_t overlay_alfa;
  uint8_t keep_bg, shade;
};

extern picslicer_params picslicer_static;
extern picture_list picslicer_pictures;
extern gui_window picslicer_window;

void picslicer_dispatch(uint8_t command, source_ctx* ctx);
// Drawing steps 1 to 8 into frame for a slot (keep: the slot's kept frame or null).
void picslicer_draw(const picslicer_params* p, const picture* pic, uint32_t* frame, uint32_t* keep, int32_t now);
