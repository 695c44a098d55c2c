// The window-event queue, the key buffer, the mouse state and their consumers.
#include "core/window_events.h"

#include <cstring>

#include "core/config_store.h"
#include "core/log.h"

event_queue_t event_queue;
key_event_buffer_t key_event_buffer;
mouse_state_t mouse_state = {320, 240, 0, 0, 0, 0};
// Recursive, so a thread that already holds it can still call window_events_clear or
// window_events_frame.
std::recursive_mutex event_lock;

int32_t last_activation_time = 0;
int32_t last_key_code = 0;
int32_t last_scan_code = 0;
uint8_t escape_count = 0;
uint8_t gui_full_repaint = 0;

key_event taken_keys[KEY_BUFFER_SIZE];
int32_t taken_key_count = 0;

namespace {
// Private copy of the queue for one frame, so that handlers run without the lock while new events
// gather in event_queue.
window_event taken_events[EVENT_QUEUE_SIZE];
int32_t taken_event_count = 0;
}  // namespace

bool event_queue_full() { return event_queue.count >= EVENT_QUEUE_SIZE; }

// Entries keep their arrival order. A full queue drops the new event and returns false, which the
// window procedures here ignore.
bool event_queue_append(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam) {
  if (event_queue.count >= EVENT_QUEUE_SIZE) return false;
  event_queue.entries[event_queue.count++] = {window, message, wparam, lparam};
  return true;
}

int32_t setup_window_proc(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam) {
  switch (message) {
    case WM_MOVE:
      gui_full_repaint = 1;
      return 1;
    case WM_ERASEBKGND:
      gui_full_repaint = 1;
      return 0;
    case WM_SETCURSOR:
      return 1;
    case WM_MOUSEWHEEL:
      event_queue_append(window, message, wparam, lparam);
      return 0;
    default:
      // Win32 numbers the mouse messages in one consecutive block, so a single range test takes
      // moves and button messages up to the middle button's press.
      if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDOWN) {
        event_queue_append(window, message, wparam, lparam);
        return 0;
      }
      return 1;
  }
}

int32_t output_window_proc(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam) {
  // Until title_locked is set, every message gets 1, with nothing queued and no repaint requested.
  if (!title_locked) return 1;
  switch (message) {
    case WM_MOVE:
      gui_full_repaint = 1;
      return 1;
    case WM_ACTIVATE:
    case WM_KILLFOCUS:
      event_queue_append(window, message, wparam, lparam);
      return 1;
    case WM_ERASEBKGND:
      gui_full_repaint = 1;
      return 0;
    case WM_SETCURSOR:
      return 1;
    // Key messages are answered here but not queued; keys reach key_event_buffer through
    // keyboard_hook_proc instead.
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return 0;
    case WM_MOUSEWHEEL:
    case WM_APPCOMMAND:
      event_queue_append(window, message, wparam, lparam);
      return 0;
    default:
      if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDOWN) {
        event_queue_append(window, message, wparam, lparam);
        return 0;
      }
      return 1;
  }
}

int32_t keyboard_hook_proc(int32_t code, uint32_t wparam, const kbd_hook_record* rec) {
  // Windows passes code 0 when the record describes a key; with another code or a null record
  // nothing is read or stored.
  if (code != 0 || !rec) return 0;
  if (key_event_buffer.count < KEY_BUFFER_SIZE) {
    key_event& k = key_event_buffer.entries[key_event_buffer.count++];
    k.down = (rec->flags & KEYF_UP) ? 0 : 1;
    k.scan = static_cast<uint8_t>(rec->scan_code);
    k.flags = static_cast<uint8_t>(rec->flags & 0x0F);
    k.key = static_cast<uint8_t>(rec->vk_code);
  }
  // These are updated even when the buffer is full, and keep the wide codes where a buffer entry
  // holds only the low byte.
  last_key_code = static_cast<int32_t>(rec->vk_code);
  last_scan_code = static_cast<int32_t>(rec->scan_code);
  return 0;
}

void window_drop_file(const char* path) { (void)path; }

void handle_window_event(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam) {
  if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) {
    // Both halves are signed 16-bit positions, and the casts restore the sign: lparam 0xFFF60014
    // gives x 20 and y -10.
    mouse_state.x = static_cast<int16_t>(lparam & 0xFFFF);
    mouse_state.y = static_cast<int16_t>(lparam >> 16);
    mouse_state.left = (wparam & MK_LBUTTON) ? 1 : 0;
    mouse_state.right = (wparam & MK_RBUTTON) ? 1 : 0;
    mouse_state.middle = (wparam & MK_MBUTTON) ? 1 : 0;
  } else if (message == WM_MOUSEWHEEL) {
    // The high word is a signed distance in units of 120: 240 gives 2, -120 gives -1, and less
    // than one unit truncates to 0.
    mouse_state.wheel = static_cast<int16_t>(wparam >> 16) / 120;
  }
}

void poll_keyboard() { taken_key_count = 0; }

void poll_mouse() { mouse_state.wheel = 0; }

void window_events_clear() {
  std::lock_guard<std::recursive_mutex> g(event_lock);
  event_queue.count = 0;
  key_event_buffer.count = 0;
}

void window_events_frame() {
  {
    // Copying and resetting under one hold of the lock means an event added under the same lock
    // cannot fall between the two and be lost.
    std::lock_guard<std::recursive_mutex> g(event_lock);
    taken_event_count = event_queue.count;
    memcpy(taken_events, event_queue.entries, sizeof(window_event) * static_cast<size_t>(taken_event_count));
    taken_key_count = key_event_buffer.count;
    memcpy(taken_keys, key_event_buffer.entries, sizeof(key_event) * static_cast<size_t>(taken_key_count));
    event_queue.count = 0;
    key_event_buffer.count = 0;
  }
  // The lock is already released here, and events are handled in the order they were queued.
  for (int32_t i = 0; i < taken_event_count; i++) {
    const window_event& e = taken_events[i];
    handle_window_event(e.window, e.message, e.wparam, e.lparam);
  }
  poll_keyboard();
  poll_mouse();
}
