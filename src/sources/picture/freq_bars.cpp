// The spectrum's mode 0: white anti-aliased strokes laid out about the centre
// in up to seven styles, then every lit pixel widened by one to the right.
#include <cmath>
#include <cstdint>

#include "core/crand.h"
#include "core/frames.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "sources/picture/freq_source.h"

namespace {

const uint8_t WHITE[3] = {255, 255, 255};

// An end coordinate as the line takes it; false when it is no number.
bool end_of(double v, int32_t* out) {
  if (!std::isfinite(v)) return false;
  // Far outside any frame the clipper sees the same stroke direction as long
  // as both ends stay within its integer range.
  constexpr double LIMIT = 1 << 26;
  if (v > LIMIT) v = LIMIT;
  if (v < -LIMIT) v = -LIMIT;
  *out = static_cast<int32_t>(v);
  return true;
}

void stroke(uint32_t* frame, double x0, double y0, double x1, double y1) {
  int32_t a, b, c, d;
  if (!end_of(x0, &a) || !end_of(y0, &b) || !end_of(x1, &c) || !end_of(y1, &d)) return;
  gfx_line_aa(frame, a, b, c, d, WHITE, 255, 0);
}

}  // namespace

void spectrum_widen(uint32_t* frame) {
  const int32_t w = frame_width, h = frame_height;
  for (int32_t y = 0; y < h; y++) {
    uint32_t* row = frame + static_cast<int64_t>(y) * w;
    // Right to left: a pixel whitened here does not whiten its own neighbour.
    for (int32_t x = w - 1; x >= 1; x--)
      if (row[x - 1] != 0) row[x] = 0x00FFFFFFu;
  }
}

void spectrum_draw_bars(spectrum_params* p, const float* s, uint32_t* frame) {
  if (p->bar_random && p->clear) {
    // A single style; one call in eight on average gets 128, which draws none.
    p->bar_style = static_cast<uint8_t>(1u << (crand() % 8));
    gfx_clear_frame(frame);
  } else if (p->bar_random) {
    p->bar_style = static_cast<uint8_t>(crand() % 128);
  } else if (p->clear) {
    gfx_clear_frame(frame);
  }
  const uint8_t style = p->bar_style;
  const double cx = p->centre_x, cy = p->centre_y;
  auto len = [&](int e) { return sqrt(static_cast<double>(s[e])) * p->bar_scale; };
  if (style & 1)
    for (int j = 0; j < 640; j++) {
      double v = len(j + 16);
      stroke(frame, cx + j, cy - 1, cx + j, cy - 1 - v);
      stroke(frame, cx + j, cy, cx + j, cy + v);
      stroke(frame, cx - j - 1, cy - 1, cx - j - 1, cy - 1 - v);
      stroke(frame, cx - j - 1, cy, cx - j - 1, cy + v);
    }
  if (style & 2)
    for (int j = 0; j < 480; j++) {
      double v = len(j + 16);
      stroke(frame, cx, cy - j - 1, cx + v, cy - j - 1);
      stroke(frame, cx, cy - j - 1, cx - v, cy - j - 1);
      stroke(frame, cx, cy + j, cx + v, cy + j);
      stroke(frame, cx, cy + j, cx - v, cy + j);
    }
  if (style & 4)
    for (int j = 0; j < 640; j++) {
      double v = len(j + 16);
      stroke(frame, cx + j, cy + j, cx + j + v, cy + j - v);
      stroke(frame, cx + j, cy + j, cx + j - v, cy + j + v);
      stroke(frame, cx - j - 1, cy - j - 1, cx - j - 1 + v, cy - j - 1 - v);
      stroke(frame, cx - j - 1, cy - j - 1, cx - j - 1 - v, cy - j - 1 + v);
    }
  if (style & 8)
    for (int j = 0; j < 640; j++) {
      double v = len(j + 16), u = len(j);
      stroke(frame, cx + j, cy - j, cx + j + u, cy - j + v);
      stroke(frame, cx + j, cy - j, cx + j - u, cy - j - v);
      stroke(frame, cx - j, cy + j, cx - j + u, cy + j + v);
      stroke(frame, cx - j, cy + j, cx - j - u, cy + j - v);
    }
  if (style & 16)
    for (int j = 0; j < 640; j++) {
      double v = len(j + 16);
      stroke(frame, cx + j, cy - j, cx + j + v, cy - j + v);
      stroke(frame, cx + j, cy - j, cx + j - v, cy - j - v);
      stroke(frame, cx - j - 1, cy + j + 1, cx + j + v, cy - j + v);
      stroke(frame, cx - j - 1, cy + j + 1, cx + j - v, cy - j - v);
    }
  if (style & (32 | 64)) {
    const double a = p->bar_angle;
    const double S1 = sin(a), C1 = cos(a);
    const float b = static_cast<float>(1.5707963265 - p->bar_angle);
    const double S2 = sin(b), C2 = cos(b);
    for (int j = 0; j < 640; j++) {
      double l = len(j + 16);
      // These two styles take the length as a whole number first.
      if (!std::isfinite(l)) continue;
      const double v = trunc(l);
      if (style & 32) {
        stroke(frame, cx + S1 * j, cy + C1 * j, cx + S1 * j - C1 * v, cy + C1 * j + S1 * v);
        stroke(frame, cx + S1 * j, cy + C1 * j, cx + S1 * j + C1 * v, cy + C1 * j - S1 * v);
        stroke(frame, cx - S1 * j, cy - C1 * j, cx - S1 * j - C1 * v, cy - C1 * j + S1 * v);
        stroke(frame, cx - S1 * j, cy - C1 * j, cx - S1 * j + C1 * v, cy - C1 * j - S1 * v);
      }
    }
    if (style & 64)
      for (int j = 0; j < 640; j++) {
        double l = len(j + 16);
        if (!std::isfinite(l)) continue;
        const double v = trunc(l);
        stroke(frame, cx - S2 * j, cy + C2 * j, cx - S2 * j + C2 * v, cy + C2 * j + S2 * v);
        stroke(frame, cx - S2 * j, cy + C2 * j, cx - S2 * j - C2 * v, cy + C2 * j - S2 * v);
        stroke(frame, cx + S2 * j, cy - C2 * j, cx + S2 * j + C2 * v, cy - C2 * j + S2 * v);
        stroke(frame, cx + S2 * j, cy - C2 * j, cx + S2 * j - C2 * v, cy - C2 * j - S2 * v);
      }
  }
  spectrum_widen(frame);
}
