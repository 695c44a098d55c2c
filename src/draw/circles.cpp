#include "draw/circles.h"

#include <algorithm>
#include <cmath>

#include "core/crand.h"
#include "core/frames.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "picture/colour_tables.h"

namespace {

// The midpoint walk: calls step(x, y) for x = 0 while x <= y.
template <typename Step>
void midpoint_walk(int32_t r, Step step) {
  if (r < 0) return;
  int32_t x = 0, y = r, d = 1 - r, e = 2 - 2 * r, f = 3;
  do {
    step(x, y);
    if (d >= 0) d += e, e += 2, y--;
    d += f, f += 2, x++;
  } while (x <= y);
}

// Calls plot(k, px, py) for the eight octant points of one step, k = 0..7.
template <typename Plot>
inline void octants(int32_t cx, int32_t cy, int32_t x, int32_t y, Plot plot) {
  plot(0, cx + x, cy + y);
  plot(1, cx - x, cy + y);
  plot(2, cx - x, cy - y);
  plot(3, cx + x, cy - y);
  plot(4, cx + y, cy + x);
  plot(5, cx - y, cy + x);
  plot(6, cx - y, cy - x);
  plot(7, cx + y, cy - x);
}

inline uint32_t* clipped(uint32_t* target, int32_t x, int32_t y) {
  return in_clip(x, y, frame_width, frame_height) ? target + int64_t(y) * frame_width + x : nullptr;
}

void draw_gates(uint8_t gates[8], int32_t density) {
  for (int k = 0; k < 8; k++) gates[k] = density > (crand() & 255);
}

}  // namespace

void gfx_circle_plain(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb) {
  uint32_t c = colour_word(rgb);
  midpoint_walk(r, [&](int32_t x, int32_t y) {
    octants(cx, cy, x, y, [&](int, int32_t px, int32_t py) {
      if (uint32_t* p = clipped(target, px, py)) *p = c;
    });
  });
}

void gfx_circle_alpha(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha) {
  uint32_t c = colour_word(rgb), a = uint32_t(alpha) & 255;
  midpoint_walk(r, [&](int32_t x, int32_t y) {
    octants(cx, cy, x, y, [&](int, int32_t px, int32_t py) {
      if (uint32_t* p = clipped(target, px, py)) blend_pixel_alpha(p, c, a);
    });
  });
}

void gfx_circle_sparse(uint32_t* target, int32_t cx, int32_t cy, int32_t r, int32_t density, const uint8_t* rgb) {
  uint8_t gates[8];
  draw_gates(gates, density);
  uint32_t c = colour_word(rgb);
  midpoint_walk(r, [&](int32_t x, int32_t y) {
    octants(cx, cy, x, y, [&](int k, int32_t px, int32_t py) {
      if (!gates[k]) return;
      if (uint32_t* p = clipped(target, px, py)) *p = c;
    });
  });
}

void gfx_circle(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha) {
  midpoint_walk(r, [&](int32_t x, int32_t y) {
    gfx_line_aa(target, cx - x, cy + y, cx + x, cy + y, rgb, alpha, 0);
    gfx_line_aa(target, cx - x, cy - y, cx + x, cy - y, rgb, alpha, 0);
    gfx_line_aa(target, cx - y, cy + x, cx + y, cy + x, rgb, alpha, 0);
    gfx_line_aa(target, cx - y, cy - x, cx + y, cy - x, rgb, alpha, 0);
  });
}

void gfx_circle_frame_blend(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint32_t* source,
                            int32_t level) {
  int32_t l = std::clamp(level, 0, 255) >> 1;
  const uint8_t* p_row = coltab + l * 256;
  const uint8_t* q_row = coltab + (127 - l) * 256;
  int32_t fw = frame_width, fh = frame_height;
  auto span = [&](int32_t start, int32_t length, int32_t row) {
    if (start < 0) {
      length += start;
      start = 0;
      if (length < 0) length = 0;
    }
    if (start > fw)
      length = 0;
    else if (start + length >= fw)
      length = fw - start;
    if (row < 0 || row >= fh || length <= 0) return;
    int64_t base = int64_t(row) * fw + start;
    for (int32_t i = 0; i < length; i++) {
      uint32_t s = source[base + i], t = target[base + i];
      uint32_t b = (p_row[s & 255] + q_row[t & 255]) & 255;
      uint32_t g = (p_row[(s >> 8) & 255] + q_row[(t >> 8) & 255]) & 255;
      uint32_t rr = (p_row[(s >> 16) & 255] + q_row[(t >> 16) & 255]) & 255;
      target[base + i] = 0xFF000000u | (rr << 16) | (g << 8) | b;
    }
  };
  midpoint_walk(r, [&](int32_t x, int32_t y) {
    span(cx - x, 2 * x, cy + y);
    span(cx - x, 2 * x, cy - y);
    span(cx - y, 2 * y, cy + x);
    span(cx - y, 2 * y, cy - x);
  });
}

namespace {

// The anti-aliased outline: at each step i the edge distance h splits one
// colour between the two pixels that straddle it, in eight pairs.
void aa_outline(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha,
                const uint8_t* gates) {
  float rf = float(r);
  double squared = double(rf * rf);
  double a = double(float(alpha));
  int64_t k = int64_t(double(rf) * 0.7071067810822859);
  if (k + 1 < 0) return;
  uint32_t c = colour_word(rgb);
  auto blend = [&](int32_t x, int32_t y, uint32_t w) {
    if (uint32_t* p = clipped(target, x, y)) blend_pixel_alpha(p, c, w);
  };
  for (int64_t i = 0; i <= k + 1; i++) {
    float fi = float(i);
    double under = squared - double(fi * fi);
    if (under < 0.0) continue;
    double h = std::sqrt(under);
    int32_t n = int32_t(h);
    double f = h - n;
    uint32_t inner = uint32_t(int64_t((1.0 - f) * a)) & 255;
    uint32_t outer = uint32_t(int64_t(f * a)) & 255;
    int32_t s = int32_t(i);
    const int32_t pairs[8][4] = {
        {cx + n, cy + s, 1, 0}, {cx - n, cy + s, -1, 0}, {cx - n, cy - s, -1, 0}, {cx + n, cy - s, 1, 0},
        {cx + s, cy + n, 0, 1}, {cx - s, cy + n, 0, 1},  {cx - s, cy - n, 0, -1}, {cx + s, cy - n, 0, -1},
    };
    for (int p = 0; p < 8; p++) {
      if (gates && !gates[p]) continue;
      blend(pairs[p][0], pairs[p][1], inner);
      blend(pairs[p][0] + pairs[p][2], pairs[p][1] + pairs[p][3], outer);
    }
  }
}

}  // namespace

void gfx_circle_aa(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha) {
  aa_outline(target, cx, cy, r, rgb, alpha, nullptr);
}

void gfx_circle_aa_sparse(uint32_t* target, int32_t cx, int32_t cy, int32_t r, int32_t density, const uint8_t* rgb,
                          int32_t alpha) {
  uint8_t gates[8];
  draw_gates(gates, density);
  aa_outline(target, cx, cy, r, rgb, alpha, gates);
}
