// The engine's GUI screen: while a display has the GUI role (and the GUI is
// not the windowed one), the control GUI runs on a surface of that monitor's
// desktop size (at least the panels' layout size) with the output preview,
// the info view, the runtime setup and structure windows, the view selector
// and the performer panels.
#pragma once
#include <cstdint>

// The control GUI has a display (the screen is set up).
extern uint8_t gui_visible;
extern uint32_t* gui_screen_surface;
extern int32_t gui_screen_width, gui_screen_height;

// True when the configuration gives a display the GUI role outside the
// windowed GUI.
bool gui_screen_wanted();
// The surface for a monitor: its size, but never below what the panels'
// layout needs (1568 x 896); a smaller monitor shows it scaled down whole.
// Without a monitor (0 x 0) the layout's size.
void gui_screen_size(int32_t monitor_w, int32_t monitor_h, int32_t* w, int32_t* h);
// Engine start-up, after the post-effects set-up and before the displays:
// makes the surface, sets the GUI up on it and opens the windows. Does
// nothing unless gui_screen_wanted(). 0 when no surface could be made.
int gui_screen_setup();
// Builds the performer panels, in this order: the modules' panels, the
// SOURCE and TOOL windows, the slot selection, the icon bar, the mixer, the
// presets, the timeline and the post-effect windows.
void performer_panels_open();
// Every frame before the flip: the preview, then the full GUI pass.
void gui_screen_frame();
// frame_out scaled into the preview box (640 x the preview height, at the
// preview column and top) of a surface.
void gui_screen_preview_draw(uint32_t* surface, int32_t pitch);
// Releases the surface (the GUI display shows frame_out again).
void gui_screen_close();
