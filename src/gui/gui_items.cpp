// The item dispatcher: one handler per item type, by the type number the
// layout tables store. Type 32 and types above 38 do nothing.
#include "gui/gui_items.h"

#include "gui/gui_windows.h"

namespace {

using item_handler = void (*)(uint8_t mode, void* data);

// The type number is the row index, so the rows must stay in the order of the item_type values:
// type 15 reads row 15, item_knob_handler. A row left out in the middle would shift the later
// types onto the wrong handlers, and the array bound would fill the end with null without a
// compile error.
const item_handler handlers[item_type_count] = {
    item_slider_handler,           // 0
    item_number_handler,           // 1
    item_colour_choice_handler,    // 2
    item_link_handler,             // 3
    item_choice_cb_handler,        // 4
    item_text_handler,             // 5
    item_text_cb_handler,          // 6
    item_custom_handler,           // 7
    item_picture_tabs_handler,     // 8
    item_text_menu_handler,        // 9
    item_subwindow_handler,        // 10
    item_picture_handler,          // 11
    item_callback_handler,         // 12
    item_colour_picker_handler,    // 13
    item_jog_handler,              // 14
    item_knob_handler,             // 15
    item_toggle_handler,           // 16
    item_xy_pad_handler,           // 17
    item_touchpad_axis_handler,    // 18
    item_spinner_handler,          // 19
    item_hotspot_handler,          // 20
    item_text_entry_handler,       // 21
    item_cell_grid_handler,        // 22
    item_number_cb_handler,        // 23
    item_spinner_cb_handler,       // 24
    item_picture_buttons_handler,  // 25
    item_drag_list_handler,        // 26
    item_xy_pad_cb_handler,        // 27
    item_spinner_fn_handler,       // 28
    item_knob_cb_handler,          // 29
    item_gen_select_handler,       // 30
    item_slider_cb_handler,        // 31
    nullptr,                       // 32: no item
    item_number_fmt_handler,       // 33
    item_spinner_tab_handler,      // 34
    item_float_handler,            // 35
    item_menu_bar_handler,         // 36
    item_time_ruler_handler,       // 37
    item_timecode_handler,         // 38
};

}  // namespace

// The record travels as a void pointer, so nothing here can tell whether item->data really is the
// record that item->type stands for; whoever fills the item must pair them.
void gui_element_dispatch(uint8_t mode, gui_item* item) {
  if (!item || item->type >= item_type_count || mode > ITEM_FREE) return;
  const item_handler h = handlers[item->type];
  // A null row and an item without a record are both skipped, so a handler called from here gets a
  // non-null data pointer.
  if (h && item->data) h(mode, item->data);
}

void gui_items_setup() {
  items_knob_setup();
  items_picture_setup();
}
