// The setup screen's launcher window "SETUP MAIN": full screen or windowed,
// one of two render sizes, WATCH to start the show again with the matching
// command-line words, two local pages, the December greeting, and the key
// handler that also drives the configuration editor's pages and prompts.
#pragma once
#include <cstdint>
#include <ctime>

#include "gui/gui_windows.h"

extern uint8_t setup_fullscreen;   // 1 full screen, 0 windowed
extern uint8_t setup_size_choice;  // 0 1920x1080, 1 1280x720
extern uint8_t setup_adapter;      // 1 first adapter, 0 second
extern gui_window setup_window;

// What the launcher calls outside itself; tests put stand-ins in place.
struct setup_screen_hooks {
  int (*spawn)(const char* const* words, int count);  // starts the program again
  int (*open_url)(const char* url);
  time_t (*clock)();
};
extern setup_screen_hooks setup_screen_calls;

void setup_key_handler();
void setup_watch();
void setup_relaunch();
// Starts the program again with the launcher's words (full screen or
// windowed, size, adapter) after hiding the setup window.
void setup_launch();
// After save & run: the display and adapter words only, so the size the
// user just saved decides; all three when the saved file names no render
// size (the size the page showed).
void setup_launch_saved();
// The launcher's words, e.g. {"fs", "hdr", "fgpu"}.
void setup_launch_words(const char* words[3]);
void setup_open_production_page();
void setup_open_maker_page();
const char* setup_banner_text(int32_t arg, uint8_t* force);
// Whether a UTC calendar time falls on 23 to 27 December.
bool setup_greeting_day(time_t t);
