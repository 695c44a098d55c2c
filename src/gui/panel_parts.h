// Pieces of the source and tool panels: the record initialisers their item
// tables repeat and the pads' cross backdrop.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "gui/source_panel.h"

struct source_ctx;

// A toggle whose two labels are "<name>~166~#05#~160~~161~" (off) and
// "<name>~166~#01#~162~~163~" (on), both with the help text "^HELP^".
#define PANEL_TOGGLE(flag, name) \
  widget_toggle { flag, -1, {name "~166~#05#~160~~161~", "^HELP^"}, {name "~166~#01#~162~~163~", "^HELP^"} }

// A vertical slider of w x h cells over an integer, with no help text unless
// one is given.
inline widget_slider panel_slider(const char* label, uint8_t w, uint8_t h, int32_t min, int32_t max, int32_t* value,
                                  const char* help = "") {
  return {.label = label, .w = w, .h = h, .min = min, .max = max, .value = value, .last = -1, .help = help};
}

// A number item over value in min..max with the given help text.
inline widget_number panel_number(const char* label, int32_t min, int32_t max, int32_t* value, const char* help) {
  return {.label = label, .min = min, .max = max, .value = value, .last = -1, .help = help};
}

// A colour picker over three channel fields, with the help text "^HELP^".
inline widget_colour_picker panel_colour_picker(int32_t* r, int32_t* g, int32_t* b) {
  return {.r = r, .g = g, .b = b, .last = -1, .help = "^HELP^"};
}

// A choice or spinner (widget_choice_cb, widget_spinner_cb) over get and set
// callbacks with the given entries (at most ITEM_ENTRIES_MAX).
template <typename Widget>
Widget panel_choices(int32_t (*get)(), void (*set)(int32_t), std::initializer_list<choice_entry> entries) {
  Widget c{};
  c.get = get;
  c.set = set;
  c.last = -1;
  for (const choice_entry& e : entries)
    if (c.count < ITEM_ENTRIES_MAX) c.entries[c.count++] = e;
  return c;
}

inline widget_xy_pad panel_pad(int32_t size, int32_t lo_x, int32_t hi_x, int32_t lo_y, int32_t hi_y, int32_t home_x,
                               int32_t home_y, int32_t* x, int32_t* y, void (*backdrop)(widget_xy_pad*)) {
  return {.w = size, .h = size, .x_min = lo_x, .x_max = hi_x, .y_min = lo_y, .y_max = hi_y, .x_home = home_x,
          .y_home = home_y, .x = x, .y = y, .last_x = -1, .last_y = -1, .help = "^HELP^", .draw_hook = backdrop};
}

// A text menu of the given entries (at most ITEM_ENTRIES_MAX; later ones are
// dropped) whose chosen entry's index goes to choose.
widget_text_menu panel_text_menu(void (*choose)(int32_t), std::initializer_list<placed_text> entries);
// The picture sources' step menu: "prev" (entry 0) and "next" (entry 1) five
// cells apart.
widget_text_menu panel_prev_next(void (*choose)(int32_t));


// Level 128 in column 32 of every row and in every pixel of row 32 of the
// pad's one-byte face: a grey cross through the centre of a 65 x 65 pad.
void panel_pad_cross(widget_xy_pad* pad);

// Releases what an earlier build of the panel made (item resources, item
// nodes, title) and sets the window up afresh with window_init.
void panel_window_begin(gui_window* window, const char* title);
// The same, then the shared header item (kept in *header) at cell (0, 0).
void panel_window_begin(gui_window* window, const char* title, widget_custom* header);
// The shared header item, kept in *header, added at cell (0, 0).
void panel_header_add(gui_window* window, widget_custom* header);
// The panel of a source without settings: the window set up afresh with
// window_init, the header alone, made the source's panel and created.
void panel_header_only(source_ctx* ctx, gui_window* window, const char* title, widget_custom* header);

// One vertical slider of a panel's table: its cell, label, width in cells,
// range and field.
struct panel_bar {
  int x, y;
  const char* label;
  uint8_t width;
  int32_t min, max;
  int32_t* value;
};
// sliders[i] becomes bar i's slider, eight cells high, added at its cell.
void panel_add_bars(gui_window* window, widget_slider* sliders, const panel_bar* bars, int count);

// The "col" link: the low bytes of the red, green and blue of the colors
// tool's current colour (entry 0 of tool_colours).
void panel_colour_take(uint8_t* r, uint8_t* g, uint8_t* b);
