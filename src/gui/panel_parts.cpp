/*
 * Fills in the item records and windows that source and tool panels have in common. A panel build
 * starts with panel_window_begin, which clears the window for reuse, and then adds items whose
 * records the caller supplies. panel_header_only goes further and also creates the items and
 * attaches the window to the source; after the other builders that is left to the caller.
 */
#include "gui/panel_parts.h"

#include <cstdlib>

#include "core/source_host.h"
#include "gui/gui_windows.h"
#include "gui/source_panel.h"
#include "gui/shared_colours.h"

widget_text_menu panel_text_menu(void (*choose)(int32_t), std::initializer_list<placed_text> entries) {
  widget_text_menu m{};
  m.choose = choose;
  for (const placed_text& e : entries)
    if (m.count < ITEM_ENTRIES_MAX) m.entries[m.count++] = e;
  return m;
}

widget_text_menu panel_prev_next(void (*choose)(int32_t)) {
  return panel_text_menu(choose, {{0, 0, "prev", ""}, {5, 0, "next", ""}});
}

void panel_pad_cross(widget_xy_pad* pad) {
  picture& f = pad->face;
  // Leaves a face without 8-bit pixels untouched. Row and column 32 exist only from a size of 33
  // up, hence the tests against 32.
  if (!f.pixels || f.type != 1) return;
  for (int32_t y = 0; y < f.height; ++y)
    if (f.width > 32) f.pixels[y * f.width + 32] = 128;
  if (f.height > 32)
    for (int32_t x = 0; x < f.width; ++x) f.pixels[32 * f.width + x] = 128;
}

void panel_window_begin(gui_window* window, const char* title) {
  // Must come before window_init, which starts the window afresh.
  window_free_items(window);
  window_init(window, title, 0, 0, 0, 0);
}

void panel_window_begin(gui_window* window, const char* title, widget_custom* header) {
  panel_window_begin(window, title);
  panel_header_add(window, header);
}

void panel_header_add(gui_window* window, widget_custom* header) {
  *header = source_panel_header();
  window_add_item(window, 0, 0, header, item_custom);
}

void panel_header_only(source_ctx* ctx, gui_window* window, const char* title, widget_custom* header) {
  window_init(window, title, 0, 0, 0, 0);
  panel_header_add(window, header);
  ctx->panel = window;
  window_create_items(window);
}

void panel_add_bars(gui_window* window, widget_slider* sliders, const panel_bar* bars, int count) {
  for (int i = 0; i < count; i++) {
    const panel_bar& b = bars[i];
    // The slider record is overwritten whole, so sliders needs room for count entries.
    sliders[i] = panel_slider(b.label, b.width, 8, b.min, b.max, b.value);
    window_add_item(window, b.x, b.y, &sliders[i], item_slider);
  }
}

void panel_colour_take(uint8_t* r, uint8_t* g, uint8_t* b) {
  *r = static_cast<uint8_t>(tool_colours[0].r);
  *g = static_cast<uint8_t>(tool_colours[0].g);
  *b = static_cast<uint8_t>(tool_colours[0].b);
}
