// The platform layer: the only code that talks to the window system, the
// audio device, the joystick, MIDI, the decoders and the GPU. Everything else
// sees plain records and the window-message constants of
// platform/window_messages.h. What the platform delivers (window messages,
// keys, dropped files, MIDI messages) goes to function pointers its callers
// hand in; it never names them.
//
// Threads: the window system belongs to the main thread (the one that called
// platform_init). Other threads ask for window work through platform_call,
// which the main thread serves inside platform_pump_events and
// platform_main_wait; called on the main thread it runs at once.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/window_messages.h"

enum : uint32_t {
  PLATFORM_VIDEO = 1,
  PLATFORM_AUDIO = 2,
  PLATFORM_JOYSTICK = 4,
};

// Starts the requested services. Without a display the video runs on an
// off-screen driver and the audio on a silent or file driver, so the same code
// runs headless. Returns 0 on success.
int platform_init(uint32_t services);
void platform_shutdown();
bool platform_is_main_thread();
// True when the video runs without a real screen.
bool platform_headless();
// True when the video runs without a real screen only because none could be
// opened: no driver was named (SDL_VIDEODRIVER) and no display answered.
bool platform_screen_missing();
const char* platform_video_driver();
const char* platform_audio_driver();

// Milliseconds of a steady clock (the system millisecond timer); one clock
// read, safe in a signal handler.
uint32_t platform_ticks_ms();
void platform_sleep_ms(int ms);

// ---- receivers ----
// A window procedure: one translated message of a window. The result follows
// the classic rules (0 handled); the platform does not act on it.
using platform_window_proc = int32_t (*)(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam);
// The keyboard hook: every key event, code 0; returns 1 when the key would be
// swallowed (the platform does not act on it).
using platform_key_hook = int32_t (*)(int32_t code, uint32_t wparam, const kbd_hook_record* rec);
// Where platform_pump_events delivers. A null entry drops what it would
// receive; a null full never stops the pump.
struct platform_receivers {
  platform_window_proc output_proc;     // messages of WINDOW_OUTPUT windows
  platform_window_proc setup_proc;      // messages of WINDOW_SETUP windows
  platform_key_hook key_hook;           // key events of every window
  void (*drop_file)(const char* path);  // a file dropped on an output window that takes drops
  bool (*full)();                       // true while the receiver has no room for another message
};
// Installs the receivers (a copy is kept; null installs none) and returns the
// ones they replace. Done once, before the first pump; never while the main
// thread pumps.
platform_receivers platform_set_receivers(const platform_receivers* receivers);

// ---- main thread ----
// Pumps window-system events one at a time while the receivers have room
// (full returns false): mouse and window events go to the window procedures,
// key events to the keyboard hook, dropped files to drop_file. The receivers
// run on this thread, so the caller holds whatever lock guards their records.
void platform_pump_events();
// Waits up to ms milliseconds while serving requests from other threads.
void platform_main_wait(int ms);
// Runs fn(arg) on the main thread and returns when it has run.
void platform_call(void (*fn)(void*), void* arg);
// Queues fn(arg) to run on the main thread and returns at once; false (and fn
// never runs) when the main thread is not serving requests.
bool platform_post(void (*fn)(void*), void* arg);

// ---- windows (any thread; the work runs on the main thread) ----
enum window_kind : uint8_t {
  WINDOW_OUTPUT = 0,   // engine windows: messages go to the output procedure
  WINDOW_SETUP = 1,    // the setup window: the setup procedure, its picture unscaled
  WINDOW_SPLASH = 2,   // borderless, on top, no messages
};
struct platform_window_desc {
  const char* title;
  int32_t x, y, width, height;  // x or y -1 centre on the display
  window_kind kind;
  uint8_t visible;
  uint8_t borderless;
  uint8_t topmost;
  uint8_t accept_drops;
  int32_t monitor;              // display index the window opens on
};
// Returns the window identifier, 0 on failure.
uint32_t platform_window_create(const platform_window_desc* desc);
void platform_window_destroy(uint32_t window);
bool platform_window_exists(uint32_t window);
void platform_window_show(uint32_t window, bool show);
// Iconifies the window: it keeps its task-bar entry, unlike a hidden one.
void platform_window_minimize(uint32_t window);
// Whether the window is mapped (shown), minimised or not.
bool platform_window_shown(uint32_t window);
void platform_window_set_title(uint32_t window, const char* title);
void platform_window_place(uint32_t window, int32_t x, int32_t y, int32_t width, int32_t height);
void platform_window_client_size(uint32_t window, int32_t* width, int32_t* height);
void platform_window_raise(uint32_t window);
void platform_window_set_topmost(uint32_t window, bool on);
void platform_window_grab_keyboard(uint32_t window, bool on);
// Full screen on monitor at width x height (a fitted window larger than the
// monitor at the monitor's own size); when the window system refuses the
// mode, the window covers the monitor at its own size and shows its picture
// whole, scaled with its aspect kept, as a fitted window does. 0 on success.
int platform_window_fullscreen(uint32_t window, int32_t monitor, int32_t width, int32_t height);
// Leaves full screen (the desktop mode comes back).
void platform_window_windowed(uint32_t window);
// On: the window shows its picture whole, scaled with its aspect kept (bars
// where the shapes differ), and the pointer positions of its messages are
// picture coordinates. Off (the default): the picture fills the window.
void platform_window_fit(uint32_t window, bool on);
// The window that has the keyboard focus, 0 when none of ours.
uint32_t platform_focus_window();
void platform_cursor_show(bool show);
void platform_mouse_capture(bool on);

