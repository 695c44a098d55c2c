// The view selector: the items that belong to the GUI's 640 x 480 output
// preview: nine picture tabs choosing the view (which layer or mix the preview
// shows and which input target takes the pointer), Shift+F1..F8 as their
// shortcuts, a two-pixel frame in the view's colour, the input targets'
// pointer markers and the preview's mouse handling. They stand in one window,
// "PREVIEW", over the preview.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/picture.h"

extern gui_window view_selector_window;
extern widget_picture_tabs view_tabs_item;
extern widget_custom preview_frame_item;
extern widget_hotspot view_keys_item;
extern widget_custom preview_markers_item;
extern widget_callback preview_markers_refresh_item;

extern picture view_tabs_picture;
extern picture preview_strip_picture;
extern picture preview_marker_picture;
extern uint8_t preview_frame_pending;
extern const uint8_t view_tab_codes[9];
// The key command's flag that Shift+F12 toggles (read by nothing else).
extern uint8_t view_key_flag;

// Loads the pictures and builds, registers and draws the window.
void view_selector_open();
void view_tab_select(int32_t tab);
void view_keys();
void preview_frame_draw(int32_t x, int32_t y, widget_custom* item);
void preview_markers_draw(int32_t x, int32_t y, widget_custom* item);
void preview_mouse(int32_t x, int32_t y, widget_custom* item);
void preview_markers_refresh(int32_t bit);
