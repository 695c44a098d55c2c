// The window-event queue, the key buffer, the mouse state and their consumers.
#include "engine/window_events.h"

#include <cstdio>
#include <cstring>

#include "control/executor.h"
#include "control/midi_mixer.h"
#include "core/records.h"
#include "control/triggers.h"
#include "core/config_store.h"
#include "core/data_files.h"
#include "engine/displays.h"
#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "engine/program_entry.h"
#include "core/source_host.h"
#include "engine/splash.h"
#include "gui/gui_frame_full.h"
#include "gui/gui_state.h"
#include "gui/setup/config_writer.h"
#include "core/mixer_state.h"
#include "platform/platform.h"
#include "sources/dos/pc_machine.h"

// Takes in window messages, key events, pointer messages and dropped files as the platform
// delivers them, and turns them into actions once per frame. The receiving procedures mostly queue
// what they get, but set repaint, foreground and quit flags at once. window_events_frame copies
// the queues into the taken_ arrays under event_lock, then handles drops, window events, keys and
// the mouse, in that order, without the lock. handle_window_event folds pointer messages into
// mouse_state, which poll_mouse reads afterwards, so the events must come before the mouse poll.
// The in_tray setting ties the focus events together: losing the focus sets it, and
// window_restore_sequence clears it.
event_queue_t event_queue;
key_event_buffer_t key_event_buffer;
// Starts at 320, 240 with no button held and no wheel, so a poll before the first pointer message
// has a valid position.
mouse_state_t mouse_state = {320, 240, 0, 0, 0, 0};
// Recursive, so a thread that already holds it can still enter a function here that locks again,
// such as window_drop_file.
std::recursive_mutex event_lock;

// Value of engine_now at the last activation or restore. WM_KILLFOCUS compares against it to
// ignore a focus loss that follows too closely.
int32_t last_activation_time = 0;
// Counts Escapes pressed during start-up. The first five run the clean-up before the exit; from
// then on the exit is called directly.
uint8_t escape_count = 0;

// The frame's own copy of the key buffer, so keys can be acted on while the hook already fills the
// buffer for the next frame.
key_event taken_keys[KEY_BUFFER_SIZE];
int32_t taken_key_count = 0;

namespace {

window_event taken_events[EVENT_QUEUE_SIZE];
int32_t taken_event_count = 0;

// Dropped files wait here (under event_lock) for the engine thread: the drop
// arrives on the main thread, but what a dropped script does belongs to the
// engine thread alone.
constexpr int DROP_QUEUE_SIZE = 64;
// Counts the terminating zero, so the longest name that can wait is 259 characters.
constexpr size_t DROP_NAME_CAP = 260;
char dropped_names[DROP_QUEUE_SIZE][DROP_NAME_CAP];
int32_t dropped_count = 0;
char taken_drops[DROP_QUEUE_SIZE][DROP_NAME_CAP];
int32_t taken_drop_count = 0;

constexpr uint8_t VK_TAB = 0x09, VK_RETURN = 0x0D, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B,
                  VK_SNAPSHOT = 0x2C, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_F4 = 0x73, VK_F12 = 0x7B,
                  VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4,
                  VK_RMENU = 0xA5;

const char* const short_title = "Velmor";

// Every pointer message the handler reads, the middle button's release
// included: without it the button reads as held until the pointer moves, and a
// second press on the same spot is lost.
bool in_mouse_range(uint32_t message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK; }

// A window of ours taking the focus brings the program to the foreground at
// once, in the order of the window system's events: the keys that follow the
// focus in the same pump are the performer's, and waiting for the loop's next
// look at the focus would drop them.
void taking_focus(uint32_t wparam) {
  // Losing the focus does not set the flag here; an inactive notice leaves it as it was.
  if (wparam != WA_INACTIVE) app_in_background = 0;
}

}  // namespace

bool event_queue_full() { return event_queue.count >= EVENT_QUEUE_SIZE; }

bool event_queue_append(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam) {
  // When the queue is full the newest message is the one lost; those already queued keep their
  // order.
  if (event_queue.count >= EVENT_QUEUE_SIZE) return false;
  event_queue.entries[event_queue.count++] = {window, message, wparam, lparam};
  return true;
}

// Unlike output_window_proc this works whatever title_locked says, and closing the window stops
// the program without the quit question or a look at `fastquit`.
int32_t setup_window_proc(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam) {
  switch (message) {
    case WM_MOVE:
      gui_full_repaint = 1;
      return 1;
    case WM_ERASEBKGND:
      gui_full_repaint = 1;
      return 0;
    case WM_SETCURSOR:
      platform_cursor_show(true);
      return 1;
    case WM_ACTIVATE:
      taking_focus(wparam);
      return 1;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are for the window system's own use, so they are
      // masked off before comparing: 0xF063 & 0xFFF0 gives 0xF060, which is SC_CLOSE.
      if ((wparam & 0xFFF0) == SC_CLOSE) {
        quit_state = 2;
        return 0;
      }
      return 1;
    case WM_MOUSEWHEEL:
      event_queue_append(window, message, wparam, lparam);
      return 0;
    default:
      if (in_mouse_range(message)) {
        event_queue_append(window, message, wparam, lparam);
        return 0;
      }
      return 1;
  }
}

