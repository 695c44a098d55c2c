// The point-mesh renderer's drawing stages: facet needles and their guides,
// targets, scene 4's overlay, the point items of scenes 0 to 3 (shrunk
// triangles and neighbour links), scene 4's neighbour curves and scene 3's
// grid and spectrum rings. Every colour is a grey written into a triple of
// the render call before the draw.
#include <algorithm>
#include <cmath>
#include <xmmintrin.h>
#include <emmintrin.h>

#include "core/clock_state.h"
#include "draw/circles.h"
#include "draw/curves.h"
#include "draw/frame_blends.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "draw/triangles.h"
#include "faders/layer_buffers.h"
#include "sources/3d/tinmesh_render.h"

namespace {

struct vec3 {
  float x, y, z;
};

void grey(uint8_t* rgb, int32_t level) { rgb[0] = rgb[1] = rgb[2] = uint8_t(level); }

vec3 projected(vec3 v, float focal) {
  project_point(&v.x, &v.y, &v.z, focal);
  return v;
}

// A facet's needle: a thin wedge from B behind the surface, leaving it at S1,
// S2, ending at T1, T2, with its head centred at H.
struct needle {
  vec3 b, s1, s2, t1, t2, h;
};

needle needle_of(const tinmesh_facet_view& fc, const tinmesh_facet& fb) {
  const float len = fb.back_len, front = fb.front_len, head = fc.normal_offset;
  const vec3 n{fc.view_nx, fc.view_ny, fc.view_nz};
  vec3 d1, d2;
  // The needle's two fixed angles, their sines and cosines taken once.
  static const rotation3 left = rotation3_of(0.0f, 0.0f, -0.01f), right = rotation3_of(0.0f, 0.0f, 0.01f);
  rotate_point3_by(&d1.x, &d1.y, &d1.z, n.x, n.y, n.z, left);
  rotate_point3_by(&d2.x, &d2.y, &d2.z, n.x, n.y, n.z, right);
  needle w;
  w.b = {fc.view_x - len * n.x, fc.view_y - len * n.y, fc.view_z - len * n.z};
  auto along = [&](const vec3& d, float l) { return vec3{w.b.x + l * d.x, w.b.y + l * d.y, w.b.z + l * d.z}; };
  w.s1 = along(d1, len);
  w.s2 = along(d2, len);
  w.t1 = along(d1, len + front);
  w.t2 = along(d2, len + front);
  const float reach = front + 0.25f * head;
  w.h = {fc.view_x + reach * n.x, fc.view_y + reach * n.y, fc.view_z + reach * n.z};
  return w;
}

void fill(tinmesh_frame* f, const vec3& a, const vec3& b, const vec3& c, const uint8_t* rgb) {
  const vec3* v[3] = {&a, &b, &c};
  for (int k = 0; k < 3; k++) {
    f->fill_corner[k].sx = tinmesh_px(v[k]->x);
    f->fill_corner[k].sy = tinmesh_px(v[k]->y);
  }
  poly_fill_flat(f->frame_px, f->slot, &f->fill_tri, rgb);
}

void line_aa(tinmesh_frame* f, float x0, float y0, float x1, float y1, const uint8_t* rgb, int32_t level,
             uint8_t skip_first) {
  gfx_line_aa(f->frame_px, tinmesh_px(x0), tinmesh_px(y0), tinmesh_px(x1), tinmesh_px(y1), rgb, level, skip_first);
}

// A one-pixel ring; one that cannot reach the frame is left out whole (the
// primitive would walk every step of it only to clip each pixel).
void ring(tinmesh_frame* f, int32_t x, int32_t y, int32_t r, int32_t level) {
  if (r < 0) return;
  const double far_x = std::max(std::fabs(double(x)), std::fabs(double(x) - frame_width));
  const double far_y = std::max(std::fabs(double(y)), std::fabs(double(y) - frame_height));
  if (double(r) > std::sqrt(far_x * far_x + far_y * far_y) + 2) return;
  gfx_ring_alpha(f->frame_px, x, y, r, f->dot_colour, level);
}

// Whether the box of every pixel within reach of a centre from (x0, y0) to
// (x1, y1) meets the frame's pixels from (x_min, y_min) on.
bool box_meets(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t reach, int64_t x_min, int64_t y_min) {
  return x1 + reach >= x_min && x0 - reach < frame_width && y1 + reach >= y_min && y0 - reach < frame_height;
}

// project_clamp of four lanes: not-a-number to PROJECT_LIMIT, the rest
// clamped to +-PROJECT_LIMIT.
inline __m128 clamp_lanes(__m128 v) {
  const __m128 limit = _mm_set1_ps(PROJECT_LIMIT);
  const __m128 nan = _mm_cmpunord_ps(v, v);
  const __m128 kept = _mm_min_ps(_mm_max_ps(v, _mm_sub_ps(_mm_setzero_ps(), limit)), limit);
  return _mm_or_ps(_mm_and_ps(nan, limit), _mm_andnot_ps(nan, kept));
}

// The largest single-precision depth at or below project_point's 0.0001.
float near_depth() {
  float z = float(0.0001);
  if (double(z) > 0.0001) z = std::nextafter(z, 0.0f);
  return z;
}

// project_point of four points, their screen columns and rows truncated
// (tinmesh_px of a clamped value); z becomes the projected depth.
struct projected_lanes {
  __m128i x, y;
};
inline projected_lanes project_lanes(__m128 x, __m128 y, __m128& z, float focal) {
  static const float near = near_depth();
  const __m128 behind = _mm_cmple_ps(z, _mm_set1_ps(near));
  z = _mm_or_ps(_mm_and_ps(behind, _mm_set1_ps(0.00001f)), _mm_andnot_ps(behind, z));
  const __m128 f = _mm_set1_ps(focal);
  const __m128 sx = clamp_lanes(_mm_add_ps(_mm_set1_ps(float(frame_width >> 1)), _mm_div_ps(_mm_mul_ps(x, f), z)));
  const __m128 sy = clamp_lanes(_mm_sub_ps(_mm_set1_ps(float(frame_height >> 1)), _mm_div_ps(_mm_mul_ps(f, y), z)));
  return {_mm_cvttps_epi32(sx), _mm_cvttps_epi32(sy)};
}

// std::clamp(tinmesh_px(v), 0, 255) of four lanes: not-a-number becomes 0
// (maxps keeps its second operand then).
inline __m128i level_lanes(__m128 v) {
  return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
}

}  // namespace

