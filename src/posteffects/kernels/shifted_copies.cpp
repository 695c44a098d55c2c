// Copies that move a frame, or one byte lane of a row, sideways or up and
// down: the output shift, SHIFT, HISTO DIST, the shifter and the about
// screen all use them. Stateless; any thread may call them on its frames.
#include <cstring>

#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

namespace {

int wrap(int v, int n) {
  int r = v % n;
  return r < 0 ? r + n : r;
}

}  // namespace

void frame_copy_shifted(uint32_t* dst, const uint32_t* src, int x, int y) {
  const int w = frame_width, h = frame_height;
  if (!dst || !src || dst == src || w < 1 || h < 1) return;
  x = wrap(x, w);  // x = W shows the frame unmoved, as x = 0 does
  y = wrap(y, h);
  const size_t keep = size_t(w - x) * 4, turn = size_t(x) * 4;
  for (int r = 0, s = y; r < h; r++, s = s + 1 == h ? 0 : s + 1) {
    const uint32_t* from = src + size_t(s) * w;
    uint32_t* to = dst + size_t(r) * w;
    std::memcpy(to + x, from, keep);
    if (x) std::memcpy(to, from + (w - x), turn);
  }
}

void row_rotate_copy(const uint8_t* src_lane, uint8_t* dst_lane, int n) {
  const int w = frame_width;
  if (w < 1) return;
  n = wrap(n, w);
  for (int k = 0; k < w - n; k++) dst_lane[size_t(k) * 4] = src_lane[size_t(k + n) * 4];
  for (int k = 0; k < n; k++) dst_lane[size_t(w - n + k) * 4] = src_lane[size_t(k) * 4];
}

void row_channel_shift(const uint8_t* src_lane, uint8_t* dst_lane, int n) {
  const int w = frame_width;
  if (w < 1) return;
  n = wrap(n, w);  // in -W <= n < 2W this is the single correction
  if (w - n > n) {
    for (int k = 0; k < w - n; k++) dst_lane[size_t(k) * 4] = src_lane[size_t(k + n) * 4];
    for (int k = w - n; k < w; k++) dst_lane[size_t(k) * 4] = 0;
  } else {
    for (int k = 0; k < w - n; k++) dst_lane[size_t(k) * 4] = 0;
    for (int k = w - n; k < w; k++) dst_lane[size_t(k) * 4] = src_lane[size_t(k - (w - n)) * 4];
  }
}
