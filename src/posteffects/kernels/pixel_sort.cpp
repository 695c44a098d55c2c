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

// Ascending on unsigned words, LSD radix with 8-bit digits. A digit that
// every word shares (the fourth byte of a layer usually is) needs no pass.
// Neighbouring pixels often share a digit, and a counter bumped again at once
// waits for its own store: the row is cut into four quarters that count and
// move with counters of their own, interleaved, so four bumps are in flight.
// Quarter q's words of a digit value go after quarter q - 1's, which keeps
// the sort stable.
void radix_sort_u32(uint32_t* a, uint32_t* tmp, int n) {
  uint32_t all_and = ~0u, all_or = 0;
  for (int i = 0; i < n; i++) all_and &= a[i], all_or |= a[i];
  const uint32_t vary = all_and ^ all_or;
  const int m = n / 4;
  const int start[4] = {0, m, 2 * m, 3 * m};
  uint32_t count[4][256];  // by quarter, then offsets
  uint32_t* from = a;
  uint32_t* to = tmp;
  for (int shift = 0; shift < 32; shift += 8) {
    if (!(vary >> shift & 255)) continue;
    std::memset(count, 0, sizeof count);
    const uint32_t* f0 = from + start[0];
    const uint32_t* f1 = from + start[1];
    const uint32_t* f2 = from + start[2];
    const uint32_t* f3 = from + start[3];
    for (int i = 0; i < m; i++) {
      count[0][f0[i] >> shift & 255]++, count[1][f1[i] >> shift & 255]++;
      count[2][f2[i] >> shift & 255]++, count[3][f3[i] >> shift & 255]++;
    }
    for (int i = 4 * m; i < n; i++) count[3][from[i] >> shift & 255]++;
    uint32_t sum = 0;
    for (int k = 0; k < 256; k++)
      for (int q = 0; q < 4; q++) {
        const uint32_t c = count[q][k];
        count[q][k] = sum, sum += c;
      }
    uint32_t *o0 = count[0], *o1 = count[1], *o2 = count[2], *o3 = count[3];
    for (int i = 0; i < m; i++) {
      const uint32_t v0 = f0[i], v1 = f1[i], v2 = f2[i], v3 = f3[i];
      to[o0[v0 >> shift & 255]++] = v0, to[o1[v1 >> shift & 255]++] = v1;
      to[o2[v2 >> shift & 255]++] = v2, to[o3[v3 >> shift & 255]++] = v3;
    }
    for (int i = 4 * m; i < n; i++) to[o3[from[i] >> shift & 255]++] = from[i];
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
