// Picwave: cross-fades two pictures through a wave: a cursor walks the layer
// in runs of swinging length, each run laying down a row segment of the
// second and then of the first picture, swayed sideways, read from a swinging
// source row and blended at a level that swings with time and row.
#pragma once
#include <cstdint>

#include "sources/picture/picture_list.h"

struct source_ctx;
struct gui_window;

constexpr int32_t PICWAVE_WAVE_ROWS = 2048;

struct picwave_params {
  int32_t pic1, pic2;  // 0.. list positions, -1..-4 the last output of slot 0..3
  int32_t v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13;
  int32_t cros;                        // added to the cross-fade level; never saved
  int32_t wave[PICWAVE_WAVE_ROWS];     // per row, the runs' averaged destination x
  uint8_t keep_bg, overlay;
  uint8_t col_r, col_g, col_b;
};

extern picwave_params picwave_static;
extern picture_list picwave_pictures;
extern gui_window picwave_window;

void picwave_dispatch(uint8_t command, source_ctx* ctx);
// The cross-fade level of a run in a row (0..255), cros included.
int32_t picwave_level(const picwave_params* p, int32_t row, int32_t now);
// The runs (drawing steps 3 to 5) from two resolved pictures; with_alpha1/2
// say whether each is a list picture (blended by its own alpha). Returns the
// number of runs drawn.
int64_t picwave_runs(picwave_params* p, const picture* pic1, bool with_alpha1, const picture* pic2,
                     bool with_alpha2, uint32_t* frame, int32_t now);
