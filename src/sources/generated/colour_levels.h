// Three colour levels (red, green, blue) that several sources carry with the
// same letter keys, knobs, parameter lines and three-slider panel.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"

struct source_ctx;
struct gui_window;

struct colour_levels {
  int32_t red_level;
  int32_t green_level;
  int32_t blue_level;
};

// Q W E R T, A S D F G and Z X C V B set red, green and blue to 0, 64, 128,
// 192 and 255; knobs 0..2 of the slot add 8 (16 with left Ctrl) per step,
// unclamped. Other events change nothing.
void colour_levels_input(colour_levels* levels, const source_ctx* ctx);
// "red_level", "green_level", "blue_level", "red", "green", "blue": the value
// clamped to 0..255. False (nothing changed) for any other key.
bool colour_levels_load(colour_levels* levels, const char* key, const char* value);
// The same for a whole parameter line (key, comma, value).
bool colour_levels_load_line(colour_levels* levels, const char* line);
// "red_level,%d", "green_level,%d", "blue_level,%d".
void colour_levels_save(const colour_levels* levels, void (*write_line)(const char*));
// Clamps each level to 0..255 (kept in the block), then fills the frame with
// the colour, or clears it when the colour is black.
void colour_levels_fill(colour_levels* levels, uint32_t* frame);

// The panel of three vertical sliders "  r", "  g", "  b" bound to levels.
struct colour_levels_panel {
  widget_custom header;
  widget_slider sliders[3];
};
void colour_levels_panel_build(gui_window* window, const char* title, colour_levels_panel* panel,
                               colour_levels* levels);