int32_t output_window_proc(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam) {
  // Until title_locked is set nothing is queued and each message gets the default result.
  if (!title_locked) return 1;
  switch (message) {
    case WM_MOVE:
      gui_full_repaint = 1;
      return 1;
    case WM_ACTIVATE:
      // The foreground flag changes at once for the keys that follow, while the queued copy lets
      // handle_window_event do the display work on the engine thread.
      taking_focus(wparam);
      event_queue_append(window, message, wparam, lparam);
      return 1;
    case WM_KILLFOCUS:
      event_queue_append(window, message, wparam, lparam);
      return 1;
    case WM_ERASEBKGND:
      gui_full_repaint = 1;
      return 0;
    case WM_SETCURSOR:
      if (gui_ready) platform_cursor_show(true);
      return 1;
    case WM_SYSCOMMAND:
      // Restoring may recreate displays, so it is queued for handle_window_event instead of being
      // done in the window procedure.
      if ((wparam & 0xFFF0) == SC_RESTORE) {
        event_queue_append(window, message, wparam, lparam);
        return 1;
      }
      if ((wparam & 0xFFF0) == SC_CLOSE) {
        // A stop already under way is never lowered to a question.
        if (ini_has("fastquit")) {
          quit_state = 2;
        } else {
          quit_ask();
        }
        return 0;
      }
      return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return 0;  // the keyboard arrives through the hook
    case WM_MOUSEWHEEL:
    case WM_APPCOMMAND:
      event_queue_append(window, message, wparam, lparam);
      return 0;
    default:
      if (in_mouse_range(message)) {
        event_queue_append(window, message, wparam, lparam);
        return 0;
      }
      return 1;
  }
}

void window_drop_file(const char* path) {
  if (!title_locked || !path) return;
  // A dropped file is a preset script; it must name a file inside the data
  // root, so a path from elsewhere is reduced to its name under the root.
  char name[DROP_NAME_CAP];
  const char* cwd_end = nullptr;
  char cwd[2048];
  if (current_directory(cwd, sizeof cwd) > 0) {
    size_t n = strlen(cwd);
    while (n > 0 && (cwd[n - 1] == '/' || cwd[n - 1] == '\\')) n--;
    if (n > 0 && strncmp(path, cwd, n) == 0 && (path[n] == '/' || path[n] == '\\')) cwd_end = path + n + 1;
  }
  const char* rel = cwd_end;
  if (!rel) {
    // An absolute path that is not below the current directory is refused; a relative one goes on
    // as it stands.
    if (data_name_is_absolute(path)) {
      log_line("WARNING (preset_drop) >> %s is outside the data folder", path);
      return;
    }
    rel = path;
  }
  // Equality is refused too because the terminating zero needs a byte: 259 characters fit, 260 do
  // not. The snprintf below therefore never cuts a name short.
  if (strlen(rel) >= sizeof name) {
    log_line("WARNING (preset_drop) >> name too long %s", rel);
    return;
  }
  snprintf(name, sizeof name, "%s", rel);
  char check[2048];
  // The disk path is built just for the check; what waits in the queue is the relative name.
  if (!data_disk_path(check, sizeof check, name, 0)) return;  // climbs out: refused and logged
  // Locked only now, so the path checks above do not hold up the engine thread.
  std::lock_guard<std::recursive_mutex> g(event_lock);
  if (dropped_count >= DROP_QUEUE_SIZE) {
    log_line("WARNING (preset_drop) >> too many files at once, %s left out", name);
    return;
  }
  memcpy(dropped_names[dropped_count++], name, sizeof name);
}

