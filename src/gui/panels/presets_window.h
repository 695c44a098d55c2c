// The PRESETS window: one launcher bank per page as an 8 x 8 grid of preset
// icons; a left click chooses the preset (and, in timeline mode, adds it to
// the timeline at the cursor), a right click marks it.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"

extern gui_window presets_window;
extern uint8_t presets_window_shown;
extern int32_t presets_page;
extern uint8_t presets_timeline_mode;
extern const char* presets_last_name;
extern int32_t presets_last_bank, presets_last_slot;
extern widget_cell_grid presets_grid;
extern picture pst_title, pst_sel, pst_noicon;

void presets_window_open();
// Every cell of the grid is drawn again in the next passes.
void presets_grid_redraw();
// In timeline mode: a timeline row for the launcher slot of that name.
void timeline_add_row(const char* preset_name);
void presets_cell_click(int32_t index, int32_t hit, int32_t button);
void presets_page_set(int32_t page);
const char* presets_last_text(int32_t arg, uint8_t* force);
void presets_update_click();
void presets_replace_click();
