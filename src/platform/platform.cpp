// Window system, events, displays, process services and joystick through SDL2.
#include "platform/platform.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/log.h"
#include "engine/window_events.h"

extern char** environ;

namespace {

std::thread::id main_thread_id;
uint32_t started_services = 0;
bool headless = false;
std::atomic<uint32_t> last_serve_ms{0};
// Set while the main thread runs queued requests. One request (a window with
// its renderer, on a loaded machine) can take far longer than the wait after
// which a caller does its own work; SDL and the GL driver behind it must then
// not be entered from a second thread at the same time.
std::atomic<bool> main_serving{false};

struct request {
  void (*fn)(void*);
  void* arg;
  std::atomic<int> state{0};  // 0 waiting, 1 taken, 2 done
};
std::mutex request_mutex;
std::condition_variable request_cv;   // main thread waits for work
std::condition_variable done_cv;      // callers wait for completion
std::deque<request*> requests;

struct window_rec {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int32_t tex_w = 0, tex_h = 0;
  window_kind kind = WINDOW_OUTPUT;
  bool accept_drops = false;
};
std::recursive_mutex windows_mutex;
std::map<uint32_t, window_rec> windows;

window_rec* find_window(uint32_t id) {
  auto it = windows.find(id);
  return it == windows.end() ? nullptr : &it->second;
}

void run_request(request* r) {
  r->fn(r->arg);
  {
    std::lock_guard<std::mutex> g(request_mutex);
    r->state.store(2);
  }
  done_cv.notify_all();
}

// Serves every waiting request (main thread).
void serve_requests() {
  main_serving.store(true);
  for (;;) {
    last_serve_ms.store(SDL_GetTicks());
    request* r = nullptr;
    {
      std::lock_guard<std::mutex> g(request_mutex);
      while (!requests.empty()) {
        request* c = requests.front();
        requests.pop_front();
        int expect = 0;
        if (c->state.compare_exchange_strong(expect, 1)) {
          r = c;
          break;
        }
      }
    }
    if (!r) break;
    run_request(r);
  }
  last_serve_ms.store(SDL_GetTicks());
  main_serving.store(false);
}

bool have_display_env() {
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

bool init_video() {
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  const char* chosen = getenv("SDL_VIDEODRIVER");
  if (!(chosen && *chosen) && !have_display_env()) {
    // No screen: render into memory so the same code runs in CI.
    for (const char* d : {"offscreen", "dummy"}) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, d);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        headless = true;
        return true;
      }
    }
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    const char* d = SDL_GetCurrentVideoDriver();
    headless = d && (!strcmp(d, "offscreen") || !strcmp(d, "dummy"));
    return true;
  }
  log_line("!! video: %s, running off-screen !!", SDL_GetError());
  for (const char* d : {"offscreen", "dummy"}) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, d);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      headless = true;
      return true;
    }
  }
  return false;
}

}  // namespace

int platform_init(uint32_t services) {
  main_thread_id = std::this_thread::get_id();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(0) != 0) return -1;
  int result = 0;
  if ((services & PLATFORM_VIDEO) && !(started_services & PLATFORM_VIDEO)) {
    if (init_video()) {
      started_services |= PLATFORM_VIDEO;
      SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
      SDL_EventState(SDL_TEXTINPUT, SDL_DISABLE);
    } else {
      log_line("!! video unavailable: %s !!", SDL_GetError());
      result = -1;
    }
  }
  if ((services & PLATFORM_AUDIO) && !(started_services & PLATFORM_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_line("!! audio unavailable: %s !!", SDL_GetError());
      } else {
        started_services |= PLATFORM_AUDIO;
      }
    } else {
      started_services |= PLATFORM_AUDIO;
    }
  }
  if ((services & PLATFORM_JOYSTICK) && !(started_services & PLATFORM_JOYSTICK)) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) started_services |= PLATFORM_JOYSTICK;
  }
  return result;
}

void platform_shutdown() {
  {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    for (auto& [id, w] : windows) {
      if (w.texture) SDL_DestroyTexture(w.texture);
      if (w.renderer) SDL_DestroyRenderer(w.renderer);
      if (w.window) SDL_DestroyWindow(w.window);
    }
    windows.clear();
  }
  platform_audio_close();
  SDL_Quit();
  started_services = 0;
}

bool platform_is_main_thread() { return std::this_thread::get_id() == main_thread_id; }
bool platform_headless() { return headless; }
const char* platform_video_driver() {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}
const char* platform_audio_driver() {
  const char* d = SDL_GetCurrentAudioDriver();
  return d ? d : "";
}

