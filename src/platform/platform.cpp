// Starting and stopping the platform's services through SDL2, and its clock.
#include "platform/platform.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/log.h"
#include "platform/platform_private.h"

namespace platform_detail {

uint32_t started_services = 0;
bool headless = false;

}  // namespace platform_detail

using namespace platform_detail;

namespace {

std::thread::id main_thread_id;
// Off-screen because no display could be opened, not because a driver was named.
bool screen_missing = false;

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
  const bool named = chosen && *chosen;
  screen_missing = false;
  if (!named && !have_display_env()) {
    // No screen: render into memory so the same code runs in CI.
    for (const char* d : {"offscreen", "dummy"}) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, d);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        headless = true;
        screen_missing = true;
        return true;
      }
    }
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    const char* d = SDL_GetCurrentVideoDriver();
    headless = d && (!strcmp(d, "offscreen") || !strcmp(d, "dummy"));
    // A display variable whose server does not answer lets SDL go on to its
    // off-screen driver by itself.
    screen_missing = headless && !named;
    return true;
  }
  log_line("!! video: %s, running off-screen !!", SDL_GetError());
  for (const char* d : {"offscreen", "dummy"}) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, d);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
      headless = true;
      screen_missing = !named;
      return true;
    }
  }
  return false;
}

// Nobody sees a headless window: its software renderer draws into a plain
// memory framebuffer instead of a GL texture, so no GL driver (some 100 MB
// and a tenth of a second for the software one) is loaded for it.
void headless_framebuffer() {
  if (headless) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

}  // namespace

int platform_init(uint32_t services) {
  // The thread that starts the platform is its main thread. A later start of
  // one more service (the audio, from the thread that opens the sound) must
  // not make its own thread the one that serves the windows.
  if (started_services == 0) main_thread_id = std::this_thread::get_id();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(0) != 0) return -1;
  int result = 0;
  if ((services & PLATFORM_VIDEO) && !(started_services & PLATFORM_VIDEO)) {
    if (init_video()) {
      headless_framebuffer();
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
    for (auto& [id, w] : windows) release_window(&w);
    windows.clear();
  }
  platform_audio_close();
  SDL_Quit();
  started_services = 0;
}

bool platform_is_main_thread() { return std::this_thread::get_id() == main_thread_id; }
bool platform_headless() { return headless; }
bool platform_screen_missing() { return screen_missing; }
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
