// A copy of a frame in 4 x 4 blocks, the sixteen pixels of every block
// rearranged by one permutation drawn from the calling thread's generator.
#include "core/crand.h"
#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

void block_shuffle_kernel(uint32_t* dst, const uint32_t* src) {
  const int w = frame_width, h = frame_height;
  if (!dst || !src || dst == src) return;
  int64_t offset[16];
  bool used[16] = {};
  for (int k = 0; k < 16;) {
    const int r = crand() % 16;
    if (used[r]) continue;
    used[r] = true;
    offset[k++] = int64_t(r / 4) * w + r % 4;
  }
  for (int by = 0; by < h / 4; by++)
    for (int bx = 0; bx < w / 4; bx++) {
      const int64_t o = int64_t(4 * by) * w + 4 * bx;
      for (int k = 0; k < 16; k++) dst[o + int64_t(k / 4) * w + k % 4] = src[o + offset[k]];
    }
}
