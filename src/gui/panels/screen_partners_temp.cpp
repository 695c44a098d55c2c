// TEMPORARY: idle stand-ins for the mixer key commands' values and the
// performer panels until their owners land (weak: the owner's form wins).
#include "gui/panels/screen_partners_temp.h"

#include <cstring>

#include "gui/gui_windows.h"

__attribute__((weak)) uint8_t info_view_on = 0;
__attribute__((weak)) uint8_t pointer_picture_on = 0;
__attribute__((weak)) uint8_t monoscope_on = 0;
__attribute__((weak)) int32_t state_browse_index = 0;
__attribute__((weak)) uint8_t command_line_enabled = 0;
__attribute__((weak)) uint8_t command_line_open = 0;
__attribute__((weak)) char command_line_text[65] = {};
__attribute__((weak)) int32_t master_volume = 0;
__attribute__((weak)) uint8_t gui_visible = 0;
__attribute__((weak)) uint8_t presets_window_shown = 0;
__attribute__((weak)) uint8_t timeline_window_shown = 0;

__attribute__((weak)) gui_window* performer_window(const char* title) {
  // Registered windows are found by their title; none of the performer
  // windows is built yet, so this finds nothing until they are.
  for (gui_window* w = window_list; w; w = w->next_registered)
    if (w->title && strcmp(w->title, title) == 0) return w;
  return nullptr;
}

__attribute__((weak)) void performer_windows_open() {}
