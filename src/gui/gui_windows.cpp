// Windows, their walks and the input router. A source panel's items are bound
// to the source's one static parameter block and the post-effect panels to one
// edit block; around every routed event the selected slot's and chain's blocks
// are swapped in and out, so the panels edit what the GUI has selected.
#include "gui/gui_windows.h"

#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/source_host.h"
#include "gui/cells.h"
#include "gui/gui_items.h"
#include "gui/gui_state.h"

// Keeps the registered windows in one linked list and sends each draw, update, hide or mouse pass
// to their items through gui_element_dispatch. Handlers take no coordinates: the cell origin, area
// and pointer are set in the shared gui_state before a placed dispatch and put back afterwards. A
// window is initialised, given items, has them created, and is registered if it is to receive
// routed events. An item that sets gui_state.capture during a mouse pass is remembered and gets
// the following mouse events first.
gui_window* window_list = nullptr;

namespace {

// Copies the placement fields of gui_state on construction and writes them back when the scope
// ends, so a walk can move origin and pointer per item and still leave the caller's values intact
// on every exit.
struct saved_place {
  int32_t origin_x, origin_y, area_width, area_height, pointer_x, pointer_y;
  saved_place() {
    origin_x = gui_state.origin_x;
    origin_y = gui_state.origin_y;
    area_width = gui_state.area_width;
    area_height = gui_state.area_height;
    pointer_x = gui_state.pointer_x;
    pointer_y = gui_state.pointer_y;
  }
  ~saved_place() {
    gui_state.origin_x = origin_x;
    gui_state.origin_y = origin_y;
    gui_state.area_width = area_width;
    gui_state.area_height = area_height;
    gui_state.pointer_x = pointer_x;
    gui_state.pointer_y = pointer_y;
  }
};

void place_item(const gui_window* w, const gui_item* it) {
  gui_state.area_width = w->w;
  gui_state.area_height = w->h;
  // Items are stored relative to their window while the origin is absolute: a window at cell 10
  // with an item at cell 3 gives origin 13.
  gui_state.origin_x = w->x + it->x;
  gui_state.origin_y = w->y + it->y;
}

void walk(gui_window* w, uint8_t mode) {
  saved_place keep;
  for (gui_item* it = w->first; it; it = it->next) {
    if (!it->visible) continue;
    place_item(w, it);
    gui_element_dispatch(mode, it);
  }
}

void record_capture(const gui_item* it) {
  if (gui_state.captured) return;
  // The position is kept in pixels, so origin cell 13 is stored as 104. The first capture wins:
  // later calls return early until the router clears the captured flag.
  gui_state.captured_item = {it->type, 8 * gui_state.origin_x, 8 * gui_state.origin_y, it->visible, it->data};
  gui_state.captured = 1;
}

gui_item* find_item(gui_window* w, const void* data) {
  // A window that was not registered yields no item, so item_hide and item_show do nothing on it.
  if (!w || !w->registered) return nullptr;
  for (gui_item* it = w->first; it; it = it->next)
    if (it->data == data) return it;
  return nullptr;
}

void blocks_save() {
  slot_params_save(gui_slot);
  slot_posteffect_save(gui_chain);
}

void blocks_restore() {
  slot_params_restore(gui_slot);
  slot_posteffect_restore(gui_chain);
}

}  // namespace

namespace {

// Drops the item records and the title a build left, so building a window
// again (a panel reopened, the setup screen shown anew) does not lose them.
// What the items made at ITEM_CREATE is their owners' to free
// (window_free_items first): by now their records may already be rebuilt.
void drop_items_and_title(gui_window* window) {
  for (gui_item* it = window->first; it;) {
    // The link is read before the record holding it is freed.
    gui_item* next = it->next;
    free(it);
    it = next;
  }
  window->first = nullptr;
  free(window->title);
  window->title = nullptr;
}

}  // namespace

void window_init(gui_window* window, const char* title, int x, int y, int w, int h) {
  drop_items_and_title(window);
  char* copy = nullptr;
  const size_t n = strlen(title ? title : "");
  // The extra zeroed byte ends the copied string. If the allocation fails the title stays null,
  // and the window is still set up. The registration fields are not touched, so a registered
  // window that is built again keeps its place in the list.
  if (alloc_zeroed(&copy, static_cast<int32_t>(n + 1))) memcpy(copy, title ? title : "", n);
  window->title = copy;
  window->x = x;
  window->y = y;
  window->w = w;
  window->h = h;
  window->shown = 0;
  window->first = nullptr;
}

void window_register(gui_window* window) {
  // A second registration must not append the window again, because that would link the list back
  // into itself. New windows go to the tail, so registration order is also the order of updates
  // and event routing.
  if (!window || window->registered) return;
  window->registered = 1;
  window->next_registered = nullptr;
  gui_window** at = &window_list;
  while (*at) at = &(*at)->next_registered;
  *at = window;
}

gui_item* window_add_item(gui_window* window, int x, int y, void* data, int type) {
  gui_item* it = nullptr;
  // Null tells the caller that no record was appended; the existing list is unchanged.
  if (!alloc_zeroed(&it, sizeof(gui_item))) return nullptr;
  *it = {static_cast<uint32_t>(type), x, y, 1, data, nullptr};
  gui_item** at = &window->first;
  while (*at) at = &(*at)->next;
  *at = it;
  return it;
}

void window_add_layout(gui_window* window, const layout_row* rows) {
  for (const layout_row* r = rows; r && r->type != -1; r++) window_add_item(window, r->x, r->y, r->data, r->type);
}

