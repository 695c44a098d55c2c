// BLOCK SWAP: the frame cut into a grid of blocks, shuffled by local
// exchanges drawn from a generator restarted from the seed on every call (so
// the arrangement stands still while the picture moves), then drawn block by
// block into the destination.
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

namespace {

// Marsaglia's multiply-with-carry pair.
struct block_swap_rng {
  uint32_t z = 987654321u, w;
  explicit block_swap_rng(uint32_t seed) : w(seed) {}
  uint32_t next() {
    z = 36969u * (z & 0xFFFFu) + (z >> 16);
    w = 18000u * (w & 0xFFFFu) + (w >> 16);
    return (z << 16) + w;
  }
};

// One axis of a move: the new grid index of i among count places, or i when
// it may not move.
int axis_move(block_swap_rng& rng, int i, int count, bool partial, int d, int h) {
  if (partial && i == count - 1) return i;
  int64_t j = int64_t(i) - h + int64_t(rng.next() % uint32_t(d));
  if (partial) {
    if (j >= count - 1) j = count - 2;
  } else if (j > count - 1) {
    j = count - 1;
  }
  return j < 0 ? 0 : int(j);
}

}  // namespace

void block_swap_kernel(uint32_t* dst, const uint32_t* src, uint32_t* table, int shape, int size, int amount,
                       int direction, int seed) {
  const int w = frame_width, h = frame_height;
  if (!dst || !src || !table || dst == src || w < 1 || h < 1) return;
  if (size < 1) size = 1;
  if (amount < 0) amount = 0;
  const int bw = shape == 2 ? 1 : size;  // block width
  const int bh = shape == 1 ? 1 : size;  // block height
  const int columns = (w + bw - 1) / bw, rows = (h + bh - 1) / bh;
  const bool col_partial = w % bw != 0, row_partial = h % bh != 0;
  const int64_t n = int64_t(columns) * rows;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns; c++) table[int64_t(r) * columns + c] = uint32_t(r) << 16 | uint32_t(c);

  int64_t steps = (int64_t(amount) * n) >> 8;
  if (shape == 1 || shape == 2) steps *= size >> 4;
  const int d = int((int64_t(size) * amount) >> 8) + 2, half = d / 2;
  block_swap_rng rng{uint32_t(seed)};
  for (int64_t s = 0; s < steps; s++) {
    const int64_t p1 = int64_t(rng.next() % uint64_t(n));
    const int r1 = int(p1 / columns), c1 = int(p1 % columns);
    const int c2 = direction == 2 ? c1 : axis_move(rng, c1, columns, col_partial, d, half);
    const int r2 = direction == 1 ? r1 : axis_move(rng, r1, rows, row_partial, d, half);
    const int64_t p2 = int64_t(r2) * columns + c2;
    if (p2 != p1) std::swap(table[p1], table[p2]);
  }

  for (int r = 0; r < rows; r++) {
    const int y = r * bh, ch = std::min(bh, h - y);
    for (int c = 0; c < columns; c++) {
      const uint32_t e = table[int64_t(r) * columns + c];
      const int sy = int(e >> 16) * bh, sx = int(e & 0xFFFFu) * bw;
      const int x = c * bw, cw = std::min(bw, w - x);
      for (int k = 0; k < ch; k++)
        memcpy(dst + size_t(y + k) * w + x, src + size_t(sy + k) * w + sx, size_t(cw) * 4);
    }
  }
}
