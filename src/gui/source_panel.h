// The two shared callbacks of every source panel's header item.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"

// Update callback: the panel's black background, 374 x 187 at (x + 1, y - 4).
void source_panel_frame_draw(int32_t x, int32_t y, widget_custom* record);
// Draw callback: the panel's 45 x 22 cells at (x + 1, y) made transparent.
void source_panel_cells_clear(int32_t x, int32_t y, widget_custom* record);
// The header item's record as every panel places it at cell (0, 0): both
// countdowns 0, the two callbacks above, no mouse callback.
widget_custom source_panel_header();
