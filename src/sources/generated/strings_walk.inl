// The walk along a string's control polygon, shared by both looks.
#pragma once
#include "draw/curves.h"

template <typename Visit>
void string_walk(const string_curve& curve, float step, Visit visit) {
  // A curve with no segments, or more than it holds, walks nothing past them.
  const float segments = curve.segments < STRING_SEGMENTS ? curve.segments : static_cast<float>(STRING_SEGMENTS);
  bool first = true;
  for (float u = static_cast<float>(segments - 0.01); u >= 0.0f; u = static_cast<float>(u - step)) {
    const int k = static_cast<int>(u);
    const float t = u - static_cast<float>(k);
    const float* a = curve.control_points[2 * k];
    const float* b = curve.control_points[2 * k + 1];
    const float* c = curve.control_points[2 * k + 2];
    string_walk_point p;
    p.x = bezier2(a[0], b[0], c[0], t);
    p.y = bezier2(a[1], b[1], c[1], t);
    p.z = bezier2(a[2], b[2], c[2], t);
    p.sx = p.x;
    p.sy = p.y;
    p.sz = p.z;
    project_point(&p.sx, &p.sy, &p.sz, 1024.0f);
    visit(p, first);
    first = false;
  }
}