uint32_t platform_ticks_ms() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
void platform_sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void platform_call(void (*fn)(void*), void* arg) {
  if (platform_is_main_thread()) {
    fn(arg);
    return;
  }
  request r;
  r.fn = fn;
  r.arg = arg;
  std::unique_lock<std::mutex> lk(request_mutex);
  requests.push_back(&r);
  request_cv.notify_all();
  while (r.state.load() != 2) {
    done_cv.wait_for(lk, std::chrono::milliseconds(20));
    if (r.state.load() != 0) continue;
    // The main thread is not serving (a test, or a main thread that is gone):
    // do the work here rather than wait for ever. A main thread busy with
    // another request is serving, however long that request takes.
    uint32_t last = last_serve_ms.load();
    if (!main_serving.load() && SDL_GetTicks() - last > 100) {
      int expect = 0;
      if (r.state.compare_exchange_strong(expect, 1)) {
        for (auto it = requests.begin(); it != requests.end(); ++it) {
          if (*it == &r) {
            requests.erase(it);
            break;
          }
        }
        lk.unlock();
        r.fn(r.arg);
        lk.lock();
        r.state.store(2);
      }
    }
  }
}

void platform_main_wait(int ms) {
  if (!platform_is_main_thread()) {
    platform_sleep_ms(ms);
    return;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    serve_requests();
    std::unique_lock<std::mutex> lk(request_mutex);
    if (std::chrono::steady_clock::now() >= until) break;
    request_cv.wait_until(lk, until, [] { return !requests.empty(); });
    if (requests.empty() && std::chrono::steady_clock::now() >= until) break;
  }
  serve_requests();
}

// ---------------------------------------------------------------- events

namespace {

// Buttons held, as the processed button events tell.
uint32_t held_buttons = 0;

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

uint32_t pack_xy(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF);
}

void send_to_proc(uint32_t window, uint32_t msg, uint32_t wparam, uint32_t lparam) {
  window_kind kind = WINDOW_OUTPUT;
  {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    window_rec* w = find_window(window);
    if (!w) return;
    kind = w->kind;
  }
  if (kind == WINDOW_OUTPUT) {
    output_window_proc(window, msg, wparam, lparam);
  } else if (kind == WINDOW_SETUP) {
    setup_window_proc(window, msg, wparam, lparam);
  }
}

// The window of ours that takes the focus another one loses, 0 when none
// does: focus moving between our own windows (the output and the GUI display)
// is not the program going to the background.
uint32_t focus_taker(uint32_t loser) {
  uint32_t taker = 0;
  if (SDL_Window* f = SDL_GetKeyboardFocus()) taker = SDL_GetWindowID(f);
  if (taker == 0 || taker == loser) {
    taker = 0;
    SDL_Event pending[64];
    const int n = SDL_PeepEvents(pending, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n && taker == 0; i++) {
      if (pending[i].window.event == SDL_WINDOWEVENT_FOCUS_GAINED && pending[i].window.windowID != loser) {
        taker = pending[i].window.windowID;
      }
    }
  }
  std::lock_guard<std::recursive_mutex> g(windows_mutex);
  const window_rec* w = taker ? find_window(taker) : nullptr;
  return w && w->kind != WINDOW_SPLASH ? taker : 0;
}

