// The point-mesh renderer's front: frame set-up, the camera stage (points,
// facets and targets into camera space and onto the screen, scene 1's
// touched targets), the depth-sorted draw list, the frame's flash level and
// first item, and the item loop that hands each item to its stage.
#include "sources/3d/tinmesh_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <xmmintrin.h>
#include <emmintrin.h>

#include "core/clock_state.h"
#include "draw/curves.h"
#include "draw/pixels.h"
#include "core/mixer_state.h"

namespace {

// The camera's three turns, their sines and cosines taken once per frame.
struct camera_turn {
  double sa, ca, sb, cb, sc, cc;
  camera_turn(float a, float b, float c)
      : sa(std::sin(double(a))), ca(std::cos(double(a))), sb(std::sin(double(b))), cb(std::cos(double(b))),
        sc(std::sin(double(c))), cc(std::cos(double(c))) {}
  // About Y, then X, then Z; every intermediate rounded to single precision.
  void apply(float x, float y, float z, float* ox, float* oy, float* oz) const {
    const float t = float(x * sb + z * cb);
    const float v = float(x * cb - z * sb);
    *oz = float(ca * t - sa * y);
    const float u = float(ca * y + sa * t);
    *ox = float(cc * v + sc * u);
    *oy = float(cc * u - sc * v);
  }
};

struct placed_view {
  float x, y, z, sx, sy;
};

// Camera offsets, the zero-depth guard and the projection.
placed_view place(const tinmesh_frame* f, float rx, float ry, float rz) {
  const tinmesh_params* p = f->p;
  placed_view v;
  v.x = rx + p->cam_x;
  v.y = ry + p->cam_y;
  float d = rz - p->cam_z;
  if (d == 0.0f) d = 0.0001f;
  v.z = d;
  v.sx = v.x * p->focal / v.z + f->centre_x;
  v.sy = f->centre_y - v.y * p->focal / v.z;
  return v;
}

void view_points(tinmesh_frame* f, const camera_turn& cam) {
  tinmesh_params* p = f->p;
  for (tinmesh_point_view& pt : f->st->points) {
    float x, y, z;
    cam.apply(pt.cur_x, pt.cur_y, pt.cur_z, &x, &y, &z);
    const placed_view v = place(f, x, y, z);
    pt.view_x = v.x, pt.view_y = v.y, pt.view_z = v.z;
    if (v.z > 0) p->depth_max = std::max(p->depth_max, v.z);
    pt.screen_x = std::trunc(v.sx);
    pt.screen_y = std::trunc(v.sy);
  }
}

void view_facets(tinmesh_frame* f, const camera_turn& cam) {
  const int s = f->s;
  for (tinmesh_facet_view& fc : f->st->facets) {
    float x, y, z;
    cam.apply(fc.cx[s], fc.cy[s], fc.cz[s], &x, &y, &z);
    const placed_view v = place(f, x, y, z);
    fc.view_x = v.x, fc.view_y = v.y, fc.view_z = v.z;
    fc.screen_x = v.sx, fc.screen_y = v.sy;
    fc.normal_offset = 100.0f;
  }
  for (tinmesh_facet_view& fc : f->st->facets) cam.apply(fc.nx, fc.ny, fc.nz, &fc.view_nx, &fc.view_ny, &fc.view_nz);
}

void view_targets(tinmesh_frame* f, const camera_turn& cam) {
  const tinmesh_params* p = f->p;
  for (int k = 0; k < TINMESH_TARGETS; k++) {
    tinmesh_target_view& t = f->st->targets[k];
    float x, y, z;
    if (f->s != 1) {
      cam.apply(t.cur_x, t.cur_y, t.cur_z, &x, &y, &z);
      const placed_view v = place(f, x, y, z);
      t.view_x = v.x, t.view_y = v.y, t.view_z = v.z, t.screen_x = v.sx, t.screen_y = v.sy;
      continue;
    }
    // Scene 1: each target spins about its own pivot by its own phase.
    const tinmesh_target& b = tinmesh_targets[k];
    const float phase = float(k) / 77;
    rotate_point3(&x, &y, &z, t.cur_x - b.pivot_x[1], t.cur_y - b.pivot_y[1], t.cur_z - b.pivot_z[1],
                  p->cam_rx - 2 * phase, p->cam_ry + phase, p->cam_rz + 3 * phase);
    t.view_x = x + b.pivot_x[1];
    t.view_y = y + b.pivot_y[1];
    float d = z + b.pivot_z[1];
    if (d == 0.0f) d = 0.0001f;
    t.view_z = d;
    t.screen_x = t.view_x * p->focal / t.view_z + f->centre_x;
    t.screen_y = f->centre_y - t.view_y * p->focal / t.view_z;
  }
}

// Scene 1: an intact target within 2000 (summed axis distances) of any point
// is touched now.
// The points' camera positions are laid out by axis once, so each target
// compares four points at a time: the same single-precision sums in the same
// order, and only whether any point is near counts.
void touch_targets(tinmesh_frame* f) {
  const tinmesh_point_view* pts = f->st->points;
  struct axes {
    alignas(16) float x[TINMESH_POINTS], y[TINMESH_POINTS], z[TINMESH_POINTS];
  };
  thread_local axes view;
  bool laid_out = false;
  const __m128 magnitude_bits = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 limit = _mm_set1_ps(2000.0f);
  for (tinmesh_target_view& t : f->st->targets) {
    if (t.state != 0) continue;
    if (!laid_out) {
      for (int i = 0; i < TINMESH_POINTS; i++) view.x[i] = pts[i].view_x, view.y[i] = pts[i].view_y, view.z[i] = pts[i].view_z;
      laid_out = true;
    }
    const __m128 tx = _mm_set1_ps(t.view_x), ty = _mm_set1_ps(t.view_y), tz = _mm_set1_ps(t.view_z);
    static_assert(TINMESH_POINTS % 4 == 0, "whole groups of four points");
    for (int i = 0; i < TINMESH_POINTS; i += 4) {
      const __m128 dx = _mm_and_ps(_mm_sub_ps(_mm_load_ps(view.x + i), tx), magnitude_bits);
      const __m128 dy = _mm_and_ps(_mm_sub_ps(_mm_load_ps(view.y + i), ty), magnitude_bits);
      const __m128 dz = _mm_and_ps(_mm_sub_ps(_mm_load_ps(view.z + i), tz), magnitude_bits);
      if (_mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(_mm_add_ps(dx, dy), dz), limit))) {
        t.state = 1;
        t.hit_time = engine_now;
        break;
      }
    }
  }
}

