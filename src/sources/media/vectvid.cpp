/*
 * Plays recorded triangle frames over a spinning model and gradually pulls the triangles onto its
 * faces. Startup reads and indexes both videos and loads one model per slot; tick turns elapsed
 * time into a frame number, and render poses and draws the model before it draws that frame's
 * triangles. That order matters because the triangles read the screen positions of the model's
 * corners. Playback state is in the slot's buffer or, without one, in the static block, while the
 * video bytes and their index are shared by the slots.
 */
#include "sources/media/vectvid.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/data_pack.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "draw/pixels.h"
#include "draw/triangles.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "gui/source_panel.h"
#include "render3d/matrix4.h"
#include "render3d/model3d_loader.h"
#include "render3d/renderer.h"
#include "render3d/transform.h"

vectvid_video vectvid_videos[2];
vectvid_params vectvid_static;
scene3d vectvid_models[VECTVID_SLOTS];

namespace {

const char* const video_names[2] = {"demos\\tinmesh\\aviplay.vec", "demos\\tinmesh\\aviplay3.vec"};
constexpr const char* model_name = "demos\\tinmesh\\lotus.3d";
// Frames advanced per unit of elapsed time: video 0 moves on one frame every 20 units, video 1
// about every 28.6.
constexpr float rates[2] = {0.05f, 0.035f};
constexpr float model_scale = 1.25f;
constexpr int32_t zoom_hold_ms = 7500;
constexpr int32_t zoom_step_ms = 500;
constexpr float tilt = 1.5707964f;
// The spin angle is t divided by this, one radian in 5 s, so a full turn takes about 31.4 s.
constexpr float spin_ms = 5000.0f;
constexpr int32_t morph_start_ms = 5500;
constexpr float morph_span_ms = 17500.0f;
constexpr float morph_cap = 0.95f;

// Set up at startup and shared by the renders of all slots.
float camera[16];
gui_window window;
widget_custom header_item;

vectvid_params* block_of(source_ctx* ctx) {
  return ctx->slot_buffer ? static_cast<vectvid_params*>(ctx->slot_buffer) : &vectvid_static;
}

// Resetting the start time along with the position also takes the zoom, spin and morph back to
// their beginning.
void restart(vectvid_params* p, int32_t file) {
  p->frame = 0;
  p->file = file;
  p->position = 0.0f;
  p->start = engine_now;
}

void startup() {
  // Frees what an earlier startup loaded before the pointers are overwritten.
  vectvid_reset();
  for (int v = 0; v < 2; ++v) {
    vectvid_video& video = vectvid_videos[v];
    video.size = vec_read_file(video_names[v], &video.data);
    if (video.size < 0) {
      log_line("error loading vector video");
      free(video.data);
      video.data = nullptr;
      // The reader's -1 becomes an empty video, which the indexing below turns into zero frames.
      video.size = 0;
    }
  }
  for (int v = 0; v < 2; ++v) {
    vectvid_vec_index(&vectvid_videos[v]);
    // A video with no frames can still be selected: tick holds its frame at 0 and render returns
    // after drawing the model, before it reads the index.
    if (vectvid_videos[v].frame_count == 0) log_line("vectvid 0 frames - will crash on play");
  }
  uint8_t* bytes = nullptr;
  int32_t size = vec_read_file(model_name, &bytes);
  if (size < 0) {
    log_line("3D model fileread error %s", model_name);
  } else {
    for (scene3d& model : vectvid_models) {
      if (!load_3d_model_bytes(bytes, static_cast<size_t>(size), &model)) {
        log_line("3D model fileread error %s", model_name);
        break;
      }
      scene3d_set_name(&model, model_name);
    }
  }
  free(bytes);
  mat4_identity(camera);
  mat4_translate(camera, 0.0f, 0.0f, -70.0f);
}

void tick(vectvid_params* p, uint8_t elapsed) {
  // Values other than 1 count as video 0, which keeps the index inside the two-entry arrays.
  int file = p->file == 1 ? 1 : 0;
  int32_t n = vectvid_videos[file].frame_count;
  // A video without frames has nothing to play through: it stays at 0.
  if (n <= 0) {
    p->position = 0.0f;
    p->frame = 0;
    return;
  }
  // With 100 frames, position 99.5 and 20 units at rate 0.05 give 100.5, which wraps to 0.5 and
  // frame 0. The wrap is a loop because one tick can add up to 255 x 0.05 = 12.75 frames, more
  // than a short video holds.
  p->position = static_cast<float>(static_cast<double>(p->position) + static_cast<double>(rates[file]) * elapsed);
  while (p->position >= static_cast<float>(n)) p->position -= static_cast<float>(n);
  if (p->position < 0.0f) p->position = 0.0f;
  p->frame = static_cast<int32_t>(p->position);
}

void render(uint32_t* target, int slot, vectvid_params* p) {
  gfx_clear_frame(target);
  set_near_plane(slot, 0);
  set_far_plane(slot, 1000);
  int32_t t = engine_now - p->start;
  // Stays null for a slot outside the model table or a model without objects; the triangles are
  // then drawn where they were recorded.
  object3d* object = nullptr;
  if (slot >= 0 && slot < VECTVID_SLOTS && vectvid_models[slot].object_count > 0)
    object = &vectvid_models[slot].objects[0];
  if (object) {
    // The pose is rebuilt from identity on each render and depends on t alone, so rotation does
    // not accumulate from frame to frame.
    mat4_identity(object->matrix);
    mat4_scale(object->matrix, model_scale);
    mat4_translate(object->matrix, 0.0f, 0.0f, vectvid_model_z(t));
    mat4_rotate_x(object->matrix, tilt);
    mat4_rotate_y(object->matrix, static_cast<float>(t) / spin_ms);
    render_object3d_b(slot, object, camera);
    object3d_transform_b(object, camera, nullptr);
    object3d_project_b(object);
    object3d_draw_sorted(target, slot, object);
  }
  int file = p->file == 1 ? 1 : 0;
  const vectvid_video& video = vectvid_videos[file];
  // The stored frame may not fit the selected video, so it is checked before it is used as an
  // index.
  if (p->frame < 0 || p->frame >= video.frame_count) return;
  vectvid_draw_triangles(target, slot, video.index[p->frame], file, object, vectvid_morph(t));
}

void panel(source_ctx* ctx) {
  panel_header_only(ctx, &window, "VETVID", &header_item);
}

}  // namespace

