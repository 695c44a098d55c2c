// Window-system events: translated into window messages and key records and
// handed to the receivers installed at start-up; and synthetic input for tests.
#include "platform/platform.h"

#include <SDL.h>

#include <mutex>

#include "core/picture_fit.h"
#include "platform/platform_private.h"

using namespace platform_detail;

namespace {

// Where the pump delivers; installed once at start-up.
platform_receivers receivers{};

// Buttons held, as the processed button events tell.
uint32_t held_buttons = 0;

// The buttons come from the caller, but Shift and Ctrl are read from SDL at the moment of the
// call, not from the event being translated.
uint32_t mouse_buttons_wparam(uint32_t state) {
  uint32_t w = 0;
  if (state & SDL_BUTTON_LMASK) w |= MK_LBUTTON;
  if (state & SDL_BUTTON_RMASK) w |= MK_RBUTTON;
  if (state & SDL_BUTTON_MMASK) w |= MK_MBUTTON;
  SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) w |= MK_SHIFT;
  if (mod & KMOD_CTRL) w |= MK_CONTROL;
  return w;
}

// Each coordinate keeps its low 16 bits, y in the high half. Negative positions stay in two's
// complement: x = -5, y = 10 packs to 0x000AFFFB, so a receiver has to sign-extend each half.
uint32_t pack_xy(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF);
}

// Looks the window up under the lock but calls the receiver after this lock is released, so only
// the copied kind is used from then on. A message for a window no longer listed is dropped, and so
// is one for a kind other than output or setup.
void send_to_proc(uint32_t window, uint32_t msg, uint32_t wparam, uint32_t lparam) {
  window_kind kind = WINDOW_OUTPUT;
  {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    window_rec* w = find_window(window);
    if (!w) return;
    kind = w->kind;
  }
  platform_window_proc proc = kind == WINDOW_OUTPUT  ? receivers.output_proc
                              : kind == WINDOW_SETUP ? receivers.setup_proc
                                                     : nullptr;
  if (proc) proc(window, msg, wparam, lparam);
}

// A pointer position in a fitted window as the point of its picture shown
// there. A window the picture fills exactly keeps its positions as they are.
void to_picture(uint32_t window, int32_t* x, int32_t* y) {
  std::lock_guard<std::recursive_mutex> g(windows_mutex);
  const window_rec* w = find_window(window);
  // Without a listed, fitted window that has a texture there is no picture to map to, and the
  // position stays in window coordinates.
  if (!w || !shows_fitted(w) || !w->texture) return;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w->window, &ww, &wh);
  if (ww == w->tex_w && wh == w->tex_h) return;
  picture_fit_to_picture(picture_fit(w->tex_w, w->tex_h, ww, wh), w->tex_w, w->tex_h, x, y);
}

// The window of ours that takes the focus another one loses, 0 when none
// does: focus moving between our own windows (the output and the GUI display)
// is not the program going to the background.
uint32_t focus_taker(uint32_t loser) {
  // SDL's current focus answers first. When it is empty or still names the loser, the gain may be
  // waiting in the queue, so the pending window events are searched for one.
  uint32_t taker = 0;
  if (SDL_Window* f = SDL_GetKeyboardFocus()) taker = SDL_GetWindowID(f);
  if (taker == 0 || taker == loser) {
    taker = 0;
    SDL_Event pending[64];
    // Peeking copies the events and leaves them queued, so the pump still delivers the gain later.
    // At most 64 window events are looked at; an error gives a negative n and the loop does not
    // run.
    const int n = SDL_PeepEvents(pending, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n && taker == 0; i++) {
      if (pending[i].window.event == SDL_WINDOWEVENT_FOCUS_GAINED && pending[i].window.windowID != loser) {
        taker = pending[i].window.windowID;
      }
    }
  }
  std::lock_guard<std::recursive_mutex> g(windows_mutex);
  const window_rec* w = taker ? find_window(taker) : nullptr;
  // A taker that is not in the window list, or is a splash window, counts as none.
  return w && w->kind != WINDOW_SPLASH ? taker : 0;
}

// Application commands carried by the extra mouse buttons.
constexpr uint32_t APPCOMMAND_BROWSER_BACKWARD = 1;
constexpr uint32_t APPCOMMAND_BROWSER_FORWARD = 2;
constexpr uint32_t FAPPCOMMAND_MOUSE = 0x8000;

