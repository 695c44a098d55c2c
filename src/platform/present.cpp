// A window's picture: a streaming texture the caller fills, copied to the
// window and shown; and read back.
#include "platform/platform.h"

#include <SDL.h>

#include <cstddef>
#include <cstring>
#include <mutex>

#include "core/picture_fit.h"
#include "core/log.h"
#include "platform/platform_private.h"

using namespace platform_detail;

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
  } else if (shows_fitted(w)) {
    // A picture larger than its monitor (the GUI's panels), or one whose mode
    // the monitor refused, is shown whole: smoothly scaled, aspect kept,
    // black bars where the shapes differ.
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(w->renderer, &ow, &oh);
    const fit_rect r = picture_fit(w->tex_w, w->tex_h, ow, oh);
    SDL_Rect place{r.x, r.y, r.width, r.height};
    if (r.width != ow || r.height != oh) SDL_RenderClear(w->renderer);
    SDL_SetTextureScaleMode(w->texture, r.width == w->tex_w ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_RenderCopy(w->renderer, w->texture, nullptr, &place);
  } else {
    SDL_RenderCopy(w->renderer, w->texture, nullptr, nullptr);
  }
}

// The copy covers the whole window (the setup window never outgrows its
// surface; a fitted picture clears its bars) and the texture does not blend,
// so no clear goes before it.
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

namespace {

// Rows of width pixels from one picture to another.
void copy_rows(uint8_t* to, int to_pitch, const uint8_t* from, int from_pitch, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; y++)
    memcpy(to + static_cast<size_t>(y) * to_pitch, from + static_cast<size_t>(y) * from_pitch, static_cast<size_t>(width) * 4);
}

// The window's own surface, when the software renderer draws into it and
// the picture fills it pixel for pixel: then one copy shows the picture,
// where the texture costs a copy into it and a second onto the surface.
SDL_Surface* direct_surface(window_rec* w, int32_t width, int32_t height) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(w->renderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE)) return nullptr;
  SDL_Surface* s = SDL_GetWindowSurface(w->window);
  if (!s || s->w != width || s->h != height) return nullptr;
  if (s->format->format != SDL_PIXELFORMAT_ARGB8888 && s->format->format != SDL_PIXELFORMAT_RGB888) return nullptr;
  return s;
}

void log_choice(SDL_Renderer* r, bool surface) {
  static SDL_Renderer* logged = nullptr;
  static bool logged_surface = false;
  if (logged == r && logged_surface == surface) return;
  logged = r;
  logged_surface = surface;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(r, &info);
  log_line("> display < present: %s (renderer %s)", surface ? "window surface" : "streaming texture",
           info.name ? info.name : "?");
}

}  // namespace

int platform_window_show_picture(uint32_t window, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) {
  int result = -1;
  on_main([&] {
    std::lock_guard<std::recursive_mutex> g(windows_mutex);
    window_rec* w = find_window(window);
    if (!w || !pixels || width <= 0 || height <= 0 || !ensure_renderer(w)) return;
    if (SDL_Surface* s = direct_surface(w, width, height)) {
      log_choice(w->renderer, true);
      if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
      copy_rows(static_cast<uint8_t*>(s->pixels), s->pitch, pixels, pitch, width, height);
      if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
      w->surface_shown = true;
      result = SDL_UpdateWindowSurface(w->window) == 0 ? 0 : -1;
      return;
    }
    if (!ensure_texture(w, width, height)) return;
    log_choice(w->renderer, false);
    void* to = nullptr;
    int to_pitch = 0;
    if (SDL_LockTexture(w->texture, nullptr, &to, &to_pitch) != 0) return;
    copy_rows(static_cast<uint8_t*>(to), to_pitch, pixels, pitch, width, height);
    SDL_UnlockTexture(w->texture);
    w->surface_shown = false;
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
    if (!w) return;
    if (w->surface_shown) {
      SDL_Surface* s = SDL_GetWindowSurface(w->window);
      if (!s || s->w < width || s->h < height) return;
      if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
      copy_rows(pixels, width * 4, static_cast<const uint8_t*>(s->pixels), s->pitch, width, height);
      if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
      result = 0;
      return;
    }
    if (!w->texture) return;
    SDL_RenderClear(w->renderer);
    copy_texture(w);
    SDL_Rect r{0, 0, width, height};
    result = SDL_RenderReadPixels(w->renderer, &r, SDL_PIXELFORMAT_ARGB8888, pixels, width * 4) == 0 ? 0 : -1;
  });
  return result;
}
