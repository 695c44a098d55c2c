// Joystick 1 through SDL2, or a stand-in that tests put in its place.
#include "platform/platform.h"

#include <SDL.h>

#include <atomic>

#include "platform/platform_private.h"

using namespace platform_detail;

namespace {
std::atomic<platform_joystick_fn> joystick_stand_in{nullptr};
SDL_Joystick* joystick = nullptr;
}

void platform_joystick_override(platform_joystick_fn fn) { joystick_stand_in.store(fn); }

int platform_joystick_read(int32_t* x, int32_t* y, uint32_t* buttons) {
  if (platform_joystick_fn f = joystick_stand_in.load()) return f(x, y, buttons);
  if (!(started_services & PLATFORM_JOYSTICK)) return -1;
  SDL_LockJoysticks();
  // An unplugged device's handle is closed first, so this same call can open another.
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
  // Each axis then moves from SDL's -32768..32767 to 0..65535: -32768 gives 0 and 32767 gives
  // 65535.
  SDL_JoystickUpdate();
  *x = static_cast<int32_t>(SDL_JoystickGetAxis(joystick, 0)) + 32768;
  *y = static_cast<int32_t>(SDL_JoystickGetAxis(joystick, 1)) + 32768;
  uint32_t bits = 0;
  int nb = SDL_JoystickNumButtons(joystick);
  // Button i sets bit i (buttons 0 and 3 give 9); buttons past the mask's 32 bits are left out.
  for (int i = 0; i < nb && i < 32; i++) {
    if (SDL_JoystickGetButton(joystick, i)) bits |= 1u << i;
  }
  *buttons = bits;
  SDL_UnlockJoysticks();
  return 0;
}
