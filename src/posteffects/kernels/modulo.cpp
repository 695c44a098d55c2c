// MODULO: every colour byte replaced by a position ramp modulo the byte.
#include <vector>

#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

namespace {

// The remainders r mod v for every ramp value r (0..510) and byte v (1..255),
// row v; row 0 is all 0 so that a zero byte stays 0.
struct remainder_table {
  uint8_t rows[256][512];
  remainder_table() {
    for (int v = 0; v < 256; v++)
      for (int r = 0; r < 512; r++) rows[v][r] = uint8_t(v ? r % v : 0);
  }
};

const remainder_table& remainders() {
  static const remainder_table table;
  return table;
}

// 0 at both ends rising to 255 in the middle (both middle entries, or the
// single middle entry of an odd length).
void tent(std::vector<uint8_t>& ramp, int n) {
  ramp.assign(size_t(n), 255);
  const int half = n / 2, divisor = half - 1 > 0 ? half - 1 : 1;
  for (int i = 0; i < half; i++) ramp[size_t(i)] = ramp[size_t(n - 1 - i)] = uint8_t(i * 255 / divisor > 255 ? 255 : i * 255 / divisor);
}

void falling(std::vector<uint8_t>& ramp, int n) {
  ramp.assign(size_t(n), 0);
  const int divisor = n - 1 > 0 ? n - 1 : 1;
  for (int i = 0; i < n; i++) ramp[size_t(i)] = uint8_t(255 * (n - 1 - i) / divisor);
}

}  // namespace

void modulo_kernel(uint32_t* frame, uint8_t mode) {
  const int w = frame_width, h = frame_height;
  if (!frame || mode > 2 || w < 1 || h < 1) return;
  std::vector<uint8_t> col, row;
  if (mode == 0) tent(col, w); else falling(col, w);
  if (mode == 2) falling(row, h); else tent(row, h);
  const auto& t = remainders().rows;
  for (int y = 0; y < h; y++) {
    uint32_t* p = frame + size_t(y) * w;
    const int r = row[size_t(y)];
    for (int x = 0; x < w; x++) {
      const uint32_t v = p[x];
      const int c = col[size_t(x)];
      p[x] = (v & 0xFF000000u) | uint32_t(t[v >> 16 & 255][r + c]) << 16 | uint32_t(t[v >> 8 & 255][c]) << 8 |
             t[v & 255][r];
    }
  }
}
