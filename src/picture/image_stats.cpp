#include "picture/image_stats.h"

#include <cstring>

#include "core/frames.h"

void histogram_rgb(int32_t* histogram, const uint32_t* frame) {
  // Frames below 160 x 120 would give a step of 0 and never finish: they are
  // sampled at every pixel instead.
  const int w = frame_width, h = frame_height;
  int xs = w / 160, ys = h / 120;
  if (xs < 1) xs = 1;
  if (ys < 1) ys = 1;
  memset(histogram, 0, 768 * sizeof(int32_t));
  for (int y = 2; y < h; y += ys) {
    const uint8_t* row = reinterpret_cast<const uint8_t*>(frame + static_cast<int64_t>(y) * w);
    // The sampled rows lie far apart, so the processor cannot see the next
    // one coming: each sample asks for the line at its place in the next
    // sampled row (this row again on the last), which is then in cache
    // when that row is counted instead of every sample waiting on memory.
    const uint8_t* next = y + ys < h ? row + static_cast<int64_t>(ys) * w * 4 : row;
    for (int x = 2; x < w; x += xs) {
      const uint8_t* p = row + x * 4;
      __builtin_prefetch(next + x * 4);
      histogram[p[0]]++;
      histogram[256 + p[1]]++;
      histogram[512 + p[2]]++;
    }
  }
}

void histogram_levels(int32_t* histogram, int32_t scale) {
  for (int ch = 0; ch < 3; ch++) {
    int32_t* b = histogram + ch * 256;
    int64_t m = 0;
    for (int i = 1; i <= 254; i++)
      if (b[i] > m) m = b[i];
    if (m == 0) m = (static_cast<int64_t>(b[0]) + b[255]) / 2;
    if (m == 0) m = 1;
    if (b[0] > m) b[0] = static_cast<int32_t>(m);
    if (b[255] > m) b[255] = static_cast<int32_t>(m);
    for (int i = 1; i <= 254; i++)
      b[i] = static_cast<int32_t>((static_cast<int64_t>(b[i]) + b[i + 1]) / 2 * scale / m);
    b[0] = static_cast<int32_t>(static_cast<int64_t>(b[0]) * scale / m);
    b[255] = static_cast<int32_t>(static_cast<int64_t>(b[255]) * scale / m);
  }
}
