// The slider's panel: the slot's live preview, the bank's name, times,
// order and transition, the slot's scroll and pause switches, and a
// keyboard-shaped grid of the banks' thumbnails.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/frames.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/picture.h"
#include "sources/picture/slot_previews.h"

struct source_ctx;

constexpr int SLIDER_GRID_CELLS = 40;

extern gui_window slider_window;
extern slot_previews slider_previews;
extern int32_t slider_cell_bank[SLIDER_GRID_CELLS];
extern int32_t slider_selected_cell;
extern int32_t slider_selected_since;
extern picture slider_cell_thumb;

struct slider_key_cell {
  char key;
  uint8_t column, row;
};
extern const slider_key_cell slider_key_grid[36];

void slider_panel_build(source_ctx* ctx);

// The panel's callbacks (they work on the static block).
void slider_panel_update(int32_t bit);
int32_t slider_still_get();
void slider_still_set(int32_t v);
int32_t slider_cross_get();
void slider_cross_set(int32_t v);
int32_t slider_rand_get();
void slider_rand_set(int32_t v);
int32_t slider_blend_get();
void slider_blend_set(int32_t v);
const char* slider_bank_label(int32_t arg, uint8_t* force);
int32_t slider_cell_active(int32_t cell);
int32_t slider_cell_hit(int32_t cell, int32_t x, int32_t y);
void slider_cell_click(int32_t cell, int32_t hit, int32_t button);
// Pixel shift of a grid row (0, 0, 7, 28).
int32_t slider_row_shift(int32_t row);
