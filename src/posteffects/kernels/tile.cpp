// TILE: a frame made seamless by cross-fading each edge band with the band
// along the opposite edge, in 8.24 fixed point whose full weight is 255/256.
#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

namespace {

constexpr uint32_t FULL = 255u * 65536u;

inline uint32_t mix(uint32_t p, uint32_t q, uint32_t a, uint32_t b) {
  uint32_t out = p & 0xFF000000u;
  for (int k = 0; k < 24; k += 8) out |= ((p >> k & 255) * a + (q >> k & 255) * b) >> 24 << k;
  return out;
}

}  // namespace

void tile_kernel(uint32_t* frame, int size) {
  const int w = frame_width, h = frame_height;
  if (!frame || size < 1) return;
  const uint32_t step = FULL / uint32_t(size);
  // Bands wider than the frame are cut to it; within it they may overlap,
  // and the later positions blend the overlap again.
  const int across = size < w ? size : w, down = size < h ? size : h;
  for (int y = h - 1; y >= 0; y--) {
    uint32_t* row = frame + size_t(y) * w;
    for (int i = 0; i < across; i++) {
      const uint32_t a = FULL - uint32_t(i) * step, b = uint32_t(i) * step;
      uint32_t& left = row[i];
      uint32_t& right = row[w - 1 - i];
      // right from (left, right); keep the alpha of each pixel
      right = (right & 0xFF000000u) | (mix(left, right, a, b) & 0xFFFFFFu);
      left = (left & 0xFF000000u) | (mix(right, left, a, b) & 0xFFFFFFu);
    }
  }
  for (int j = 0; j < down; j++) {
    const uint32_t a = uint32_t(j) * step, b = FULL - uint32_t(j) * step;
    uint32_t* top = frame + size_t(j) * w;
    uint32_t* bottom = frame + size_t(h - 1 - j) * w;
    for (int x = 0; x < w; x++) {
      top[x] = (top[x] & 0xFF000000u) | (mix(top[x], bottom[x], a, b) & 0xFFFFFFu);
      bottom[x] = (bottom[x] & 0xFF000000u) | (mix(top[x], bottom[x], b, a) & 0xFFFFFFu);
    }
  }
}