// Application commands carried by the extra mouse buttons.
constexpr uint32_t APPCOMMAND_BROWSER_BACKWARD = 1;
constexpr uint32_t APPCOMMAND_BROWSER_FORWARD = 2;
constexpr uint32_t FAPPCOMMAND_MOUSE = 0x8000;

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
        case SDL_WINDOWEVENT_FOCUS_LOST: send_to_proc(id, WM_KILLFOCUS, focus_taker(id), 0); break;
        case SDL_WINDOWEVENT_RESTORED: send_to_proc(id, WM_SYSCOMMAND, SC_RESTORE, 0); break;
        case SDL_WINDOWEVENT_CLOSE: send_to_proc(id, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        default: break;
      }
      break;
    }
    case SDL_MOUSEMOTION:
      held_buttons = e.motion.state;
      send_to_proc(e.motion.windowID, WM_MOUSEMOVE, mouse_buttons_wparam(e.motion.state), pack_xy(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      uint32_t msg = 0;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT:
          msg = down ? (e.button.clicks == 2 ? uint32_t(WM_LBUTTONDBLCLK) : uint32_t(WM_LBUTTONDOWN)) : uint32_t(WM_LBUTTONUP);
          break;
        case SDL_BUTTON_RIGHT:
          msg = down ? (e.button.clicks == 2 ? uint32_t(WM_RBUTTONDBLCLK) : uint32_t(WM_RBUTTONDOWN)) : uint32_t(WM_RBUTTONUP);
          break;
        case SDL_BUTTON_MIDDLE: msg = down ? uint32_t(WM_MBUTTONDOWN) : uint32_t(WM_MBUTTONUP); break;
        case SDL_BUTTON_X1:
        case SDL_BUTTON_X2:
          if (down) {
            uint32_t cmd = e.button.button == SDL_BUTTON_X1 ? APPCOMMAND_BROWSER_BACKWARD : APPCOMMAND_BROWSER_FORWARD;
            send_to_proc(e.button.windowID, WM_APPCOMMAND, e.button.windowID, (cmd | FAPPCOMMAND_MOUSE) << 16);
          }
          return;
        default: return;
      }
      uint32_t mask = e.button.button == SDL_BUTTON_LEFT ? SDL_BUTTON_LMASK
                      : e.button.button == SDL_BUTTON_RIGHT ? SDL_BUTTON_RMASK : SDL_BUTTON_MMASK;
      held_buttons = down ? (held_buttons | mask) : (held_buttons & ~mask);
      send_to_proc(e.button.windowID, msg, mouse_buttons_wparam(held_buttons), pack_xy(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      int32_t notches = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) break;
      // The delta travels as a signed 16-bit count of 120 per notch: a burst
      // beyond that range is held at its end rather than wrapping round.
      if (notches > 32767 / 120) notches = 32767 / 120;
      if (notches < -32768 / 120) notches = -32768 / 120;
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      uint32_t delta = static_cast<uint32_t>(static_cast<int16_t>(notches * 120)) & 0xFFFF;
      send_to_proc(e.wheel.windowID, WM_MOUSEWHEEL, (delta << 16) | mouse_buttons_wparam(held_buttons), pack_xy(x, y));
      break;
    }
    case SDL_DROPFILE: {
      window_kind kind = WINDOW_SPLASH;
      {
        std::lock_guard<std::recursive_mutex> g(windows_mutex);
        window_rec* w = find_window(e.drop.windowID);
        if (w && w->accept_drops) kind = w->kind;
      }
      if (kind == WINDOW_OUTPUT && e.drop.file) window_drop_file(e.drop.file);
      SDL_free(e.drop.file);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      uint32_t vk = 0, scan = 0, ext = 0;
      if (!platform_key_translate(e.key.keysym.scancode, &vk, &scan, &ext)) break;
      bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      kbd_hook_record rec;
      rec.vk_code = vk;
      rec.scan_code = scan;
      rec.flags = (ext ? uint32_t(KEYF_EXTENDED) : 0u) | (alt ? uint32_t(KEYF_ALTDOWN) : 0u) | (e.type == SDL_KEYUP ? uint32_t(KEYF_UP) : 0u);
      uint32_t wparam = e.type == SDL_KEYDOWN ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
      keyboard_hook_proc(0, wparam, &rec);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void platform_pump_events() {
  if (!platform_is_main_thread()) return;
  serve_requests();
  if (!(started_services & PLATFORM_VIDEO)) return;
  SDL_PumpEvents();
  SDL_Event e;
  // One event at a time, so that an event that finds the queue full stays
  // waiting for a later pass.
  while (!event_queue_full() && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    translate_event(e);
  }
}

// ---------------------------------------------------------------- windows

namespace {

struct create_args {
  const platform_window_desc* desc;
  uint32_t id;
};

// Creates the window's renderer if it has none, showing black; false when
// none can be made.
bool ensure_renderer(window_rec* w) {
  if (w->renderer) return true;
  if (!headless) w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!w->renderer) w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
  if (!w->renderer) {
    log_line("!! renderer: %s !!", SDL_GetError());
    return false;
  }
  SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
  SDL_RenderClear(w->renderer);
  SDL_RenderPresent(w->renderer);
  return true;
}

void do_window_create(void* p) {
  auto* a = static_cast<create_args*>(p);
  const platform_window_desc& d = *a->desc;
  a->id = 0;
  if (!(started_services & PLATFORM_VIDEO)) return;
  uint32_t flags = SDL_WINDOW_ALLOW_HIGHDPI;
  if (!d.visible) flags |= SDL_WINDOW_HIDDEN;
  if (d.borderless) flags |= SDL_WINDOW_BORDERLESS;
  if (d.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (d.kind == WINDOW_SPLASH) flags |= SDL_WINDOW_SKIP_TASKBAR;
  int x = d.x < 0 ? static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(d.monitor)) : d.x;
  int y = d.y < 0 ? static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(d.monitor)) : d.y;
  int w = d.width > 0 ? d.width : 1;
  int h = d.height > 0 ? d.height : 1;
  SDL_Window* win = SDL_CreateWindow(d.title ? d.title : "", x, y, w, h, flags);
  if (!win) {
    log_line("!! window: %s !!", SDL_GetError());
    return;
  }
  window_rec rec;
  rec.window = win;
  rec.kind = d.kind;
  rec.accept_drops = d.accept_drops;
  // A hidden window gets its renderer when it is first shown or drawn: many
  // are made at start-up and some are never shown.
  if (d.visible && !ensure_renderer(&rec)) {
    SDL_DestroyWindow(win);
    return;
  }
  uint32_t id = SDL_GetWindowID(win);
  {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    windows[id] = rec;
  }
  a->id = id;
}

template <typename F>
void on_main(F f) {
  platform_call([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

}  // namespace

uint32_t platform_window_create(const platform_window_desc* desc) {
  create_args a{desc, 0};
  platform_call(do_window_create, &a);
  return a.id;
}

void platform_window_destroy(uint32_t window) {
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    window_rec* w = find_window(window);
    if (!w) return;
    if (w->texture) SDL_DestroyTexture(w->texture);
    if (w->renderer) SDL_DestroyRenderer(w->renderer);
    if (w->window) SDL_DestroyWindow(w->window);
    windows.erase(window);
  });
}

bool platform_window_exists(uint32_t window) {
  std::lock_guard<std::recursive_mutex> g(windows_mutex);
  return window != 0 && find_window(window) != nullptr;
}

void platform_window_show(uint32_t window, bool show) {
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    if (window_rec* w = find_window(window)) {
      if (show && ensure_renderer(w))
        SDL_ShowWindow(w->window);
      else if (!show)
        SDL_HideWindow(w->window);
    }
  });
}