void tinmesh_needle_guides(tinmesh_frame* f) {
  if (!f->p->needles_on) return;
  const float focal = f->p->focal;
  for (int i = f->first_item; i < f->item_count; i++) {
    const draw_item& it = f->p->draw_list[i];
    if (it.kind != TINMESH_ITEM_FACET) continue;
    const tinmesh_facet_view& fc = f->st->facets[it.index];
    if (!(fc.view_z > 0)) continue;
    const needle w = needle_of(fc, tinmesh_facets[it.index]);
    if (!(w.b.z > 0 && w.s1.z > 0 && w.s2.z > 0)) continue;
    const vec3 b = projected(w.b, focal), s1 = projected(w.s1, focal), s2 = projected(w.s2, focal);
    gfx_line_step(f->frame_px, tinmesh_px(b.x), tinmesh_px(b.y), tinmesh_px(s1.x), tinmesh_px(s1.y), 2,
                  f->guide_colour);
    gfx_line_step(f->frame_px, tinmesh_px(b.x), tinmesh_px(b.y), tinmesh_px(s2.x), tinmesh_px(s2.y), 2,
                  f->guide_colour);
  }
}

void tinmesh_draw_needle(tinmesh_frame* f, int index) {
  const tinmesh_params* p = f->p;
  const tinmesh_facet_view& fc = f->st->facets[index];
  if (!p->needles_on || !(fc.view_z > 0)) return;
  const needle w = needle_of(fc, tinmesh_facets[index]);
  if (!(w.s1.z > 400.0f && w.s2.z > 400.0f && w.t1.z > 400.0f && w.t2.z > 400.0f)) return;
  const int32_t shade = p->depth_max == 0 ? 0 : tinmesh_px(255 - 255 * w.h.z / p->depth_max) & 255;
  vec3 h = w.h;
  float r = 0;
  bool head = false;
  if (w.h.z > 0) {
    h = projected(w.h, p->focal);
    r = fc.normal_offset * p->focal / h.z;
    head = r < 500.0f;
  }
  auto draw_head = [&] {
    const int32_t x = tinmesh_px(h.x), y = tinmesh_px(h.y), radius = tinmesh_px(r);
    gfx_circle(f->frame_px, x, y, radius, f->dot_colour, shade);
    gfx_circle_aa(f->frame_px, x, y, radius, f->dot_colour, shade);
  };
  if (fc.view_nz >= 0 && head) draw_head();
  const vec3 s1 = projected(w.s1, p->focal), s2 = projected(w.s2, p->focal);
  const vec3 t1 = projected(w.t1, p->focal), t2 = projected(w.t2, p->focal);
  fill(f, s1, t1, t2, f->guide_colour);
  fill(f, t2, s2, s1, f->guide_colour);
  line_aa(f, s1.x, s1.y, t1.x, t1.y, f->dot_colour, shade, 0);
  line_aa(f, s2.x, s2.y, t2.x, t2.y, f->dot_colour, shade, 0);
  if (fc.view_nz < 0 && head) draw_head();
}

