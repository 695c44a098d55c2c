// What the panel and the bank grid share: the panel's pictures and the grid's
// items.
#pragma once
#include "core/source_host.h"
#include "picture/picture.h"

struct gui_window;

struct aviplay_panel_pictures {
  picture buttons;  // transport buttons, four strips 11 pixels apart
  picture icons;    // playhead and range markers
  picture banks;    // bank digit buttons
  picture info;     // clip icons
  picture corrupt;  // thumbnail of a clip that failed
};
extern aviplay_panel_pictures aviplay_pics;

// Adds items 21 to 27 (grid keeper, live cell, clip grid, bank controls).
void aviplay_grid_add(gui_window* window);

// A context for the GUI-selected slot whose block is the panel's: a clip
// chosen from the panel lands in the block the GUI copies back to the slot.
source_ctx aviplay_panel_ctx();
