// The TIMELINE window: the timeline rows as preset icons on a zoomable time
// ruler, the cursor and loop markers, play, stop and loop buttons, the music
// switch and the save link; the one-line TIMELINE PRESET window inside it
// edits the current row.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"

struct timeline_view_record {
  int32_t cursor;    // ms
  int32_t scale;     // 16..1000
  int32_t position;  // 0..2048
  int32_t duration;  // ms the position slider spans
};

extern gui_window timeline_window, timeline_preset_window;
extern uint8_t timeline_window_shown;
extern timeline_view_record timeline_view;
extern int32_t timeline_current_row;
extern int32_t timeline_edit_time, timeline_edit_xfade_time;
extern widget_time_ruler timeline_ruler;
extern picture tml_title, tml_cursor, tml_buttons;

void timeline_window_open();
void timeline_add_slot_row(int32_t bank, int32_t slot);
void timeline_add_named_row(const char* name);
void timeline_replace_preset(int32_t bank, int32_t slot);
// Button 0 play, 1 stop, 2 loop start at the cursor, 3 loop end at the cursor.
void timeline_button(int32_t button);
// The previous (0) or next (1) row becomes the current row.
void timeline_step(int32_t entry);
void timeline_row_select(int32_t row);
void timeline_row_delete();
// Ruler geometry: the x (pixels from the ruler's left) of a time, -1 when not
// shown, and the time of a pixel.
int64_t timeline_x_of(int64_t time);
int64_t timeline_time_of(int64_t x);
void timeline_ruler_redraw();
