// Picture files for the tools' tests, written with the image writer: PNGs of
// a rule-made picture (1 to 4 channels) and a colour JPEG.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writes a w x h PNG whose pixel (x, y) has the R, G, B, A bytes of fn (the
// first `channels` of them); true on success.
bool png_write(const std::string& path, int w, int h, int channels,
               const std::function<uint32_t(int x, int y)>& rgba);
bool jpeg_write(const std::string& path, int w, int h, const std::function<uint32_t(int x, int y)>& rgba);
// 0xAARRGGBB from four bytes.
inline uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}
