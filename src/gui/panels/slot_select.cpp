// Slot selection: tabs, lock and the Alt+F1..F4 keys.
#include "gui/panels/slot_select.h"

#include "core/data_files.h"
#include "core/log.h"
#include "core/source_host.h"
#include "gui/gui_state.h"
#include "gui/panels/pfx_windows.h"
#include "gui/panels/slot_windows.h"

// Switches the GUI from one slot to another and keeps the tabs, the slot windows and, with the
// lock on, the post-effect chain in step. Tab clicks arrive in gui_slot_select and Alt+F1..F4 in
// gui_slot_key; both hand over to slot_switch. A choice that starts from the chain side arrives as
// 5 to 9 and is not sent back, which keeps the two sides from calling each other without end.
gui_window slot_select_window;
picture slot_tabs_picture{};
uint8_t slot_lock = 0;
widget_picture_tabs slot_tabs{5,
                              0,
                              0,
                              &slot_tabs_picture,
                              8,
                              0,
                              gui_slot_select,
                              0,
                              {{0, 0, 60, 7, nullptr},
                               {65, 0, 125, 7, nullptr},
                               {130, 0, 190, 7, nullptr},
                               {195, 0, 244, 7, nullptr},
                               {255, 0, 283, 7, nullptr}}};

namespace {

widget_toggle lock_item{&slot_lock, -1, {"lock~166~#05#~160~~161~", nullptr}, {"lock~166~#01#~162~~163~", nullptr}};
widget_hotspot key_item{gui_slot_key, 0};

// Scan codes of F1..F4.
constexpr uint8_t SCAN_F1 = 0x3B;

// Steps 2 to 5 of a selection: the old slot's parameters go back, the new
// slot's are loaded, and its window is shown in its colour.
void slot_switch(int32_t slot) {
  // Must run while gui_slot still names the old slot.
  slot_params_restore(gui_slot);
  // An index outside 0 to 4 leaves gui_slot alone, so the steps below then work on the same slot
  // again.
  if (slot >= 0 && slot <= 4) gui_slot = slot;
  slot_params_save(gui_slot);
  slot_paper_apply(gui_slot);
  // The slot windows share one place on the screen, so the others are hidden before the chosen one
  // is drawn.
  for (int32_t i = 0; i < SLOT_WINDOW_COUNT; i++)
    if (i != gui_slot) window_hide(&slot_windows[i]);
  if (gui_slot >= 0 && gui_slot < SLOT_WINDOW_COUNT) window_draw(&slot_windows[gui_slot]);
}

}  // namespace

void slot_select_open() {
  picture_free(&slot_tabs_picture);
  data_read_picture("vexaline\\gui\\slot_tabs.tga", &slot_tabs_picture, -1, -1);
  slot_tabs.selected = gui_slot >= 0 && gui_slot <= 4 ? gui_slot : 0;
  window_init(&slot_select_window, "SLOT SELECT", 81, 59, 47, 2);
  window_register(&slot_select_window);
  const layout_row rows[] = {
      {0, 0, &slot_tabs, item_picture_tabs},
      {37, 0, &lock_item, item_toggle},
      {0, 0, &key_item, item_hotspot},
      {0, 0, nullptr, -1},
  };
  window_add_layout(&slot_select_window, rows);
  window_create_items(&slot_select_window);
  window_draw(&slot_select_window);
}

void gui_slot_select(int32_t index) {
  const bool linked = index >= 5;
  if (linked) {
    log_line("> gui < slot %d chosen with its chain", index - 5);
    index -= 5;
    // No tab was clicked in this case, so the highlight is moved here: index 7 becomes slot 2 and
    // tab 2.
    slot_tabs.selected = index;
    slot_tabs.redraw = gui_state.redraw_frames;
  }
  slot_switch(index);
  if (slot_lock && !linked) pfx_window_select(index + 4);
}

void gui_slot_key() {
  if (gui_state.event_kind != GUI_EVENT_KEY || !gui_state.key_alt) return;
  // F2 has scan code 0x3C, which gives slot 1. Other keys fall outside 0 to 3, and the key of the
  // slot already chosen does nothing.
  const int32_t slot = gui_state.scan_code - SCAN_F1;
  if (slot < 0 || slot > 3 || slot == slot_tabs.selected) return;
  slot_switch(slot);
  if (slot_lock) pfx_window_select(slot + 4);
  slot_tabs.selected = slot;
  slot_tabs.redraw = gui_state.redraw_frames;
}