void tinmesh_draw_target(tinmesh_frame* f, int index) {
  const tinmesh_params* p = f->p;
  tinmesh_target_view& t = f->st->targets[index];
  if (!p->targets_on || t.state == 2 || !(t.view_z > 0)) return;
  float size = 1000.0f;
  if (t.state == 1) {
    const int64_t e = int64_t(engine_now) - t.hit_time;
    if (e >= 500) {
      t.state = 2;
      return;
    }
    size = float(1000 - 2 * e);
  }
  const float r = size * p->focal / t.view_z;
  if (!(r > 0 && r < 500.0f)) return;
  const int32_t shade = tinmesh_px(255 - t.view_z / 200) & 255;
  const float sx = float(std::clamp(double(t.screen_x), double(-PROJECT_LIMIT), double(PROJECT_LIMIT)));
  const float sy = float(std::clamp(double(t.screen_y), double(-PROJECT_LIMIT), double(PROJECT_LIMIT)));
  // Most targets of a receding sphere lie wholly off the frame, and their
  // disc and rings would walk every step only to clip every pixel: a disc
  // or ring keeps within its radius of its centre, so one whose box misses
  // the pixels its primitive may change is left out.
  const int32_t cx = tinmesh_px(sx), cy = tinmesh_px(sy), radius = tinmesh_px(r);
  if (box_meets(cx, cy, cx, cy, radius, 0, 0))
    gfx_circle(f->frame_px, cx, cy, radius, f->dot_colour, shade / 4);
  grey(f->line_colour, shade);
  // The rim spread over the two nearest whole x, y and radii.
  const float x0 = std::floor(sx), y0 = std::floor(sy), r0f = std::floor(r);
  const float fx = sx - x0, fy = sy - y0, fr = r - r0f;
  const int32_t X0 = tinmesh_px(x0), Y0 = tinmesh_px(y0), r0 = tinmesh_px(r), r1 = tinmesh_px(r + 1);
  if (!box_meets(X0, Y0, int64_t(X0) + 1, int64_t(Y0) + 1, std::max(r0, r1), frame_clip_x_min, frame_clip_y_min))
    return;
  struct rim_ring {
    int32_t dx, dy, radius;
    float weight;
  };
  const rim_ring rings[8] = {
      {0, 0, r0, 255 * (1 - fx) * (1 - fy) * (1 - fr)}, {1, 0, r0, 255 * fx * (1 - fy) * (1 - fr)},
      {1, 1, r0, 255 * fx * fy * (1 - fr)},             {0, 1, r0, 255 * (1 - fx) * fy * (1 - fr)},
      {0, 0, r1, 255 * (1 - fx) * (1 - fy) * fr},       {1, 0, r1, 255 * fx * (1 - fy) * fr},
      {1, 1, r1, 255 * fx * fy * fr},                   {0, 1, r1, 255 * (1 - fx) * fy * fr},
  };
  for (const rim_ring& rr : rings)
    gfx_ring_alpha(f->frame_px, X0 + rr.dx, Y0 + rr.dy, rr.radius, f->line_colour, tinmesh_px(rr.weight) & 255);
}

