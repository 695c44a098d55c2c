// The earlier forms of the point mesh's chain curves, point links and
// targets, kept for the tests: every curve sample's control-point weights
// taken through bezier2 at the sample, every link sample placed and projected
// one by one, every target's disc and rings handed to their primitives
// wherever they lie.
#pragma once
#include <algorithm>
#include <cmath>

#include "core/clock_state.h"
#include "draw/circles.h"

#include "draw/curves.h"
#include "draw/lines.h"
#include "sources/3d/tinmesh_render.h"

namespace reference {

// Draws three parts of the mesh into a tinmesh_frame from view-space positions that are already
// worked out. Chain curves and point links are sampled in view space, projected with the same
// focal length and joined sample to sample in a grey that darkens with depth. Targets are drawn as
// a disc with a soft rim, and a hit one shrinks until its state is set to 2. The colours are
// written into the frame's own colour arrays just before each primitive reads them.
inline void tinmesh_chain_curve(tinmesh_frame* f, const int32_t* chain, int n) {
  struct vec3 {
    float x, y, z;
  };
  // The upper limit protects c: 16 points make 1 + 2 * 14 = 29 entries, exactly its size.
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
  // Six chain points give k = 9 and so 3 segments, each using three entries of c and sharing its
  // end with the next.
  const int segments = (k - 2) / 2;
  const float step = mean < 1000.0f ? 0.05f : mean < 5000.0f ? 0.1f : 0.2f;
  float prev_depth = -1.0f, prev_x = 0, prev_y = 0;
  // t grows by repeated addition, so its rounding is part of where the samples fall; computing it
  // as index times step could change the drawn pixels.
  for (float t = 0.0f; t < float(segments); t += step) {
    const int i = int(t);
    const float u = t - float(i);
    vec3 q{bezier2(c[2 * i].x, c[2 * i + 1].x, c[2 * i + 2].x, u), bezier2(c[2 * i].y, c[2 * i + 1].y, c[2 * i + 2].y, u),
           bezier2(c[2 * i].z, c[2 * i + 1].z, c[2 * i + 2].z, u)};
    project_point(&q.x, &q.y, &q.z, p->focal);
    // The starting prev_depth of -1 keeps the first sample from drawing, and a sample at 100 or
    // nearer breaks the line on both sides.
    if (q.z > 100.0f && prev_depth > 100.0f) {
      // Two samples at half of depth_max give 255 - 120 = 135; two at depth_max give 15.
      const int32_t level = std::clamp(tinmesh_px(255 - (prev_depth + q.z) * 120 / p->depth_max), 0, 255);
      f->curve_colour[0] = f->curve_colour[1] = f->curve_colour[2] = uint8_t(level);
      gfx_line_aa(f->frame_px, tinmesh_px(prev_x), tinmesh_px(prev_y), tinmesh_px(q.x), tinmesh_px(q.y), f->curve_colour,
                  64, 1);
    }
    prev_x = q.x, prev_y = q.y, prev_depth = q.z;
  }
}

// Ten samples from t = 0 to about 0.9 give at most nine pieces. The depth limit here is 50, and
// the lines are drawn at 255 where the curves use 64.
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

inline void tinmesh_draw_target(tinmesh_frame* f, int index) {
  const tinmesh_params* p = f->p;
  tinmesh_target_view& t = f->st->targets[index];
  // Written as !(view_z > 0) so that NaN is turned away too, before the division by view_z below.
  if (!p->targets_on || t.state == 2 || !(t.view_z > 0)) return;
  float size = 1000.0f;
  if (t.state == 1) {
    const int64_t e = int64_t(engine_now) - t.hit_time;
    if (e >= 500) {
      t.state = 2;
      return;
    }
    // The size falls from 1000 at the hit to 500 at e = 250 and 2 at e = 499; from 500 on the
    // target is retired for good as far as this function goes.
    size = float(1000 - 2 * e);
  }
  const float r = size * p->focal / t.view_z;
  if (!(r > 0 && r < 500.0f)) return;
  const int32_t shade = tinmesh_px(255 - t.view_z / 200) & 255;
  // Clamped before the conversions to whole pixels, so far-off positions stay within the
  // projection's limit.
  const float sx = float(std::clamp(double(t.screen_x), double(-PROJECT_LIMIT), double(PROJECT_LIMIT)));
  const float sy = float(std::clamp(double(t.screen_y), double(-PROJECT_LIMIT), double(PROJECT_LIMIT)));
  gfx_circle(f->frame_px, tinmesh_px(sx), tinmesh_px(sy), tinmesh_px(r), f->dot_colour, shade / 4);
  f->line_colour[0] = f->line_colour[1] = f->line_colour[2] = uint8_t(shade);
  const float x0 = std::floor(sx), y0 = std::floor(sy), r0f = std::floor(r);
  const float fx = sx - x0, fy = sy - y0, fr = r - r0f;
  const int32_t X0 = tinmesh_px(x0), Y0 = tinmesh_px(y0), r0 = tinmesh_px(r), r1 = tinmesh_px(r + 1);
  struct rim_ring {
    int32_t dx, dy, radius;
    float weight;
  };
  // The centre lies between four pixels and the radius between two whole values, so eight rings
  // share a weight of 255. With fx = 0.25, fy = 0 and fr = 0.5, the first gets 255 * 0.75 * 0.5,
  // about 95.
  const rim_ring rings[8] = {
      {0, 0, r0, 255 * (1 - fx) * (1 - fy) * (1 - fr)}, {1, 0, r0, 255 * fx * (1 - fy) * (1 - fr)},
      {1, 1, r0, 255 * fx * fy * (1 - fr)},             {0, 1, r0, 255 * (1 - fx) * fy * (1 - fr)},
      {0, 0, r1, 255 * (1 - fx) * (1 - fy) * fr},       {1, 0, r1, 255 * fx * (1 - fy) * fr},
      {1, 1, r1, 255 * fx * fy * fr},                   {0, 1, r1, 255 * (1 - fx) * fy * fr},
  };
  for (const rim_ring& rr : rings)
    gfx_ring_alpha(f->frame_px, X0 + rr.dx, Y0 + rr.dy, rr.radius, f->line_colour, tinmesh_px(rr.weight) & 255);
}

}  // namespace reference
