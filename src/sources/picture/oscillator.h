// The oscillators of the picture sources: a sine of the engine time (or of
// the time less a lag) over a period in milliseconds, with the remainder
// taken by truncating division and the angle formed in double precision.
#pragma once
#include <cmath>
#include <cstdint>

constexpr double OSC_TWO_PI = 6.283185306;  // the sources' own 2 pi, not the exact one

// A period that parameter lines may set to 0 or below counts as 1.
inline int32_t osc_period(int32_t period) { return period < 1 ? 1 : period; }

// sin(((t rem period) x 2 pi) / period) for a period of 1 or more; t is
// formed in 64 bits, so lags multiplied out never wrap.
inline double osc_sin(int64_t t, int32_t period) {
  return std::sin(static_cast<double>(t % period) * OSC_TWO_PI / period);
}

// The same with the remainder passed through single precision first, as the
// rotating sources take it; any non-zero period.
inline double osc_sin_f(int64_t t, int32_t period) {
  const float r = static_cast<float>(t % period);
  return std::sin(static_cast<double>(r) * OSC_TWO_PI / period);
}
