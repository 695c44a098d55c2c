// The figure source's module: start-up (figures, walk tables, per-slot copies
// and hit arrays, view), the parameter lines, the tick and the panel. Drawing
// is extra3d_render's.
#include "sources/3d/extra3d.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/clock_state.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "render3d/load_3ds.h"
#include "render3d/matrix4.h"
#include "render3d/model3d_loader.h"
#include "gui/source_panel.h"

scene3d extra3d_models[EXTRA3D_MODELS];
int32_t* extra3d_walks[EXTRA3D_MODELS] = {};
// Entry count of each hit array. Clearing relies on it, so it changes only together with those
// arrays.
int32_t extra3d_max_faces = 0;
float extra3d_camera[16];
extra3d_params extra3d_static;
scene3d extra3d_slot_models[FX_SLOTS][EXTRA3D_MODELS];
face_fx_state extra3d_draw[FX_SLOTS];
int32_t* extra3d_hits[FX_SLOTS][EXTRA3D_HITS] = {};

namespace {

// Order matters: scenes pick figures by index, and the last entry is left out of the hit array
// size.
const char* const model_files[EXTRA3D_MODELS] = {
    "demos\\tinmesh\\head.3ds",         "demos\\tinmesh\\human_angle.3ds",  "demos\\tinmesh\\human_angle2.3ds",
    "demos\\tinmesh\\human_angle3.3ds", "demos\\tinmesh\\human_angle4.3ds", "demos\\tinmesh\\head2.3ds",
    "demos\\tinmesh\\titles.3ds"};

gui_window extra3d_panel;
widget_custom header_item;

// Requires at least one face, so callers can treat a non-null result as a drawable mesh.
const object3d* first_object(int model) {
  const scene3d& s = extra3d_models[model];
  return s.object_count > 0 && s.objects && s.objects[0].face_num > 0 ? &s.objects[0] : nullptr;
}

// Pointers are nulled and scenes zeroed after freeing, so setup can start from here on every call,
// the first included.
void release() {
  for (int m = 0; m < EXTRA3D_MODELS; ++m) {
    scene3d_free(&extra3d_models[m]);
    extra3d_models[m] = {};
    free(extra3d_walks[m]);
    extra3d_walks[m] = nullptr;
    for (int s = 0; s < FX_SLOTS; ++s) scene3d_free(&extra3d_slot_models[s][m]), extra3d_slot_models[s][m] = {};
  }
  for (int s = 0; s < FX_SLOTS; ++s)
    for (int32_t*& h : extra3d_hits[s]) free(h), h = nullptr;
  extra3d_max_faces = 0;
  extra3d_ring_frames_free();
}

// A figure without a first object, its walk table or its slot copies is left
// out whole: its scenes draw only their clear.
void drop_model(int m) {
  scene3d_free(&extra3d_models[m]);
  extra3d_models[m] = {};
  // The null walk table is what makes extra3d_object return null for this figure in every slot.
  free(extra3d_walks[m]);
  extra3d_walks[m] = nullptr;
  for (int s = 0; s < FX_SLOTS; ++s) scene3d_free(&extra3d_slot_models[s][m]), extra3d_slot_models[s][m] = {};
}

void clear_hits(int slot, int i) {
  if (slot >= 0 && slot < FX_SLOTS && extra3d_hits[slot][i])
    memset(extra3d_hits[slot][i], 0, sizeof(int32_t) * size_t(extra3d_max_faces));
}

// Advances only the fields the current scene animates. Scan positions wrap by one subtraction,
// which keeps the fraction: with 1000 faces, 999.5 plus 8 becomes 7.5.
void tick(extra3d_params* p, uint8_t elapsed) {
  float e = elapsed;
  switch (p->type) {
    case 2:
      for (int i = 0; i < 4; ++i) {
        p->depth[i] += e * 0.1f;
        p->scan_pos[i] += e * 0.5f;
        // Figure 0 is not part of this scene, so position i belongs to figure i + 1.
        float faces = static_cast<float>(extra3d_face_count(i + 1));
        if (p->scan_pos[i] > faces) p->scan_pos[i] -= faces;
      }
      break;
    case 3: {
      p->scan_pos[0] += static_cast<float>(2 * int32_t(elapsed));
      float faces = static_cast<float>(extra3d_face_count(5));
      if (p->scan_pos[0] > faces) p->scan_pos[0] -= faces;
      break;
    }
    case 4: {
      // All seven positions run over the same figure at the same speed, so the spacing set at load
      // is kept round the wrap.
      float faces = static_cast<float>(extra3d_face_count(0));
      for (float& s : p->scan_pos) {
        s += e * 0.035f;
        if (s > faces) s -= faces;
      }
      break;
    }
    case 5:
      p->swing += p->swing_down ? -e * 0.05f : e * 0.05f;
      // The direction flips only after a limit is passed, so the value overshoots by up to one
      // step. With elapsed 16 the step is 0.8: 49.9 goes to 50.7, then back to 49.9.
      if (p->swing < -50.0f) p->swing_down = 0;
      if (p->swing > 50.0f) p->swing_down = 1;
      break;
    default:
      break;
  }
}

}  // namespace

