// The one home of the image decoder's implementation.
#include "tools/browser/image_decode.h"

#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

bool size_allowed(int w, int h) {
  return w > 0 && h > 0 && w <= IMAGE_DECODE_MAX_SIDE && h <= IMAGE_DECODE_MAX_SIDE &&
         int64_t(w) * h <= IMAGE_DECODE_MAX_PIXELS;
}

uint8_t* finish(uint8_t* px, int w, int h, int ch, int32_t* width, int32_t* height, int32_t* channels) {
  if (!px) return nullptr;
  *width = w;
  *height = h;
  *channels = ch;
  return px;
}

}  // namespace

uint8_t* image_decode_file(FILE* f, int32_t* width, int32_t* height, int32_t* channels) {
  int w = 0, h = 0, ch = 0;
  stbi_set_unpremultiply_on_load(1);
  // The size first: a header claiming a huge picture is refused before any
  // pixel memory is taken.
  if (!stbi_info_from_file(f, &w, &h, &ch) || !size_allowed(w, h)) return nullptr;
  uint8_t* px = stbi_load_from_file(f, &w, &h, &ch, 4);
  return finish(px, w, h, ch, width, height, channels);
}

uint8_t* image_decode_memory(const uint8_t* data, int32_t size, int32_t* width, int32_t* height,
                             int32_t* channels) {
  int w = 0, h = 0, ch = 0;
  if (!data || size <= 0) return nullptr;
  stbi_set_unpremultiply_on_load(1);
  if (!stbi_info_from_memory(data, size, &w, &h, &ch) || !size_allowed(w, h)) return nullptr;
  uint8_t* px = stbi_load_from_memory(data, size, &w, &h, &ch, 4);
  return finish(px, w, h, ch, width, height, channels);
}

void image_decode_free(uint8_t* pixels) { stbi_image_free(pixels); }