void platform_window_minimize(uint32_t window) {
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    if (window_rec* w = find_window(window)) SDL_MinimizeWindow(w->window);
  });
}

bool platform_window_shown(uint32_t window) {
  bool shown = false;
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    if (window_rec* w = find_window(window)) shown = (SDL_GetWindowFlags(w->window) & SDL_WINDOW_SHOWN) != 0;
  });
  return shown;
}

void platform_window_set_title(uint32_t window, const char* title) {
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    if (window_rec* w = find_window(window)) SDL_SetWindowTitle(w->window, title ? title : "");
  });
}

void platform_window_place(uint32_t window, int32_t x, int32_t y, int32_t width, int32_t height) {
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    if (window_rec* w = find_window(window)) {
      if (width > 0 && height > 0) SDL_SetWindowSize(w->window, width, height);
      SDL_SetWindowPosition(w->window, x, y);
    }
  });
}

void platform_window_client_size(uint32_t window, int32_t* width, int32_t* height) {
  *width = 0;
  *height = 0;
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    if (window_rec* w = find_window(window)) {
      int cw = 0, ch = 0;
      SDL_GetWindowSize(w->window, &cw, &ch);
      *width = cw;
      *height = ch;
    }
  });
}

void platform_window_raise(uint32_t window) {
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    if (window_rec* w = find_window(window)) SDL_RaiseWindow(w->window);
  });
}

void platform_window_set_topmost(uint32_t window, bool on) {
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    if (window_rec* w = find_window(window)) SDL_SetWindowAlwaysOnTop(w->window, on ? SDL_TRUE : SDL_FALSE);
  });
}

void platform_window_grab_keyboard(uint32_t window, bool on) {
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    if (window_rec* w = find_window(window)) SDL_SetWindowKeyboardGrab(w->window, on ? SDL_TRUE : SDL_FALSE);
  });
}

int platform_window_fullscreen(uint32_t window, int32_t monitor, int32_t width, int32_t height) {
  int result = -1;
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    window_rec* w = find_window(window);
    if (!w) return;
    if (monitor < 0 || monitor >= SDL_GetNumVideoDisplays()) monitor = 0;
    SDL_Rect r;
    if (SDL_GetDisplayBounds(monitor, &r) == 0) SDL_SetWindowPosition(w->window, r.x, r.y);
    SDL_DisplayMode want{};
    want.w = width;
    want.h = height;
    SDL_DisplayMode got{};
    if (!ensure_renderer(w)) return;
    SDL_ShowWindow(w->window);
    if (SDL_GetClosestDisplayMode(monitor, &want, &got) && got.w == width && got.h == height &&
        SDL_SetWindowDisplayMode(w->window, &got) == 0 &&
        SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN) == 0) {
      result = 0;
      return;
    }
    // The window system refuses the mode: cover the monitor and scale.
    result = SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 ? 0 : -1;
  });
  return result;
}

