// GUI windows: registered windows with their item lists, the walks that draw,
// update and hide them, and the router that hands input events to items.
#pragma once
#include <cstdint>

struct gui_item {
  uint32_t type;   // 0..38
  int32_t x, y;    // cell relative to the window
  uint8_t visible;
  void* data;
  gui_item* next;
};

struct gui_window {
  char* title;
  int32_t x, y, w, h;  // cells
  uint32_t shown;
  gui_item* first;
  gui_window* next_registered;
  uint8_t registered;
};

// One row of a window's layout table; the table ends with type -1.
struct layout_row {
  int32_t x, y;
  void* data;
  int32_t type;
};

extern gui_window* window_list;

void window_init(gui_window* window, const char* title, int x, int y, int w, int h);
void window_register(gui_window* window);
gui_item* window_add_item(gui_window* window, int x, int y, void* data, int type);
void window_add_layout(gui_window* window, const layout_row* rows);
void window_create_items(gui_window* window);
void window_free_items(gui_window* window);
void window_draw(gui_window* window);
void window_update(gui_window* window);
void windows_update_all();
void window_hide(gui_window* window);
void window_mouse(gui_window* window);
void item_hide(gui_window* window, const void* data);
void item_show(gui_window* window, const void* data);
// Forgets every registered window (tests and a second set-up).
void windows_forget_all();
