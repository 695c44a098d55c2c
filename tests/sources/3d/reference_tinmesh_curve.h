// The earlier forms of the point mesh's chain curves and point links, kept
// for the tests: every curve sample's control-point weights taken through
// bezier2 at the sample, every link sample placed and projected one by one.
#pragma once
#include <algorithm>

#include "draw/curves.h"
#include "draw/lines.h"
#include "sources/3d/tinmesh_render.h"

namespace reference {

inline void tinmesh_chain_curve(tinmesh_frame* f, const int32_t* chain, int n) {
  struct vec3 {
    float x, y, z;
  };
  if (n < 4 || n > 16) return;
  const tinmesh_params* p = f->p;
  const tinmesh_point_view* pts = f->st->points;
  vec3 c[29];
  int k = 0;
  auto at = [&](int i) { return vec3{pts[chain[i]].view_x, pts[chain[i]].view_y, pts[chain[i]].view_z}; };
  c[k++] = at(0);
  for (int i = 1; i <= n - 2; i++) {
    const vec3 a = at(i), b = at(i + 1);
    c[k++] = a;
    c[k++] = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
  }
  float depth_sum = 0;
  for (int i = 0; i < k; i++) depth_sum += c[i].z;
  const float mean = depth_sum / float(k + 1);
  const int segments = (k - 2) / 2;
  const float step = mean < 1000.0f ? 0.05f : mean < 5000.0f ? 0.1f : 0.2f;
  float prev_depth = -1.0f, prev_x = 0, prev_y = 0;
  for (float t = 0.0f; t < float(segments); t += step) {
    const int i = int(t);
    const float u = t - float(i);
    vec3 q{bezier2(c[2 * i].x, c[2 * i + 1].x, c[2 * i + 2].x, u), bezier2(c[2 * i].y, c[2 * i + 1].y, c[2 * i + 2].y, u),
           bezier2(c[2 * i].z, c[2 * i + 1].z, c[2 * i + 2].z, u)};
    project_point(&q.x, &q.y, &q.z, p->focal);
    if (q.z > 100.0f && prev_depth > 100.0f) {
      const int32_t level = std::clamp(tinmesh_px(255 - (prev_depth + q.z) * 120 / p->depth_max), 0, 255);
      f->curve_colour[0] = f->curve_colour[1] = f->curve_colour[2] = uint8_t(level);
      gfx_line_aa(f->frame_px, tinmesh_px(prev_x), tinmesh_px(prev_y), tinmesh_px(q.x), tinmesh_px(q.y), f->curve_colour,
                  64, 1);
    }
    prev_x = q.x, prev_y = q.y, prev_depth = q.z;
  }
}

inline void tinmesh_point_link(tinmesh_frame* f, const tinmesh_point_view& pv, const tinmesh_point_view& a) {
  const tinmesh_params* prm = f->p;
  float prev_depth = -1.0f, prev_x = 0, prev_y = 0, t = 0.0f;
  for (int sample = 0; sample < 10; sample++, t += 0.1f) {
    float qx = pv.view_x + (a.view_x - pv.view_x) * t, qy = pv.view_y + (a.view_y - pv.view_y) * t,
          qz = pv.view_z + (a.view_z - pv.view_z) * t;
    project_point(&qx, &qy, &qz, prm->focal);
    if (qz > 50.0f && prev_depth > 50.0f) {
      const int32_t level = std::clamp(tinmesh_px(255 - ((prev_depth + qz) * 0.5f * 240) / prm->depth_max), 0, 255);
      f->line_colour[0] = f->line_colour[1] = f->line_colour[2] = uint8_t(level);
      gfx_line_aa(f->frame_px, tinmesh_px(prev_x), tinmesh_px(prev_y), tinmesh_px(qx), tinmesh_px(qy), f->line_colour,
                  255, 1);
    }
    prev_x = qx, prev_y = qy, prev_depth = qz;
  }
}

}  // namespace reference
