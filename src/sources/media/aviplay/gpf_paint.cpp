#include "sources/media/aviplay/gpf_paint.h"

#include <cmath>
#include <cstdlib>

#include "core/crand.h"
#include "core/frames.h"
#include "draw/circles.h"
#include "draw/lines.h"
#include "draw/triangles.h"

namespace {

constexpr double TWO_PI = 6.283185306;
constexpr double PI = 3.141592653;
constexpr float ANGLE_STEP = 0.031415926f;
constexpr float SAMPLE_STEP = 0.05f;

struct painter {
  uint32_t* target;
  const uint32_t* source;
  int32_t W, H;
  int32_t radius_min, radius_max;
  float start_offset;
  double arc;
  int32_t spread;
  int32_t tolerance;
};

inline void rgb_of(uint32_t px, uint8_t* rgb) {
  rgb[0] = static_cast<uint8_t>(px >> 16);
  rgb[1] = static_cast<uint8_t>(px >> 8);
  rgb[2] = static_cast<uint8_t>(px);
}

inline bool close_to(const uint8_t* a, const uint8_t* b, int32_t tol) {
  return std::abs(a[0] - b[0]) <= tol && std::abs(a[1] - b[1]) <= tol && std::abs(a[2] - b[2]) <= tol;
}

// Looks around (cx, cy) on arcs of growing radius for a pixel within the
// tolerance of the start colour; false when no radius gives one.
bool search(const painter& g, int32_t cx, int32_t cy, const uint8_t* start, int32_t* px, int32_t* py) {
  for (int32_t r = g.radius_min; r <= g.radius_max; ++r) {
    const float a0 = static_cast<float>(g.start_offset + (crand() % g.spread) * TWO_PI / 360.0);
    const float a1 = static_cast<float>(a0 + g.arc);
    if (a1 <= a0) continue;
    for (float a = a0; a < a1; a = static_cast<float>(a + ANGLE_STEP)) {
      const double s = std::sin(static_cast<double>(a)), c = std::cos(static_cast<double>(a));
      const int32_t nx = static_cast<int32_t>(cx + r * s), ny = static_cast<int32_t>(cy + r * c);
      if (nx < 0 || ny < 0 || nx >= g.W || ny >= g.H) break;
      uint8_t rgb[3];
      rgb_of(g.source[static_cast<int64_t>(ny) * g.W + nx], rgb);
      if (close_to(rgb, start, g.tolerance)) {
        *px = nx;
        *py = ny;
        return true;
      }
    }
  }
  return false;
}

// One colour test sample: similar samples pull the test colour towards them.
inline void sample(const painter& g, int32_t x, int32_t y, uint8_t* test, int32_t* similar) {
  uint8_t rgb[3];
  rgb_of(g.source[static_cast<int64_t>(y) * g.W + x], rgb);
  if (!close_to(rgb, test, g.tolerance)) return;
  for (int i = 0; i < 3; ++i) test[i] = static_cast<uint8_t>((test[i] + rgb[i]) >> 1);
  ++*similar;
}

// Samples of a line S..P at t = 0, 0.05, ... while t <= 1 (20 samples).
bool line_test(const painter& g, int32_t x0, int32_t y0, int32_t px, int32_t py, uint8_t* test) {
  int32_t samples = 0, similar = 0;
  for (float t = 0.0f; t <= 1.0f; t = t + SAMPLE_STEP) {
    const int32_t x = static_cast<int32_t>(x0 + t * (px - x0)), y = static_cast<int32_t>(y0 + t * (py - y0));
    sample(g, x, y, test, &similar);
    ++samples;
  }
  return similar >= samples * 75 / 100;
}

bool triangle_test(const painter& g, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   uint8_t* test) {
  int32_t samples = 0, similar = 0;
  for (float u = 0.0f; u <= 1.0f; u = u + SAMPLE_STEP) {
    const float ax = x0 + u * (x1 - x0), ay = y0 + u * (y1 - y0);
    const float bx = x0 + u * (x2 - x0), by = y0 + u * (y2 - y0);
    for (float v = 0.0f; v <= 1.0f; v = v + SAMPLE_STEP) {
      sample(g, static_cast<int32_t>(ax + v * (bx - ax)), static_cast<int32_t>(ay + v * (by - ay)), test, &similar);
      ++samples;
    }
  }
  return similar >= samples * 90 / 100;
}

}  // namespace

