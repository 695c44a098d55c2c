// LUMA PIXEL: a pixelation whose cell size each pixel (or each colour byte)
// chooses from its own brightness, every cell grid anchored at the top left.
#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

// A cell size k (1..256) with floor(x / k) = (x * inv) >> 32 for every x
// below 2^24, inv = ceil(2^32 / k): x - x mod k without a division.
struct cell_size {
  uint64_t inv;
  uint32_t k;
};

// One cell size per pixel (from the sum of its colour bytes) or per colour
// byte (from that byte): a cell of k pixels shows its top-left pixel's bytes.
// Per row, band[k] is the first row of the size-k cell band the row lies in;
// a cell of 1 is the pixel itself.
template <bool PerByte>
void luma_pixel(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  if (mode > 1 || !spare_pass_ready(frame, slot)) return;
  constexpr int N = PerByte ? 256 : 768;
  int cell[N];
  luma_level_table(cell, N, mode, level);
  cell_size size[N];
  uint32_t largest = 1;
  for (int i = 0; i < N; i++) {
    const uint32_t k = uint32_t(cell[i]) + 1;
    size[i] = {((uint64_t(1) << 32) + k - 1) / k, k};
    largest = k > largest ? k : largest;
  }
  const int w = frame_width, h = frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  const uint32_t* band[258];
  for (int y = 0; y < h; y++) {
    for (uint32_t k = 1; k <= largest; k++)
      if (uint32_t(y) % k == 0) band[k] = s + size_t(y) * w;
    auto cell_pixel = [&](const cell_size& c, uint32_t x) {
      return band[c.k][uint32_t((uint64_t(x) * c.inv) >> 32) * c.k];
    };
    const uint32_t* in = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    for (int x = 0; x < w; x++) {
      const uint32_t p = in[x];
      if constexpr (PerByte) {
        out[x] = (out[x] & 0xFF000000u) | (cell_pixel(size[p & 255], uint32_t(x)) & 0xFFu) |
                 (cell_pixel(size[p >> 8 & 255], uint32_t(x)) & 0xFF00u) |
                 (cell_pixel(size[p >> 16 & 255], uint32_t(x)) & 0xFF0000u);
      } else {
        out[x] = cell_pixel(size[(p & 255) + (p >> 8 & 255) + (p >> 16 & 255)], uint32_t(x));
      }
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