// Buffers each key except Alt+Tab for poll_keyboard, acts at once on a start-up Escape and on the
// snapshot key, and last decides from the window mode whether the key is swallowed. Swallowing
// does not undo the buffering, so the engine still sees such a key.
int32_t keyboard_hook_proc(int32_t code, uint32_t wparam, const kbd_hook_record* rec) {
  (void)wparam;
  if (code != 0 || !rec) return 0;
  const uint32_t vk = rec->vk_code;
  const bool alt = (rec->flags & KEYF_ALTDOWN) != 0;
  const bool down = (rec->flags & KEYF_UP) == 0;
  const bool alt_tab = vk == VK_TAB && alt;
  bool buffered = false;
  if (!alt_tab) {
    // A full buffer and a program in the background both leave `buffered` false, which the Escape
    // rule further down reads.
    if (key_event_buffer.count < KEY_BUFFER_SIZE && app_in_background == 0) {
      buffered = true;
      key_event& k = key_event_buffer.entries[key_event_buffer.count++];
      k.down = down ? 1 : 0;
      k.scan = static_cast<uint8_t>(rec->scan_code);
      // The mask keeps bit 0, the extended mark poll_keyboard needs to tell the two Return keys
      // apart. Press or release travels in k.down instead.
      k.flags = static_cast<uint8_t>(rec->flags & 0x0F);
      k.key = static_cast<uint8_t>(vk);
    }
    if (vk == VK_ESCAPE && down) {
      // Start-up is still running: leave at once. Once a stop is under way
      // (the lock drops again during the shutdown) a repeated Escape, as key
      // repeat sends while the shutdown takes its time, must not cut it short.
      if (!title_locked && quit_state != 2) {
        if (escape_count < 5) {
          escape_count++;
          if (splash_running) splash_abort();
          if (displays_ready) display_release_all();
          platform_instance_unlock();
        }
        platform_exit_now(1);
      }
      // The keyboard poll decides what a buffered Escape does: the question
      // without `fastquit`, the end of a recording, nothing in a text entry.
      // Stopping here too would end the show past all of them. An Escape the
      // buffer had no room for still quits by the same rule.
      if (!setup_screen_on && !buffered) {
        if (ini_has("fastquit")) {
          quit_state = 2;
        } else {
          quit_ask();
        }
      }
    }
    if (vk == VK_SNAPSHOT && down) engine_settings.snapshot_request = 1;
  }
  // Updated for every recorded call, Alt+Tab and keys the buffer did not take included.
  last_key_code = static_cast<int32_t>(vk);
  last_scan_code = static_cast<int32_t>(rec->scan_code);
  const bool windows_key = vk == VK_LWIN || vk == VK_RWIN;
  // In a window the system keeps nearly all its keys: F12 and Alt+F4 are swallowed, and the
  // Windows keys too unless setup_mode is on.
  if (engine_settings.gui_windowed) {
    if (vk == VK_F12 || (vk == VK_F4 && alt)) return 1;
    if (windows_key && !setup_mode) return 1;
    return 0;
  }
  // In full screen with app_switch_on at zero, every key is swallowed.
  if (!engine_settings.app_switch_on) return 1;
  if (alt_tab || (vk == VK_ESCAPE && alt) || windows_key) return 1;
  return 0;
}

namespace {

// The platform hands the messages of the engine's windows, their key events
// and dropped files to this file. They are installed while the program loads,
// before main, so every program and test linking the engine receives them
// from its first pump on, whoever made the windows.
constexpr platform_receivers window_receivers{output_window_proc, setup_window_proc, keyboard_hook_proc,
                                              window_drop_file, event_queue_full};
// The comma expression makes the call part of initialising a constant: the call runs first, then
// the constant becomes true. The record passed by address has static storage, so the pointer stays
// valid for the whole run.
[[maybe_unused]] const bool window_receivers_installed = (platform_set_receivers(&window_receivers), true);

}  // namespace

// ---------------------------------------------------------------- engine side

namespace {

// Callers fill in the gui_state fields of their event first, because the dispatch takes nothing
// but the kind from here.
void gui_dispatch_kind(int32_t kind) {
  gui_state.event_kind = kind;
  gui_mouse_dispatch();
}

}  // namespace

// Runs on activation messages even when the program was not in the tray; then it does little more
// than clear the modifiers. The display work must be done by the caller beforehand, as in_tray is
// cleared here.
void window_restore_sequence() {
  // The engine's GUI screen keeps the system pointer visible.
  if (!engine_settings.gui_windowed && !gui_ready) platform_cursor_show(false);
  // Keys released while the program was in the background are not buffered, so a Ctrl, Alt or
  // Shift held when the focus left would otherwise read as held for good.
  input_event.modifiers = 0;
  input_event.ctrl = input_event.left_ctrl = input_event.right_ctrl = 0;
  input_event.alt = input_event.left_alt = input_event.right_alt = 0;
  input_event.shift = 0;
  if (engine_settings.in_tray) {
    engine_settings.in_tray = 0;
    gui_full_repaint = 1;
    gui_repaint_request = gui_state.redraw_frames;
    platform_mouse_capture(true);
    if (engine_settings.gui_windowed) {
      platform_cursor_show(true);
      if (fullscreen_window) platform_window_raise(fullscreen_window);
      if (main_window) platform_window_raise(main_window);
    }
  }
}

namespace {

// A press and its release that arrive between two mouse polls (a touchpad
// tap) would cancel out: a button pressed since the last poll reads as held
// until that poll has seen it, and its release is applied after it.
bool button_pressed_unseen[3] = {};
// Both arrays are indexed 0 left, 1 right, 2 middle; handle_window_event and poll_mouse must agree
// on that order.
bool button_release_waiting[3] = {};

// For a tap between two polls, the press sets the state to 1 and marks it unseen, and the release
// only marks itself as waiting. poll_mouse then reads 1 and sets 0 at its end, so the next poll
// sees the release. A second press before the poll cancels the waiting release, so a quick double
// tap counts as one press.
void button_follow(int32_t* state, bool held, int index) {
  if (held) {
    if (*state == 0) button_pressed_unseen[index] = true;
    button_release_waiting[index] = false;
    *state = 1;
  } else if (button_pressed_unseen[index]) {
    button_release_waiting[index] = true;
  } else {
    *state = 0;
  }
}

void log_message(const char* what, uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam) {
  log_line("%s %x %x %x %x", what, window, message, wparam, lparam);
}

}  // namespace