// The window's picture: a width x height 32-bit surface (B, G, R, A bytes).
// draw receives the locked pixels and the pitch in bytes, then the picture is
// shown (with vertical sync where the display offers it). 0 on success.
using platform_draw_fn = void (*)(uint8_t* pixels, int32_t pitch, void* user);
int platform_window_present(uint32_t window, int32_t width, int32_t height, platform_draw_fn draw, void* user);
// Copies rectangles of a top-down pixel area (pitch bytes a row) to the window
// picture and shows it; rects null means the whole area. The setup window
// shows the picture unscaled at its top left; other windows scale it.
struct platform_rect {
  int32_t x, y, width, height;
};
int platform_window_update(uint32_t window, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                           const platform_rect* rects, int32_t count);
// Shows a whole picture in the window by the cheapest way its renderer
// offers (written straight into the window's surface where only a software
// renderer exists, else a streaming texture), scaled to the window; 0 on
// success. The choice is logged once per renderer.
int platform_window_show_picture(uint32_t window, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch);
// Reads the window's shown picture back (width x height x 4 bytes); 0 on success.
int platform_window_read(uint32_t window, uint8_t* pixels, int32_t width, int32_t height);

// The largest texture side the window system's renderer takes (the renderer
// the windows get); 0 when it names no limit or none could be made.
int32_t platform_texture_side_max();

// A modal message with one OK button (logged when no screen exists). A stop
// signal closes it (none shows after one), and it never outlives the program.
void platform_message_box(const char* title, const char* text);

