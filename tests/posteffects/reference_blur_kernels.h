// The blur family's kernels in their plain per-pixel form (every ring sample
// clipped, every tap added one by one), kept so the tests can hold the fast
// forms to these bytes. Each reads s and writes t of a w x h frame exactly as
// the kernel writes the slot's spare frame; the caller exchanges the two.
#pragma once
#include <cstddef>
#include <cstdint>

#include "posteffects/kernels/kernels.h"

namespace reference {

inline uint32_t ring(const uint32_t* s, int w, int h, int x, int y, int r, uint32_t mask) {
  const int left = x - r >= 0 ? r : 0, right = x + r < w ? r : 0;
  const ptrdiff_t up = y - r >= 0 ? ptrdiff_t(r) * w : 0, down = y + r < h ? ptrdiff_t(r) * w : 0;
  const uint32_t* c = s + size_t(y) * w + x;
  auto e = [](uint32_t p) { return (p >> 3) & 0x1F1F1Fu; };
  return (e(c[-left]) + e(c[right]) + e(c[-up]) + e(c[-up - left]) + e(c[-up + right]) + e(c[down]) +
          e(c[down - left]) + e(c[down + right])) & mask;
}

template <bool PerByte>
void luma_blur(const uint32_t* s, uint32_t* t, int w, int h, uint8_t mode, uint8_t level) {
  constexpr int N = PerByte ? 256 : 768;
  int rad[N];
  luma_level_table(rad, N, mode, level);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint32_t p = s[size_t(y) * w + x];
      uint32_t& o = t[size_t(y) * w + x];
      uint32_t v = o & 0xFF000000u;
      if constexpr (PerByte) {
        for (int c = 0; c < 24; c += 8) v |= ring(s, w, h, x, y, rad[p >> c & 255], 0xFFu << c);
      } else {
        v |= ring(s, w, h, x, y, rad[(p & 255) + (p >> 8 & 255) + (p >> 16 & 255)], 0xFFFFFFu);
      }
      o = v;
    }
}

inline void emboss_blur(const uint32_t* s, uint32_t* t, int w, int h, uint8_t level) {
  int table[511];
  for (int d = -255; d <= 255; d++) table[d + 255] = d >= 0 ? level * d / 255 : level * (-d - 1) / 255;
  for (int y = 1; y < h - 1; y++)
    for (int x = 1; x < w - 1; x++) {
      const uint32_t* c = s + size_t(y) * w + x;
      uint32_t& o = t[size_t(y) * w + x];
      uint32_t v = o & 0xFF000000u;
      for (int k = 0; k < 24; k += 8) {
        const int l = c[-1] >> k & 255, r = c[1] >> k & 255, u = c[-w] >> k & 255, d = c[w] >> k & 255;
        const int radius = table[l - r + 255] / 2 + table[u - d + 255] / 2;
        v |= ring(s, w, h, x, y, radius, 0xFFu << k);
      }
      o = v;
    }
}

template <bool PerByte>
void luma_pixel(const uint32_t* s, uint32_t* t, int w, int h, uint8_t mode, uint8_t level) {
  constexpr int N = PerByte ? 256 : 768;
  int cell[N];
  luma_level_table(cell, N, mode, level);
  auto start = [](int x, int k) { return x - x % k; };
  auto cell_pixel = [&](uint32_t p, int x, int y, int k) {
    return k == 1 ? p : s[size_t(start(y, k)) * w + start(x, k)];
  };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint32_t p = s[size_t(y) * w + x];
      uint32_t& o = t[size_t(y) * w + x];
      if constexpr (PerByte) {
        uint32_t out = o & 0xFF000000u;
        for (int c = 0; c < 24; c += 8) out |= cell_pixel(p, x, y, cell[p >> c & 255] + 1) & (0xFFu << c);
        o = out;
      } else {
        o = cell_pixel(p, x, y, cell[(p & 255) + (p >> 8 & 255) + (p >> 16 & 255)] + 1);
      }
    }
}

struct tap {
  int dy, dx;
};

// BLUR's averages: the sum of the taps' bytes shifted right, over the pixels
// whose every tap lies inside the frame.
inline void blur_taps(const uint32_t* s, uint32_t* t, int w, int h, const tap* taps, int count, int radius,
                      int shift) {
  for (int y = radius; y < h - radius; y++)
    for (int x = radius; x < w - radius; x++) {
      uint32_t v = 0;
      for (int c = 0; c < 32; c += 8) {
        int sum = 0;
        for (int k = 0; k < count; k++) sum += int(s[size_t(y + taps[k].dy) * w + x + taps[k].dx] >> c & 255);
        sum >>= shift;
        v |= uint32_t(sum > 255 ? 255 : sum) << c;
      }
      t[size_t(y) * w + x] = v;
    }
}

}  // namespace reference
