// COPPER repeats the pixels at a margin's inner edge across the margin (flat
// or fading to black); CRT keeps one colour channel per pixel, row or column.
// Both work in place.
#include <vector>

#include "draw/glyphs.h"
#include "posteffects/pfx_call.h"
#include "posteffects/pfx_effects.h"

namespace {

// 0 left, 1 right, 2 top, 3 bottom: one side of the margin.
void copper_side(uint32_t* f, int side, int n, uint8_t m) {
  const int w = frame_width, h = frame_height;
  if (n < 1) return;
  if (side == 0)
    for (int y = 0; y < h; y++) {
      uint32_t* row = f + size_t(y) * w;
      row_fill_gradient(row, row[n], n, m);
    }
  else if (side == 1)
    for (int y = 0; y < h; y++) {
      uint32_t* row = f + size_t(y) * w;
      row_fill_gradient(row + (w - n), row[w - n - 1], n, uint8_t(2 * m));
    }
  else if (side == 2)
    gradient_copy(f, f + size_t(n) * w, n, m);
  else
    gradient_copy(f + size_t(h - n) * w, f + size_t(h - n - 1) * w, n, uint8_t(2 * m));
}

constexpr uint32_t CRT_MASKS[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};

}  // namespace

void pfx_copper_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t l = c.value(&c.r->copper_level, c.r->copper_level_gen, 0, 255);
  if (l <= 0) return;
  const int w = frame_width, h = frame_height;
  const uint8_t m = c.r->copper_shade ? 1 : 0;
  uint32_t* f = *c.frame;
  switch (c.r->copper_type) {
    case 0:
    case 1:
      copper_side(f, c.r->copper_type, (w - 1) * l / 255, m);
      break;
    case 2:
    case 3:
      copper_side(f, c.r->copper_type, (h - 1) * l / 255, m);
      break;
    case 5: {
      int n = (w / 2 - 1) * l / 255;
      copper_side(f, 0, n, m), copper_side(f, 1, n, m);
      break;
    }
    case 6: {
      int n = (h / 2 - 1) * l / 255;
      copper_side(f, 2, n, m), copper_side(f, 3, n, m);
      break;
    }
    default:  // 4 "all" draws nothing
      break;
  }
}

void pfx_crt_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  const int w = frame_width, h = frame_height;
  uint32_t* f = *c.frame;
  switch (c.r->crt_type) {
    case 0: {
      // Blue, green, red in packed order; the fourth byte stays.
      const int64_t end = 3 * (int64_t(w) * h / 3);
      for (int64_t k = 0; k < end; k += 3) {
        f[k] &= 0xFF0000FFu;
        f[k + 1] &= 0xFF00FF00u;
        f[k + 2] &= 0xFFFF0000u;
      }
      break;
    }
    case 1:
      for (int y = 0; y < h; y++) {
        uint32_t* row = f + size_t(y) * w;
        const uint32_t mask = CRT_MASKS[y % 3];
        for (int x = 0; x < w; x++) row[x] &= mask;
      }
      break;
    case 2: {
      thread_local std::vector<uint32_t> masks;  // one row of the column pattern
      masks.resize(size_t(w));
      for (int x = 0; x < w; x++) masks[size_t(x)] = CRT_MASKS[x % 3];
      for (int y = 0; y < h; y++) {
        uint32_t* row = f + size_t(y) * w;
        for (int x = 0; x < w; x++) row[x] &= masks[size_t(x)];
      }
      break;
    }
    default:
      break;
  }
}