void tinmesh_draw_overlay(tinmesh_frame* f) {
  // Slot 1's last output, added from the tenth pass on.
  if (f->p->overlay_frames > 8 && layer_buffers[5]) mmx_crossfade_add(f->frame_px, layer_buffers[5], 128, -1);
  f->p->overlay_frames++;
}

void tinmesh_draw_point(tinmesh_frame* f, int p, int s) {
  const tinmesh_params* prm = f->p;
  const tinmesh_point_view* pts = f->st->points;
  const int16_t* near = tinmesh_near_drawn[s][p];
  const tinmesh_point_view& pv = pts[p];
  const float shrink = s == 0 ? 0.9f : 0.97f;
  if (pv.view_z > 0) {
    for (int k = 0; k < 3; k++) {
      const int a = near[k];
      if (!(pts[a].view_z > 0)) continue;
      int32_t level = f->flash_level;
      if (prm->depth_shade != 0) {
        const float m = std::min(255.0f, (pts[a].view_z + pv.view_z) / 768);
        level = tinmesh_px(m * prm->depth_shade / 256);
      }
      grey(f->line_colour, level);
      if (k == 2 || prm->mesh_mode == 0) continue;
      const int b = near[k + 1];
      if (pts[b].view_z > 0 && f->fill_parity) {
        const tinmesh_point_view* corner[3] = {&pv, &pts[a], &pts[b]};
        int32_t cx[3], cy[3];
        for (int c = 0; c < 3; c++) cx[c] = tinmesh_px(corner[c]->screen_x), cy[c] = tinmesh_px(corner[c]->screen_y);
        const int32_t mx = (cx[0] + cx[1] + cx[2]) / 3, my = (cy[0] + cy[1] + cy[2]) / 3;
        for (int c = 0; c < 3; c++) {
          f->fill_corner[c].sx = tinmesh_px(float(cx[c] - mx) * shrink + float(mx));
          f->fill_corner[c].sy = tinmesh_px(float(cy[c] - my) * shrink + float(my));
        }
        poly_fill_flat(f->frame_px, f->slot, &f->fill_tri, f->line_colour);
      }
      if (prm->mesh_mode == 2) f->fill_parity = 1 - f->fill_parity;
    }
  }
  if (s >= 2) {
    if (!(pv.view_z > 0)) return;
    for (int k = 0; k < 3; k++) {
      const tinmesh_point_view& a = pts[near[k]];
      if (!(a.view_z > 0)) continue;
      grey(f->line_colour, 255);
      line_aa(f, pv.screen_x, pv.screen_y, a.screen_x, a.screen_y, f->line_colour, 255, 0);
    }
    return;
  }
  for (int k = 0; k < 3; k++) tinmesh_point_link(f, pv, pts[near[k]]);
}

