// The star-model scene: start-up (model, walks, view and one star copy per
// render slot), the band and particle tick, the two-pass model render with
// the particle field over it, and the header-only panel.
#include "sources/3d/marlbeck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/crand.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "draw/circles.h"
#include "draw/pixels.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "render3d/load_3ds.h"
#include "render3d/matrix4.h"
#include "render3d/model3d_loader.h"
#include "render3d/renderer.h"
#include "render3d/transform.h"
#include "sources/3d/extra3d.h"

scene3d star_scene;
int32_t* star_walks = nullptr;
float star_view[16];
star_params star_static;
scene3d star_slot_scene[FX_SLOTS];
face_fx_state star_fx[FX_SLOTS];

namespace {

constexpr const char* STAR_FILE = "marlbeck\\star.3ds";

gui_window star_panel;
widget_custom header_item;

void release() {
  scene3d_free(&star_scene);
  star_scene = {};
  for (scene3d& s : star_slot_scene) scene3d_free(&s), s = {};
  free(star_walks);
  star_walks = nullptr;
}

// Loads the star, builds its walks and the per-slot copies; false when the
// model is missing, holds no mesh or memory ran out.
bool startup() {
  release();
  load_3ds(STAR_FILE, &star_scene);
  if (star_scene.object_count <= 0 || !star_scene.objects || star_scene.objects[0].face_num <= 0) {
    log_line("marlbeck: %s holds no mesh, the scene is left out", STAR_FILE);
    release();
    return false;
  }
  const object3d& star = star_scene.objects[0];
  int64_t bytes = int64_t(star.face_num) * WALKS_PER_FACE * 4;
  if (bytes > INT32_MAX || !alloc_zeroed(&star_walks, static_cast<int32_t>(bytes))) {
    release();
    return false;
  }
  mesh_walks_build(star_walks, &star);
  for (scene3d& copy : star_slot_scene)
    if (!scene3d_copy(&copy, &star_scene)) {
      log_line("marlbeck: out of memory for the slots' star copies");
      release();
      return false;
    }
  mat4_identity(star_view);
  mat4_translate(star_view, 0.0f, 0.0f, -70.0f);
  return true;
}

void defaults() {
  memset(&star_static, 0, sizeof star_static);
  star_static.start = engine_now;
  star_static.osc = -100.0f;
  star_static.dir = 0;
  for (star_particle& p : star_static.particles) {
    p.x0 = static_cast<float>((crand() % 256) * 3 - 384);
    p.y = static_cast<float>(crand() % 512 - 256);
    p.z0 = static_cast<float>(crand() % 256) * 0.5f + 96.0f;
  }
  star_static.focal = 512.0f;
}

void tick(star_params* p, uint8_t elapsed) {
  float e = elapsed;
  p->osc += p->dir == 0 ? 0.05f * e : -0.05f * e;
  if (p->osc < -50.0f) p->dir = 0;
  if (p->osc > 50.0f) p->dir = 1;
  for (int i = 0; i < STAR_PARTICLES; ++i) p->particles[i].dy = static_cast<float>(e * 0.0023 * i / 100.0);
}

// Screen coordinates held well outside any frame before they become integers.
int32_t pixel_of(float v) { return static_cast<int32_t>(std::clamp(v, -16777216.0f, 16777216.0f)); }

}  // namespace

void star_particles_draw(uint32_t* frame, const star_params* p) {
  static const uint8_t white[3] = {255, 255, 255};
  const int64_t fw = frame_width, fh = frame_height;
  for (const star_particle& q : p->particles) {
    float r = p->focal / q.z;
    if (!(r > 0.0f && r < 500.0f) || !std::isfinite(q.sx) || !std::isfinite(q.sy)) continue;
    const int32_t cx = pixel_of(q.sx), cy = pixel_of(q.sy);
    int32_t x0 = pixel_of(std::floor(q.sx)), y0 = pixel_of(std::floor(q.sy));
    // The disc and the rings reach at most the larger ring's radius (which
    // the float sum may round up to r + 2) plus one from their centres: a
    // particle wholly off the frame (much of the field lies beside or above
    // it) changes no pixel and is passed over.
    const int64_t reach = int64_t(r) + 3;
    if (int64_t(std::max(cx, x0)) + reach < 0 || int64_t(std::min(cx, x0)) - reach >= fw ||
        int64_t(std::max(cy, y0)) + reach < 0 || int64_t(std::min(cy, y0)) - reach >= fh)
      continue;
    int32_t a = pixel_of(200.0f - q.z / 250.0f);
    gfx_circle(frame, cx, cy, static_cast<int32_t>(r), white, a >> 2);
    // A ring spread over the four neighbouring pixels and two radii.
    const uint8_t grey[3] = {uint8_t(a), uint8_t(a), uint8_t(a)};
    float fx = q.sx - std::floor(q.sx), fy = q.sy - std::floor(q.sy), fr = r - std::floor(r);
    const int32_t radii[2] = {static_cast<int32_t>(r), static_cast<int32_t>(r + 1.0f)};
    const float wr[2] = {1.0f - fr, fr};
    const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 2; ++k)
      for (const auto& c : corners) {
        float wx = c[0] ? fx : 1.0f - fx, wy = c[1] ? fy : 1.0f - fy;
        int32_t alpha = static_cast<int32_t>(255.0f * wx * wy * wr[k]) & 255;
        gfx_circle_fill(frame, x0 + c[0], y0 + c[1], radii[k], grey, alpha);
      }
  }
}

