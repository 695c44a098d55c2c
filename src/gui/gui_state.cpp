// TEMPORARY FORM of the control GUI's entry points, kept until the GUI is
// built: the state record exists, the set-up only marks the GUI ready, and
// nothing is drawn (the setup screen stays empty).
#include "gui/gui_state.h"

gui_state_record gui_state;
uint8_t gui_ready = 0;
char debug_text_buffer[DEBUG_TEXT_SIZE];

void gui_setup(uint8_t) {
  gui_state.screen_width = gui_state.width;
  gui_state.screen_height = gui_state.height;
  gui_ready = 1;
}

void gui_present(uint32_t*, int, int) {}
void gui_mouse_dispatch() {}

void gui_cursor_set(int x, int y) {
  if (x > gui_state.width - 1) x = gui_state.width - 1;
  if (y > gui_state.height - 1) y = gui_state.height - 1;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  gui_state.input.x = x;
  gui_state.input.y = y;
}

void font_printf(picture*, uint8_t, int, int, int, const char*, ...) {}
void font_draw_glyph_b(picture*, int, int, uint8_t, const char*, ...) {}

// The post-effect panels do not exist yet: the GUI never counts as shown.
uint8_t gui_shown = 0;
uint8_t gui_values_refresh = 0;
int32_t gui_cached_values[3];
int32_t gui_chain = 0;
int32_t gui_pfx_tab = 0;
void pfx_grid_layout() {}
