// Windows of the window system: making, placing, showing and focus.
#include "platform/platform.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstring>
#include <map>
#include <mutex>

#include "core/log.h"
#include "platform/platform_private.h"

namespace platform_detail {

std::recursive_mutex windows_mutex;
std::map<uint32_t, window_rec> windows;

window_rec* find_window(uint32_t id) {
  auto it = windows.find(id);
  return it == windows.end() ? nullptr : &it->second;
}

void release_window(window_rec* w) {
  if (w->texture) SDL_DestroyTexture(w->texture);
  if (w->renderer) SDL_DestroyRenderer(w->renderer);
  if (w->window) SDL_DestroyWindow(w->window);
}

namespace {

// On a GL that draws in software (llvmpipe and its kin, as under a virtual
// X server) a present through the GLES2 renderer costs under half the
// processor time of the desktop GL one (a 1920x1080 frame: some 2.8 ms
// against 6 ms), and less than the software renderer's window surface: the
// renderers are then asked for GLES2 first. A GL in hardware, a renderer
// named by the user (SDL_RENDER_DRIVER) or a machine without GLES2 keeps
// the usual choice. Looked at once, on a hidden window of its own, so no
// real window is made again for another kind of context.
void choose_render_driver() {
  // The hint goes with SDL_Quit; what was found stays for a later start.
  static int choice = -1;  // -1 not looked at, 0 the usual, 1 GLES2 first
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (asked && *asked) return;
  if (choice == 1) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
  if (choice >= 0) return;
  choice = 0;
  bool gles2 = false;
  for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n; i++) {
    SDL_RendererInfo info{};
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && !strcmp(info.name, "opengles2")) gles2 = true;
  }
  if (!gles2) return;
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (!probe) return;
  char gl[128] = "";
  if (SDL_Renderer* r = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED)) {
    SDL_RendererInfo info{};
    using get_string_fn = const GLubyte*(APIENTRY*)(GLenum);
    auto get_string = reinterpret_cast<get_string_fn>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* name = SDL_GetRendererInfo(r, &info) == 0 && info.name && !strcmp(info.name, "opengl") && get_string
                              ? get_string(GL_RENDERER)
                              : nullptr;
    if (name) SDL_strlcpy(gl, reinterpret_cast<const char*>(name), sizeof gl);
    SDL_DestroyRenderer(r);
  }
  SDL_DestroyWindow(probe);
  if (!strstr(gl, "llvmpipe") && !strstr(gl, "softpipe") && !strstr(gl, "swrast")) return;
  choice = 1;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
  log_line("> display < GL draws in software (%s): renderer opengles2 first", gl);
}

// The flags and GL attributes a window needs to take the renderer it will be
// given as it was made. A GLES2 renderer given a window made for no GL
// context makes the window again, and under X that is a new window: the
// focus goes with the old one, and a key released meanwhile reaches nobody,
// so a modifier pressed just then would read as held from then on.
uint32_t renderer_window_flags() {
  if (headless) return 0;
  choose_render_driver();
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (!driver || strcmp(driver, "opengles2") != 0) return 0;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  return SDL_WINDOW_OPENGL;
}

}  // namespace

bool ensure_renderer(window_rec* w) {
  if (w->renderer) return true;
  if (!headless) choose_render_driver();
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

}  // namespace platform_detail

using namespace platform_detail;

namespace {

struct create_args {
  const platform_window_desc* desc;
  uint32_t id;
};

void do_window_create(void* p) {
  auto* a = static_cast<create_args*>(p);
  const platform_window_desc& d = *a->desc;
  a->id = 0;
  if (!(started_services & PLATFORM_VIDEO)) return;
  uint32_t flags = SDL_WINDOW_ALLOW_HIGHDPI | renderer_window_flags();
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
    release_window(w);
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
    w->mode_refused = false;
    SDL_DisplayMode desk{};
    const bool known = SDL_GetDesktopDisplayMode(monitor, &desk) == 0 && desk.w > 0 && desk.h > 0;
    // A fitted picture larger than the monitor is scaled down into the
    // monitor's own mode rather than asking for a mode it does not have.
    if (w->fit && known && (width > desk.w || height > desk.h)) {
      width = desk.w;
      height = desk.h;
    }
    SDL_Rect bounds{};
    const bool placed = SDL_GetDisplayBounds(monitor, &bounds) == 0;
    if (placed) SDL_SetWindowPosition(w->window, bounds.x, bounds.y);
    // The window takes the mode's size itself: a window system without a
    // window manager (a show machine's bare X server) leaves a full-screen
    // window at the size it was made, showing a corner of the picture.
    SDL_SetWindowSize(w->window, width, height);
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
    // The window system refuses the mode: the window covers the monitor (at
    // the monitor's size, which it again takes itself) and shows the picture
    // whole, scaled with its aspect kept: never a corner of a larger one,
    // never stretched out of shape.
    w->mode_refused = true;
    if (known) SDL_SetWindowSize(w->window, desk.w, desk.h);
    else if (placed) SDL_SetWindowSize(w->window, bounds.w, bounds.h);
    result = SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0 ? 0 : -1;
  });
  return result;
}

void platform_window_windowed(uint32_t window) {
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    if (window_rec* w = find_window(window)) {
      SDL_SetWindowFullscreen(w->window, 0);
      w->mode_refused = false;
    }
  });
}

void platform_window_fit(uint32_t window, bool on) {
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    if (window_rec* w = find_window(window)) w->fit = on;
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

int32_t platform_texture_side_max() {
  int32_t side = 0;
  on_main([&] {
    if (!(started_services & PLATFORM_VIDEO)) return;
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    auto side_of = [](SDL_Renderer* r) {
      SDL_RendererInfo info{};
      if (SDL_GetRendererInfo(r, &info) != 0) return 0;
      const int w = info.max_texture_width, h = info.max_texture_height;
      return w > 0 && h > 0 ? (w < h ? w : h) : (w > 0 ? w : h);
    };
    for (auto& [id, w] : windows) {
      if (w.renderer) {
        side = side_of(w.renderer);
        return;
      }
    }
    // No window has a renderer yet: a hidden one of the same kind answers.
    window_rec probe;
    probe.window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe.window) return;
    if (ensure_renderer(&probe)) side = side_of(probe.renderer);
    release_window(&probe);
  });
  return side;
}

void platform_message_box(const char* title, const char* text) {
  log_line("%s: %s", title ? title : "", text ? text : "");
  if (headless || !(started_services & PLATFORM_VIDEO)) return;
  on_main([&] {
    // A stop asked before the box would show closes it at once: none is shown.
    if (!box_begin()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr);
    box_end();
  });
}