// ---- displays ----
int32_t platform_display_count();
// Position and size of a monitor; 0 on success.
int platform_display_bounds(int32_t monitor, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
const char* platform_display_name(int32_t monitor);
void platform_desktop_size(int32_t* width, int32_t* height);

// ---- keyboard translation ----
// Virtual-key code, PC set-1 scan code and extended flag of a window-system
// key (its scancode number); false for keys without a translation.
bool platform_key_translate(int32_t scancode, uint32_t* vk, uint32_t* scan, uint32_t* extended);

// Synthetic input for tests: queued like the window system's own events and
// translated by the next platform_pump_events.
void platform_inject_key(int32_t scancode, bool down, bool alt);
void platform_inject_mouse_motion(uint32_t window, int32_t x, int32_t y, uint32_t buttons);
void platform_inject_mouse_button(uint32_t window, int32_t button, bool down, int32_t x, int32_t y);
void platform_inject_wheel(uint32_t window, int32_t notches);
void platform_inject_focus(uint32_t window, bool gained);

// ---- process ----
// Holds the single-instance lock file; false when another copy holds it.
bool platform_instance_lock();
void platform_instance_unlock();
// Starts this program again with the given words; 0 on success.
int platform_restart(const char* const* words, int count);
// Hands an address to the desktop's opener (xdg-open, started with an
// argument vector, never a shell); 0 when it was started.
int platform_open_url(const char* url);
// The program's own file; 0 on success.
int platform_program_path(char* out, size_t cap);
// SIGTERM, SIGINT and SIGHUP call fn from the signal handler (it may only
// store to a lock-free atomic), so the program can end in order instead of
// mid-frame. Installed whatever SIGTERM's and SIGINT's inherited disposition
// (an ignored SIGINT included); a SIGHUP that came ignored (nohup) stays
// ignored. Null restores the default.
void platform_on_terminate(void (*fn)());
// A file-size limit (ulimit -f) no longer ends the process: a write past it
// fails with EFBIG, which the writers meet as a full disk.
void platform_file_size_signal_ignore();
// Holds SIGINT, SIGTERM and SIGHUP back (blocks them on the calling thread)
// until platform_on_terminate installs a handler, which then takes one that
// came meanwhile (an ignored SIGHUP is dropped then). A blocked signal is
// kept even while its inherited disposition is to ignore it, and does not
// end the process by default either. For the program's first instant, before
// any constructor runs.
void platform_hold_stop_signals();
// Loads the media libraries (decoders and containers) on the first call;
// every call answers whether all of them loaded. A library that cannot be
// loaded gives one warning in all, and no video file opens then
// (VIDEO_OPEN_LIBRARIES).
bool platform_media_libraries_load();
// Ends the process at once with code (no clean-up of other threads).
[[noreturn]] void platform_exit_now(int code);
// Number of processors.
int platform_cpu_count();

// ---- audio ----
// One output device, 48000 Hz stereo float; mix is called on the audio thread
// to fill frames stereo frames. 0 on success. A driver that finds no device
// to open plays silently: mix is then called at the device's pace all the
// same, its output left unheard.
constexpr int PLATFORM_AUDIO_RATE = 48000;
using platform_mix_fn = void (*)(float* out, int frames, void* user);
int platform_audio_open(platform_mix_fn mix, void* user);
void platform_audio_close();
bool platform_audio_is_open();
// Locks out the mix callback while slot data changes.
void platform_audio_lock();
void platform_audio_unlock();
// Receives decoded sound as the decoder makes it: runs of interleaved stereo
// 16-bit frames at 48000 Hz (valid during the call); false stops the decode.
using platform_audio_sink = bool (*)(const int16_t* samples, int64_t frames, void* user);
// Asked before every read of the file being decoded: true ends the decode.
using platform_audio_stop = bool (*)(void* user);
// File bytes read without a frame coming out of them that end a decode (with
// a log line): a file of zeros or noise of gigabytes is not music.
constexpr int64_t PLATFORM_AUDIO_MAX_SILENT_READ = int64_t(32) << 20;
// Decodes a file's first audio stream into sink, on the calling thread,
// reading no more than the size the file reported at the open; stop (may be
// null) can end it between reads. 0 when at least one frame was delivered
// and the decode reached the end or the sink stopped it; 1 otherwise.
int platform_audio_decode(const char* path, platform_audio_sink sink, platform_audio_stop stop, void* user);
// The same from a file's bytes in memory.
int platform_audio_decode_memory(const uint8_t* data, int64_t size, platform_audio_sink sink, void* user);
// Encodes interleaved float samples of 1 or 2 channels (stereo unless told)
// into an MP3 file; 0 on success.
int platform_audio_encode_mp3(const char* path, const float* interleaved, int64_t frames, int rate, int bit_rate,
                              int channels = 2);

// ---- joystick ----
// Position of joystick 1 (axes 0..65535, 32767 centred) and its button bits;
// 0 on success, non-zero without a joystick.
int platform_joystick_read(int32_t* x, int32_t* y, uint32_t* buttons);
// Tests put a stand-in joystick in place of the device (null to remove).
using platform_joystick_fn = int (*)(int32_t* x, int32_t* y, uint32_t* buttons);
void platform_joystick_override(platform_joystick_fn fn);

// ---- MIDI ----
// Number of MIDI input ports, -1 when no sequencer exists.
int platform_midi_port_count();
// Name of input port n; 0 on success.
int platform_midi_port_name(int port, char* out, size_t cap);
// One message of an open input port, on the MIDI driver's thread: its bytes
// (size is at least 1; more than 3 for a system-exclusive message).
using platform_midi_in_fn = void (*)(int port, const uint8_t* bytes, size_t size);
// Opens input port n and hands each of its messages to deliver; 0 on success.
int platform_midi_open_input(int port, platform_midi_in_fn deliver);
void platform_midi_close_inputs();
int platform_midi_input_count();
// Output ports: count (-1 without a sequencer), names, and one open output
// for short messages. Callers serialise their sends.
int platform_midi_output_count();
int platform_midi_output_name(int port, char* out, size_t cap);
int platform_midi_open_output(int port);
void platform_midi_send_short(uint32_t status, uint32_t data1, uint32_t data2);
void platform_midi_close_output();
