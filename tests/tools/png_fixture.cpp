/*
 * Runs a rule once per pixel, row by row, into a tightly packed byte buffer, which the stb writer
 * then saves as a PNG or as a JPEG of quality 95.
 */
#include "tools/png_fixture.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

std::vector<uint8_t> bytes_of(int w, int h, int channels, const std::function<uint32_t(int, int)>& fn) {
  std::vector<uint8_t> out(size_t(w) * h * channels);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint32_t c = fn(x, y);
      // The rule returns 0xAARRGGBB, so 0x80102030 becomes {0x10, 0x20, 0x30, 0x80}; one channel
      // keeps red alone as the grey.
      uint8_t px[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
      if (channels == 2) px[1] = px[3];  // grey with alpha
      for (int k = 0; k < channels; k++) out[(size_t(y) * w + x) * channels + k] = px[k];
    }
  }
  return out;
}

}  // namespace

bool png_write(const std::string& path, int w, int h, int channels, const std::function<uint32_t(int, int)>& fn) {
  std::vector<uint8_t> px = bytes_of(w, h, channels, fn);
  return stbi_write_png(path.c_str(), w, h, channels, px.data(), w * channels) != 0;
}

bool jpeg_write(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& fn) {
  std::vector<uint8_t> px = bytes_of(w, h, 3, fn);
  return stbi_write_jpg(path.c_str(), w, h, 3, px.data(), 95) != 0;
}