void build_list(tinmesh_frame* f) {
  tinmesh_params* p = f->p;
  const tinmesh_slot_store* st = f->st;
  int n = 0;
  for (int i = 0; i < TINMESH_POINTS; i++) p->draw_list[n++] = {st->points[i].view_z, i, TINMESH_ITEM_POINT};
  if (p->needles_on)
    for (int i = 0; i < TINMESH_FACETS; i++) {
      const tinmesh_facet_view& fc = st->facets[i];
      p->draw_list[n++] = {fc.view_z + fc.view_nz * tinmesh_facets[i].front_len, i, TINMESH_ITEM_FACET};
    }
  if (p->targets_on)
    for (int i = 0; i < TINMESH_TARGETS; i++) p->draw_list[n++] = {st->targets[i].view_z, i, TINMESH_ITEM_TARGET};
  if (f->s == 4) {
    p->draw_list[n++] = {1000.0f, 0, TINMESH_ITEM_OVERLAY};
    // The overlay reads slot 1's last output: keep that slot rendered.
    if (f->slot < 4) mixer_state.slot_input_use[f->slot][1] = 1;
  }
  f->item_count = n;
  tinmesh_sort_list(p->draw_list, n);
}

void item_loop(tinmesh_frame* f) {
  f->fill_parity = 1;
  for (int i = f->first_item; i < f->item_count; i++) {
    const draw_item& it = f->p->draw_list[i];
    switch (it.kind) {
      case TINMESH_ITEM_POINT:
        if (f->s == 4)
          tinmesh_draw_curve(f, it.index);
        else
          tinmesh_draw_point(f, it.index, f->s);
        break;
      case TINMESH_ITEM_FACET: tinmesh_draw_needle(f, it.index); break;
      case TINMESH_ITEM_TARGET: tinmesh_draw_target(f, it.index); break;
      case TINMESH_ITEM_OVERLAY: tinmesh_draw_overlay(f); break;
      default: break;
    }
  }
}

}  // namespace