namespace {

void draw_star(uint32_t* frame, int slot, const star_params* p, float t) {
  if (slot < 0 || slot >= FX_SLOTS || star_slot_scene[slot].object_count <= 0 || !star_walks) return;
  object3d* star = &star_slot_scene[slot].objects[0];
  face_fx_state& fx = star_fx[slot];
  fx = {};
  fx.walks[slot] = star_walks;
  fx.objects[slot] = star;
  fx.osc = p->osc;
  fx.trails[slot] = std::min(20.0f, 10.0f + 2.0f * std::sin(static_cast<float>(int64_t(p->start) - engine_now) / 500.0f));
  face_fx_slot[slot] = &fx;
  set_near_plane(slot, 0);
  set_far_plane(slot, 1000);
  mat4_identity(star->matrix);
  mat4_scale(star->matrix, 0.5f);
  mat4_translate(star->matrix, 0.0f, 0.0f, 50.0f);
  mat4_rotate_x(star->matrix, 0.05f * std::sin(t / 1000.0f) + 4.7123889795f);
  mat4_rotate_y(star->matrix, 4.7123889795f + 0.1f * std::sin(t / 777.0f));
  mat4_rotate_z(star->matrix, std::sin(static_cast<float>(engine_now) / 1500.0f + 1.5707963265f) / 24.0f);
  render_object3d_b(slot, star, star_view);
  object3d_transform_b(star, star_view);
  object3d_project_b(star);
  set_fill_fn(slot, fill_band_pulse);
  object3d_draw_sorted(frame, slot, star);
  set_fill_fn(slot, fill_walks_lit);
  object3d_draw_sorted(frame, slot, star);
}

void render(source_ctx* ctx, uint32_t* frame) {
  star_params* p = ctx->slot_buffer ? static_cast<star_params*>(ctx->slot_buffer) : &star_static;
  float t = static_cast<float>(int64_t(engine_now) - p->start);
  star_particles_move(p, t);
  gfx_clear_frame(frame);
  draw_star(frame, ctx->slot, p, t);
  star_particles_draw(frame, p);
}

}  // namespace

void star_particles_move(star_params* p, float t) {
  const float cx = static_cast<float>(frame_width >> 1), cy = static_cast<float>(frame_height >> 1);
  for (int i = 0; i < STAR_PARTICLES; ++i) {
    star_particle& q = p->particles[i];
    float fi = static_cast<float>(i);
    q.y += q.dy;
    // A particle leaving the top re-enters at the bottom; the subtractions
    // are counted rather than looped, so a huge height cannot stall.
    if (q.y > 256.0f) q.y -= 512.0f * std::ceil((q.y - 256.0f) / 512.0f);
    float x = q.x0 + 0.00107421875f * fi * std::sin(2.0f * fi + t / 750.0f);
    float z = q.z0 + 0.0015625f * fi * std::cos(fi + t * 0.001953125f);
    float sx = p->focal * x / z + cx;
    float sy = cy - p->focal * q.y / z;
    float ex = sx - cx, ey = sy - cy;
    float d = std::sqrt(ex * ex + ey * ey);
    if (d < 512.0f && ex != 0.0f && ey != 0.0f) {
      sx += (1024.0f / ex) * 0.05f;
      z -= (512.0f - d) / 10.0f;
    }
    q.x = x, q.y_now = q.y, q.z = z, q.sx = sx, q.sy = sy;
  }
}

namespace {

const source_module marlbeck_module = {
    .block = &star_static, .block_size = sizeof(star_params), .needs = MODULE_NEEDS_FRAME | MODULE_NEEDS_LINE,
    .startup = [](source_ctx* ctx) {
      if (!startup()) ctx->failed = 1;
    },
    .defaults = [](source_ctx*) { defaults(); },
    .tick = [](source_ctx* ctx) {
      if (ctx->slot_buffer) tick(static_cast<star_params*>(ctx->slot_buffer), ctx->elapsed);
    },
    .render = [](source_ctx* ctx) { render(ctx, *ctx->frame); },
    .load = [](source_ctx* ctx) {
      // The scene has no settings: key and value are read and dropped.
      char key[TEXT_FIELD_MAX], value[TEXT_FIELD_MAX];
      text_field_first(ctx->line, key);
      text_field2(ctx->line, value);
    },
    .panel = [](source_ctx* ctx) { extra3d_panel_open(&star_panel, &header_item, ctx); },
};

}  // namespace

void marlbeck_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(marlbeck_module, command, ctx); }
