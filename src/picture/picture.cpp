#include "picture/picture.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"

namespace {

// Pixel count of a picture in 64-bit arithmetic; 0 for a negative side.
int64_t pixel_count(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<int64_t>(width) * height;
}

// Releases the old block, then allocates width x height x bpp zeroed bytes.
// A size the allocator cannot express fails like any other allocation.
int picture_alloc(picture* pic, int32_t width, int32_t height, int bpp, uint8_t type) {
  picture_free(pic);
  pic->type = type;
  pic->width = width;
  pic->height = height;
  // Each factor is bounded before the product is taken, so it cannot wrap.
  int64_t size = -1;
  if (width >= 0 && height >= 0 && width <= INT32_MAX / bpp) {
    int64_t row = static_cast<int64_t>(width) * bpp;
    if (row == 0 || height <= INT32_MAX / row) size = row * height;
  }
  if (size < 0) {
    error_flag = 1;
    log_line("ALLOC_MEM ERROR [size:%dx%dx%d]", width, height, bpp);
    return 0;
  }
  // Sources read their pictures anywhere, as they draw into frames.
  return alloc_frame_zeroed(&pic->pixels, static_cast<int32_t>(size));
}

}  // namespace

int picture_alloc32(picture* pic, int32_t width, int32_t height) { return picture_alloc(pic, width, height, 4, 2); }

int picture_alloc8(picture* pic, int32_t width, int32_t height) { return picture_alloc(pic, width, height, 1, 1); }

void picture_free(picture* pic) {
  if (!pic->pixels) return;
  free(pic->pixels);
  pic->pixels = nullptr;
}

void picture_to32(picture* pic) {
  // A record whose allocation failed keeps its type and size but no pixels.
  if (pic->type != 1 || !pic->pixels) return;
  int64_t n = pixel_count(pic->width, pic->height);
  uint32_t* block = static_cast<uint32_t*>(malloc(n > 0 ? static_cast<size_t>(n) * 4 : 4));
  if (!block) return;
  const uint8_t* src = pic->pixels;
  for (int64_t k = 0; k < n; k++) block[k] = src[k] * 0x010101u;
  free(pic->pixels);
  pic->pixels = reinterpret_cast<uint8_t*>(block);
  pic->type = 2;
}

void picture_set_alpha(picture* pic, uint8_t value) {
  if (!pic->pixels) return;
  int64_t n = pixel_count(pic->width, pic->height);
  for (int64_t k = 0; k < n; k++) pic->pixels[k * 4 + 3] = value;
}

void picture_alpha_from8(picture* pic32, picture* pic8, uint8_t keep) {
  // A mask loaded from a file may be smaller than the picture: only the
  // pixels both hold are copied.
  int64_t n = pixel_count(pic32->width, pic32->height);
  int64_t n8 = pixel_count(pic8->width, pic8->height);
  if (n8 < n) n = n8;
  if (!pic32->pixels || !pic8->pixels) n = 0;
  for (int64_t k = 0; k < n; k++) pic32->pixels[k * 4 + 3] = pic8->pixels[k];
  if (!keep) picture_free(pic8);
}

void frame_channel_to8(uint8_t* plane, const uint32_t* frame, int channel) {
  int64_t n = pixel_count(frame_width, frame_height);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(frame);
  for (int64_t k = 0; k < n; k++) plane[k] = bytes[k * 4 + channel];
}

void picture_invert(picture* pic) {
  if (!pic->pixels) return;
  int64_t n = pixel_count(pic->width, pic->height);
  // Bytes 0..2 are B, G, R whatever the host's word order; the fourth stays.
  for (int64_t k = 0; k < n; k++)
    for (int c = 0; c < 3; c++) pic->pixels[k * 4 + c] ^= 0xFF;
}

void planes_split3(uint8_t* source, uint8_t* dest) {
  constexpr int PIXELS = 65536;
  for (int p = 0; p < 3; p++)
    for (int k = 0; k < PIXELS; k++) dest[p * PIXELS + k] = source[3 * k + p];
  free(source);
}

void plane_fill_white(uint8_t* plane, int width, int height) {
  int64_t n = pixel_count(width, height);
  if (n > 0) memset(plane, 255, static_cast<size_t>(n));
}
