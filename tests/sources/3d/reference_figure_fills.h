// The curve sampling of the figure callbacks in its first, plain form:
// bezier2 and project_point called for every coordinate of every sample, and
// a line for every pair of samples; and the face subdivision with every leaf
// drawn by the flat triangle filler. The tests hold the fast forms to the
// bytes of these.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draw/curves.h"
#include "draw/lines.h"
#include "draw/triangles.h"
#include "render3d/scene3d.h"
#include "sources/3d/figure_fills.h"

namespace reference_fx {

// Two kinds of drawing share these helpers. The curve functions build quadratic arcs from points
// in camera space, sample them there and project each sample through screen_of, joining it to the
// one before only if both could be placed. The triangle functions take corners already on the
// screen: plain_split_fill cuts a triangle in two, and plain_subdivide_fill halves each part down
// to its depth limit and fills the leaves.
struct point3 {
  float x, y, z;
};

// NaN is caught first because clamp would let it through, and casting it to an integer is
// undefined.
inline int32_t to_int(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -16777216.0f, 16777216.0f));
}

inline point3 camera_of(const vertex3d* v) { return {v->tx, v->ty, v->tz}; }
inline point3 mid(point3 p, point3 q) { return {(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f}; }

// Projects its own copy of p, so the caller's point stays in camera space. On false, sx and sy
// keep what the caller put there.
inline bool screen_of(point3 p, int32_t* sx, int32_t* sy) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  project_point(&p.x, &p.y, &p.z, 4096.0f);
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  *sx = to_int(p.x);
  *sy = to_int(p.y);
  return true;
}

// Each arc runs from one edge's midpoint to another's with the corner between them as control
// point, so the arcs meet and the corners come out rounded.
inline void curve_outline(uint32_t* frame, point3 a, point3 b, point3 c, int32_t alpha) {
  static const uint8_t white[3] = {255, 255, 255};
  const point3 mab = mid(a, b), mbc = mid(b, c), mca = mid(c, a);
  const point3 arcs[3][3] = {{mbc, c, mca}, {mca, a, mab}, {mab, b, mbc}};
  bool have = false;
  int32_t px = 0, py = 0;
  // The tens of i choose the arc and the units the place on it: 27 is arcs[1] at u = 0.7.
  for (int i = 10; i < 40; ++i) {
    const point3* arc = arcs[i / 10 - 1];
    float u = static_cast<float>(i % 10) * 0.1f;
    point3 q{bezier2(arc[0].x, arc[1].x, arc[2].x, u), bezier2(arc[0].y, arc[1].y, arc[2].y, u),
             bezier2(arc[0].z, arc[1].z, arc[2].z, u)};
    int32_t sx = 0, sy = 0;
    bool ok = screen_of(q, &sx, &sy);
    if (ok && have) gfx_line_aa(frame, px, py, sx, sy, white, alpha, 1);
    have = ok;
    px = sx, py = sy;
  }
}

