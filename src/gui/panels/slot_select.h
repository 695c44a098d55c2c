// Which slot the GUI edits: five slot tabs, Alt+F1..F4 and, with the lock on,
// the post-effect chain of the same number. One window "SLOT SELECT" holds
// the tabs, the lock toggle and the key hotspot.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"

extern gui_window slot_select_window;
extern widget_picture_tabs slot_tabs;
extern picture slot_tabs_picture;
// 1 while slot and post-effect chain are chosen together.
extern uint8_t slot_lock;

void slot_select_open();
// 0..4 chooses that slot; 5..9 is the linked form from pfx_window_select.
void gui_slot_select(int32_t index);
// Alt+F1..F4 choose slots 0..3.
void gui_slot_key();
