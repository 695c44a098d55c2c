// MEDIAN: the picture copied whole, its border bands replaced by mirror
// images of the pixels next to them (rows for "hor", whole rows for "ver").
// The bands are half a window wide; on frames too small for them they are
// narrowed so every read and write stays inside the frame.
#include <cstring>

#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

void mirror_row_borders(uint32_t* frame, int n) {
  const int w = frame_width, h = frame_height;
  if (!frame || w < 2 || n < 0) return;
  // The right band reads L + 1 pixels before itself: 2L + 2 <= W.
  int l = n / 2;
  if (l > (w - 2) / 2) l = (w - 2) / 2;
  // Indexed from the mirror lines: the plain index form (row[l - 1 - k] =
  // row[l + k]) came out of GCC 12 at -O2 without its effect.
  for (int y = 0; y < h; y++) {
    uint32_t* row = frame + size_t(y) * w;
    uint32_t* left = row + l;  // the left mirror line lies just before this pixel
    for (int k = 0; k < l; k++) left[-1 - k] = left[k];
    uint32_t* right = row + (w - l - 1);  // and the right one
    for (int k = 0; k <= l; k++) right[k] = right[-1 - k];
  }
}

void mirror_top_bottom_rows(uint32_t* frame, int n) {
  const int w = frame_width, h = frame_height;
  if (!frame || h < 2 || n < 0) return;
  int l = n / 2;
  if (l > (h - 2) / 2) l = (h - 2) / 2;
  n = 2 * l + 1;  // the bands of the limited half-width
  const size_t row_bytes = size_t(w) * 4;
  for (int k = 0; k < l; k++) memcpy(frame + size_t(k) * w, frame + size_t(n - 1 - k) * w, row_bytes);
  for (int j = 0; j <= l; j++) memcpy(frame + size_t(h - 1 - j) * w, frame + size_t(h - n - 1 + j) * w, row_bytes);
}

void median_kernel(uint32_t* dst, const uint32_t* src, int level, int type) {
  if (!dst || !src || dst == src || level < 1) return;
  memcpy(dst, src, size_t(frame_width) * frame_height * 4);
  if (type == 0)
    mirror_row_borders(dst, 2 * level + 1);
  else
    mirror_top_bottom_rows(dst, 2 * level + 1);
}