inline int32_t walk_curve_draw(uint32_t* frame, const object3d* object, const int32_t* walk, int32_t count,
                               int32_t level, float w) {
  static const uint8_t white[3] = {255, 255, 255};
  if (!object || !object->vertices || !walk || count < 1) return 0;
  auto vertex = [object](int32_t i) -> const vertex3d* {
    return i >= 0 && i < object->vertex_num ? &object->vertices[i] : nullptr;
  };
  constexpr int MAX_POINTS = 64;
  point3 pts[MAX_POINTS];
  const vertex3d* first = vertex(walk[0]);
  if (!first) return 0;
  int n = 0;
  pts[n++] = camera_of(first);
  double depth_sum = first->tz;
  // Each vertex adds itself as a control point and the midpoint towards its successor as an arc's
  // end, hence count - 2 and the room for two. A bad index or an outside vertex ends the curve
  // there.
  for (int32_t k = 1; k <= count - 2 && n + 2 <= MAX_POINTS; ++k) {
    const vertex3d* v = vertex(walk[k]);
    const vertex3d* next = vertex(walk[k + 1]);
    if (!v || v->outside || !next) break;
    pts[n] = camera_of(v);
    pts[n + 1] = mid(pts[n], camera_of(next));
    depth_sum += double(pts[n].z) + pts[n + 1].z;
    n += 2;
  }
  double average = depth_sum / (n + 1);
  float s = 1.0f;
  // s is used before it grows, so points 0 to 8 stay put; point 9 is scaled by 1 + 0.001w and
  // point 17 by 1 + 0.015w, measured from pts[0].
  for (int i = 0; i < n; ++i) {
    pts[i].x = pts[0].x + (pts[i].x - pts[0].x) * s;
    pts[i].y = pts[0].y + (pts[i].y - pts[0].y) * s;
    pts[i].z = pts[0].z + (pts[i].z - pts[0].z) * s;
    s += 0.001f * w * static_cast<float>(i / 8) + 0.005f * w * static_cast<float>(i / 16);
  }
  // Seven points give (7 - 2) >> 1 = 2 segments; three or fewer give none, and nothing is drawn.
  int32_t segments = (n - 2) >> 1;
  if (segments <= 0) return 0;
  int32_t per = average < 1000.0 ? 20 : average < 5000.0 ? 10 : 5;
  int32_t alpha = level >> 1;
  int32_t drawn = 0;
  bool have = false;
  int32_t px = 0, py = 0;
  for (int32_t i = 0; i < segments * per; ++i) {
    int32_t j = i / per;
    float u = static_cast<float>(i % per) / static_cast<float>(per);
    const point3* p = &pts[2 * j];
    point3 q{bezier2(p[0].x, p[1].x, p[2].x, u), bezier2(p[0].y, p[1].y, p[2].y, u),
             bezier2(p[0].z, p[1].z, p[2].z, u)};
    int32_t sx = 0, sy = 0;
    // A sample at depth 40 or nearer is not projected and breaks the line; the next good one
    // starts it anew.
    bool ok = q.z > 40.0f && screen_of(q, &sx, &sy);
    if (ok && have) {
      gfx_line_aa(frame, px, py, sx, sy, white, alpha, 1);
      ++drawn;
    }
    have = ok;
    px = sx, py = sy;
  }
  return drawn;
}

// Returns the number of leaves filled. From depth 1 with max_depth 4, n = 2 and n = 3 split and n
// = 4 fills, which makes 4.
inline int32_t plain_subdivide_fill(uint32_t* frame, int slot, fx_corner a, fx_corner b, fx_corner c,
                                  const uint8_t* rgb, int32_t depth, int32_t max_depth) {
  int32_t n = depth + 1;
  if (n >= 8 || n >= max_depth) {
    vertex3d v[3] = {};
    const fx_corner* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) v[k].sx = to_int(corners[k]->x), v[k].sy = to_int(corners[k]->y);
    face3d tri{};
    tri.a = &v[0], tri.b = &v[1], tri.c = &v[2];
    uint8_t colour[3];
    // Only the first corner lights a leaf, so the corner order in the calls below affects the
    // colours. Shade 128 turns 200 into 100.
    for (int k = 0; k < 3; ++k) colour[k] = static_cast<uint8_t>((rgb[k] * a.shade) >> 8);
    poly_fill_flat(frame, slot, &tri, colour);
    return 1;
  }
  auto middle = [](const fx_corner& p, const fx_corner& q) {
    return fx_corner{(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.shade + q.shade) / 2};
  };
  // The halved edge changes with each level: b-c at n = 2, a-b at n = 3, a-c at n = 4.
  switch (n % 3) {
    case 1: {
      fx_corner m = middle(a, c);
      return plain_subdivide_fill(frame, slot, a, b, m, rgb, n, max_depth) +
             plain_subdivide_fill(frame, slot, m, b, c, rgb, n, max_depth);
    }
    case 2: {
      fx_corner m = middle(b, c);
      return plain_subdivide_fill(frame, slot, a, b, m, rgb, n, max_depth) +
             plain_subdivide_fill(frame, slot, a, m, c, rgb, n, max_depth);
    }
    default: {
      fx_corner m = middle(a, b);
      return plain_subdivide_fill(frame, slot, a, m, c, rgb, n, max_depth) +
             plain_subdivide_fill(frame, slot, m, b, c, rgb, n, max_depth);
    }
  }
}

// The shade at the cut comes from the caller, not from the mean of a and c.
inline int32_t plain_split_fill(uint32_t* frame, int slot, fx_corner a, fx_corner b, fx_corner c, int32_t m_shade,
                              const uint8_t* rgb, int32_t max_depth) {
  fx_corner m{(a.x + c.x) * 0.5f, (a.y + c.y) * 0.5f, m_shade};
  return plain_subdivide_fill(frame, slot, a, b, m, rgb, 1, max_depth) +
         plain_subdivide_fill(frame, slot, m, b, c, rgb, 1, max_depth);
}

}  // namespace reference_fx
