// PIXEL SORT: every row sorted in place, as whole pixels read as signed
// 32-bit words or as its pooled bytes after the luma went into the fourth
// byte. Radix and counting sorts give the comparison sort's order (equal
// keys are equal elements) in a few linear passes.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/frames.h"
#include "draw/frame_convert.h"
#include "posteffects/kernels/kernels.h"

namespace {

// Ascending on unsigned words, LSD radix with 11-bit digits (three passes).
void radix_sort_u32(uint32_t* a, uint32_t* tmp, int n) {
  constexpr int BITS = 11, SIZE = 1 << BITS;
  uint32_t* from = a;
  uint32_t* to = tmp;
  for (int shift = 0; shift < 32; shift += BITS) {
    int count[SIZE + 1] = {};
    for (int i = 0; i < n; i++) count[((from[i] >> shift) & (SIZE - 1)) + 1]++;
    for (int d = 0; d < SIZE; d++) count[d + 1] += count[d];
    for (int i = 0; i < n; i++) to[count[(from[i] >> shift) & (SIZE - 1)]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) memcpy(a, from, size_t(n) * 4);
}

void sort_row_words(uint32_t* row, uint32_t* tmp, int n, bool descending) {
  // Signed order as unsigned: flip the sign bit; descending: flip every bit.
  const uint32_t flip = descending ? 0x7FFFFFFFu : 0x80000000u;
  for (int i = 0; i < n; i++) row[i] ^= flip;
  radix_sort_u32(row, tmp, n);
  for (int i = 0; i < n; i++) row[i] ^= flip;
}

void sort_row_bytes(uint8_t* row, int n, bool descending) {
  int count[256] = {};
  for (int i = 0; i < n; i++) count[row[i]]++;
  uint8_t* out = row;
  for (int k = 0; k < 256; k++) {
    int v = descending ? 255 - k : k;
    memset(out, v, size_t(count[v]));
    out += count[v];
  }
}

}  // namespace

void pfx_pixel_sort_rows(uint32_t* frame, int type) {
  const int w = frame_width, h = frame_height;
  if (!frame || type < 0 || type > 3 || w < 1) return;
  if (type >= 2) {
    mmx_luma_to_alpha(frame);
    for (int y = 0; y < h; y++)
      sort_row_bytes(reinterpret_cast<uint8_t*>(frame + size_t(y) * w), 4 * w, type == 3);
    return;
  }
  // One row of scratch per thread: chains of several slots sort at once.
  thread_local std::vector<uint32_t> tmp;
  if (tmp.size() < size_t(w)) tmp.resize(size_t(w));
  for (int y = 0; y < h; y++) sort_row_words(frame + size_t(y) * w, tmp.data(), w, type == 1);
}