void vectvid_vec_index(vectvid_video* video) {
  // Cleared first, so that the early return leaves an empty index rather than an old one.
  video->frame_count = 0;
  if (!video->data || video->size < VEC_TRIANGLE_SIZE) return;
  static const uint8_t marker[VEC_FRAME_END_SIZE] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t* first = video->data;
  int32_t count = 0;
  // Triangle, triangle, marker (21 bytes) gives one entry with count 2. Triangles after the last
  // marker and a tail shorter than 7 bytes are not indexed.
  for (int32_t at = 0; at + VEC_TRIANGLE_SIZE <= video->size; at += VEC_TRIANGLE_SIZE) {
    const uint8_t* r = video->data + at;
    if (memcmp(r, marker, VEC_FRAME_END_SIZE) == 0) {
      // Entries point into the video's own bytes, so those must stay allocated while the index is
      // in use. Two markers in a row give a frame with count 0.
      video->index[video->frame_count] = {first, count};
      if (++video->frame_count == VEC_MAX_FRAMES) return;
      first = r + VEC_TRIANGLE_SIZE;
      count = 0;
    } else {
      count++;
    }
  }
}

uint8_t vectvid_shade(int file, uint8_t stored) {
  if (file != 1) return stored;
  double s = static_cast<double>(stored);
  // Multiplies the shade by about 1.58: 100 becomes 158, and from 162 up the result is held at
  // 255.
  int32_t lifted = static_cast<int32_t>(sqrt(2.5 * s * s));
  return static_cast<uint8_t>(lifted > 255 ? 255 : lifted);
}

float vectvid_model_z(int32_t t) {
  if (t < zoom_hold_ms) return 10.0f;
  // The integer division makes the depth move in steps: it jumps from 10 to 25 at 7500 ms, then
  // grows by 1 every half second.
  return static_cast<float>(t / zoom_step_ms + 10);
}

float vectvid_morph(int32_t t) {
  if (t <= morph_start_ms) return 0.0f;
  // At 14250 ms this is 8750 / 17500 = 0.5. The cap is reached at 22125 ms and leaves the corners
  // 5% short of the face.
  float m = static_cast<float>(t - morph_start_ms) / morph_span_ms;
  return m > morph_cap ? morph_cap : m;
}

