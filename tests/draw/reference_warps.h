// The picture warps and source kernels as they were before they were made
// fast, kept word for word (one pixel at a time), so the tests can hold the
// fast forms to the old bytes.
#pragma once
#include <cmath>
#include <cstdint>

#include "core/frames.h"
#include "picture/picture.h"

namespace reference {

inline int64_t warp_step_of(double v) {
  if (!std::isfinite(v)) return 0;
  if (v > 4.0e15) return static_cast<int64_t>(4.0e15);
  if (v < -4.0e15) return static_cast<int64_t>(-4.0e15);
  return static_cast<int64_t>(v);
}

inline int64_t warp_floor_mod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

inline void rotozoom_blit(uint32_t* dst, const picture* pic, int cx, int cy, float angle, float scale) {
  if (!pic->pixels || pic->width < 1 || pic->height < 1) return;
  const int64_t w16 = static_cast<int64_t>(pic->width) << 16;
  const int64_t h16 = static_cast<int64_t>(pic->height) << 16;
  const double a = angle, s = scale;
  const int64_t ux = warp_step_of(std::sin(a) * 65536.0 * s), vx = warp_step_of(std::cos(a) * 65536.0 * s);
  const int64_t uy = warp_step_of(std::sin(a + 1.5707963265) * 65536.0 * s);
  const int64_t vy = warp_step_of(std::cos(a + 1.5707963265) * 65536.0 * s);
  int64_t u0 = static_cast<int64_t>(pic->width & ~1) * 32768 - cx * ux - cx * uy;
  int64_t v0 = static_cast<int64_t>(pic->height & ~1) * 32768 - cy * vx - cy * vy;
  u0 = warp_floor_mod(u0, w16);
  v0 = warp_floor_mod(v0, h16);
  const int64_t sux = warp_floor_mod(ux, w16), svx = warp_floor_mod(vx, h16);
  const int64_t suy = warp_floor_mod(uy, w16), svy = warp_floor_mod(vy, h16);
  const uint32_t* src = reinterpret_cast<const uint32_t*>(pic->pixels);
  const int64_t pw = pic->width;
  for (int y = 0; y < frame_height; y++) {
    uint32_t* d = dst + static_cast<int64_t>(y) * frame_width;
    int64_t u = u0, v = v0;
    for (int x = 0; x < frame_width; x++) {
      d[x] = src[(v >> 16) * pw + (u >> 16)];
      u += sux;
      if (u >= w16) u -= w16;
      v += svx;
      if (v >= h16) v -= h16;
    }
    u0 += suy;
    if (u0 >= w16) u0 -= w16;
    v0 += svy;
    if (v0 >= h16) v0 -= h16;
  }
}

// The fire pass of picblur and the shifter, one pixel at a time.
inline void picblur_fire(uint32_t* frame) {
  const int32_t fw = frame_width, fh = frame_height;
  if (fh <= 3 || fw <= 2) return;
  constexpr uint32_t Q = 0x003F3F3Fu;
  for (int32_t y = 0; y <= fh - 4; ++y) {
    uint32_t* d = frame + static_cast<int64_t>(y) * fw;
    const uint32_t* r1 = d + fw;
    const uint32_t* r2 = d + 2 * static_cast<int64_t>(fw);
    const uint32_t* r3 = d + 3 * static_cast<int64_t>(fw);
    for (int32_t x = 1; x <= fw - 2; ++x)
      d[x] = (d[x] & 0xFF000000u) + ((r1[x] >> 2) & Q) + ((r2[x - 1] >> 2) & Q) + ((r2[x + 1] >> 2) & Q) +
             ((r3[x] >> 2) & Q);
  }
}

}  // namespace reference
