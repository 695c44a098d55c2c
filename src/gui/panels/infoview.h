// The info view: a small window of the performer GUI with five monitor panels
// under a strip of picture tabs (histogram of the output frame, an empty
// panel, the records that came due, the newest log entries, the newest MIDI
// messages). Engine thread only.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/picture.h"

extern gui_window infoview_window;
extern widget_callback infoview_watch_item;
extern widget_custom infoview_frame_item;
extern widget_custom infoview_panel_item;
extern widget_picture_tabs infoview_tabs_item;

extern int32_t infoview_tab;
extern int32_t infoview_scroll;
// Change mark of the panel: the source's value at its last drawing (a node
// address or a time); -1 and 0 force a redraw.
extern intptr_t infoview_shown;

extern picture infoview_text_picture;       // 8-bit, 152 x 35
extern picture infoview_histogram_picture;  // 32-bit, 152 x 42
extern picture infoview_tabs_picture;

extern int32_t histogram_counts[3 * 256];   // blue, green, red
extern int32_t histogram_columns[148];
extern uint8_t histogram_shades[34][34];    // [row][level]

void histogram_tables_fill();
void infoview_open();
void infoview_frame_draw(int32_t x, int32_t y, widget_custom* item);
void infoview_panel_draw(int32_t x, int32_t y, widget_custom* item);
void infoview_tab_select(int32_t tab);
void infoview_watch(int32_t bit);