void platform_window_windowed(uint32_t window) {
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    if (window_rec* w = find_window(window)) SDL_SetWindowFullscreen(w->window, 0);
  });
}

uint32_t platform_focus_window() {
  uint32_t id = 0;
  on_main([&] {
    SDL_Window* f = SDL_GetKeyboardFocus();
    id = f ? SDL_GetWindowID(f) : 0;
  });
  return id;
}

void platform_cursor_show(bool show) {
  on_main([&] { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); });
}

void platform_mouse_capture(bool on) {
  on_main([&] { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); });
}

namespace {

bool ensure_texture(window_rec* w, int32_t width, int32_t height) {
  if (!ensure_renderer(w)) return false;
  if (w->texture && w->tex_w == width && w->tex_h == height) return true;
  if (w->texture) SDL_DestroyTexture(w->texture);
  w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  // Copied as it is, the fourth byte ignored: a window's pixels never blend
  // with what was there before.
  if (w->texture) SDL_SetTextureBlendMode(w->texture, SDL_BLENDMODE_NONE);
  w->tex_w = w->texture ? width : 0;
  w->tex_h = w->texture ? height : 0;
  return w->texture != nullptr;
}

void copy_texture(window_rec* w) {
  if (w->kind == WINDOW_SETUP) {
    // The setup screen's surface is larger than its first window: the window
    // shows the surface's top left, pixel for pixel.
    SDL_Rect place{0, 0, w->tex_w, w->tex_h};
    SDL_RenderCopy(w->renderer, w->texture, nullptr, &place);
  } else {
    SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
  }
}

// The copy covers the whole window (the setup window never outgrows its
// surface) and the texture does not blend, so no clear goes before it.
void show_texture(window_rec* w) {
  copy_texture(w);
  SDL_RenderPresent(w->renderer);
}

}  // namespace

int platform_window_present(uint32_t window, int32_t width, int32_t height, platform_draw_fn draw, void* user) {
  int result = -1;
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    window_rec* w = find_window(window);
    if (!w || width <= 0 || height <= 0 || !ensure_texture(w, width, height)) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(w->texture, nullptr, &pixels, &pitch) != 0) return;
    if (draw && pixels) draw(static_cast<uint8_t*>(pixels), pitch, user);
    SDL_UnlockTexture(w->texture);
    show_texture(w);
    result = 0;
  });
  return result;
}

int platform_window_update(uint32_t window, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                           const platform_rect* rects, int32_t count) {
  int result = -1;
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    window_rec* w = find_window(window);
    if (!w || !pixels || width <= 0 || height <= 0) return;
    bool fresh = !w->texture || w->tex_w != width || w->tex_h != height;
    if (!ensure_texture(w, width, height)) return;
    if (!rects || fresh) {
      SDL_UpdateTexture(w->texture, nullptr, pixels, pitch);
    } else {
      for (int32_t i = 0; i < count; i++) {
        SDL_Rect r{rects[i].x, rects[i].y, rects[i].width, rects[i].height};
        SDL_Rect all{0, 0, width, height};
        SDL_Rect c;
        if (!SDL_IntersectRect(&r, &all, &c)) continue;
        SDL_UpdateTexture(w->texture, &c, pixels + static_cast<size_t>(c.y) * pitch + static_cast<size_t>(c.x) * 4, pitch);
      }
    }
    show_texture(w);
    result = 0;
  });
  return result;
}

int platform_window_read(uint32_t window, uint8_t* pixels, int32_t width, int32_t height) {
  int result = -1;
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    window_rec* w = find_window(window);
    if (!w || !w->texture) return;
    SDL_RenderClear(w->renderer);
    copy_texture(w);
    SDL_Rect r{0, 0, width, height};
    result = SDL_RenderReadPixels(w->renderer, &r, SDL_PIXELFORMAT_ARGB8888, pixels, width * 4) == 0 ? 0 : -1;
  });
  return result;
}

void platform_message_box(const char* title, const char* text) {
  log_line("%s: %s", title ? title : "", text ? text : "");
  if (headless || !(started_services & PLATFORM_VIDEO)) return;
  on_main([&] { SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr); });
}

// ---------------------------------------------------------------- displays

int32_t platform_display_count() {
  int32_t n = 0;
  on_main([&] { n = (started_services & PLATFORM_VIDEO) ? SDL_GetNumVideoDisplays() : 0; });
  return n < 0 ? 0 : n;
}