bool draw_item_before(const draw_item& a, const draw_item& b) {
  const bool an = std::isnan(a.depth), bn = std::isnan(b.depth);
  if (an != bn) return bn;
  if (!an && a.depth != b.depth) return a.depth > b.depth;
  if (a.kind != b.kind) return a.kind < b.kind;
  return a.index < b.index;
}

void tinmesh_sort_list(draw_item* list, int n) {
  // Each item as one 64-bit key in draw_item_before's order: the depth's
  // bits made to count down (-0 as 0, every not-a-number last), then kind,
  // index and the item's place. Whole numbers sort without a call for each
  // comparison; a total order has one sorted form, so the list is the same.
  constexpr int PLACE_BITS = 18;
  thread_local std::vector<uint64_t> keys;
  thread_local std::vector<draw_item> items;
  bool keyed = n <= TINMESH_DRAW_MAX;
  for (int i = 0; i < n && keyed; i++) keyed = uint32_t(list[i].kind) < 4 && uint32_t(list[i].index) < 4096;
  if (!keyed) {
    std::sort(list, list + n, draw_item_before);
    return;
  }
  if (keys.size() < size_t(n)) keys.resize(size_t(n)), items.resize(size_t(n));
  for (int i = 0; i < n; i++) {
    const draw_item& it = list[i];
    uint32_t down = 0xFFFFFFFFu;
    if (!std::isnan(it.depth)) {
      const float d = it.depth + 0.0f;
      uint32_t u;
      memcpy(&u, &d, 4);
      down = (u & 0x80000000u) ? u : ~u & 0x7FFFFFFFu;
    }
    keys[i] = uint64_t(down) << 32 | uint64_t(it.kind) << 30 | uint64_t(it.index) << PLACE_BITS | uint64_t(i);
    items[i] = it;
  }
  std::sort(keys.begin(), keys.begin() + n);
  for (int i = 0; i < n; i++) list[i] = items[keys[i] & ((1u << PLACE_BITS) - 1)];
}

uint8_t tinmesh_flash_level(tinmesh_params* p) {
  if (!p->flash_on) return 0;
  const int64_t t = int64_t(engine_now) - p->flash_time;
  if (t >= 300) {
    p->flash_on = 0;
    return 0;
  }
  const int64_t q = t * 255 / 300;
  return uint8_t((255 - q) & 255);
}

tinmesh_render_result tinmesh_render(tinmesh_params* p, int slot, uint32_t* frame) {
  if (slot < 0 || slot >= SLOT_COUNT || !frame) return {};
  tinmesh_frame f{};
  f.p = p;
  f.st = &tinmesh_slot_stores[slot];
  f.slot = slot;
  f.s = p->scene;
  f.frame_px = frame;
  for (int c = 0; c < 3; c++) f.line_colour[c] = 255, f.dot_colour[c] = 255, f.guide_colour[c] = 128;
  f.fft = fft_values();
  gfx_clear_frame(frame);
  f.centre_x = float(frame_width / 2);
  f.centre_y = float(frame_height / 2);
  p->depth_max = 0.0f;
  // A block loaded from elsewhere could hold any scene: nothing to show then.
  if (f.s < 0 || f.s >= TINMESH_SETS) return {};
  f.fill_tri.a = &f.fill_corner[0];
  f.fill_tri.b = &f.fill_corner[1];
  f.fill_tri.c = &f.fill_corner[2];

  const camera_turn cam(p->cam_rx, p->cam_ry, p->cam_rz);
  view_points(&f, cam);
  tinmesh_update_facets(f.st, f.s);
  view_facets(&f, cam);
  if (p->targets_on) view_targets(&f, cam);
  if (f.s == 1) touch_targets(&f);

  build_list(&f);
  if (f.s == 3) tinmesh_backdrop(&f);
  f.flash_level = tinmesh_flash_level(p);
  f.first_item = 0;
  if (f.s == 4) {
    const int64_t t = int64_t(engine_now) - p->scene_time;
    f.first_item = int32_t(std::clamp<int64_t>(f.item_count - 3 * t, 0, f.item_count));
  }
  tinmesh_needle_guides(&f);
  item_loop(&f);
  return {f.item_count, f.first_item, f.flash_level};
}