int32_t vectvid_face_pick(const object3d* object, uint8_t stored) {
  // The count must be above zero before the modulo below divides by it.
  if (!object || object->face_num <= 0) return -1;
  int32_t n = object->face_num;
  // With 12 faces, shade 200 starts at face 8; if 8 and 9 are hidden, the pick is 10. Records of
  // equal shade therefore share a face.
  int32_t f = stored % n;
  for (int32_t tries = 0; tries < n; ++tries, f = (f + 1) % n)
    if (object->faces[f].visible) return f;
  return -1;
}

void vectvid_draw_triangles(uint32_t* target, int slot, const vectvid_index_entry& entry, int file,
                            const object3d* object, float m) {
  const int32_t w = frame_width, h = frame_height;
  const uint8_t* r = entry.first;
  for (int32_t i = 0; i < entry.count; ++i, r += VEC_TRIANGLE_SIZE) {
    int32_t x[3], y[3];
    for (int k = 0; k < 3; ++k) {
      // Both conversions truncate, so a corner may shift slightly: pixel 320 of 640 was stored as
      // 127 and returns as 318.
      x[k] = vec_coord_pixel(r[2 * k], w);
      y[k] = vec_coord_pixel(r[2 * k + 1], h);
    }
    uint8_t s = vectvid_shade(file, r[6]);
    uint8_t rgb[3] = {s, s, s};
    // With no visible face to drift to, the triangle stays where it was recorded.
    int32_t f = m > 0.0f ? vectvid_face_pick(object, r[6]) : -1;
    vertex3d v[3] = {};
    if (f >= 0) {
      const face3d& face = object->faces[f];
      const vertex3d* corner[3] = {face.a, face.b, face.c};
      for (int k = 0; k < 3; ++k) {
        float fx = static_cast<float>(x[k]), fy = static_cast<float>(y[k]);
        // Linear blend from the recorded corner to the face corner: from 100 to 300 with m = 0.5
        // gives 200.
        v[k].sx = static_cast<int32_t>(fx + (static_cast<float>(corner[k]->sx) - fx) * m);
        v[k].sy = static_cast<int32_t>(fy + (static_cast<float>(corner[k]->sy) - fy) * m);
      }
    } else {
      for (int k = 0; k < 3; ++k) {
        v[k].sx = x[k];
        v[k].sy = y[k];
      }
    }
    poly3 tri = {};
    tri.a = &v[0];
    tri.b = &v[1];
    tri.c = &v[2];
    poly_fill_flat(target, slot, &tri, rgb);
  }
}

void vectvid_reset() {
  for (vectvid_video& video : vectvid_videos) {
    free(video.data);
    video.data = nullptr;
    video.size = 0;
    // The index entries point into the bytes just freed, so the count must drop to zero with them.
    video.frame_count = 0;
  }
  for (scene3d& model : vectvid_models) scene3d_free(&model);
}

namespace {

const source_module vectvid_module = {
    .block = &vectvid_static, .block_size = sizeof(vectvid_params), .needs = MODULE_NEEDS_FRAME | MODULE_NEEDS_LINE,
    .startup = [](source_ctx*) { startup(); },
    .defaults = [](source_ctx*) {
      vectvid_static = {};
      // Starts the effect at t = 0; with a start of 0 it could begin far into the zoom and morph.
      vectvid_static.start = engine_now;
    },
    .tick = [](source_ctx* ctx) { tick(block_of(ctx), ctx->elapsed); },
    .input = [](source_ctx* ctx) {
      const input_record* e = ctx->input ? ctx->input : &input_event;
      // Keys held with a modifier are left alone. An accepted key restarts playback even if its
      // video is already running.
      if (e->kind != 2 || e->modifiers) return;
      if (e->key == '1') restart(block_of(ctx), 0);
      if (e->key == '2') restart(block_of(ctx), 1);
    },
    .render = [](source_ctx* ctx) { render(*ctx->frame, ctx->slot, block_of(ctx)); },
    .load = [](source_ctx* ctx) {
      char key[TEXT_FIELD_MAX], value[TEXT_FIELD_MAX];
      text_field_first(ctx->line, key);
      text_field2(ctx->line, value);
      // The number is clamped, so a line asking for video 7 starts video 1.
      if (!strcmp(key, "vid")) restart(block_of(ctx), text_to_int_clamped(value, 0, 1));
    },
    .panel = panel,
};

}  // namespace

void vectvid_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(vectvid_module, command, ctx); }