// Built once and kept: the panel holds nothing that changes.
void extra3d_panel_open(gui_window* window, widget_custom* header, source_ctx* ctx) {
  if (!window->title) {
    window_init(window, "EXTRA3D", 0, 0, 0, 0);
    *header = source_panel_header();
    window_add_item(window, 0, 0, header, item_custom);
    window_create_items(window);
  }
  ctx->panel = window;
}

// The walk table check stands for the whole figure being usable, since setup drops a figure
// entirely if any part of it fails.
object3d* extra3d_object(int slot, int model) {
  if (slot < 0 || slot >= FX_SLOTS || model < 0 || model >= EXTRA3D_MODELS || !extra3d_walks[model]) return nullptr;
  scene3d& s = extra3d_slot_models[slot][model];
  return s.object_count > 0 && s.objects ? &s.objects[0] : nullptr;
}

// Counts come from the shared figures, not a slot's copy, so the result is the same for every
// slot.
int32_t extra3d_face_count(int model) {
  const object3d* o = model >= 0 && model < EXTRA3D_MODELS ? first_object(model) : nullptr;
  return o ? o->face_num : 0;
}

// The order matters: unusable figures are dropped before the largest face count is taken, that
// count sizes the hit arrays, and the slot copies come last, from the figures that remain.
void extra3d_setup() {
  release();
  for (int m = 0; m < EXTRA3D_MODELS; ++m) load_3ds(model_files[m], &extra3d_models[m]);
  for (int m = 0; m < EXTRA3D_MODELS; ++m) {
    const object3d* o = first_object(m);
    if (!o) {
      log_line("extra3d: %s holds no mesh, its scenes draw nothing", model_files[m]);
      drop_model(m);
      continue;
    }
    // Computed in 64 bits because the allocator takes a 32-bit size; a table too large for that
    // drops the figure.
    int64_t bytes = int64_t(o->face_num) * WALKS_PER_FACE * 4;
    if (bytes > INT32_MAX || !alloc_zeroed(&extra3d_walks[m], static_cast<int32_t>(bytes))) drop_model(m);
  }
  // The last figure is skipped because its scenes use no hit array.
  for (int m = 0; m < EXTRA3D_MODELS - 1; ++m) extra3d_max_faces = std::max(extra3d_max_faces, extra3d_face_count(m));
  // A failed hit array stays null and costs no figure: drawing then passes a face time count of 0.
  for (int s = 0; s < FX_SLOTS; ++s)
    for (int32_t*& h : extra3d_hits[s])
      if (extra3d_max_faces > 0 && !alloc_zeroed(&h, static_cast<int32_t>(sizeof(int32_t) * size_t(extra3d_max_faces))))
        h = nullptr;
  // The walks follow the engine thread's generator, figure by figure.
  for (int m = 0; m < EXTRA3D_MODELS; ++m)
    if (extra3d_walks[m]) mesh_walks_build(extra3d_walks[m], first_object(m));
  // Each render slot draws its own copy of every figure.
  for (int m = 0; m < EXTRA3D_MODELS; ++m) {
    if (!extra3d_walks[m]) continue;
    for (int s = 0; s < FX_SLOTS; ++s)
      if (!scene3d_copy(&extra3d_slot_models[s][m], &extra3d_models[m])) {
        log_line("extra3d: out of memory for the slots' copies of %s", model_files[m]);
        // Also frees the copies already made for earlier slots, so a figure exists in all slots or
        // in none.
        drop_model(m);
        break;
      }
  }
  mat4_identity(extra3d_camera);
  // The camera sits 70 units back, so a point at the world origin has depth 70.
  mat4_translate(extra3d_camera, 0.0f, 0.0f, -70.0f);
}

