// The gradient band copy as first written, one pixel at a time: the form the
// faster one must match byte for byte.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/frames.h"

inline void reference_gradient_copy(uint32_t* dst_row, const uint32_t* src_row, int32_t count, uint8_t mode) {
  if (count < 1 || mode > 2) return;
  auto scale_word = [](uint32_t c, uint32_t k) {
    uint32_t rb = ((c & 0x00FF00FFu) * k >> 8) & 0x00FF00FFu;
    uint32_t ga = (((c >> 8) & 0x00FF00FFu) * k >> 8) & 0x00FF00FFu;
    return rb | (ga << 8);
  };
  int32_t step = 65280 / count;
  int64_t w = frame_width;
  for (int32_t i = 0; i < count; i++) {
    uint32_t* out = dst_row + i * w;
    if (mode == 0) {
      std::memmove(out, src_row, size_t(w) * 4);
    } else {
      int32_t f = mode == 1 ? i * step : 65280 - i * step;
      uint32_t k = uint32_t(f) >> 8;
      for (int64_t x = 0; x < w; x++) out[x] = scale_word(src_row[x], k);
    }
  }
}
