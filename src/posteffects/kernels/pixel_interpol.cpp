// PIX. INTERPOL: blocks flattened to their mean per colour channel where the
// channel is even enough, otherwise cut into quarters, down to blocks under
// 3 pixels wide. Each channel is cut on its own, in place.
#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

void pixelate_block(uint8_t* block, int w, int h, int level) {
  if (!block || w < 1 || h < 1) return;  // a block of no columns or rows stays
  const size_t pitch = size_t(frame_width) * 4;
  int lo = 255, hi = 0;
  uint32_t sum = 0;
  for (int y = 0; y < h; y++) {
    const uint8_t* p = block + y * pitch;
    for (int x = 0; x < w; x++) {
      const int v = p[x * 4];
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
      sum += uint32_t(v);
    }
  }
  if (hi - lo > level && w >= 3) {
    const int qw = w / 2, qh = h / 2;
    pixelate_block(block, qw, qh, level);
    pixelate_block(block + qw * 4, qw, qh, level);
    pixelate_block(block + qh * pitch, qw, qh, level);
    pixelate_block(block + qh * pitch + qw * 4, qw, qh, level);
    return;
  }
  if (w == 2 && hi - lo > 64) return;
  const uint8_t mean = uint8_t(sum / uint32_t(w * h));
  for (int y = 0; y < h; y++) {
    uint8_t* p = block + y * pitch;
    for (int x = 0; x < w; x++) p[x * 4] = mean;
  }
}

void pixelate_interpol(uint32_t* frame, uint8_t level) {
  const int w = frame_width, h = frame_height, n = w / 4, m = h / 4;
  if (!frame || n < 1 || m < 1) return;
  // The top grid: n x m blocks, those past the frame's right or bottom edge
  // (sizes not a multiple of 4) cut to the frame. The top rule equals the
  // block rule: quarters of W / 8 x H / 8 are n / 2 x m / 2.
  for (int by = 0; by < h; by += m)
    for (int bx = 0; bx < w; bx += n) {
      const int bw = bx + n <= w ? n : w - bx, bh = by + m <= h ? m : h - by;
      uint8_t* origin = reinterpret_cast<uint8_t*>(frame + size_t(by) * w + bx);
      for (int c = 0; c < 3; c++) pixelate_block(origin + c, bw, bh, level);
    }
}

void pixel_pair_average(void) {
  uint32_t* f = frame_work;
  const int w = frame_width, h = frame_height;
  if (!f) return;
  auto halves = [](uint32_t a, uint32_t b) {
    return (a & 0xFF000000u) | (((a >> 1) & 0x7F7F7Fu) + ((b >> 1) & 0x7F7F7Fu));
  };
  for (int y = 0; y + 1 < h; y += 2) {
    uint32_t* row = f + size_t(y) * w;
    for (int x = 1; x + 2 < w; x += 2) row[x] = halves(row[x], row[x - 1]);
  }
  for (int y = 1; y + 1 < h; y += 2) {
    uint32_t* row = f + size_t(y) * w;
    const uint32_t* above = row - w;
    const uint32_t* below = row + w;
    for (int x = 0; x < w; x++) row[x] = (row[x] & 0xFF000000u) | (halves(above[x], below[x]) & 0xFFFFFFu);
  }
}
