// State the platform's own files share: the services started, the windows
// and the way to the main thread. Nothing outside src/platform/ includes it.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/platform.h"

namespace platform_detail {

// PLATFORM_* bits of the services platform_init started.
extern uint32_t started_services;
// True when the video runs on an off-screen driver.
extern bool headless;

struct window_rec {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int32_t tex_w = 0, tex_h = 0;
  window_kind kind = WINDOW_OUTPUT;
  bool accept_drops = false;
  // The picture is shown whole, aspect kept, and pointer positions are given
  // in picture coordinates (platform_window_fit).
  bool fit = false;
  // Full screen at a mode the monitor refused: the window covers the monitor
  // at the monitor's own size and shows its picture as a fitted one does.
  bool mode_refused = false;
  // The last picture went straight into the window's surface (software
  // renderer, picture of the window's size) instead of the texture.
  bool surface_shown = false;
};
// Every window of ours by its identifier; windows_mutex guards the map and
// is held across the window-system calls on one of its windows.
extern std::recursive_mutex windows_mutex;
extern std::map<uint32_t, window_rec> windows;

// The window shows its picture whole, scaled with its aspect kept.
inline bool shows_fitted(const window_rec* w) { return w->fit || w->mode_refused; }

// The window's record, null when it is not ours (the caller holds
// windows_mutex).
window_rec* find_window(uint32_t id);
// Frees the window's texture, renderer and window (main thread).
void release_window(window_rec* w);
// Creates the window's renderer if it has none, showing black; false when
// none can be made (main thread).
bool ensure_renderer(window_rec* w);

// Around a message box shown on this thread: the window system forks a
// process to show it, which then ends with the program and is closed by a
// stop signal. box_begin is false when a stop was already asked (no box).
bool box_begin();
void box_end();

// Serves every request other threads have queued (main thread).
void serve_requests();

// Runs f on the main thread and returns when it has run.
template <typename F>
void on_main(F f) {
  platform_call([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

}  // namespace platform_detail
