// The GUI state record, set-up and per-pass presentation.
#include "gui/gui_state.h"

#include <cstddef>
#include <cstring>

#include "core/engine_settings.h"
#include "core/log.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"

// Brings the shared GUI record to a known start and then presents one pass at a time: gui_present
// stores the target surface, renders the cells and updates the windows. gui_setup has to come
// first, since it sizes the cells, clip area and GUI bounds that the pointer helpers rely on.
uint8_t gui_ready = 0;
uint8_t gui_keyboard_grab = 0;
char debug_text_buffer[DEBUG_TEXT_SIZE];

void gui_keyboard_grab_set(uint8_t on) {
  gui_keyboard_grab = on;
  // The keyboard poll keeps its text-entry rules while the GUI holds the keys.
  engine_settings.gui_text_entry = on;
}

void gui_setup(uint8_t flag) {
  log_line("> gui setup < init");
  gui_hooks_install();
  if (gui_state.surface_width <= 0 || gui_state.surface_height <= 0) {
    gui_state.surface_width = gui_state.width;
    gui_state.surface_height = gui_state.height;
  }
  const int32_t sw = gui_state.surface_width, sh = gui_state.surface_height;
  // Clears one contiguous run, from sprite_buffer through key_shift inclusive, so the field order
  // in the record decides what is reset. The surface size is saved before and written back after.
  const size_t from = offsetof(gui_state_record, sprite_buffer);
  const size_t to = offsetof(gui_state_record, key_shift) + sizeof gui_state.key_shift;
  memset(reinterpret_cast<uint8_t*>(&gui_state) + from, 0, to - from);
  gui_state.surface_width = sw;
  gui_state.surface_height = sh;
  gui_state.windowed = flag == 0 ? 1 : 0;
  gui_state.gui_width = sw;
  gui_state.gui_height = sh;
  cells_init(sw, sh);
  // Whole cells of 8 pixels; a remainder is dropped, so 1030 pixels give 128.
  gui_state.area_width = sw / 8;
  gui_state.area_height = sh / 8;
  gui_state.origin_x = gui_state.origin_y = 0;
  gui_state.sprite_x = 512;
  gui_state.sprite_y = 384;
  gui_state.capture = 0;
  gui_state.clip_x0 = 0;
  gui_state.clip_y0 = 0;
  // Inclusive edge: a width of 1024 gives 1023.
  gui_state.clip_x1 = sw - 1;
  gui_state.clip_y1 = sh - 1;
  gui_state.redraw_frames = 2;
  gui_third_column = 0;
  gui_keyboard_grab_set(0);
  gui_patterns_load();
  gui_items_setup();
  gui_ready = 1;
  if (flag == 0) setup_window_build(0);
}

void gui_present(uint32_t* surface, int, int pitch) {
  gui_state.surface = surface;
  gui_state.pitch = pitch;
  // Rendering precedes the updates, so cells changed by an update show in the next pass.
  cells_render(surface, pitch);
  windows_update_all();
}

void gui_cursor_set(int x, int y) {
  if (x < 0) x = 0;
  if (x > gui_state.gui_width - 1) x = gui_state.gui_width - 1;
  if (y < 0) y = 0;
  if (y > gui_state.gui_height - 1) y = gui_state.gui_height - 1;
  gui_state.sprite_x = x;
  gui_state.sprite_y = y;
}

// All four edges count as inside: 0 to 7 covers 8 pixels.
int gui_mouse_in(int x0, int y0, int x1, int y1) {
  return gui_state.pointer_x >= x0 && gui_state.pointer_x <= x1 && gui_state.pointer_y >= y0 &&
         gui_state.pointer_y <= y1;
}

void gui_text_cursor_set(int x, int y) { cells_cursor_set(gui_state.origin_x + x, gui_state.origin_y + y); }
void gui_text_cursor_show() { cells_cursor_on(); }
void gui_text_cursor_hide() { cells_cursor_off(); }
