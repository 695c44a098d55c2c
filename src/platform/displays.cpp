// The monitors the window system reports.
#include "platform/platform.h"

#include <SDL.h>

#include "platform/platform_private.h"

using namespace platform_detail;

int32_t platform_display_count() {
  int32_t n = 0;
  on_main([&] { n = (started_services & PLATFORM_VIDEO) ? SDL_GetNumVideoDisplays() : 0; });
  // SDL reports failure as a negative count, which callers see as no displays.
  return n < 0 ? 0 : n;
}

int platform_display_bounds(int32_t monitor, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  // Stays -1, with the four outputs untouched, when video is not started or SDL refuses the index.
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
  // The result can be ignored: a failed call writes nothing, so the 640 x 480 set above stands.
  platform_display_bounds(0, &x, &y, width, height);
}
