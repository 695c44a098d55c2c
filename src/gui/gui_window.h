// TEMPORARY FORM of the GUI window builder, kept until the GUI toolkit is
// built: windows hold their item list and the item records that panels bind,
// but nothing is drawn and the create pass only resets each item's shown value.
#pragma once
#include <cstdint>

enum : uint8_t {
  item_number = 1,
  item_text_cb = 6,
  item_custom = 7,
  item_toggle = 16,
};

struct gui_item {
  uint8_t type;
  int32_t x, y;       // cell relative to the window
  uint8_t visible;
  void* record;
  gui_item* next;
};

struct gui_window {
  char* title;        // heap copy
  int32_t x, y, w, h; // cells
  uint8_t shown;
  gui_item* first;
};

// Custom item callbacks: (x, y, record), pixels in update and mouse mode,
// cells in draw mode.
using item_callback_fn = void (*)(int32_t x, int32_t y, void* record);
using item_text_fn = const char* (*)();

struct widget_custom {
  int32_t countdown;
  item_callback_fn update;
  item_callback_fn draw;
  item_callback_fn mouse;
  int32_t draw_countdown;
};

struct widget_number {
  const char* label;
  int32_t min, max;
  int32_t* value;
  int32_t last;
  const char* help;
};

struct widget_text_cb {
  char text[512];
  item_text_fn callback;
  int32_t word1, word2;
  const char* click_text;
};

struct widget_toggle {
  uint8_t* value;
  int32_t last;
  const char* off_label;
  const char* off_help;
  const char* on_label;
  const char* on_help;
};

// Title copied; the window starts hidden and without items. A window built
// again drops its old item list first.
void window_init(gui_window* window, const char* title, int32_t x, int32_t y, int32_t w, int32_t h);
gui_item* window_add_item(gui_window* window, int32_t x, int32_t y, void* record, uint8_t type);
void window_create_items(gui_window* window);

// Shared header callbacks of every source panel.
void source_panel_frame_draw(int32_t x, int32_t y, void* record);
void source_panel_cells_clear(int32_t x, int32_t y, void* record);
