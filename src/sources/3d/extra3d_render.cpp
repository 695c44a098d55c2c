// The figure source's eight scenes. Each places a figure with a matrix, lets
// the 3D engine cull, transform and project the slot's copy of it, and draws
// the visible faces farthest first through the face callbacks it registers
// for the slot, with the slot's own draw settings.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "draw/frame_blends.h"
#include "draw/displace_fade.h"
#include "draw/pixels.h"
#include "faders/layer_buffers.h"
#include "core/mixer_state.h"
#include "render3d/matrix4.h"
#include "render3d/renderer.h"
#include "render3d/transform.h"
#include "sources/3d/extra3d.h"

namespace {

// The ring of seven heads, the centre one last.
constexpr int RING_OFFSETS[7] = {-3, -2, -1, 3, 2, 1, 0};

// A scan position as a face index: truncated, held inside int range.
int32_t face_index_of(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

void planes(int slot, int32_t near, int32_t far) {
  set_near_plane(slot, near);
  set_far_plane(slot, far);
}

void project(int slot, object3d* o) {
  render_object3d_b(slot, o, extra3d_camera);
  object3d_transform_b(o, extra3d_camera, nullptr);
  object3d_project_b(o);
}

void draw(uint32_t* target, int slot, object3d* o, fill_fn fn) {
  set_fill_fn(slot, fn);
  object3d_draw_sorted(target, slot, o);
}

void use_hits(face_fx_state& fx, int slot, int i, float scan, int32_t window, int32_t life, int32_t shrink) {
  fx.face_times = extra3d_hits[slot][i];
  fx.face_time_count = fx.face_times ? extra3d_max_faces : 0;
  fx.window_start = face_index_of(scan);
  fx.window_len = window;
  fx.life_base = life;
  fx.shrink = shrink;
}

// Binds the slot's copy of a figure and its walks; null when it is missing.
object3d* use_model(face_fx_state& fx, int slot, int model) {
  object3d* o = extra3d_object(slot, model);
  fx.objects[slot] = o;
  fx.walks[slot] = o ? extra3d_walks[model] : nullptr;
  return o;
}

void scene_reveal(uint32_t* frame, int slot, face_fx_state& fx, float scene_time) {
  fx.depth_front = scene_time / 200.0f;
  object3d* o = extra3d_object(slot, 0);
  if (!o) return;
  planes(slot, 0, 1000);
  mat4_identity(o->matrix);
  mat4_scale(o->matrix, 0.5f);
  mat4_translate(o->matrix, 0.0f, -0.5f, 0.0f);
  mat4_rotate_x(o->matrix, 0.005f - scene_time / 5000.0f);
  project(slot, o);
  draw(frame, slot, o, fill_rays);
  // The fills cover the rays wholly where they fall. Once the front has
  // passed a good part of the head, its faces are split into a hundred
  // leaves each: nearest first, each pixel is written once and faces behind
  // nearer ones are left out. Before, the flat fills hide little, and far
  // first spares the cover mask's upkeep; the frames are the same either way.
  int32_t visible = 0, split = 0;
  for (int32_t k = 0; k < o->face_num; ++k) {
    const face3d& f = o->faces[k];
    if (f.visible != 1 || !f.a || !f.b || !f.c) continue;
    ++visible;
    split += fx.depth_front - (f.a->tz + f.b->tz + f.c->tz) / 3.0f >= 0.25f;
  }
  if (split * 8 >= visible)
    draw_nearest_first(frame, slot, o, fill_depth_front);
  else
    draw(frame, slot, o, fill_depth_front);
}

// A band of frame rows, top included, bottom not.
struct row_band {
  int32_t top = 0, bottom = 0;
};

// The frame rows the opaque fills of the object's visible faces can reach: a
// filled face's pixels lie within its corners' rows.
row_band face_rows(const object3d* o) {
  int32_t top = INT32_MAX, bottom = INT32_MIN;
  for (int32_t k = 0; k < o->face_num; ++k) {
    const face3d& f = o->faces[k];
    if (f.visible != 1 || !f.a || !f.b || !f.c) continue;
    top = std::min({top, f.a->sy, f.b->sy, f.c->sy});
    bottom = std::max({bottom, f.a->sy, f.b->sy, f.c->sy});
  }
  if (top > bottom) return {};
  row_band b{std::max(top, 0), static_cast<int32_t>(std::min<int64_t>(int64_t(bottom) + 1, frame_height))};
  return b.top < b.bottom ? b : row_band{};
}

// The smallest band holding both.
row_band joined(row_band a, row_band b) {
  if (a.top >= a.bottom) return b;
  if (b.top >= b.bottom) return a;
  return {std::min(a.top, b.top), std::max(a.bottom, b.bottom)};
}

// The ring scenes' map and art of each slot. The slot's spare frames are
// its post-effects' to write between renders, so the scenes keep two frames
// of their own, made on first use and remade at a new render size, and leave
// them zero after each frame: the pass that reads them clears them.
struct ring_frames {
  uint32_t* map = nullptr;
  uint32_t* art = nullptr;
  int32_t bytes = 0;
};
ring_frames ring_of[FX_SLOTS];

void ring_release(ring_frames& r) {
  free(r.map);
  free(r.art);
  r = {};
}

// The slot's two zeroed frames, or false when memory ran out.
bool ring_ready(ring_frames& r) {
  const int32_t bytes = frame_buffer_bytes();
  if (r.map && r.art && r.bytes == bytes) return true;
  ring_release(r);
  if (bytes <= 0 || !alloc_zeroed(&r.map, bytes) || !alloc_zeroed(&r.art, bytes)) {
    ring_release(r);
    return false;
  }
  r.bytes = bytes;
  return true;
}

// Scenes 1 and 4: seven heads draw a displacement map and line art, which
// then displace slot 0's last output and are added over it. The map is drawn
// only in the rows its heads reach; elsewhere it stays zero, which displaces
// nothing.
void scene_ring(uint32_t* frame, int slot, face_fx_state& fx, extra3d_params* p, bool shatter) {
  ring_frames& ring = ring_of[slot];
  if (!ring_ready(ring)) return;
  uint32_t* map = ring.map;
  uint32_t* art = ring.art;
  const int32_t w = frame_width, h = frame_height;
  row_band mapped;
  // The picture read below is slot 0's: keep it rendered every frame.
  mixer_state.slot_input_use[slot][0] = 1;
  object3d* o = extra3d_object(slot, 0);
  if (o) {
    if (shatter) use_model(fx, slot, 0);
    planes(slot, 0, 1000);
    for (int i = 0; i < 7; ++i) {
      const float off = static_cast<float>(RING_OFFSETS[i]), a = std::fabs(off);
      if (shatter) {
        use_hits(fx, slot, i, p->scan_pos[i], 5, 200, 1);
        fx.trails[slot] = 0.25f * a + 0.25f;
      }
      mat4_identity(o->matrix);
      mat4_translate(o->matrix, 9.0f * off, 4.5f * a - 2.0f, 30.0f * a - 30.0f);
      mat4_rotate_y(o->matrix,
                    off * 0.78539816325f + static_cast<float>(engine_now) * 0.1963495408125f / (100.0f * a + 200.0f));
      project(slot, o);
      // The head's passes share one sort of its faces.
      sorted_pass passes[4];
      int32_t n = 0;
      if (a <= 1.0f) {
        mapped = joined(mapped, face_rows(o));
        passes[n++] = {map, fill_flat_tinted};
      }
      if (a <= 2.0f) passes[n++] = {art, fill_black};
      if (shatter) {
        passes[n++] = {art, fill_shard_outline};
        passes[n++] = {art, fill_walks_window};
      } else {
        passes[n++] = {art, fill_curve_outline};
      }
      object3d_draw_sorted_passes(slot, o, passes, n);
    }
  }
  const uint32_t* input = layer_buffers[4];
  // The first frame of scene 1 keeps what the slot showed before.
  const bool keep = !shatter && p->frame_count == 0;
  if (!shatter) p->frame_count += 1;
  if (input && !keep) {
    displace_crossfade_clearing(frame, input, map, mapped.top, mapped.bottom, 128, art, 128);
    return;
  }
  mmx_crossfade(frame, art, 128, -1);
  memset(art, 0, sizeof(uint32_t) * size_t(w) * size_t(h));
  if (mapped.top < mapped.bottom)
    memset(map + int64_t(mapped.top) * w, 0, sizeof(uint32_t) * size_t(w) * size_t(mapped.bottom - mapped.top));
}

void scene_figures(uint32_t* frame, int slot, face_fx_state& fx, extra3d_params* p, float scene_time) {
  for (int i = 3; i >= 0; --i) {
    float z = p->depth[i] - 75.0f;
    // A figure that has not started yet dissolves afresh when it does.
    if (z < -75.0f && extra3d_hits[slot][i])
      memset(extra3d_hits[slot][i], 0, sizeof(int32_t) * size_t(extra3d_max_faces));
    object3d* o = use_model(fx, slot, i + 1);
    if (!o) continue;
    use_hits(fx, slot, i, p->scan_pos[i], 15, 60, 0);
    if (z < 0.0f) {
      fx.trails[slot] = 1.0f;
    } else {
      float s = 1.0f + std::sqrt(z / 250.0f);
      fx.trails[slot] = z > 550.0f ? s + (s - 550.0f) / 100.0f : s;
    }
    planes(slot, 0, 1000);
    mat4_identity(o->matrix);
    mat4_scale(o->matrix, 1.0f);
    mat4_translate(o->matrix, 0.0f, -0.5f, z);
    mat4_rotate_y(o->matrix, 3.1415927f);
    mat4_rotate_z(o->matrix, scene_time / 10000.0f - 0.392699081625f);
    project(slot, o);
    draw(frame, slot, o, fill_shard_outline);
    // Walks only for faces at depth 100 or more.
    planes(slot, 100, 1000);
    project(slot, o);
    draw(frame, slot, o, fill_walks_window);
  }
}

void scene_second_head(uint32_t* frame, int slot, face_fx_state& fx, extra3d_params* p, float scene_time) {
  p->frame_count += 1;
  object3d* o = use_model(fx, slot, 5);
  if (!o) return;
  planes(slot, 0, 1000);
  fx.trails[slot] = scene_time / 10000.0f;
  use_hits(fx, slot, 0, p->scan_pos[0], 15, 800, 0);
  float u = static_cast<float>(int64_t(p->start_time) - engine_now - 4050) / 2000.0f;
  mat4_identity(o->matrix);
  mat4_scale(o->matrix, 1.0f);
  mat4_translate(o->matrix, 0.0f, -0.25f, scene_time / 300.0f - 10.0f);
  mat4_rotate_y(o->matrix, 0.125f * std::sin(u));
  mat4_rotate_x(o->matrix, 0.0625f * std::sin(u + 1.5707963265f) + 0.09817477040625f);
  project(slot, o);
  draw(frame, slot, o, fill_needles);
  draw(frame, slot, o, fill_shard_outline_front);
  draw(frame, slot, o, fill_walks_window);
}

void scene_lit_head(uint32_t* frame, int slot, face_fx_state& fx, const extra3d_params* p) {
  object3d* o = use_model(fx, slot, 0);
  if (!o) return;
  fx.trails[slot] = std::min(20.0f, static_cast<float>(int64_t(p->start_time) - engine_now) / 20.0f);
  fx.osc = p->swing;
  float yaw = 0.0f, x = 0.0f;
  switch (p->phase) {
    case 1: yaw = -1.5707964f, x = -3.0f; break;
    case 2: yaw = 1.5707964f, x = 3.0f; break;
    case 3: yaw = 3.1415927f; break;
    default: break;
  }
  const float now = static_cast<float>(engine_now);
  planes(slot, 0, 1000);
  mat4_identity(o->matrix);
  mat4_scale(o->matrix, 0.5f);
  mat4_translate(o->matrix, x, -0.5f, 10.0f);
  mat4_rotate_x(o->matrix, std::sin(now / 1000.0f) / 24.0f + 0.005f);
  mat4_rotate_y(o->matrix, yaw + std::sin(now / 1500.0f + 1.5707963265f) / 24.0f);
  project(slot, o);
  draw(frame, slot, o, fill_band_grey);
  draw(frame, slot, o, fill_walks_lit);
}

void scene_titles(uint32_t* frame, int slot, face_fx_state& fx, bool sweep) {
  object3d* o = use_model(fx, slot, 6);
  if (!o) return;
  planes(slot, 0, 10000);
  mat4_identity(o->matrix);
  if (sweep) {
    fx.osc = static_cast<float>(engine_now) / 100.0f - 75.0f;
    // The engine clock's 16 ms steps, rounded down, counted round 255.
    int32_t steps = engine_now >> 4;
    fx.window_start = (steps % 255 + 255) % 255;
    fx.window_len = 5;
    fx.trails[slot] = 1.25f;
    mat4_translate(o->matrix, 0.0f, 0.0f, 155.0f);
  } else {
    fx.trails[slot] = 0.0f;
    mat4_translate(o->matrix, -5.0f, -125.0f, 1000.0f);
  }
  project(slot, o);
  draw(frame, slot, o, sweep ? fill_walks_band : fill_walk_blink);
}

}  // namespace

void extra3d_ring_frames_free() {
  for (ring_frames& r : ring_of) ring_release(r);
}

void extra3d_render(source_ctx* ctx) {
  if (!ctx->frame || !*ctx->frame) return;
  uint32_t* frame = *ctx->frame;
  extra3d_params* p = ctx->slot_buffer ? static_cast<extra3d_params*>(ctx->slot_buffer) : &extra3d_static;
  // A type above 7 leaves the frame as it was.
  if (p->type < 0 || p->type > 7) return;
  const bool ring = p->type == 1 || p->type == 4;
  if (!ring) gfx_clear_frame(frame);
  const int slot = ctx->slot;
  if (slot >= FX_SLOTS) return;  // the callbacks draw for slots 0 to 3 only
  face_fx_state& fx = extra3d_draw[slot];
  face_fx_slot[slot] = &fx;
  const float scene_time = static_cast<float>(int64_t(engine_now) - p->start_time);
  switch (p->type) {
    case 0: scene_reveal(frame, slot, fx, scene_time); break;
    case 1: scene_ring(frame, slot, fx, p, false); break;
    case 2: scene_figures(frame, slot, fx, p, scene_time); break;
    case 3: scene_second_head(frame, slot, fx, p, scene_time); break;
    case 4: scene_ring(frame, slot, fx, p, true); break;
    case 5: scene_lit_head(frame, slot, fx, p); break;
    case 6: scene_titles(frame, slot, fx, false); break;
    default: scene_titles(frame, slot, fx, true); break;
  }
}