void gpf_paint(uint32_t* target, int32_t slot, const uint32_t* source, int32_t count, int32_t walk_segments,
               int32_t mode, int32_t alpha, int32_t fill, int32_t radius_min, int32_t radius_max,
               int32_t angle_start, int32_t angle_spread, int32_t arc_length, int32_t tolerance, int32_t,
               int32_t fade, gpf_hook_fn hook) {
  if (count < 1 || !target || !source || frame_width < 1 || frame_height < 1) return;
  painter g;
  g.target = target;
  g.source = source;
  g.W = frame_width;
  g.H = frame_height;
  g.radius_min = radius_min;
  g.radius_max = radius_max;
  g.start_offset = static_cast<float>(angle_start * TWO_PI / 360.0);
  g.arc = 2.0 * arc_length * PI / 360.0;
  // The spread divides the random start angle: below 1 it counts as 1.
  g.spread = angle_spread < 1 ? 1 : angle_spread;
  g.tolerance = tolerance;
  const float s = static_cast<float>((100 - fade) * alpha / 255) + static_cast<float>(alpha) * fade;
  const int32_t shape_alpha = static_cast<int32_t>(s) & 255;
  const int32_t segments = mode == GPF_WALK ? walk_segments : (mode == GPF_TRIANGLE ? 2 : 1);
  // A picture in which no tested shape passes would keep the call from
  // ending: rejected start pixels are replaced at most 4 x count times.
  int64_t replacements = 4LL * count;
  for (int32_t used = 0; used < count;) {
    const int32_t x0 = crand() % g.W;
    const int32_t y0 = crand() % g.H;
    uint8_t c[3];
    rgb_of(source[static_cast<int64_t>(y0) * g.W + x0], c);
    if (radius_min > radius_max) {
      ++used;
      continue;
    }
    bool rejected = false;
    int32_t px = 0, py = 0;
    if (mode == GPF_WALK) {
      int32_t cx = x0, cy = y0;
      for (int32_t k = 0; k < segments; ++k) {
        if (!search(g, cx, cy, c, &px, &py)) break;
        gfx_line_aa(target, cx, cy, px, py, c, 255, 0);
        if (hook) hook(GPF_WALK, cx, cy, px, py, 0, 0, c, 255);
        cx = px;
        cy = py;
      }
    } else if (mode >= GPF_LINE && mode <= GPF_CIRCLE && search(g, x0, y0, c, &px, &py)) {
      uint8_t test[3] = {c[0], c[1], c[2]};
      if (mode == GPF_LINE) {
        if (line_test(g, x0, y0, px, py, test))
          gfx_line_aa(target, x0, y0, px, py, test, 255, 0);
        else
          rejected = true;
      } else if (mode == GPF_TRIANGLE) {
        int32_t qx = 0, qy = 0;
        if (search(g, x0, y0, c, &qx, &qy)) {
          if (!triangle_test(g, x0, y0, px, py, qx, qy, test)) {
            rejected = true;
          } else if (fill) {
            vertex3d v[3] = {};
            v[0].sx = x0;
            v[0].sy = y0;
            v[1].sx = qx;
            v[1].sy = qy;
            v[2].sx = px;
            v[2].sy = py;
            poly3 tri = {};
            tri.a = &v[0];
            tri.b = &v[1];
            tri.c = &v[2];
            poly_fill_flat(target, slot, &tri, test);
            if (hook) hook(GPF_TRIANGLE, x0, y0, qx, qy, px, py, test, 255);
          } else {
            gfx_line_aa(target, x0, y0, qx, qy, test, shape_alpha, 0);
            gfx_line_aa(target, qx, qy, px, py, test, shape_alpha, 0);
            gfx_line_aa(target, px, py, x0, y0, test, shape_alpha, 0);
          }
        }
      } else if (mode == GPF_RECT) {
        gfx_rect_aa(target, x0, y0, px, py, c, shape_alpha);
      } else {
        const float dx = static_cast<float>(px - x0 + 1), dy = static_cast<float>(py - y0 + 1);
        gfx_circle_alpha(target, (x0 + px) / 2, (y0 + py) / 2, static_cast<int32_t>(std::sqrt(dx * dx + dy * dy)), c,
                         shape_alpha);
      }
    }
    if (rejected && replacements > 0) {
      --replacements;
      continue;
    }
    ++used;
  }
}
