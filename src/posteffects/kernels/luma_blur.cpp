// LUMA BLUR and EMBOSS BLUR: each byte the sum of eight ring samples, each a
// eighth of its byte, at a radius the pixel's brightness, its byte or the
// local gradient chooses. Steps that would leave the frame fall back to 0.
#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

// The eight samples at radius r around (x, y), each byte shifted right by 3
// and summed: the three colour bytes of the result (at most 248 each).
inline uint32_t ring(const uint32_t* s, int w, int h, int x, int y, int r, uint32_t mask) {
  const int left = x - r >= 0 ? r : 0, right = x + r < w ? r : 0;
  const ptrdiff_t up = y - r >= 0 ? ptrdiff_t(r) * w : 0, down = y + r < h ? ptrdiff_t(r) * w : 0;
  const uint32_t* c = s + size_t(y) * w + x;
  // (p >> 3) & 0x1F1F1F keeps every byte's own top five bits; eight such
  // bytes sum to at most 248, so the bytes never carry into each other.
  auto e = [](uint32_t p) { return (p >> 3) & 0x1F1F1Fu; };
  return (e(c[-left]) + e(c[right]) + e(c[-up]) + e(c[-up - left]) + e(c[-up + right]) + e(c[down]) +
          e(c[down - left]) + e(c[down + right])) & mask;
}

// One radius per pixel (from the sum of its colour bytes) or per colour byte
// (from that byte); the fourth byte of the spare frame stays.
template <bool PerByte>
void luma_blur(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  if (mode > 1 || !spare_pass_ready(frame, slot)) return;
  constexpr int N = PerByte ? 256 : 768;
  int rad[N];
  luma_level_table(rad, N, mode, level);
  const int w = frame_width, h = frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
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
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

}  // namespace

void luma_blur_pass(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  luma_blur<false>(frame, slot, mode, level);
}

void luma_blur_pass_b(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  luma_blur<true>(frame, slot, mode, level);
}

void emboss_blur_kernel(uint32_t** frame, uint8_t slot, uint8_t level) {
  if (!spare_pass_ready(frame, slot)) return;
  const int w = frame_width, h = frame_height;
  int table[511];  // index d + 255
  for (int d = -255; d <= 255; d++) table[d + 255] = d >= 0 ? level * d / 255 : level * (-d - 1) / 255;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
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
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}
