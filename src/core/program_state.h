// The program's shared state: the command-line choices, the main window, and
// the flags the main thread shares with the engine thread, which every layer
// may read.
#pragma once
#include <atomic>
#include <cstdint>

// Command-line choices.
extern uint8_t setup_mode;         // 1 run the setup screen, 0 run the engine
extern int32_t cmdline_windowed;   // 1 windowed GUI
extern int32_t cmdline_display;    // 0 primary display, 1 second display
extern int32_t cmdline_size;       // 4 1920x1080, 2 1280x720
extern uint8_t cmdline_adapter;    // 1 first adapter, 0 second

extern char program_path[2048];
extern int32_t desktop_width, desktop_height;

// The program's main window and the full-screen window the displays use
// (window identifiers of the platform layer, 0 none). The main thread makes
// the main window while the engine thread already runs and reads it on every
// log line (the title follows the log), so it is read and written whole.
extern std::atomic<uint32_t> main_window;
// The long window title every window of the program carries.
extern const char* const long_window_title;
extern uint32_t fullscreen_window;

// Flags one thread writes while another polls them; sequentially consistent,
// so what the engine thread did before raising engine_running (windows,
// displays, workers) is seen by the main thread once it sees the flag.
// 0 running, 1 quit asked (waiting for Y or N), 2 stop.
extern std::atomic<uint8_t> quit_state;
// Raise the quit question (0 to 1) and answer it no (1 to 0), each in one
// atomic step, so a stop a signal sets meanwhile (2) is never lowered.
void quit_ask();
void quit_cancel();

// Set while the setup screen's loop runs: its keys and MIDI reach the GUI
// whatever the configuration says of `interactive`, and Escape asks first.
extern std::atomic<uint8_t> setup_screen_on;

extern std::atomic<uint8_t> pump_running;
extern std::atomic<uint8_t> engine_running;
extern std::atomic<uint8_t> app_in_background;

// 0 640x480, 1 800x600, 2 1280x720, 3 1024x768, 4 1920x1080, 5 4096x2160, 6 other.
extern int32_t frame_res_class;
