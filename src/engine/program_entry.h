// Program entry on the main thread: command-line words, single instance,
// data pack, configuration, render size, and the two roads (setup screen or
// engine), plus the flags the main thread shares with the engine thread.
#pragma once
#include <atomic>
#include <cstdint>

struct platform_window_desc;

// Command-line choices.
extern uint8_t setup_mode;         // 1 run the setup screen, 0 run the engine
extern int32_t cmdline_windowed;   // 1 windowed GUI
extern int32_t cmdline_display;    // 0 primary display, 1 second display
extern int32_t cmdline_size;       // 4 1920x1080, 2 1280x720
extern uint8_t cmdline_adapter;    // 1 first adapter, 0 second

extern char program_path[2048];
extern int32_t desktop_width, desktop_height;

// The program's main window and the full-screen window the displays use
// (window identifiers of the platform layer, 0 none).
extern uint32_t main_window;
// The long window title every window of the program carries.
extern const char* const long_window_title;
// The main window: the output's kind at (0, 0) in the render size, taking
// dropped files.
platform_window_desc main_window_desc(uint8_t visible);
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

// The engine cannot start (no memory, no output window): the text is shown to
// the user, the main loop ends and the program leaves with a non-zero code.
void program_fail(const char* text);
// The text given to program_fail, null while nothing failed.
const char* program_failure();

// The words of the command line after the program name (argv[1..]).
void cmdline_read_words(int count, const char* const* words);
// Chooses frame_width, frame_height and frame_res_class from the store.
void render_size_choose();
// Adds the lines of a key=value configuration file to the store, in order;
// returns the number of lines read, -1 when the file does not exist.
int config_file_load(const char* path);

// The whole entry; returns the process exit code.
int program_main(int argc, char** argv);
// Starts the engine thread, pumps the main thread's messages every 5 ms
// until the engine has stopped.
void run_engine();