// A type line also restarts the chosen scene's animation state, whereas a phase line changes
// nothing else. Start positions use face counts, so setup must have run first.
void extra3d_load_line(source_ctx* ctx) {
  if (!ctx->line || !ctx->slot_buffer) return;
  extra3d_params* p = static_cast<extra3d_params*>(ctx->slot_buffer);
  char key[TEXT_FIELD_MAX], value[TEXT_FIELD_MAX];
  text_field_first(ctx->line, key);
  text_field2(ctx->line, value);
  if (strcmp(key, "type") == 0) {
    p->type = text_to_int_clamped(value, 0, 255);
    switch (p->type) {
      case 2:
        for (int i = 0; i < 4; ++i) {
          // Starts the figures 300 apart, at -75, -375, -675 and -975. At 0.1 per unit of elapsed
          // time, each trails the one before by 3000 units.
          p->depth[i] = -75.0f - 300.0f * static_cast<float>(i);
          // Integer division spreads the starts: with 1000 faces, figure i = 3 begins at 3000 / 4
          // = 750.
          p->scan_pos[i] = static_cast<float>(extra3d_face_count(i + 1) * i / 4);
          clear_hits(ctx->slot, i);
        }
        break;
      case 3:
        clear_hits(ctx->slot, 0);
        p->scan_pos[0] = 0.0f;
        break;
      case 4:
        for (int i = 0; i < 7; ++i) {
          // Evenly spaced starts over one head: 700 faces give 0, 100, 200 and so on up to 600.
          p->scan_pos[i] = static_cast<float>(extra3d_face_count(0) * i / 7);
          clear_hits(ctx->slot, i);
        }
        break;
      case 5:
        // Begins below the -50 to 50 range the tick later keeps to, so the first rise covers 150
        // units instead of 100.
        p->swing = -100.0f;
        p->swing_down = 0;
        break;
      default:
        break;
    }
  } else if (strcmp(key, "phase") == 0) {
    p->phase = text_to_int_clamped(value, 0, 255);
  }
}

namespace {

const source_module extra3d_module = {
    .block = &extra3d_static, .block_size = sizeof(extra3d_params),
    .startup = [](source_ctx*) { extra3d_setup(); },
    .defaults = [](source_ctx*) {
      extra3d_static = {};
      // Set after the block is zeroed, which would otherwise wipe it; scene times are measured
      // from this value.
      extra3d_static.start_time = engine_now;
    },
    .tick = [](source_ctx* ctx) {
      // Without a slot buffer nothing advances, although rendering falls back to the static block.
      if (ctx->slot_buffer) tick(static_cast<extra3d_params*>(ctx->slot_buffer), ctx->elapsed);
    },
    .render = extra3d_render,
    .load = extra3d_load_line,
    .panel = [](source_ctx* ctx) { extra3d_panel_open(&extra3d_panel, &header_item, ctx); },
};

}  // namespace

void extra3d_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(extra3d_module, command, ctx); }
