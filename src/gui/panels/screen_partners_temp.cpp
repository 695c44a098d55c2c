// TEMPORARY: idle stand-ins for the presets and timeline windows' show flags
// until those windows land (weak: the owner's form wins).
#include "gui/panels/screen_partners_temp.h"

#include <cstring>

#include "gui/gui_windows.h"

__attribute__((weak)) uint8_t presets_window_shown = 0;
__attribute__((weak)) uint8_t timeline_window_shown = 0;

gui_window* performer_window(const char* title) {
  for (gui_window* w = window_list; w; w = w->next_registered)
    if (w->title && strcmp(w->title, title) == 0) return w;
  return nullptr;
}
