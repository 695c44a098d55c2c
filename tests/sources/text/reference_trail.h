// The trail's rise as first written, one byte at a time: the form the faster
// one must match byte for byte.
#pragma once
#include <cstdint>
#include <cstring>

inline void reference_trail_rise(uint32_t* trail, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  uint8_t* t = reinterpret_cast<uint8_t*>(trail);
  const size_t row = size_t(width) * 4;
  for (int32_t y = 0; y + 2 < height; ++y) {
    uint8_t* out = t + y * row;
    const uint8_t* q1 = out + row;
    const uint8_t* q2 = out + 2 * row;
    for (size_t i = 4; i + 4 < row; ++i) {
      uint32_t sum = q1[i - 4] + q1[i + 4] + 2u * (q2[i] + q2[i - 4] + q2[i + 4]);
      out[i] = uint8_t(sum >> 3);
    }
  }
  memset(t, 0, row);
  memset(t + size_t(height - 1) * row, 0, row);
  for (int32_t y = 0; y < height; ++y) {
    trail[size_t(y) * width] = 0;
    trail[size_t(y) * width + width - 1] = 0;
  }
}
