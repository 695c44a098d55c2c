// Shared set-up of the drawing tests: a frame size of the test's choosing,
// frames with their spare row, a colour table whose weight rows hold
// v * r / 127 rounded down, and the factorial table.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render3d/scene3d.h"

struct frame_buffer {
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  frame_buffer(int32_t w, int32_t h, uint32_t fill = 0) : pixels(size_t(w) * (h + 1), fill), width(w), height(h) {}
  uint32_t* data() { return pixels.data(); }
  uint32_t& at(int32_t x, int32_t y) { return pixels[size_t(y) * width + x]; }
  // The spare row after the frame's rows.
  uint32_t& spare(int32_t x) { return pixels[size_t(height) * width + x]; }
  int count_not(uint32_t value) const {
    int n = 0;
    for (size_t i = 0; i < size_t(width) * height; i++) n += pixels[i] != value;
    return n;
  }
};

// The keyed blend one pixel at a time, as its 16-byte form steps it: the
// ramp entry of the source's B + G + R weighs B and R by its low half, G and
// A by its high half, in 16-bit lanes whose products wrap.
inline uint32_t keyed_pixel(const uint32_t* ramp, uint32_t a, uint32_t b) {
  const uint32_t e = ramp[(b & 255) + (b >> 8 & 255) + (b >> 16 & 255)];
  uint32_t out = 0;
  for (int k = 0; k < 4; k++) {
    const uint16_t w = uint16_t(k & 1 ? e >> 16 : e), x = uint16_t(a >> 8 * k & 255), y = uint16_t(b >> 8 * k & 255);
    const uint16_t t = uint16_t(uint16_t(x * uint16_t(256 - w)) + uint16_t(y * w));
    out |= uint32_t(t >> 8) << 8 * k;
  }
  return out;
}

// Sets the render size (restored afterwards) and points coltab and
// frame_work at test-owned blocks.
class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void set_size(int32_t w, int32_t h);
  static uint8_t weight(int r, int v) { return uint8_t(v * r / 127); }

  std::vector<uint8_t> table_;
  int32_t saved_w_ = 0, saved_h_ = 0;
  uint8_t* saved_coltab_ = nullptr;
  uint32_t* saved_work_ = nullptr;
};

// A triangle given by screen corners, laid out as a face.
struct test_triangle {
  vertex3d v[3] = {};
  face3d face = {};
  test_triangle(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy) {
    v[0].sx = ax, v[0].sy = ay, v[1].sx = bx, v[1].sy = by, v[2].sx = cx, v[2].sy = cy;
    for (auto& p : v) p.tz = 1.0f;
    face.a = &v[0], face.b = &v[1], face.c = &v[2];
  }
};

// n seeded random pixels whose first five are white, black and the three
// primaries, so the extremes of every byte are always covered.
std::vector<uint32_t> random_pixels(uint32_t seed, size_t n);

// FNV-1a over a frame's rows.
uint64_t frame_hash(const frame_buffer& f);
