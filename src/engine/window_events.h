// Everything the window system delivers (window messages, key events, mouse
// messages, dropped files) travels from the main thread to the engine thread
// through the records here and is turned into actions once per frame.
#pragma once
#include <cstdint>
#include <mutex>

#include "core/gui_surface_state.h"
#include "core/window_state.h"
#include "platform/window_messages.h"

struct window_event {
  uint32_t window;   // window identifier
  uint32_t message;
  uint32_t wparam;
  uint32_t lparam;
};

constexpr int EVENT_QUEUE_SIZE = 1024;
struct event_queue_t {
  window_event entries[EVENT_QUEUE_SIZE];
  int32_t count;
};

struct key_event {
  uint8_t down;   // 1 press, 0 release
  uint8_t scan;   // low byte of the PC set-1 scan code
  uint8_t flags;  // low four flag bits; bit 0 marks an extended key
  uint8_t key;    // virtual-key code
};

constexpr int KEY_BUFFER_SIZE = 128;
struct key_event_buffer_t {
  key_event entries[KEY_BUFFER_SIZE];
  int32_t count;
};

struct mouse_state_t {
  int32_t x, y;     // client coordinates of the last mouse message
  int32_t wheel;    // whole notches of the last wheel message
  int32_t left, right, middle;
};

extern event_queue_t event_queue;
extern key_event_buffer_t key_event_buffer;
extern mouse_state_t mouse_state;
// Guards event_queue, key_event_buffer and mouse_state.
extern std::recursive_mutex event_lock;

extern int32_t last_activation_time;
extern uint8_t escape_count;

// Appends one message unless the queue is full; false when it was dropped.
bool event_queue_append(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam);
bool event_queue_full();

// Window procedures: the platform layer hands every translated message of a
// window to the procedure of its kind. The result follows the classic rules
// (0 handled; the default otherwise); nothing acts on it here.
int32_t setup_window_proc(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam);
int32_t output_window_proc(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam);
// The keyboard hook: code 0 records the key; returns 1 when the key would be
// swallowed (kept from the rest of the system).
int32_t keyboard_hook_proc(int32_t code, uint32_t wparam, const kbd_hook_record* rec);
// One dropped file, from the output window's drop message (main thread). The
// name waits for window_events_frame, which hands it to preset_drop on the
// engine thread.
void window_drop_file(const char* path);

// Engine-thread consumers.
void handle_window_event(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam);
void poll_keyboard();
void poll_mouse();
// Focus came back: modifiers cleared, the tray left, the cursor and focus
// set up again.
void window_restore_sequence();
// Forgets what the mouse poll saw last (its first call starts afresh).
void mouse_poll_reset();

// Frame step 1 on the engine thread: under event_lock, take the queued window
// events, the dropped files, the key events and the mouse state and empty the
// queue and key buffer; then hand the drops to preset_drop and the events to
// handle_window_event, run poll_keyboard and, unless in_tray, poll_mouse.
void window_events_frame();
// Empties event_queue and key_event_buffer (under event_lock).
void window_events_clear();

// Key events taken this frame (read by poll_keyboard).
extern key_event taken_keys[KEY_BUFFER_SIZE];
extern int32_t taken_key_count;