int platform_display_bounds(int32_t monitor, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  int result = -1;
  on_main([&] {
    SDL_Rect r;
    if ((started_services & PLATFORM_VIDEO) && SDL_GetDisplayBounds(monitor, &r) == 0) {
      *x = r.x;
      *y = r.y;
      *width = r.w;
      *height = r.h;
      result = 0;
    }
  });
  return result;
}

const char* platform_display_name(int32_t monitor) {
  const char* n = nullptr;
  on_main([&] { n = (started_services & PLATFORM_VIDEO) ? SDL_GetDisplayName(monitor) : nullptr; });
  return n ? n : "display";
}

void platform_desktop_size(int32_t* width, int32_t* height) {
  int32_t x = 0, y = 0;
  *width = 640;
  *height = 480;
  platform_display_bounds(0, &x, &y, width, height);
}

// ---------------------------------------------------------------- keys

namespace {

struct key_row {
  uint16_t scancode;  // window-system scancode (USB usage)
  uint8_t vk;
  uint8_t scan;
  uint8_t extended;
};

// Window-system scancodes to virtual-key codes and PC set-1 scan codes.
constexpr key_row key_table[] = {
    {SDL_SCANCODE_A, 0x41, 0x1E, 0}, {SDL_SCANCODE_B, 0x42, 0x30, 0}, {SDL_SCANCODE_C, 0x43, 0x2E, 0},
    {SDL_SCANCODE_D, 0x44, 0x20, 0}, {SDL_SCANCODE_E, 0x45, 0x12, 0}, {SDL_SCANCODE_F, 0x46, 0x21, 0},
    {SDL_SCANCODE_G, 0x47, 0x22, 0}, {SDL_SCANCODE_H, 0x48, 0x23, 0}, {SDL_SCANCODE_I, 0x49, 0x17, 0},
    {SDL_SCANCODE_J, 0x4A, 0x24, 0}, {SDL_SCANCODE_K, 0x4B, 0x25, 0}, {SDL_SCANCODE_L, 0x4C, 0x26, 0},
    {SDL_SCANCODE_M, 0x4D, 0x32, 0}, {SDL_SCANCODE_N, 0x4E, 0x31, 0}, {SDL_SCANCODE_O, 0x4F, 0x18, 0},
    {SDL_SCANCODE_P, 0x50, 0x19, 0}, {SDL_SCANCODE_Q, 0x51, 0x10, 0}, {SDL_SCANCODE_R, 0x52, 0x13, 0},
    {SDL_SCANCODE_S, 0x53, 0x1F, 0}, {SDL_SCANCODE_T, 0x54, 0x14, 0}, {SDL_SCANCODE_U, 0x55, 0x16, 0},
    {SDL_SCANCODE_V, 0x56, 0x2F, 0}, {SDL_SCANCODE_W, 0x57, 0x11, 0}, {SDL_SCANCODE_X, 0x58, 0x2D, 0},
    {SDL_SCANCODE_Y, 0x59, 0x15, 0}, {SDL_SCANCODE_Z, 0x5A, 0x2C, 0},
    {SDL_SCANCODE_1, 0x31, 0x02, 0}, {SDL_SCANCODE_2, 0x32, 0x03, 0}, {SDL_SCANCODE_3, 0x33, 0x04, 0},
    {SDL_SCANCODE_4, 0x34, 0x05, 0}, {SDL_SCANCODE_5, 0x35, 0x06, 0}, {SDL_SCANCODE_6, 0x36, 0x07, 0},
    {SDL_SCANCODE_7, 0x37, 0x08, 0}, {SDL_SCANCODE_8, 0x38, 0x09, 0}, {SDL_SCANCODE_9, 0x39, 0x0A, 0},
    {SDL_SCANCODE_0, 0x30, 0x0B, 0},
    {SDL_SCANCODE_RETURN, 0x0D, 0x1C, 0}, {SDL_SCANCODE_ESCAPE, 0x1B, 0x01, 0},
    {SDL_SCANCODE_BACKSPACE, 0x08, 0x0E, 0}, {SDL_SCANCODE_TAB, 0x09, 0x0F, 0},
    {SDL_SCANCODE_SPACE, 0x20, 0x39, 0}, {SDL_SCANCODE_MINUS, 0xBD, 0x0C, 0},
    {SDL_SCANCODE_EQUALS, 0xBB, 0x0D, 0}, {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A, 0},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B, 0}, {SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B, 0},
    {SDL_SCANCODE_NONUSHASH, 0xDC, 0x2B, 0}, {SDL_SCANCODE_SEMICOLON, 0xBA, 0x27, 0},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28, 0}, {SDL_SCANCODE_GRAVE, 0xC0, 0x29, 0},
    {SDL_SCANCODE_COMMA, 0xBC, 0x33, 0}, {SDL_SCANCODE_PERIOD, 0xBE, 0x34, 0},
    {SDL_SCANCODE_SLASH, 0xBF, 0x35, 0}, {SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A, 0},
    {SDL_SCANCODE_F1, 0x70, 0x3B, 0}, {SDL_SCANCODE_F2, 0x71, 0x3C, 0}, {SDL_SCANCODE_F3, 0x72, 0x3D, 0},
    {SDL_SCANCODE_F4, 0x73, 0x3E, 0}, {SDL_SCANCODE_F5, 0x74, 0x3F, 0}, {SDL_SCANCODE_F6, 0x75, 0x40, 0},
    {SDL_SCANCODE_F7, 0x76, 0x41, 0}, {SDL_SCANCODE_F8, 0x77, 0x42, 0}, {SDL_SCANCODE_F9, 0x78, 0x43, 0},
    {SDL_SCANCODE_F10, 0x79, 0x44, 0}, {SDL_SCANCODE_F11, 0x7A, 0x57, 0}, {SDL_SCANCODE_F12, 0x7B, 0x58, 0},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C, 0x37, 1}, {SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46, 0},
    {SDL_SCANCODE_PAUSE, 0x13, 0x45, 0}, {SDL_SCANCODE_INSERT, 0x2D, 0x52, 1},
    {SDL_SCANCODE_HOME, 0x24, 0x47, 1}, {SDL_SCANCODE_PAGEUP, 0x21, 0x49, 1},
    {SDL_SCANCODE_DELETE, 0x2E, 0x53, 1}, {SDL_SCANCODE_END, 0x23, 0x4F, 1},
    {SDL_SCANCODE_PAGEDOWN, 0x22, 0x51, 1}, {SDL_SCANCODE_RIGHT, 0x27, 0x4D, 1},
    {SDL_SCANCODE_LEFT, 0x25, 0x4B, 1}, {SDL_SCANCODE_DOWN, 0x28, 0x50, 1}, {SDL_SCANCODE_UP, 0x26, 0x48, 1},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x45, 1}, {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x35, 1},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37, 0}, {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A, 0},
    {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E, 0}, {SDL_SCANCODE_KP_ENTER, 0x0D, 0x1C, 1},
    {SDL_SCANCODE_KP_1, 0x61, 0x4F, 0}, {SDL_SCANCODE_KP_2, 0x62, 0x50, 0}, {SDL_SCANCODE_KP_3, 0x63, 0x51, 0},
    {SDL_SCANCODE_KP_4, 0x64, 0x4B, 0}, {SDL_SCANCODE_KP_5, 0x65, 0x4C, 0}, {SDL_SCANCODE_KP_6, 0x66, 0x4D, 0},
    {SDL_SCANCODE_KP_7, 0x67, 0x47, 0}, {SDL_SCANCODE_KP_8, 0x68, 0x48, 0}, {SDL_SCANCODE_KP_9, 0x69, 0x49, 0},
    {SDL_SCANCODE_KP_0, 0x60, 0x52, 0}, {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, 0x56, 0}, {SDL_SCANCODE_APPLICATION, 0x5D, 0x5D, 1},
    {SDL_SCANCODE_LCTRL, 0xA2, 0x1D, 0}, {SDL_SCANCODE_LSHIFT, 0xA0, 0x2A, 0},
    {SDL_SCANCODE_LALT, 0xA4, 0x38, 0}, {SDL_SCANCODE_LGUI, 0x5B, 0x5B, 1},
    {SDL_SCANCODE_RCTRL, 0xA3, 0x1D, 1}, {SDL_SCANCODE_RSHIFT, 0xA1, 0x36, 0},
    {SDL_SCANCODE_RALT, 0xA5, 0x38, 1}, {SDL_SCANCODE_RGUI, 0x5C, 0x5C, 1},
    {SDL_SCANCODE_VOLUMEUP, 0xAF, 0x30, 1}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE, 0x2E, 1},
    {SDL_SCANCODE_AUDIONEXT, 0xB0, 0x19, 1}, {SDL_SCANCODE_AUDIOPREV, 0xB1, 0x10, 1},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2, 0x24, 1}, {SDL_SCANCODE_AUDIOPLAY, 0xB3, 0x22, 1},
    {SDL_SCANCODE_AUDIOMUTE, 0xAD, 0x20, 1},
};

}  // namespace