// Scenes 0 and 1: a link walked through camera space in ten samples, shaded
// by depth; the last segment stops at 90 % of the way. The ten samples are
// placed and projected four at a time, each segment drawn as its own line.
void tinmesh_point_link(tinmesh_frame* f, const tinmesh_point_view& pv, const tinmesh_point_view& a) {
  constexpr int SAMPLES = 10, LANES = 12;
  // t summed by 0.1 in single precision, as the samples step.
  static const struct link_steps {
    alignas(16) float t[LANES] = {};
    link_steps() {
      float v = 0.0f;
      for (int i = 0; i < SAMPLES; i++, v += 0.1f) t[i] = v;
    }
  } steps;
  alignas(16) int32_t sx[LANES], sy[LANES], shade[LANES];
  alignas(16) float depth[LANES + 4];
  depth[0] = -1.0f;
  const __m128 bx = _mm_set1_ps(pv.view_x), by = _mm_set1_ps(pv.view_y), bz = _mm_set1_ps(pv.view_z);
  const __m128 dx = _mm_set1_ps(a.view_x - pv.view_x), dy = _mm_set1_ps(a.view_y - pv.view_y),
               dz = _mm_set1_ps(a.view_z - pv.view_z);
  for (int i = 0; i < LANES; i += 4) {
    const __m128 t = _mm_load_ps(steps.t + i);
    __m128 z = _mm_add_ps(bz, _mm_mul_ps(dz, t));
    const projected_lanes q = project_lanes(_mm_add_ps(bx, _mm_mul_ps(dx, t)), _mm_add_ps(by, _mm_mul_ps(dy, t)), z,
                                            f->p->focal);
    _mm_store_si128(reinterpret_cast<__m128i*>(sx + i), q.x);
    _mm_store_si128(reinterpret_cast<__m128i*>(sy + i), q.y);
    _mm_storeu_ps(depth + i + 1, z);
  }
  const __m128 half = _mm_set1_ps(0.5f), scale = _mm_set1_ps(240.0f), range = _mm_set1_ps(f->p->depth_max);
  for (int i = 0; i < LANES; i += 4) {
    const __m128 sum = _mm_add_ps(_mm_loadu_ps(depth + i), _mm_loadu_ps(depth + i + 1));
    const __m128 level =
        _mm_sub_ps(_mm_set1_ps(255.0f), _mm_div_ps(_mm_mul_ps(_mm_mul_ps(sum, half), scale), range));
    _mm_store_si128(reinterpret_cast<__m128i*>(shade + i), level_lanes(level));
  }
  // A segment wholly beyond one edge of the frame draws nothing (the line
  // clipper drops it whole): a tenth of a receding sphere's are, and the
  // call is most of what such a short segment costs.
  const int32_t fw = frame_width, fh = frame_height;
  auto beyond = [fw, fh](int32_t x, int32_t y) {
    return (x < 0 ? 8 : 0) | (x >= fw ? 4 : 0) | (y < 0 ? 1 : 0) | (y >= fh ? 2 : 0);
  };
  for (int i = 1; i < SAMPLES; i++) {
    if (!(depth[i + 1] > 50.0f && depth[i] > 50.0f)) continue;
    grey(f->line_colour, shade[i]);
    if (beyond(sx[i - 1], sy[i - 1]) & beyond(sx[i], sy[i])) continue;
    gfx_line_aa(f->frame_px, sx[i - 1], sy[i - 1], sx[i], sy[i], f->line_colour, 255, 1);
  }
}

void tinmesh_point_chain(int p, int32_t chain[16]) {
  chain[0] = p;
  int cur = p, prev = -1;
  const int j = p % TINMESH_NEAR;
  for (int i = 1; i < 16; i++) {
    int next = tinmesh_points[cur].near_index[j][4];
    // Never straight back: the next link slots in turn, wrapping 5 to 0.
    for (int step = 1; prev >= 0 && next == prev && step < TINMESH_NEAR; step++)
      next = tinmesh_points[cur].near_index[(j + step) % TINMESH_NEAR][4];
    chain[i] = next;
    prev = cur;
    cur = next;
  }
}