void handle_window_event(uint32_t window, uint32_t message, uint32_t wparam, uint32_t lparam) {
  if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) {
    // The low and high halves of lparam are signed 16-bit numbers, so 0xFFFF is -1, a pointer just
    // left of or above the window. poll_mouse deals with negative values.
    mouse_state.x = static_cast<int16_t>(lparam & 0xFFFF);
    mouse_state.y = static_cast<int16_t>(lparam >> 16);
    // Each pointer message carries the state of all three buttons, so a plain move also corrects a
    // button whose own message was lost.
    button_follow(&mouse_state.left, (wparam & MK_LBUTTON) != 0, 0);
    button_follow(&mouse_state.right, (wparam & MK_RBUTTON) != 0, 1);
    button_follow(&mouse_state.middle, (wparam & MK_MBUTTON) != 0, 2);
    return;
  }
  switch (message) {
    case WM_MOUSEWHEEL:
      // The high half is signed, 120 to a notch: 0xFF88 is -120 and gives -1, while a partial turn
      // of 60 gives 0. The value replaces the previous one, so of several wheel messages in a
      // frame the last counts.
      mouse_state.wheel = static_cast<int16_t>(wparam >> 16) / 120;
      break;
    case WM_APPCOMMAND:
      if (engine_settings.gui_on_display) {
        gui_state.app_command = static_cast<uint16_t>(lparam >> 16);
        gui_dispatch_kind(GUI_EVENT_APP_COMMAND);
      }
      break;
    case WM_SYSCOMMAND:
      log_message("SYSCOMMAND", window, message, wparam, lparam);
      // Display role 1 is recreated before window_restore_sequence, which raises the windows and
      // clears in_tray. An activation message that follows then finds in_tray at 0 and does not
      // recreate the display again.
      if ((wparam & 0xFFF0) == SC_RESTORE && engine_settings.in_tray) {
        last_activation_time = engine_now;
        log_line("d recreate");
        displays_recreate_role(1);
        window_restore_sequence();
      }
      break;
    case WM_ACTIVATE:
      log_message("AC", window, message, wparam, lparam);
      if (wparam == WA_ACTIVE && engine_settings.in_tray) {
        log_line("d recreate");
        displays_recreate_role(1);
        window_restore_sequence();
        if (gui_ready) {
          log_line("recreate output");
          displays_recreate_role(0);
        }
      } else {
        window_restore_sequence();
      }
      last_activation_time = engine_now;
      break;
    case WM_KILLFOCUS:
      log_message("KILL", window, message, wparam, lparam);
      // A loss within 500 of the last activation is ignored: activated at 10000, a loss at 10300
      // does nothing and one at 10500 counts. The in_tray test keeps the display from being
      // released twice.
      if (engine_now - last_activation_time >= 500 && !engine_settings.in_tray && wparam == 0 && lparam == 0) {
        log_line("d release");
        displays_release_role(1);
        if (fullscreen_window) {
          platform_window_set_title(fullscreen_window, short_title);
          // A hidden window has no task-bar entry here and no other window
          // of ours is left to click, so in full screen the window is
          // iconified: clicking its entry restores it (SC_RESTORE below).
          if (engine_settings.gui_windowed) {
            platform_window_show(fullscreen_window, false);
          } else {
            platform_window_minimize(fullscreen_window);
          }
        }
        // From here on window_events_frame skips poll_mouse, in this same frame already, until
        // window_restore_sequence clears the flag.
        engine_settings.in_tray = 1;
        // The counterpart of window_restore_sequence: full screen gives the pointer back to the
        // desktop, and a window lets go of the mouse capture.
        if (!engine_settings.gui_windowed) {
          platform_cursor_show(true);
        } else {
          platform_mouse_capture(false);
        }
      }
      break;
    default:
      break;
  }
}

