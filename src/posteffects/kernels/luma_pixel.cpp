// LUMA PIXEL: a pixelation whose cell size each pixel (or each colour byte)
// chooses from its own brightness, every cell grid anchored at the top left.
#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

// x - x mod k for k = 1..257 without a division: floor(x / k) is
// (x * ceil(2^32 / k)) >> 32 for every x below 2^24.
struct cell_start {
  uint64_t inv[258];
  cell_start() {
    for (int k = 1; k < 258; k++) inv[k] = ((uint64_t(1) << 32) + uint64_t(k) - 1) / uint64_t(k);
    inv[0] = 0;
  }
  int operator()(int x, int k) const { return int((uint64_t(x) * inv[k]) >> 32) * k; }
};

const cell_start& starts() {
  static const cell_start table;
  return table;
}

bool ready(uint32_t** frame, uint8_t slot, uint8_t mode) {
  return mode < 2 && frame && *frame && slot < SLOT_COUNT && slot_spare_frame[slot] && slot_spare_frame[slot] != *frame;
}

}  // namespace

void luma_pixel_kernel(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  if (!ready(frame, slot, mode)) return;
  const int w = frame_width, h = frame_height;
  int cell[768];
  for (int i = 0; i < 768; i++) cell[i] = (mode == 0 ? level * (767 - i) : level * i) / 767 + 1;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  const cell_start& start = starts();
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint32_t p = s[size_t(y) * w + x];
      const int k = cell[(p & 255) + (p >> 8 & 255) + (p >> 16 & 255)];
      t[size_t(y) * w + x] = k == 1 ? p : s[size_t(start(y, k)) * w + start(x, k)];
    }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

void luma_pixel_kernel_b(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  if (!ready(frame, slot, mode)) return;
  const int w = frame_width, h = frame_height;
  int cell[256];
  for (int v = 0; v < 256; v++) cell[v] = (mode == 0 ? level * (255 - v) : level * v) / 255 + 1;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  const cell_start& start = starts();
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint32_t p = s[size_t(y) * w + x];
      uint32_t out = t[size_t(y) * w + x] & 0xFF000000u;
      for (int c = 0; c < 24; c += 8) {
        const int k = cell[p >> c & 255];
        const uint32_t q = k == 1 ? p : s[size_t(start(y, k)) * w + start(x, k)];
        out |= q & (0xFFu << c);
      }
      t[size_t(y) * w + x] = out;
    }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}