bool platform_key_translate(int32_t scancode, uint32_t* vk, uint32_t* scan, uint32_t* extended) {
  for (const key_row& r : key_table) {
    if (r.scancode == scancode) {
      *vk = r.vk;
      *scan = r.scan;
      *extended = r.extended;
      return true;
    }
  }
  return false;
}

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
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

void platform_inject_focus(uint32_t window, bool gained) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
}

void platform_inject_wheel(uint32_t window, int32_t notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window;
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
}

// ---------------------------------------------------------------- process

namespace {
int instance_fd = -1;
}

bool platform_instance_lock() {
  if (instance_fd >= 0) return true;
  const char* dir = getenv("XDG_RUNTIME_DIR");
  char path[1024];
  if (dir && *dir) {
    snprintf(path, sizeof path, "%s/vexaline.lock", dir);
  } else {
    snprintf(path, sizeof path, "/tmp/vexaline-%u.lock", static_cast<unsigned>(getuid()));
  }
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // Without a lock file the single-instance rule cannot hold; run anyway.
    log_line("WARNING (instance) >> no lock file %s", path);
    return true;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  instance_fd = fd;
  return true;
}

void platform_instance_unlock() {
  if (instance_fd >= 0) {
    flock(instance_fd, LOCK_UN);
    close(instance_fd);
    instance_fd = -1;
  }
}

