/*
 * Shades the plane by a raised cosine of distance from the centre; half the radius gives about
 * 128.
 */
#include "tools/painter/brush_disc.h"

#include <cmath>

void brush_soft_disc(uint8_t* plane) {
  constexpr int SIDE = 512;
  constexpr double CENTRE = (SIDE - 1) / 2.0;
  constexpr double RADIUS = SIDE / 2.0;
  constexpr double PI = 3.14159265358979323846;
  for (int y = 0; y < SIDE; ++y)
    for (int x = 0; x < SIDE; ++x) {
      const double r = std::hypot(x - CENTRE, y - CENTRE) / RADIUS;
      // Beyond the rim the cosine would rise again, so corners are forced to 0.
      const double v = r >= 1.0 ? 0.0 : 0.5 + 0.5 * std::cos(PI * r);
      plane[y * SIDE + x] = static_cast<uint8_t>(std::lround(v * 255.0));
    }
}
