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

// One cell size per pixel (from the sum of its colour bytes) or per colour
// byte (from that byte): a cell of k pixels shows its top-left pixel's bytes.
template <bool PerByte>
void luma_pixel(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  if (mode > 1 || !spare_pass_ready(frame, slot)) return;
  constexpr int N = PerByte ? 256 : 768;
  int cell[N];
  luma_level_table(cell, N, mode, level);
  const int w = frame_width, h = frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  const cell_start& start = starts();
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
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

}  // namespace

void luma_pixel_kernel(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  luma_pixel<false>(frame, slot, mode, level);
}

void luma_pixel_kernel_b(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  luma_pixel<true>(frame, slot, mode, level);
}