int platform_program_path(char* out, size_t cap) {
  if (cap == 0) return -1;
  ssize_t n = readlink("/proc/self/exe", out, cap - 1);
  if (n <= 0) {
    out[0] = 0;
    return -1;
  }
  out[n] = 0;
  return 0;
}

int platform_open_url(const char* url) {
  if (!url) return -1;
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return -1;
  // The opener hands the address on and ends; its exit is collected so no
  // zombie stays behind (it is not waited for here).
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return 0;
}

int platform_restart(const char* const* words, int count) {
  char path[2048];
  if (platform_program_path(path, sizeof path) != 0) return -1;
  std::vector<char*> argv;
  argv.push_back(path);
  for (int i = 0; i < count; i++) argv.push_back(const_cast<char*>(words[i]));
  argv.push_back(nullptr);
  // The new copy must be able to take the single-instance lock.
  platform_instance_unlock();
  pid_t pid = 0;
  int r = posix_spawn(&pid, path, nullptr, nullptr, argv.data(), environ);
  return r == 0 ? 0 : -1;
}

namespace {
std::atomic<void (*)()> terminate_fn{nullptr};
void on_terminate_signal(int) {
  if (auto fn = terminate_fn.load()) fn();
}
}  // namespace

void platform_on_terminate(void (*fn)()) {
  terminate_fn = fn;
  struct sigaction sa{};
  sa.sa_handler = fn ? on_terminate_signal : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void platform_exit_now(int code) { _exit(code); }

int platform_cpu_count() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

// ---------------------------------------------------------------- joystick

namespace {
std::atomic<platform_joystick_fn> joystick_stand_in{nullptr};
SDL_Joystick* joystick = nullptr;
}

void platform_joystick_override(platform_joystick_fn fn) { joystick_stand_in.store(fn); }

int platform_joystick_read(int32_t* x, int32_t* y, uint32_t* buttons) {
  if (platform_joystick_fn f = joystick_stand_in.load()) return f(x, y, buttons);
  if (!(started_services & PLATFORM_JOYSTICK)) return -1;
  SDL_LockJoysticks();
  if (joystick && !SDL_JoystickGetAttached(joystick)) {
    SDL_JoystickClose(joystick);
    joystick = nullptr;
  }
  if (!joystick) {
    SDL_JoystickUpdate();
    if (SDL_NumJoysticks() > 0) joystick = SDL_JoystickOpen(0);
  }
  if (!joystick) {
    SDL_UnlockJoysticks();
    return -1;
  }
  SDL_JoystickUpdate();
  *x = static_cast<int32_t>(SDL_JoystickGetAxis(joystick, 0)) + 32768;
  *y = static_cast<int32_t>(SDL_JoystickGetAxis(joystick, 1)) + 32768;
  uint32_t bits = 0;
  int nb = SDL_JoystickNumButtons(joystick);
  for (int i = 0; i < nb && i < 32; i++) {
    if (SDL_JoystickGetButton(joystick, i)) bits |= 1u << i;
  }
  *buttons = bits;
  SDL_UnlockJoysticks();
  return 0;
}
