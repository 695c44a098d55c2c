// TEMPORARY FORM of the GUI window builder, kept until the GUI toolkit is
// built: see gui_window.h.
#include "gui/gui_window.h"

#include <cstdlib>
#include <cstring>

namespace {

// Builds a window's item list and resets what its items last showed, without drawing anything.
// window_init frees the earlier list and title, so the struct has to be zeroed or built before.
// window_add_item then appends records in call order, and window_create_items walks the finished
// list.
void drop_items(gui_window* window) {
  gui_item* item = window->first;
  while (item) {
    gui_item* next = item->next;
    free(item);
    item = next;
  }
  window->first = nullptr;
}

}  // namespace

void window_init(gui_window* window, const char* title, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!window) return;
  drop_items(window);
  free(window->title);
  window->title = strdup(title ? title : "");
  window->x = x;
  window->y = y;
  window->w = w;
  window->h = h;
  window->shown = 0;
}

gui_item* window_add_item(gui_window* window, int32_t x, int32_t y, void* record, uint8_t type) {
  if (!window) return nullptr;
  auto* item = static_cast<gui_item*>(calloc(1, sizeof(gui_item)));
  if (!item) return nullptr;
  item->type = type;
  item->x = x;
  item->y = y;
  item->visible = 1;
  item->record = record;
  gui_item** tail = &window->first;
  while (*tail) tail = &(*tail)->next;
  *tail = item;
  return item;
}

void window_create_items(gui_window* window) {
  if (!window) return;
  for (gui_item* item = window->first; item; item = item->next) {
    // The item type decides what the untyped record is cast to, so both must agree. -1 replaces
    // the last shown value; other item types are left untouched.
    if (item->type == item_number) static_cast<widget_number*>(item->record)->last = -1;
    if (item->type == item_toggle) static_cast<widget_toggle*>(item->record)->last = -1;
  }
}

void source_panel_frame_draw(int32_t, int32_t, void*) {}
void source_panel_cells_clear(int32_t, int32_t, void*) {}
