// TEMPORARY: the show flags of the presets and timeline windows and the
// lookup of the panels not built yet, which the full repaint draws again.
#pragma once
#include <cstdint>

struct gui_window;

// Registered window by title, null while not built.
gui_window* performer_window(const char* title);
extern uint8_t presets_window_shown;
extern uint8_t timeline_window_shown;
