// The runtime setup window ("MENU"): engine settings a performer changes while
// the show runs, with a header of the worker layout, the render size and the
// average frame rate. Engine thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"

extern gui_window runtime_setup_window;
extern uint8_t runtime_setup_shown;
extern uint8_t auto_snap_on;
extern int32_t snap_period;

// The number items whose maxima follow the render size, in layout order:
// top height, bottom height, shift x, shift y, scanline start, scanline end.
extern widget_number_fmt runtime_setup_numbers[6];
extern widget_text_cb runtime_setup_fps_item;

void runtime_setup_open();
void runtime_setup_text(int32_t cx, int32_t cy, widget_custom* item);
const char* average_fps_text(int32_t arg, uint8_t* force);
// The value as a zero-padded "%.1f" number (at most 999.0) printed into a
// format with two %s: the pad, then the digits.
void number_text_padded(char* dest, size_t capacity, const char* format, float value);
void runtime_setup_action(int32_t entry);