namespace {

// One key of the US layout, found by its scan code, with its character without and with Shift.
struct scan_char {
  uint8_t scan;
  char plain;
  char shifted;
};
constexpr scan_char scan_chars[] = {
    {0x29, '`', '~'}, {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'},
    {0x06, '5', '%'}, {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('},
    {0x0B, '0', ')'}, {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x1A, '[', '{'}, {0x1B, ']', '}'},
    {0x2B, '\\', '|'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x33, ',', '<'}, {0x34, '.', '>'},
    {0x35, '/', '?'},
};

// Letters come from the key code ('A' is 0x41, plus 0x20 gives 'a' at 0x61), digits and signs from
// the scan code: 0x03 gives '2', or '@' with Shift. A key not in the table returns its own code,
// which is how Backspace (8), Return (13), Escape (27) and Space (0x20) reach the text check in
// poll_keyboard.
int key_character(uint8_t key, uint8_t scan, bool shift) {
  if (key >= 0x41 && key <= 0x5A) return shift ? key : key + 0x20;
  if (key >= 0x61 && key <= 0x7A) return key;
  for (const scan_char& s : scan_chars) {
    if (s.scan == scan) return static_cast<uint8_t>(shift ? s.shifted : s.plain);
  }
  return key;
}

void overcontrol_input() {
  int32_t row = engine_settings.overcontrol_row;
  // Row 0 and values outside the table mean no source takes the input, and a row without a
  // dispatch function is skipped.
  if (row <= 0 || row >= SOURCE_ROW_COUNT || !sources_table[row].dispatch) return;
  source_ctx ctx{};
  ctx.event = &input_event;
  ctx.input = &input_event;
  sources_table[row].dispatch(cmd_input, &ctx);
}

}  // namespace

// Each event first updates input_event, then passes the emulated PC, text entry, Escape and the
// quit question. What is left goes to exactly one of three places at most: the setup screen, the
// triggers, or the key commands with the GUI. The order matters, since quit_state changed by one
// step decides what the later steps may do.
void poll_keyboard() {
  for (int32_t i = 0; i < taken_key_count; i++) {
    key_event ev = taken_keys[i];
    uint8_t key = ev.key;
    uint8_t scan = ev.scan;
    bool extended = (ev.flags & KEYF_EXTENDED) != 0;
    const bool down = ev.down != 0;
    // Remaps before anything else looks at the key: the keypad's Return, marked extended, acts as
    // right Ctrl and the right Windows key as right Alt. Its scan code becomes 0, which matches no
    // entry in scan_chars.
    if (engine_settings.mac_keyb) {
      if (key == VK_RETURN && extended) {
        key = VK_RCONTROL;
      } else if (key == VK_RWIN) {
        key = VK_RMENU;
        scan = 0;
        extended = true;
      }
    }
    input_event.key = key;
    input_event.scan = scan;
    input_event.kind = down ? INPUT_KEY_DOWN : INPUT_KEY_UP;
    if (key == VK_CAPITAL && down) {
      engine_settings.caps_lock_on ^= 1;
      input_event.caps_lock = engine_settings.caps_lock_on;
    }
    bool shift_event = false;
    const uint8_t d = down ? 1 : 0;
    if (key == VK_LCONTROL || key == VK_RCONTROL) {
      const bool right = key == VK_RCONTROL;
      (right ? input_event.right_ctrl : input_event.left_ctrl) = d;
      if (down) {
        // The two sides share bit 0x02 and differ in the other: 0x04 for left, 0x08 for right.
        input_event.modifiers |= right ? 0x0A : 0x06;
        input_event.ctrl = 1;
      } else {
        input_event.ctrl = 0;
        input_event.modifiers = (right ? input_event.left_ctrl : input_event.right_ctrl) ? MOD_CTRL : 0;
      }
    } else if (key == VK_LWIN) {
      input_event.left_windows = d;
      if (down) {
        input_event.modifiers |= MOD_LWIN;
      } else {
        input_event.modifiers = 0;
      }
    } else if (key == VK_LMENU || key == VK_RMENU) {
      const bool right = key == VK_RMENU;
      input_event.alt = d;
      (right ? input_event.right_alt : input_event.left_alt) = d;
      if (down) {
        input_event.modifiers |= right ? 0x50 : 0x30;
      } else if (right ? input_event.left_alt : input_event.right_alt) {
        // With the other Alt still down, alt stays 1 and the mask falls back to the side-neutral
        // MOD_ALT.
        input_event.alt = 1;
        input_event.modifiers = MOD_ALT;
      } else {
        input_event.alt = 0;
        input_event.modifiers = 0;
      }
    } else if (key == VK_LSHIFT || key == VK_RSHIFT) {
      input_event.shift = d;
      if (down) {
        input_event.modifiers |= MOD_SHIFT;
      } else {
        input_event.modifiers = 0;
      }
      // Keeps a bare Shift press from being sent to the emulated PC, which gets shifted characters
      // instead.
      shift_event = true;
    } else if (key == VK_RETURN) {
      input_event.enter = d;
    }
    // Worked out after the modifier update and the remapping, so it uses the Shift state as of
    // this very event.
    const int ch = key_character(key, scan, input_event.shift != 0);

    if (dos_active && key != VK_ESCAPE && quit_state == 0) {
      // The emulated PC has the keyboard: this event is its, and the rest of
      // the frame's events are dropped. Escape stays the quit key and the
      // quit prompt's answer stays the engine's.
      if (down && !shift_event) {
        // The main block below 0x36 except Ctrl (0x1D), plus Space (0x39) and the keypad's minus
        // and plus (0x4A, 0x4E), is sent as a character; other keys go as a scan code. The A key
        // (0x1E) arrives as 'a' with scan 0, F1 (0x3B) as character 0 with scan 0x3B.
        if ((scan < 0x36 && scan != 0x1D) || scan == 0x39 || scan == 0x4A || scan == 0x4E) {
          emu_key(static_cast<uint8_t>(ch), 0, input_event.ctrl, input_event.alt);
        } else {
          emu_key(0, scan, input_event.ctrl, input_event.alt);
        }
      }
      break;
    }

    bool handled_as_text = false;
    if (down && quit_state == 0 && (engine_settings.gui_text_entry || engine_settings.key_char_hook)) {
      if ((ch == 8 || ch == 13 || ch == 27 || (ch >= 0x20 && ch <= 0x7F)) &&
          (engine_settings.interactive || setup_screen_on) && !engine_settings.caps_lock_on) {
        // The hook gets the character even with no GUI on display, but only the GUI path marks the
        // press as handled.
        if (engine_settings.key_char_hook) engine_settings.key_char_hook(static_cast<char>(ch));
        if (engine_settings.gui_on_display) {
          gui_state.character = static_cast<uint8_t>(ch);
          gui_dispatch_kind(GUI_EVENT_CHAR);
          // Stops the same press from reaching the GUI a second time as GUI_EVENT_KEY.
          handled_as_text = true;
        }
      }
    }

    // While the GUI takes text, Escape neither ends a recording nor asks to quit; it has already
    // been offered above as character 27.
    if (key == VK_ESCAPE && down && !engine_settings.gui_text_entry && record_mode == 1) {
      // Escape during a recording stops the recording, not the show.
      record_mode = 2;
    } else if (key == VK_ESCAPE && down && !engine_settings.gui_text_entry) {
      // Unsaved setup edits are never dropped without the question.
      if (ini_has("fastquit") && !(setup_screen_on && config_unsaved())) {
        quit_state = 2;
      } else {
        quit_ask();
      }
    }
    // State 1 is the open question. Virtual-key codes of letters equal their capitals, so the
    // answer works with or without Shift.
    if (quit_state == 1) {
      if (key == 'Y') {
        quit_state = 2;
      } else if (key == 'N') {
        quit_cancel();
      }
    }

    if (setup_screen_on) {
      // The setup screen runs no key commands; its GUI takes every key press,
      // an Escape that just asked to quit included (it opens the prompt).
      if (engine_settings.gui_on_display && !handled_as_text && down && quit_state != 2) {
        gui_state.key_ctrl = input_event.ctrl;
        gui_state.key_alt = input_event.alt;
        gui_state.key_shift = input_event.shift;
        gui_state.key_code = static_cast<uint8_t>(key);
        gui_state.scan_code = static_cast<uint8_t>(scan);
        gui_dispatch_kind(GUI_EVENT_KEY);
      }
    } else if (!engine_settings.interactive || engine_settings.caps_lock_on) {
      // Outside interactive use, or with caps lock on, presses and releases go to the triggers and
      // the overcontrol source, and neither key commands nor the GUI see them.
      triggers_fire(down ? TRIGGER_KEY_DOWN : TRIGGER_KEY_UP, trigger_action_execute);
      overcontrol_input();
      // Cleared once both have had the event, so it does not linger in input_event as a key.
      input_event.kind = INPUT_NONE;
    } else if (quit_state == 0) {
      if (!engine_settings.gui_text_entry) {
        if (down) {
          key_down_event();
        } else {
          key_up_event();
        }
      }
      // A release only refreshes the modifier fields; the GUI is sent presses alone.
      if (engine_settings.gui_on_display && !handled_as_text) {
        gui_state.key_ctrl = input_event.ctrl;
        gui_state.key_alt = input_event.alt;
        gui_state.key_shift = input_event.shift;
        if (down) {
          gui_state.key_code = static_cast<uint8_t>(key);
          gui_state.scan_code = static_cast<uint8_t>(scan);
          gui_dispatch_kind(GUI_EVENT_KEY);
        }
      }
    }
  }
  // A further call before the next take then finds nothing to repeat.
  taken_key_count = 0;
}

namespace {

// What the previous poll saw. The -1 values match no real button state, so the first poll after a
// reset counts as a change and reports the position.
struct mouse_poll_state {
  bool first = true;
  int32_t pointer_x = 0, pointer_y = 0;
  int32_t preview_box_height = 0;
  int32_t preview_box_top = 0;
  int32_t last_pointer_x = -1, last_pointer_y = -1;
  int32_t last_left = -1, last_right = -1, last_middle = -1;
};
mouse_poll_state mp;

int32_t clamp32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Also forgets presses and releases still waiting for a poll; mouse_state keeps its position and
// buttons.
void mouse_poll_reset() {
  mp = mouse_poll_state{};
  for (int i = 0; i < 3; i++) button_pressed_unseen[i] = button_release_waiting[i] = false;
}

// Compares mouse_state with the previous poll and acts on a difference or a wheel turn: first the
// GUI gets the pointer, then the preview under it passes the input on to a target. The remembered
// values are updated at the end, whether or not anything changed.
void poll_mouse() {
  const int32_t W = frame_width;
  const int32_t H = frame_height;
  if (mp.first) {
    mp.first = false;
    mp.pointer_x = W / 2;
    mp.pointer_y = H / 2;
    // Read only on the first poll, so a change of the preview geometry takes effect here after
    // mouse_poll_reset.
    preview_box_geometry(&mp.preview_box_top, &mp.preview_box_height);
  }
  const int32_t x = mouse_state.x;
  const int32_t y = mouse_state.y;
  const int32_t left = mouse_state.left, right = mouse_state.right, middle = mouse_state.middle;
  const int32_t wheel = mouse_state.wheel;
  const bool moved = x != mp.last_pointer_x || y != mp.last_pointer_y;
  int32_t sw = gui_state.surface_width > 0 ? gui_state.surface_width : W;
  int32_t sh = gui_state.surface_height > 0 ? gui_state.surface_height : H;
  // A negative coordinate wraps in from the far side: on a surface 640 wide, -10 becomes 630. The
  // limits there are 636 across and, for a height of 480, 475 down.
  mp.pointer_x = clamp32(x < 0 ? x + sw : x, 0, sw - 4);
  mp.pointer_y = clamp32(y < 0 ? y + sh : y, 0, sh - 5);
  const bool button_changed = left != mp.last_left || right != mp.last_right || middle != mp.last_middle;
  const bool button_held = left || right || middle;

  if (moved || wheel != 0 || button_changed) {
    if (engine_settings.gui_on_display) {
      gui_cursor_set(mp.pointer_x, mp.pointer_y);
      gui_state.pointer_x = mp.pointer_x;
      gui_state.pointer_y = mp.pointer_y;
      gui_state.button_left = left;
      gui_state.button_right = right;
      gui_state.wheel = wheel;
      gui_state.button_middle = middle;
      // Set only in the poll where the button goes down; a button still held has 1 as its last
      // value and gives 0.
      gui_state.click_left = left && mp.last_left != 1;
      gui_state.click_right = right && mp.last_right != 1;
      gui_dispatch_kind(GUI_EVENT_POINTER);
      // These fields describe one event, so they are cleared before a later dispatch, such as a
      // key, could carry them again.
      gui_state.click_left = gui_state.click_right = 0;
      gui_state.wheel = 0;
      gui_state.button_middle = 0;
    }

    const int32_t px = mp.pointer_x;
    const int32_t py = mp.pointer_y;
    const int32_t top = mp.preview_box_top;
    const int32_t height = mp.preview_box_height;
    const int32_t area_left = 160 * gui_state.preview_column;
    // The left strip holds four previews, each 160 by 120, for targets 6 down to 3. At py = 250, j
    // is 2, the target 4 and the capture value 14.
    if (px < 160 && py < 480 && engine_settings.render_all) {
      gui_state.preview_hover = 2;
      if (button_held || button_changed) {
        const int32_t j = py / 120;
        const int32_t target = 6 - j;
        const int32_t row0 = j * 120 + top / 4;
        // Ten above the target number (16 - j against 6 - j), so a drag begun in the strip is not
        // taken for one begun in the large preview of the same target.
        const int32_t capture = 16 - j;
        if (py >= row0 && py < row0 + height / 4 &&
            (gui_state.preview_capture == -1 || gui_state.preview_capture == capture) && height >= 4) {
          gui_state.preview_capture = capture;
          // Scales the small preview to the full frame: with W = 640, px = 80 becomes 320. The
          // test for height >= 4 above keeps the divisor of the next line at 1 or more.
          input_event.target_x[target] = px * W / 160;
          input_event.target_y[target] = (py - row0) * H / (height / 4);
          if (wheel != 0) input_event.target_wheel[target] = wheel;
          input_event.target_left[target] = left;
          input_event.target_right[target] = static_cast<uint8_t>(right);
          input_event.target_middle[target] = static_cast<uint8_t>(middle);
          input_event.kind = INPUT_POINTER;
          target_input_send(target);
          // Cleared after sending so that one turn of the wheel is delivered once.
          input_event.target_wheel[target] = 0;
        }
      }
    } else if (px >= area_left && px < area_left + 640 && py < 480 && !gui_state.preview_hold[0] &&
               !gui_state.preview_hold[1]) {
      gui_state.preview_hover = 1;
      const int32_t ax = px - area_left;
      int32_t target = input_target_current();
      if (gui_state.preview_capture == -1 || gui_state.preview_capture == target) {
        // Target -1 means the preview shows four pictures: 4 and 5 on top, 3 at the lower left,
        // and 0 at the lower right, where right Ctrl picks 2 and right Alt picks 1. No capture is
        // set in this mode, so the target follows the quarter under the pointer.
        const bool quad = target == -1;
        if (quad) {
          const bool right_half = ax >= 320;
          const bool bottom = py >= 240;
          if (!bottom) {
            target = right_half ? 5 : 4;
          } else if (!right_half) {
            target = 3;
          } else {
            target = input_event.right_ctrl ? 2 : (input_event.right_alt ? 1 : 0);
          }
        } else {
          gui_state.preview_capture = target;
        }
        bool in_picture;
        int32_t tx, ty;
        if (!quad) {
          in_picture = py >= top && py <= top + height && height > 0;
          tx = ax * W / 640;
          ty = height > 0 ? (py - top) * H / height : 0;
        } else {
          // Position within the quarter, where the picture has half its size. With a 640 by 480
          // frame, top 60 and height 360, the point ax = 400, py = 300 gives qx = 80 and qy = 60,
          // so tx = 160 and ty = (60 - 30) * 480 / 180 = 80.
          const int32_t qx = ax % 320, qy = py % 240;
          const int32_t qt = top / 2, qh = height / 2;
          in_picture = qy >= qt && qy <= qt + qh && qh > 0;
          tx = qx * W / 320;
          ty = qh > 0 ? (qy - qt) * H / qh : 0;
        }
        // With the GUI on display, hovering or turning the wheel leaves the target's pointer where
        // it was; a press, a drag or a release moves it.
        const bool keep_coordinates = engine_settings.gui_on_display && !button_held && !button_changed;
        if (in_picture && !keep_coordinates) {
          input_event.target_x[target] = tx;
          input_event.target_y[target] = ty;
        }
        if (wheel != 0) input_event.target_wheel[target] = wheel;
        input_event.target_left[target] = left;
        input_event.target_right[target] = static_cast<uint8_t>(right);
        // Compared with the target's stored state before that is overwritten below, so each change
        // is recorded once.
        if (middle != input_event.target_middle[target]) {
          record_event(engine_now, "mouse_wheel_button", middle ? "1" : "0", 0);
        }
        input_event.target_middle[target] = static_cast<uint8_t>(middle);
        // Beyond the picture's edge the button fields above are still updated, but nothing is
        // sent.
        if (in_picture) {
          input_event.kind = INPUT_POINTER;
          target_input_send(target);
          fader_param_edit(target);
        }
        input_event.target_wheel[target] = 0;
      }
    } else {
      gui_state.preview_hover = 0;
    }
  }

  // A drag stays with the preview it began in until all buttons are up.
  if (gui_state.preview_capture != -1 && !button_held) gui_state.preview_capture = -1;
  mp.last_left = left;
  mp.last_right = right;
  mp.last_middle = middle;
  mp.last_pointer_x = x;
  mp.last_pointer_y = y;
  // The wheel is a one-time amount; left in place it would turn again in each frame.
  mouse_state.wheel = 0;
  int32_t* const buttons[3] = {&mouse_state.left, &mouse_state.right, &mouse_state.middle};
  for (int i = 0; i < 3; i++) {
    // This poll has now seen the press, so the delayed release takes effect and the next poll
    // finds the button changed.
    if (button_release_waiting[i]) *buttons[i] = 0;
    button_pressed_unseen[i] = button_release_waiting[i] = false;
  }
}

// Discards what is still waiting, dropped files included; events already taken for the current
// frame are not touched.
void window_events_clear() {
  std::lock_guard<std::recursive_mutex> g(event_lock);
  event_queue.count = 0;
  key_event_buffer.count = 0;
  dropped_count = 0;
}

void window_events_frame() {
  {
    // Held just for the copying and emptying, so the main thread is not kept waiting while the
    // handlers run and nothing queued in between is lost.
    std::lock_guard<std::recursive_mutex> g(event_lock);
    taken_event_count = event_queue.count;
    memcpy(taken_events, event_queue.entries, sizeof(window_event) * static_cast<size_t>(taken_event_count));
    taken_key_count = key_event_buffer.count;
    memcpy(taken_keys, key_event_buffer.entries, sizeof(key_event) * static_cast<size_t>(taken_key_count));
    event_queue.count = 0;
    key_event_buffer.count = 0;
    taken_drop_count = dropped_count;
    memcpy(taken_drops, dropped_names, sizeof dropped_names[0] * static_cast<size_t>(taken_drop_count));
    dropped_count = 0;
  }
  for (int32_t i = 0; i < taken_drop_count; i++) preset_drop(taken_drops[i]);
  // Before the keys, so that an activation clears old modifiers first and the keys typed after it
  // set them anew.
  for (int32_t i = 0; i < taken_event_count; i++) {
    const window_event& e = taken_events[i];
    handle_window_event(e.window, e.message, e.wparam, e.lparam);
  }
  poll_keyboard();
  // Tested after the events, so a restore in this frame has its mouse polled at once.
  if (!engine_settings.in_tray) poll_mouse();
}
