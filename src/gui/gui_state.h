// The control GUI's shared state record, its set-up and per-pass presentation,
// the pointer operations and the item-relative text cursor.
#pragma once
#include <cstdint>

// The record itself (gui_state), the shown slot and chain and the flags the
// post-effects share with the panels are where the lower layers see them.
#include "core/gui_shared.h"

struct picture;

extern uint8_t gui_ready;

// Set while the GUI takes the keyboard (a text entry edits, a grabbing hotspot
// is shown); the engine's text-entry flag follows it.
extern uint8_t gui_keyboard_grab;
void gui_keyboard_grab_set(uint8_t on);

constexpr int DEBUG_TEXT_SIZE = 4096;
extern char debug_text_buffer[DEBUG_TEXT_SIZE];

// flag 0: the setup screen (ends by building its main window); flag 1: the
// engine's GUI screen (no setup window, windowed stays clear).
void gui_setup(uint8_t flag);
// Fills the hook tables of the layers below (post-effects, control) with the
// panels' answers; gui_setup does it.
void gui_hooks_install();
void gui_present(uint32_t* surface, int unused, int pitch);
void gui_cursor_set(int x, int y);
int gui_mouse_in(int x0, int y0, int x1, int y1);
void gui_text_cursor_set(int x, int y);
void gui_text_cursor_show();
void gui_text_cursor_hide();
// Routes the event in gui_state to the windows' items (gui_windows.cpp).
void gui_mouse_dispatch();

// Writes the default board positions of the 60 effects into the edit block
// (the pipeline panel).
void pfx_grid_layout();

// The setup screen's main window.
void setup_window_build(uint8_t flag);
