// The shared drawing primitives as they were before they were made fast,
// kept word for word (one pixel at a time, every pixel clipped), so the tests
// can hold the fast forms to the old bytes and the benchmarks can time both.
// Header-only: the benchmark includes it too.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/frames.h"
#include "core/simd_lanes.h"
#include "draw/pixels.h"
#include "render3d/scene3d.h"

namespace reference {

// One bit per side: 8 left, 4 right, 1 above, 2 below. Zero means inside, and a bit set in both
// ends' codes means the whole line lies beyond that side. In a 16 by 12 frame (20, -3) gives 4 | 1
// = 5.
inline int outcode(int32_t x, int32_t y) {
  int c = 0;
  if (x < 0) c |= 8;
  if (x >= frame_width) c |= 4;
  if (y < 0) c |= 1;
  if (y >= frame_height) c |= 2;
  return c;
}

inline int32_t clamp_trunc(float v, int32_t lo, int32_t hi) {
  // The negated test also sends a NaN to the lower limit. Both limits are checked before the cast,
  // since converting a float outside the integer range is undefined.
  if (!(v >= float(lo))) return lo;
  if (v > float(hi)) return hi;
  // A large limit can round upward as a float, so the integer is clamped once more.
  return std::clamp(int32_t(v), lo, hi);
}

// Moves one end onto the window. Left and right are handled first, and the top and bottom steps
// then work from the changed point, so the order affects the result. dx and dy belong to the
// unclipped line. The divisions need no zero check: with dx = 0 both ends would be beyond the same
// side, and clip_line has already refused such a line.
inline void move_point(int32_t* x, int32_t* y, int code, float dx, float dy) {
  int32_t w1 = frame_width - 1, h1 = frame_height - 1;
  if (code & 4) {
    *y = clamp_trunc(float(int64_t(w1) - *x) / dx * dy + float(*y), 0, h1);
    *x = w1;
  }
  if (code & 8) {
    *y = clamp_trunc(float(-int64_t(*x)) / dx * dy + float(*y), 0, h1);
    *x = 0;
  }
  if (code & 1) {
    *x = clamp_trunc(float(-int64_t(*y)) / dy * dx + float(*x), 0, w1);
    *y = 0;
  }
  if (code & 2) {
    *x = clamp_trunc(float(int64_t(h1) - *y) / dy * dx + float(*x), 0, w1);
    *y = h1;
  }
}

// Returns -1 only when both ends share an outside bit, and then leaves the points alone; otherwise
// it returns 0 with both ends inside. For (-10, 5) to (5, -10), the first end moves to (0, -5),
// held to (0, 0), and the second also lands on (0, 0).
inline int clip_line(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  // The subtraction is done in 64 bits so that distant ends cannot overflow.
  float dx = float(int64_t(*x1) - *x0);
  float dy = float(int64_t(*y1) - *y0);
  int c0 = outcode(*x0, *y0), c1 = outcode(*x1, *y1);
  if ((c0 | c1) == 0) return 0;
  if (c0 & c1) return -1;
  if (c0) {
    move_point(x0, y0, c0, dx, dy);
    c0 = outcode(*x0, *y0);
    c1 = outcode(*x1, *y1);
    if ((c0 | c1) == 0) return 0;
  }
  if (c1) move_point(x1, y1, c1, dx, dy);
  return 0;
}

// A line prepared for walking: n steps along the longer axis, so n + 1 pixels, with the other axis
// in 16.16 fixed point.
struct line_walk {
  bool xmajor;
  int32_t major0, minor0;
  int32_t n;
  int64_t slope;
};

// Clips, then orders the ends so that the walk runs left to right or top to bottom. When it
// returns false, w has not been filled in and must not be used.
inline bool line_setup(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool pull_in, line_walk& w) {
  if (clip_line(&x0, &y0, &x1, &y1) < 0) return false;
  if (pull_in) {
    // Pulling in leaves room for a second pixel to the right or below. A frame one pixel wide has
    // none, and the limit would become -1.
    if (frame_width < 2 || frame_height < 2) return false;
    x0 = std::min(x0, frame_width - 2);
    x1 = std::min(x1, frame_width - 2);
    y0 = std::min(y0, frame_height - 2);
    y1 = std::min(y1, frame_height - 2);
  }
  // A tie goes to the y-major branch. So does a single point, which is where n can be 0 and the
  // division has to be avoided.
  w.xmajor = std::abs(x1 - x0) > std::abs(y1 - y0);
  if (w.xmajor) {
    if (x0 > x1) std::swap(x0, x1), std::swap(y0, y1);
    w.major0 = x0, w.minor0 = y0, w.n = x1 - x0;
    w.slope = w.n ? (int64_t(y1) * 65536 - int64_t(y0) * 65536) / w.n : 0;
  } else {
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
    w.major0 = y0, w.minor0 = x0, w.n = y1 - y0;
    w.slope = w.n ? (int64_t(x1) * 65536 - int64_t(x0) * 65536) / w.n : 0;
  }
  return true;
}

template <typename Visit>
void walk_steps(const line_walk& w, int32_t first, int32_t step, Visit visit) {
  // A step of 0 or less would keep the loop from ending.
  if (step < 1) step = 1;
  for (int64_t i = first; i <= w.n; i += step) {
    // The position is computed afresh from i, so a dotted line hits exactly the pixels the plain
    // walk visits at those steps. From 5 with slope -0.5, step 1 gives 4.5: m = 4 and f = 32768.
    int64_t pos = int64_t(w.minor0) * 65536 + i * w.slope;
    int32_t m = int32_t(pos >> 16);
    uint32_t f = uint32_t(pos & 0xFFFF);
    int32_t major = w.major0 + int32_t(i);
    if (w.xmajor)
      visit(major, m, f);
    else
      visit(m, major, f);
  }
}

// With weights that sum to 65535 the result is at most 254, so a channel cannot carry into the
// next. The largest product, 255 * 65535, fits in 32 bits.
inline uint32_t wu_channel(uint32_t c, uint32_t a, uint32_t old, uint32_t o) {
  return ((c * a) >> 16) + ((old * o) >> 16);
}

inline void wu_blend(uint32_t* p, uint32_t c, uint32_t a, uint32_t o) {
  uint32_t old = *p;
  uint32_t b = wu_channel(c & 255, a, old & 255, o);
  uint32_t g = wu_channel((c >> 8) & 255, a, (old >> 8) & 255, o);
  uint32_t r = wu_channel((c >> 16) & 255, a, (old >> 16) & 255, o);
  *p = (old & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

inline void wu_line(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step, const uint8_t* rgb,
                    int32_t alpha, uint8_t skip_first) {
  line_walk w;
  if (!line_setup(x0, y0, x1, y1, true, w)) return;
  uint32_t c = colour_word(rgb);
  // Only the low byte of alpha counts, so 256 acts as 0.
  uint32_t t = 255 - (uint32_t(alpha) & 255);
  int64_t fw = frame_width;
  bool xmajor = w.xmajor;
  walk_steps(w, skip_first ? 1 : 0, step, [&](int32_t x, int32_t y, uint32_t f) {
    uint32_t g = 65535 - f;
    // o1 and o2 are the shares of the old picture kept in the main pixel and its neighbour. At
    // alpha 255 t is 0, so f = 32768 gives colour weights 32767 and 32768, an even split. As t is
    // at most 255, neither share exceeds 65535 and the subtractions below cannot wrap.
    uint32_t o1 = f + ((t * g) >> 8);
    uint32_t o2 = g + ((t * f) >> 8);
    uint32_t* p = target + y * fw + x;
    wu_blend(p, c, 65535 - o1, o1);
    // The neighbour lies across the line's direction: one row down or one column right. It stays
    // in the frame because line_setup was asked to pull the ends in.
    wu_blend(xmajor ? p + fw : p + 1, c, 65535 - o2, o2);
  });
}

inline void line_aa(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb, int32_t alpha,
                    uint8_t skip_first) {
  wu_line(target, x0, y0, x1, y1, 1, rgb, alpha, skip_first);
}

inline void line_aa_alpha(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step,
                          const uint8_t* rgb, int32_t alpha, uint8_t skip_first) {
  wu_line(target, x0, y0, x1, y1, step, rgb, alpha, skip_first);
}

// The edge walk of the triangle fillers.
inline void edge_walk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* min_table, int32_t* max_table,
                      int32_t rows) {
  int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  bool xmajor = std::llabs(dx) > std::llabs(dy);
  int64_t major = xmajor ? std::llabs(dx) : std::llabs(dy);
  int64_t minor = xmajor ? dy : dx;
  int64_t step = major ? std::llabs(minor) * 65536 / major : 0;
  if (minor < 0) step = -step;
  int64_t dir = (xmajor ? dx : dy) < 0 ? -1 : 1;
  // The added half makes the shift below round the minor coordinate to the nearest pixel.
  int64_t pos = int64_t(xmajor ? y0 : x0) * 65536 + 32768;
  int64_t m = xmajor ? x0 : y0;
  for (int64_t k = 0; k <= major; k++, m += dir, pos += step) {
    int64_t mv = pos >> 16;
    int64_t x = xmajor ? m : mv, y = xmajor ? mv : m;
    // Rows outside the tables are skipped, but columns are stored unclipped; the caller must limit
    // them.
    if (y < 0 || y >= rows) continue;
    int32_t xi = int32_t(x);
    if (xi < min_table[y]) min_table[y] = xi;
    if (xi > max_table[y]) max_table[y] = xi;
  }
}

// The flat triangle filler: the shared scan over the old edge walk.
inline void fill_flat(uint32_t* target, const poly3* tri, const uint8_t* rgb) {
  int32_t fw = frame_width, fh = frame_height;
  if (fh <= 0 || fw <= 0) return;
  // Vertices must lie within two frame sizes of the origin, for width 640 from -1280 to 1279. One
  // vertex outside drops the whole triangle, which also bounds the length of the edge walks.
  auto in_range = [&](const vertex3d* v) {
    int64_t w = int64_t(fw) * 2, h = int64_t(fh) * 2;
    return v->sx >= -w && v->sx < w && v->sy >= -h && v->sy < h;
  };
  if (!in_range(tri->a) || !in_range(tri->b) || !in_range(tri->c)) return;
  // Tables kept between calls, as the filler's per-slot tables are.
  static thread_local std::vector<int32_t> mins, maxs;
  if (int64_t(mins.size()) < fh) mins.assign(size_t(fh), 777777), maxs.assign(size_t(fh), -777777);
  int32_t top = std::max(0, std::min({tri->a->sy, tri->b->sy, tri->c->sy}));
  int32_t bottom = std::min(fh - 1, std::max({tri->a->sy, tri->b->sy, tri->c->sy}));
  if (top > bottom) return;
  // Only the rows of this triangle are reset; other rows may hold values from earlier calls and
  // are not read.
  std::fill(mins.begin() + top, mins.begin() + bottom + 1, 777777);
  std::fill(maxs.begin() + top, maxs.begin() + bottom + 1, -777777);
  const vertex3d *a = tri->a, *b = tri->b, *c = tri->c;
  edge_walk(a->sx, a->sy, b->sx, b->sy, mins.data(), maxs.data(), fh);
  edge_walk(a->sx, a->sy, c->sx, c->sy, mins.data(), maxs.data(), fh);
  edge_walk(b->sx, b->sy, c->sx, c->sy, mins.data(), maxs.data(), fh);
  uint32_t colour = (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
  for (int32_t y = top; y <= bottom; y++) {
    int32_t mn = mins[y], mx = maxs[y];
    // Skips rows that no edge reached and spans wholly left or right of the frame.
    if (mn == 777777 || mx == -777777 || mn > mx || mx < 0 || mn >= fw) continue;
    int32_t left = std::max(mn, 0), right = std::min(mx, fw - 1);
    simd::fill_words(target + int64_t(y) * fw + left, int64_t(right) - left + 1, colour);
  }
}

// Point rotations, their sines and cosines taken on every call.
inline void rotate_point2(float* out_x, float* out_y, float x, float y, float centre_x, float centre_y, float angle) {
  // The sums run in double precision and are rounded to float once at the end. A quarter turn
  // takes (1, 0) about the origin to (0, 1).
  double s = std::sin(double(angle)), c = std::cos(double(angle));
  float dx = x - centre_x, dy = y - centre_y;
  *out_x = float(centre_x + c * dx - s * dy);
  *out_y = float(centre_y + s * dx + c * dy);
}

// Turns x and z by angle2, then y and the turned z by angle1, then x and y by angle3. With three
// zero angles the point comes back unchanged.
inline void rotate_point3(float* out_x, float* out_y, float* out_z, float x, float y, float z, float angle1,
                          float angle2, float angle3) {
  double s1 = std::sin(double(angle1)), c1 = std::cos(double(angle1));
  double s2 = std::sin(double(angle2)), c2 = std::cos(double(angle2));
  double s3 = std::sin(double(angle3)), c3 = std::cos(double(angle3));
  // The intermediate values are rounded to float, which is part of the result: keeping them in
  // double could change the last bits.
  float t1 = float(x * s2 + z * c2);
  float t2 = float(x * c2 - z * s2);
  *out_z = float(c1 * t1 - s1 * y);
  float t3 = float(c1 * y + s1 * t1);
  *out_x = float(c3 * t2 + s3 * t3);
  *out_y = float(c3 * t3 - s3 * t2);
}

// Circles.

template <typename Step>
void midpoint_walk(int32_t r, Step step) {
  // A negative radius visits nothing, while radius 0 visits (0, 0) once.
  if (r < 0) return;
  int32_t x = 0, y = r, d = 1 - r, e = 2 - 2 * r, f = 3;
  // Walks one eighth of the circle in integers, with d deciding when y drops. Radius 3 gives (0,
  // 3), (1, 3) and (2, 2).
  do {
    step(x, y);
    if (d >= 0) d += e, e += 2, y--;
    d += f, f += 2, x++;
  } while (x <= y);
}

// Mirrors one point into eight. Where x is 0 or equals y some of them coincide, so a blending plot
// hits those pixels twice.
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

// Returns null outside the frame, so callers must test the pointer before writing.
inline uint32_t* clipped(uint32_t* target, int32_t x, int32_t y) {
  return in_clip(x, y, frame_width, frame_height) ? target + int64_t(y) * frame_width + x : nullptr;
}

inline void circle_alpha(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha) {
  uint32_t c = colour_word(rgb), a = uint32_t(alpha) & 255;
  midpoint_walk(r, [&](int32_t x, int32_t y) {
    octants(cx, cy, x, y, [&](int, int32_t px, int32_t py) {
      if (uint32_t* p = clipped(target, px, py)) blend_pixel_alpha(p, c, a);
    });
  });
}

inline void circle_plain(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb) {
  uint32_t c = colour_word(rgb);
  midpoint_walk(r, [&](int32_t x, int32_t y) {
    octants(cx, cy, x, y, [&](int, int32_t px, int32_t py) {
      if (uint32_t* p = clipped(target, px, py)) *p = c;
    });
  });
}

// The disc of anti-aliased runs.
inline void circle(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha) {
  // Each step draws four horizontal runs, and rows can repeat: for radius 3, steps (0, 3) and (1,
  // 3) both blend row cy + 3. The overlap is part of the expected bytes, so merging the runs would
  // change the picture.
  midpoint_walk(r, [&](int32_t x, int32_t y) {
    line_aa(target, cx - x, cy + y, cx + x, cy + y, rgb, alpha, 0);
    line_aa(target, cx - x, cy - y, cx + x, cy - y, rgb, alpha, 0);
    line_aa(target, cx - y, cy + x, cx + y, cy + x, rgb, alpha, 0);
    line_aa(target, cx - y, cy - x, cx + y, cy - x, rgb, alpha, 0);
  });
}

// The anti-aliased outline; gates null draws every octant.
inline void aa_outline(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha,
                       const uint8_t* gates) {
  float rf = float(r);
  double squared = double(rf * rf);
  double a = double(float(alpha));
  // Covers the eighth up to 45 degrees, as r / sqrt(2) truncated; the loop goes one step further
  // so that the eighths meet.
  int64_t k = int64_t(double(rf) * 0.7071067810822859);
  if (k + 1 < 0) return;
  uint32_t c = colour_word(rgb);
  auto blend = [&](int32_t x, int32_t y, uint32_t w) {
    if (uint32_t* p = clipped(target, x, y)) blend_pixel_alpha(p, c, w);
  };
  for (int64_t i = 0; i <= k + 1; i++) {
    float fi = float(i);
    double under = squared - double(fi * fi);
    // The extra step can pass the radius: for r = 0, i = 1 gives -1, which has no real root.
    if (under < 0.0) continue;
    double h = std::sqrt(under);
    int32_t n = int32_t(h);
    double f = h - n;
    // Alpha is split between the pixel at n and the one beyond it. For r = 5, i = 1 and alpha 255,
    // h is about 4.899, so the inner pixel gets 25 and the outer 229.
    uint32_t inner = uint32_t(int64_t((1.0 - f) * a)) & 255;
    uint32_t outer = uint32_t(int64_t(f * a)) & 255;
    int32_t s = int32_t(i);
    // Each row holds a pixel and the outward direction of its partner. Gates are numbered by these
    // rows, whose order differs from that in octants.
    const int32_t pairs[8][4] = {
        {cx + n, cy + s, 1, 0}, {cx - n, cy + s, -1, 0}, {cx - n, cy - s, -1, 0}, {cx + n, cy - s, 1, 0},
        {cx + s, cy + n, 0, 1}, {cx - s, cy + n, 0, 1},  {cx - s, cy - n, 0, -1}, {cx + s, cy - n, 0, -1},
    };
    for (int p = 0; p < 8; p++) {
      // When given, gates must have eight entries; a zero switches off that eighth.
      if (gates && !gates[p]) continue;
      blend(pairs[p][0], pairs[p][1], inner);
      blend(pairs[p][0] + pairs[p][2], pairs[p][1] + pairs[p][3], outer);
    }
  }
}

inline void circle_aa(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha) {
  aa_outline(target, cx, cy, r, rgb, alpha, nullptr);
}

}  // namespace reference