namespace {

// The samples of a chain's curve for one step of the parameter: t running
// from 0 by the step (summed in single precision) while under the 13
// segments of the longest chain, each with its first control point and the
// weights of its three control points as bezier2 forms them (the same
// values, taken once instead of at every sample of every chain). Laid out
// by field and padded to whole groups of four, so four samples are taken at
// once; the padding's weights are 0.
constexpr int CURVE_SEGMENTS = TINMESH_CHAIN - 3;
constexpr int CURVE_SAMPLES_MAX = 272;

struct curve_table {
  alignas(16) int32_t first[CURVE_SAMPLES_MAX];  // 2 * segment
  alignas(16) double w0[CURVE_SAMPLES_MAX];      // (1 - u)^2 from single-precision u
  alignas(16) double w2[CURVE_SAMPLES_MAX];      // u^2
  alignas(16) float w1[CURVE_SAMPLES_MAX];       // 2 (1 - u) u in single precision
  int32_t within[CURVE_SEGMENTS + 1];            // samples with t under that many segments
};

curve_table curve_samples(float step) {
  curve_table c{};
  int n = 0;
  for (float t = 0.0f; t < float(CURVE_SEGMENTS) && n < CURVE_SAMPLES_MAX - 4; t += step, n++) {
    const int i = int(t);
    const float u = t - float(i), r = 1.0f - u;
    c.first[n] = 2 * i;
    c.w0[n] = double(r) * double(r);
    c.w2[n] = double(u) * double(u);
    c.w1[n] = 2.0f * r * u;
    for (int s = i + 1; s <= CURVE_SEGMENTS; s++) c.within[s] = n + 1;
  }
  return c;
}

// One coordinate of four samples, bezier2(a, b, c, u) from their weights:
// (w0 a + w2 c) + w1 b in double precision, w1 b in single, then rounded to
// single as the scalar form rounds it.
inline __m128 curve_lanes(__m128 a, __m128 b, __m128 c, __m128d w0lo, __m128d w0hi, __m128d w2lo, __m128d w2hi,
                          __m128 w1) {
  const __m128 wb = _mm_mul_ps(w1, b);
  const __m128 a_hi = _mm_movehl_ps(a, a), c_hi = _mm_movehl_ps(c, c), wb_hi = _mm_movehl_ps(wb, wb);
  const __m128d lo = _mm_add_pd(_mm_add_pd(_mm_mul_pd(w0lo, _mm_cvtps_pd(a)), _mm_mul_pd(w2lo, _mm_cvtps_pd(c))),
                                _mm_cvtps_pd(wb));
  const __m128d hi = _mm_add_pd(_mm_add_pd(_mm_mul_pd(w0hi, _mm_cvtps_pd(a_hi)), _mm_mul_pd(w2hi, _mm_cvtps_pd(c_hi))),
                                _mm_cvtps_pd(wb_hi));
  return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

// Four control points, one per sample; the four samples of a group mostly
// share their segment, and then one value serves all.
inline __m128 control_lanes(const float* v, const int32_t* j) {
  if (j[0] == j[3]) return _mm_set1_ps(v[j[0]]);
  return _mm_setr_ps(v[j[0]], v[j[1]], v[j[2]], v[j[3]]);
}

}  // namespace

void tinmesh_chain_curve(tinmesh_frame* f, const int32_t* chain, int n) {
  if (n < 4 || n > 16) return;
  const tinmesh_params* p = f->p;
  const tinmesh_point_view* pts = f->st->points;
  // The control points by axis: the chain's first point, then each inner
  // point and the midpoint to the next.
  alignas(16) float cx[32] = {}, cy[32] = {}, cz[32] = {};
  int k = 0;
  auto put = [&](float x, float y, float z) { cx[k] = x, cy[k] = y, cz[k] = z, k++; };
  put(pts[chain[0]].view_x, pts[chain[0]].view_y, pts[chain[0]].view_z);
  for (int i = 1; i <= n - 2; i++) {
    const tinmesh_point_view &a = pts[chain[i]], &b = pts[chain[i + 1]];
    put(a.view_x, a.view_y, a.view_z);
    put((a.view_x + b.view_x) * 0.5f, (a.view_y + b.view_y) * 0.5f, (a.view_z + b.view_z) * 0.5f);
  }
  float depth_sum = 0;
  for (int i = 0; i < k; i++) depth_sum += cz[i];
  const float mean = depth_sum / float(k + 1);
  const int segments = (k - 2) / 2;
  static const curve_table fine = curve_samples(0.05f), middle = curve_samples(0.1f), coarse = curve_samples(0.2f);
  const curve_table& table = mean < 1000.0f ? fine : mean < 5000.0f ? middle : coarse;
  const int count = table.within[segments];

  // Every sample projected, four at a time: its pixel, its depth (after the
  // sample before it, depth[0] standing for the -1 before the first) and
  // the shade of the segment ending at it.
  alignas(16) int32_t sx[CURVE_SAMPLES_MAX], sy[CURVE_SAMPLES_MAX], shade[CURVE_SAMPLES_MAX];
  alignas(16) float depth[CURVE_SAMPLES_MAX + 4];
  depth[0] = -1.0f;
  for (int i = 0; i < count; i += 4) {
    const int32_t* j = table.first + i;
    const __m128d w0lo = _mm_load_pd(table.w0 + i), w0hi = _mm_load_pd(table.w0 + i + 2);
    const __m128d w2lo = _mm_load_pd(table.w2 + i), w2hi = _mm_load_pd(table.w2 + i + 2);
    const __m128 w1 = _mm_load_ps(table.w1 + i);
    auto axis = [&](const float* v) __attribute__((always_inline)) {
      return curve_lanes(control_lanes(v, j), control_lanes(v + 1, j), control_lanes(v + 2, j), w0lo, w0hi, w2lo, w2hi,
                         w1);
    };
    __m128 z = axis(cz);
    const projected_lanes q = project_lanes(axis(cx), axis(cy), z, p->focal);
    _mm_store_si128(reinterpret_cast<__m128i*>(sx + i), q.x);
    _mm_store_si128(reinterpret_cast<__m128i*>(sy + i), q.y);
    _mm_storeu_ps(depth + i + 1, z);
  }
  const __m128 scale = _mm_set1_ps(120.0f), range = _mm_set1_ps(p->depth_max), top = _mm_set1_ps(255.0f);
  for (int i = 0; i < count; i += 4) {
    const __m128 sum = _mm_add_ps(_mm_loadu_ps(depth + i), _mm_loadu_ps(depth + i + 1));
    const __m128 level = _mm_sub_ps(top, _mm_div_ps(_mm_mul_ps(sum, scale), range));
    _mm_store_si128(reinterpret_cast<__m128i*>(shade + i), level_lanes(level));
  }

  // Each run of joined samples is one shaded polyline.
  constexpr int RUN = 64;
  line_point run[RUN];
  uint32_t shades[RUN];
  int len = 0;
  auto flush = [&] {
    if (len > 1) gfx_polyline_aa_shaded(f->frame_px, run, shades, len, 64, 1);
    len = 0;
  };
  // A segment wholly beyond one edge of the frame draws nothing (the line
  // clipper drops it whole), and a third of a far sphere's segments are:
  // the run ends there instead of handing each to the line.
  const int32_t fw = frame_width, fh = frame_height;
  auto beyond = [fw, fh](int32_t x, int32_t y) {
    return (x < 0 ? 8 : 0) | (x >= fw ? 4 : 0) | (y < 0 ? 1 : 0) | (y >= fh ? 2 : 0);
  };
  for (int i = 0; i < count; i++) {
    if (depth[i + 1] > 100.0f && depth[i] > 100.0f) {
      grey(f->curve_colour, shade[i]);
      if (beyond(sx[i - 1], sy[i - 1]) & beyond(sx[i], sy[i])) {
        flush();
        continue;
      }
      if (len == RUN) {  // a full run goes on from its last point
        flush();
        run[0] = run[RUN - 1];
        len = 1;
      }
      if (len == 0) run[len] = {sx[i - 1], sy[i - 1]}, shades[len++] = 0;
      run[len] = {sx[i], sy[i]}, shades[len++] = uint32_t(shade[i]) * 0x010101u;
    } else {
      flush();
    }
  }
  flush();
}

int32_t tinmesh_chains[TINMESH_POINTS][TINMESH_CHAIN];

void tinmesh_build_chains() {
  for (int p = 0; p < TINMESH_POINTS; p++) tinmesh_point_chain(p, tinmesh_chains[p]);
}

int16_t tinmesh_near_drawn[TINMESH_SETS][TINMESH_POINTS][4];

void tinmesh_build_near_drawn() {
  static_assert(TINMESH_POINTS <= 32768, "point numbers fit 16 bits");
  for (int s = 0; s < TINMESH_SETS; s++)
    for (int p = 0; p < TINMESH_POINTS; p++)
      for (int k = 0; k < 4; k++)
        tinmesh_near_drawn[s][p][k] = int16_t(k < TINMESH_NEAR_DRAWN ? tinmesh_points[p].near_index[k][s] : 0);
}

void tinmesh_draw_curve(tinmesh_frame* f, int p) { tinmesh_chain_curve(f, tinmesh_chains[p], TINMESH_CHAIN); }

void tinmesh_backdrop(tinmesh_frame* f) {
  const tinmesh_params* p = f->p;
  const float step = std::fabs(p->cam_z) * 0.25f + 100;
  const double dstep = step;
  const float cx = f->centre_x, cy = f->centre_y;
  uint32_t* px = f->frame_px;
  const uint8_t* white = f->dot_colour;
  for (int col = 0; col < 21; col++) {
    const float i = -10.5f + float(col);
    const int32_t xi = tinmesh_px(step * i + cx), xn = tinmesh_px(step * (i + 1) + cx);
    const int32_t xa = tinmesh_px((i + 0.25) * dstep + cx), xb = tinmesh_px((i + 0.5) * dstep + cx);
    const int32_t xc = tinmesh_px((i + 0.75) * dstep + cx);
    for (int row = 0; row < 21; row++) {
      const float j = -10.5f + float(row);
      const int32_t yj = tinmesh_px(step * j + cy), yn = tinmesh_px(step * (j + 1) + cy);
      const int32_t yb = tinmesh_px((j + 0.5) * dstep + cy), ya = tinmesh_px((j + 0.25) * dstep + cy);
      const int32_t yc = tinmesh_px((j + 0.75) * dstep + cy);
      gfx_line_aa_alpha(px, xi, yj, xn, yj, 2, white, 255, 0);
      gfx_line_aa_alpha(px, xi, yj, xi, yn, 2, white, 255, 0);
      gfx_line_aa(px, xa, yb, xc, yb, white, 128, 0);
      gfx_line_aa(px, xb, ya, xb, yc, white, 128, 0);
    }
  }
  const int64_t zoom_div = (int64_t(engine_now) - p->scene_time) / 3000 + 1;
  const float ox = zoom_div ? float(frame_width / 8) / float(zoom_div) : 0.0f;
  const float oy = zoom_div ? float(frame_height / 8) / float(zoom_div) : 0.0f;
  const int32_t ix = tinmesh_px(cx), iy = tinmesh_px(cy);
  const int32_t left = tinmesh_px(ox), right = tinmesh_px(frame_width - ox);
  const int32_t top = tinmesh_px(oy), bottom = tinmesh_px(frame_height - oy);
  for (int n = 0; n < 200; n++) {
    const float v = f->fft[n];
    ring(f, ix, iy, tinmesh_px(v * 10000), tinmesh_px(v * 2500) & 255);
    if (!zoom_div) continue;
    const int32_t r = tinmesh_px(v * 1000), alpha = tinmesh_px(v * 1500) & 255;
    ring(f, left, top, r, alpha);
    ring(f, right, top, r, alpha);
    ring(f, left, bottom, r, alpha);
    ring(f, right, bottom, r, alpha);
  }
}