void window_create_items(gui_window* window) {
  // Creation and freeing reach hidden items too and set no origin, unlike the walks that draw and
  // update.
  for (gui_item* it = window->first; it; it = it->next) gui_element_dispatch(ITEM_CREATE, it);
}

void window_free_items(gui_window* window) {
  for (gui_item* it = window->first; it; it = it->next) gui_element_dispatch(ITEM_FREE, it);
}

void window_draw(gui_window* window) {
  window->shown = 1;
  walk(window, ITEM_DRAW);
}

void window_update(gui_window* window) { walk(window, ITEM_UPDATE); }

void windows_update_all() {
  for (gui_window* w = window_list; w; w = w->next_registered)
    if (w->shown) walk(w, ITEM_UPDATE);
}

void window_hide(gui_window* window) {
  window->shown = 0;
  // Only windows at the top row starting at cell 20 or less have their cells cleared; others are
  // merely marked as not shown.
  if (window->x <= 20 && window->y == 0) cells_clear(window->x, 0, window->w, window->h);
}

void window_mouse(gui_window* window) {
  if (!window->shown) return;
  saved_place keep;
  for (gui_item* it = window->first; it; it = it->next) {
    if (!it->visible) continue;
    place_item(window, it);
    // Only the item's own offset is subtracted, so the pointer must already be relative to the
    // window on entry. With pointer 50 and an item at cell 3, the handler sees 50 - 24 = 26.
    gui_state.pointer_x = keep.pointer_x - 8 * it->x;
    gui_state.pointer_y = keep.pointer_y - 8 * it->y;
    gui_element_dispatch(ITEM_MOUSE, it);
    if (gui_state.capture) {
      record_capture(it);
      break;
    }
  }
}

// Routes one event by one of three paths: key events to hotspots, mouse events to a capturing
// item, or mouse events to the windows under the pointer. The block save and restore enclose all
// three, so no path may return early.
void gui_mouse_dispatch() {
  saved_place keep;
  const int32_t px = gui_state.pointer_x, py = gui_state.pointer_y;
  const bool key = gui_state.event_kind == GUI_EVENT_KEY || gui_state.event_kind == GUI_EVENT_APP_COMMAND;
  blocks_save();
  if (key && !gui_keyboard_grab) {
    for (gui_window* w = window_list; w; w = w->next_registered) {
      if (!w->shown) continue;
      // Key events have no position, so neither origin nor pointer is set up for the hotspots.
      for (gui_item* it = w->first; it; it = it->next)
        if (it->visible && it->type == item_hotspot) gui_element_dispatch(ITEM_MOUSE, it);
    }
  } else if (gui_state.capture) {
    // The capturing item is replayed from its recorded type and data, so a drag continues when the
    // pointer leaves its window. For a recorded x of 104 and a pointer at 130, the origin is 13
    // and the local pointer 26. The handler itself ends this route by clearing gui_state.capture.
    gui_item copy{gui_state.captured_item.type, 0, 0, gui_state.captured_item.visible, gui_state.captured_item.data,
                  nullptr};
    gui_state.origin_x = gui_state.captured_item.x / 8;
    gui_state.origin_y = gui_state.captured_item.y / 8;
    gui_state.pointer_x = px - gui_state.captured_item.x;
    gui_state.pointer_y = py - gui_state.captured_item.y;
    gui_element_dispatch(ITEM_MOUSE, &copy);
  } else {
    gui_state.captured = 0;
    bool stop = false;
    for (gui_window* w = window_list; w && !stop; w = w->next_registered) {
      if (!w->shown || !w->first) continue;
      // The far edges are exclusive: a window at cell 10 with width 5 takes pixels 80 to 119.
      if (px < 8 * w->x || px >= 8 * (w->x + w->w) || py < 8 * w->y || py >= 8 * (w->y + w->h)) continue;
      for (gui_item* it = w->first; it; it = it->next) {
        if (!it->visible) continue;
        place_item(w, it);
        gui_state.pointer_x = px - 8 * gui_state.origin_x;
        gui_state.pointer_y = py - 8 * gui_state.origin_y;
        // Every visible item of a hit window gets the event and tests its own area; a capture
        // stops both loops, so windows later in the list are not asked.
        gui_element_dispatch(ITEM_MOUSE, it);
        if (gui_state.capture) {
          record_capture(it);
          stop = true;
          break;
        }
      }
    }
  }
  blocks_restore();
}

void item_hide(gui_window* window, const void* data) {
  gui_item* it = find_item(window, data);
  if (!it || !it->visible) return;
  saved_place keep;
  place_item(window, it);
  // The item is dispatched while still marked visible, and the flag drops only afterwards.
  gui_element_dispatch(ITEM_HIDE, it);
  it->visible = 0;
}

void item_show(gui_window* window, const void* data) {
  gui_item* it = find_item(window, data);
  if (!it || it->visible) return;
  {
    // The inner scope puts the placement back before the item is marked visible. Drawing happens
    // whether or not the window itself is shown.
    saved_place keep;
    place_item(window, it);
    gui_element_dispatch(ITEM_DRAW, it);
  }
  it->visible = 1;
}

void windows_forget_all() {
  gui_window* w = window_list;
  while (w) {
    // The next link is saved before it is cleared. Items, titles and shown flags survive, and each
    // window can be registered again.
    gui_window* next = w->next_registered;
    w->registered = 0;
    w->next_registered = nullptr;
    w = next;
  }
  window_list = nullptr;
}
