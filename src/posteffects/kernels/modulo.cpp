// MODULO: every colour byte replaced by a position ramp modulo the byte.
#include <vector>

#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

namespace {

// The remainders r mod v for every ramp value r (0..510) and byte v (1..255),
// row r, so a pixel's three bytes index rows that hold for a whole frame row
// (blue), or for a run of columns (green, red); column 0 is all 0 so that a
// zero byte stays 0.
struct remainder_table {
  uint8_t rows[512][256];
  remainder_table() {
    for (int r = 0; r < 512; r++)
      for (int v = 0; v < 256; v++) rows[r][v] = uint8_t(v ? r % v : 0);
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
  const uint8_t* t = &remainders().rows[0][0];
  // Each column's ramp value as the offset of its table row.
  std::vector<uint32_t> at(col.size());
  for (size_t x = 0; x < col.size(); x++) at[x] = uint32_t(col[x]) << 8;
  const uint32_t* cols = at.data();
  for (int y = 0; y < h; y++) {
    // Each pixel's three colour bytes read and written in place, the fourth
    // untouched: no unpacking of the word or joining it again.
    uint8_t* p = reinterpret_cast<uint8_t*>(frame + size_t(y) * w);
    // Row r (blue) and, a column's offset on, row r + c (red).
    const uint8_t* tr = t + (size_t(row[size_t(y)]) << 8);
    for (int x = 0; x < w; x++, p += 4) {
      const uint32_t c = cols[x], b = p[0], g = p[1], r = p[2];
      p[0] = tr[b];
      p[1] = t[c + g];
      p[2] = tr[c + r];
    }
  }
}
