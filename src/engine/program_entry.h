// Program entry on the main thread: command-line words, single instance,
// data pack, configuration, render size, and the two roads (setup screen or
// engine). The flags the main thread shares with the engine thread are core
// state (core/program_state.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/program_state.h"

struct platform_window_desc;

// The main window: the output's kind at (0, 0) in the render size, taking
// dropped files.
platform_window_desc main_window_desc(uint8_t visible);

// The engine cannot start (no memory, no output window): the text is shown to
// the user, the main loop ends and the program leaves with a non-zero code.
void program_fail(const char* text);
// The text given to program_fail, null while nothing failed.
const char* program_failure();

// The words of the command line after the program name (argv[1..]).
// 1 when `fhd` or `hdr` was given: the word then beats the file's size.
extern uint8_t cmdline_size_word;
void cmdline_read_words(int count, const char* const* words);
// Chooses frame_width, frame_height and frame_res_class from the store.
void render_size_choose();
// Brings the chosen render size down to one the renderer's textures and this
// process's memory can take (a log line and a message box say so).
void render_size_fit_machine();
// Adds the lines of a key=value configuration file to the store, in order;
// returns the number of lines read, -1 when the file does not exist.
int config_file_load(const char* path);

// Without a pack: true, with the file's disk path (dat/...) in `missing`
// (cap bytes), when the one file the show cannot play without is not there:
// the script the `replay` key names.
bool show_file_missing(char* missing, size_t cap);

// Holds SIGINT and SIGTERM back until program_main installs their handler:
// for the program's first instant, before any constructor runs.
void program_hold_stop_signals();
// The whole entry; returns the process exit code.
int program_main(int argc, char** argv);
// Notes that the program moved on: a frame or a loop pass while it runs, a
// step of its stop. A stop signal that comes again while the stop goes on
// leaves it to finish; only a stop that made no step for STOP_HANG_MS ends
// at once on a repeated signal, with code 1.
void program_progress();
constexpr uint32_t STOP_HANG_MS = 5000;
// Starts the engine thread, pumps the main thread's messages every 5 ms
// until the engine has stopped.
void run_engine();
