// Pixel positions of the k42 effects: polar points about a centre (angle 0
// points down the frame) and the truncation of a coordinate to a pixel, held
// far inside 32 bits so a runaway value never overflows the conversion.
#pragma once
#include <cmath>
#include <cstdint>

#include "sources/text/k42_show.h"

inline int32_t k42_to_px(double v) {
  constexpr double limit = 16777216.0;
  if (!(v > -limit)) return -int32_t(limit);
  if (v > limit) return int32_t(limit);
  return int32_t(v);
}

inline k42_point k42_polar(double cx, double cy, double phi, double rho) {
  return {k42_to_px(cx + std::sin(phi) * rho), k42_to_px(cy + std::cos(phi) * rho)};
}