// Turns one SDL event into at most one call to a receiver: window and mouse events go through
// send_to_proc, dropped files and keys straight to their own receivers. Mouse positions pass
// through to_picture before they are packed.
void translate_event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: {
      // The session asks the program to close: as a close of its first window.
      uint32_t target = 0;
      {
        std::lock_guard<std::recursive_mutex> g(windows_mutex);
        for (auto& [id, w] : windows) {
          if (w.kind != WINDOW_SPLASH) {
            target = id;
            break;
          }
        }
      }
      if (target) send_to_proc(target, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    }
    case SDL_WINDOWEVENT: {
      uint32_t id = e.window.windowID;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_MOVED: send_to_proc(id, WM_MOVE, 0, pack_xy(e.window.data1, e.window.data2)); break;
        case SDL_WINDOWEVENT_EXPOSED: send_to_proc(id, WM_ERASEBKGND, 0, 0); break;
        case SDL_WINDOWEVENT_ENTER: send_to_proc(id, WM_SETCURSOR, id, 1); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: send_to_proc(id, WM_ACTIVATE, WA_ACTIVE, 0); break;
        // The message carries the window taking the focus in wparam, so the receiver can tell a
        // move between our windows (non-zero) from the program losing the focus (0).
        case SDL_WINDOWEVENT_FOCUS_LOST: send_to_proc(id, WM_KILLFOCUS, focus_taker(id), 0); break;
        case SDL_WINDOWEVENT_RESTORED: send_to_proc(id, WM_SYSCOMMAND, SC_RESTORE, 0); break;
        case SDL_WINDOWEVENT_CLOSE: send_to_proc(id, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        default: break;
      }
      break;
    }
    case SDL_MOUSEMOTION: {
      // Motion events carry the full button state, so this replaces the tracked value and corrects
      // it if a press or release was missed.
      held_buttons = e.motion.state;
      int32_t x = e.motion.x, y = e.motion.y;
      to_picture(e.motion.windowID, &x, &y);
      send_to_proc(e.motion.windowID, WM_MOUSEMOVE, mouse_buttons_wparam(e.motion.state), pack_xy(x, y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      uint32_t msg = 0;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT:
          // Only a click count of exactly 2 makes a double-click; a third quick press has count 3
          // and is sent as a plain press.
          msg = down ? (e.button.clicks == 2 ? uint32_t(WM_LBUTTONDBLCLK) : uint32_t(WM_LBUTTONDOWN)) : uint32_t(WM_LBUTTONUP);
          break;
        case SDL_BUTTON_RIGHT:
          msg = down ? (e.button.clicks == 2 ? uint32_t(WM_RBUTTONDBLCLK) : uint32_t(WM_RBUTTONDOWN)) : uint32_t(WM_RBUTTONUP);
          break;
        case SDL_BUTTON_MIDDLE: msg = down ? uint32_t(WM_MBUTTONDOWN) : uint32_t(WM_MBUTTONUP); break;
        case SDL_BUTTON_X1:
        case SDL_BUTTON_X2:
          if (down) {
            // The command and the mouse flag share the high word: the X1 button gives (1 | 0x8000)
            // << 16 = 0x80010000, X2 gives 0x80020000. Only the press sends a message.
            uint32_t cmd = e.button.button == SDL_BUTTON_X1 ? APPCOMMAND_BROWSER_BACKWARD : APPCOMMAND_BROWSER_FORWARD;
            send_to_proc(e.button.windowID, WM_APPCOMMAND, e.button.windowID, (cmd | FAPPCOMMAND_MOUSE) << 16);
          }
          return;
        default: return;
      }
      uint32_t mask = e.button.button == SDL_BUTTON_LEFT ? SDL_BUTTON_LMASK
                      : e.button.button == SDL_BUTTON_RIGHT ? SDL_BUTTON_RMASK : SDL_BUTTON_MMASK;
      // Updated before the message is built, so a press reports its own button as held and a
      // release no longer does. With left held, pressing right reports both.
      held_buttons = down ? (held_buttons | mask) : (held_buttons & ~mask);
      int32_t x = e.button.x, y = e.button.y;
      to_picture(e.button.windowID, &x, &y);
      send_to_proc(e.button.windowID, msg, mouse_buttons_wparam(held_buttons), pack_xy(x, y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      int32_t notches = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) break;
      // The delta travels as a signed 16-bit count of 120 per notch: a burst
      // beyond that range is held at its end rather than wrapping round.
      if (notches > 32767 / 120) notches = 32767 / 120;
      // Both limits come to 273 notches, as the division truncates toward zero: the delta stays
      // within -32760 to 32760.
      if (notches < -32768 / 120) notches = -32768 / 120;
      int x = 0, y = 0;
      // The position is where SDL has the mouse now, which may differ from where it was when the
      // wheel turned.
      SDL_GetMouseState(&x, &y);
      to_picture(e.wheel.windowID, &x, &y);
      // One notch down is -120, or 0xFF88 in 16 bits, and the shift below makes it 0xFF880000. The
      // mask drops the sign extension, leaving the low word to the button flags.
      uint32_t delta = static_cast<uint32_t>(static_cast<int16_t>(notches * 120)) & 0xFFFF;
      send_to_proc(e.wheel.windowID, WM_MOUSEWHEEL, (delta << 16) | mouse_buttons_wparam(held_buttons), pack_xy(x, y));
      break;
    }
    case SDL_DROPFILE: {
      // The splash kind stands for "no delivery" here: it is replaced only when the window is
      // listed and accepts drops.
      window_kind kind = WINDOW_SPLASH;
      {
        std::lock_guard<std::recursive_mutex> g(windows_mutex);
        window_rec* w = find_window(e.drop.windowID);
        if (w && w->accept_drops) kind = w->kind;
      }
      if (kind == WINDOW_OUTPUT && e.drop.file && receivers.drop_file) receivers.drop_file(e.drop.file);
      // SDL hands the path string over with the event, so it is freed whether or not it was
      // delivered. A receiver that needs it after the call must copy it.
      SDL_free(e.drop.file);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      uint32_t vk = 0, scan = 0, ext = 0;
      // A scancode without a translation is dropped here and never reaches the hook.
      if (!platform_key_translate(e.key.keysym.scancode, &vk, &scan, &ext)) break;
      bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      kbd_hook_record rec;
      rec.vk_code = vk;
      rec.scan_code = scan;
      rec.flags = (ext ? uint32_t(KEYF_EXTENDED) : 0u) | (alt ? uint32_t(KEYF_ALTDOWN) : 0u) | (e.type == SDL_KEYUP ? uint32_t(KEYF_UP) : 0u);
      // With Alt held the key goes out as the system variant, for press and release alike; Alt is
      // judged by the modifiers stored in the event.
      uint32_t wparam = e.type == SDL_KEYDOWN ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
      // The record lives on this stack frame, so the hook must copy what it wants to keep.
      if (receivers.key_hook) receivers.key_hook(0, wparam, &rec);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Null clears every receiver. The returned set lets the caller put the former one back.
platform_receivers platform_set_receivers(const platform_receivers* r) {
  const platform_receivers replaced = receivers;
  receivers = r ? *r : platform_receivers{};
  return replaced;
}

void platform_pump_events() {
  if (!platform_is_main_thread()) return;
  // Requests are served before the video check, so they are handled even while video is not
  // started.
  serve_requests();
  if (!(started_services & PLATFORM_VIDEO)) return;
  // Gathers new system events into SDL's queue; SDL_PeepEvents below only takes from that queue
  // and does not gather by itself.
  SDL_PumpEvents();
  SDL_Event e;
  // One event at a time, so that an event that finds the receivers full stays
  // waiting for a later pass.
  while (!(receivers.full && receivers.full()) &&
         SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    translate_event(e);
  }
}

// Only queues the event: the receivers see it when platform_pump_events next drains the queue, by
// the same path as a real key. No window is set, as key translation does not use one.
void platform_inject_key(int32_t scancode, bool down, bool alt) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
  e.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
  SDL_PushEvent(&e);
}

void platform_inject_mouse_motion(uint32_t window, int32_t x, int32_t y, uint32_t buttons) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.x = x;
  e.motion.y = y;
  // Only the three button bits are converted; MK_SHIFT and MK_CONTROL in buttons have no effect.
  e.motion.state = (buttons & MK_LBUTTON ? SDL_BUTTON_LMASK : 0) | (buttons & MK_RBUTTON ? SDL_BUTTON_RMASK : 0) |
                   (buttons & MK_MBUTTON ? SDL_BUTTON_MMASK : 0);
  SDL_PushEvent(&e);
}

void platform_inject_mouse_button(uint32_t window, int32_t button, bool down, int32_t x, int32_t y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window;
  e.button.button = static_cast<Uint8>(button);
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  // The count is fixed at 1, so two injected presses arrive as two plain presses, never as a
  // double-click.
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

// Changes no real focus. To imitate a move between two windows, queue the loss and the gain before
// pumping, so that focus_taker can find the gain.
void platform_inject_focus(uint32_t window, bool gained) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
}

// Carries no position: the message uses SDL's mouse position and the tracked buttons when it is
// pumped. Positive notches give a positive delta.
void platform_inject_wheel(uint32_t window, int32_t notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window;
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
}
