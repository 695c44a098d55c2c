// Everything the window system delivers (window messages, key events, mouse
// messages, dropped files) travels from the main thread to the engine thread
// through the records here and is turned into actions once per frame.
//
// Message numbers are this program's own constants; they keep the classic
// window-message values so that mouse messages are 0x200..0x209 and a wheel
// delta counts 120 per notch.
#pragma once
#include <cstdint>
#include <mutex>

#include "core/gui_surface_state.h"
#include "core/window_state.h"

enum : uint32_t {
  WM_MOVE = 0x0003,
  WM_ACTIVATE = 0x0006,
  WM_KILLFOCUS = 0x0008,
  WM_ERASEBKGND = 0x0014,
  WM_SETCURSOR = 0x0020,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCOMMAND = 0x0112,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MBUTTONDBLCLK = 0x0209,
  WM_MOUSEWHEEL = 0x020A,
  WM_DROPFILES = 0x0233,
  WM_APPCOMMAND = 0x0319,
};
enum : uint32_t { SC_CLOSE = 0xF060, SC_RESTORE = 0xF120 };
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// Button bits of a mouse message's wparam.
enum : uint32_t { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10 };
// Flag bits of a key event as the keyboard hook sees them.
enum : uint32_t { KEYF_EXTENDED = 0x01, KEYF_ALTDOWN = 0x20, KEYF_UP = 0x80 };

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

// What the keyboard hook receives for one key event.
struct kbd_hook_record {
  uint32_t vk_code;
  uint32_t scan_code;
  uint32_t flags;   // KEYF_* bits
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
