// The point-mesh source's dispatch: start-up, defaults, parameter lines and
// its empty panel; the tick and the render live in their own files.
#include "sources/3d/tinmesh.h"

#include <cstring>

#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "gui/source_panel.h"

// Routes each host command through a module table to a handler that works on a parameter block
// and, for ticks and renders, on the view data of one slot. Parameter lines change the block, and
// a scene line also reaches into the target states of every slot. Start-up must come before ticks
// and renders, because it builds the point sets they share.
tinmesh_params tinmesh_static;
float wave_amplitude = 0.0f;

namespace {

constexpr const char* MASK_NAME = "demos\\tinmesh\\test_2.tga";
// Lies above FADE_TIME_MAX, so a fade_time line, held to 0..777777, cannot bring this value back.
constexpr int32_t FADE_TIME_DEFAULT = 7777777;
constexpr int32_t FADE_TIME_MAX = 777777;
constexpr float PI_THIRD = 1.0471976f;

gui_window tinmesh_panel;
widget_custom header_item;

// A context without its own buffer falls back to the shared static block, so all such contexts
// edit the same parameters.
tinmesh_params* block_of(source_ctx* ctx) {
  return ctx->slot_buffer ? static_cast<tinmesh_params*>(ctx->slot_buffer) : &tinmesh_static;
}

// Null for a slot number past the stores; the tick handler then does nothing.
tinmesh_slot_store* store_of(source_ctx* ctx) {
  return ctx->slot < SLOT_COUNT ? &tinmesh_slot_stores[ctx->slot] : nullptr;
}

void defaults() {
  // Zeroes every field first, so only the values set below differ from 0.
  tinmesh_static = {};
  tinmesh_static.scene = 1;
  tinmesh_static.scene_time = engine_now;
  tinmesh_static.focal = 512.0f;
  tinmesh_static.fade_time = FADE_TIME_DEFAULT;
}

// The scene rows: each sets only what it names.
void scene_setup(tinmesh_params* p, int n) {
  switch (n) {
    case 0:
      p->scene = 0, p->needles_on = 1, p->mesh_mode = 1, p->targets_on = 1;
      // Minus 60 degrees, in radians.
      p->cam_rx = -PI_THIRD, p->cam_z = -2048.0f;
      break;
    case 1:
      p->scene = 1, p->needles_on = 1, p->mesh_mode = 1, p->targets_on = 1;
      p->cam_y = -30000.0f, p->cam_z = -14500.0f, p->cam_y_speed = 8.0f;
      break;
    case 2:
      p->scene = 2, p->needles_on = 0, p->targets_on = 0;
      p->cam_z = -520.0f, p->type = 0;
      break;
    case 3:
      p->scene = 3, p->needles_on = 0, p->mesh_mode = 2, p->targets_on = 0;
      p->cam_z = -1024.0f;
      break;
    case 4:
      // Leaves targets_on as the previous scene had it: 1 after scene 1, 0 after scene 2.
      p->scene = 4, p->needles_on = 1, p->mesh_mode = 0;
      p->cam_y = 0.0f, p->cam_z = -14000.0f, p->cam_y_speed = 8.0f, p->overlay_frames = 0;
      break;
    default:
      break;
  }
  // Every scene line makes every target intact again, on every slot.
  for (tinmesh_slot_store& st : tinmesh_slot_stores)
    for (tinmesh_target_view& t : st.targets) t.state = 0;
}

void load(tinmesh_params* p, const char* line) {
  if (!line) return;
  char key[TEXT_FIELD_MAX], value[TEXT_FIELD_MAX];
  text_field_first(line, key);
  text_field2(line, value);
  if (!strcmp(key, "scene")) {
    // A number above 4 matches no row, so the block stays as it was, yet the targets are still
    // reset.
    scene_setup(p, text_to_int_clamped(value, 0, 255));
  } else if (!strcmp(key, "crash")) {
    p->flash_on = 1;
    // A repeated crash line restamps the time, so the flash starts over.
    p->flash_time = engine_now;
  } else if (!strcmp(key, "type")) {
    p->type = text_to_int_clamped(value, 0, 255);
  } else if (!strcmp(key, "fade_time")) {
    p->fade_time = text_to_int_clamped(value, 0, FADE_TIME_MAX);
  }
}

void panel(source_ctx* ctx) {
  panel_header_only(ctx, &tinmesh_panel, "BLACK", &header_item);
}

}  // namespace

void tinmesh_startup() {
  // Frees the earlier picture before its record is cleared, so running start-up again does not
  // leak it.
  picture_free(&tinmesh_mask_picture);
  tinmesh_mask_picture = {};
  data_read_picture(MASK_NAME, &tinmesh_mask_picture, -1, -1);
  memset(tinmesh_points, 0, sizeof tinmesh_points);
  memset(tinmesh_facets, 0, sizeof tinmesh_facets);
  memset(tinmesh_targets, 0, sizeof tinmesh_targets);
  tinmesh_slot_stores_reset();
  tinmesh_build_disc(0);
  tinmesh_build_shell(1);
  tinmesh_build_spread(2);
  // Needs the mask picture read above.
  tinmesh_build_mask(3);
  tinmesh_build_shell(4);
  // Walks the links of set 4, so it must follow that build; the next call needs the links of all
  // five sets.
  tinmesh_build_chains();
  tinmesh_build_near_drawn();
}

namespace {

const source_module tinmesh_module = {
    .block = &tinmesh_static, .block_size = sizeof(tinmesh_params), .needs = MODULE_NEEDS_FRAME,
    .startup = [](source_ctx*) { tinmesh_startup(); },
    .defaults = [](source_ctx*) { defaults(); },
    .tick = [](source_ctx* ctx) {
      if (tinmesh_slot_store* st = store_of(ctx)) tinmesh_tick(block_of(ctx), st, ctx->elapsed);
    },
    .render = [](source_ctx* ctx) {
      if (ctx->slot < SLOT_COUNT) tinmesh_render(block_of(ctx), ctx->slot, *ctx->frame);
    },
    .load = [](source_ctx* ctx) { load(block_of(ctx), ctx->line); },
    .panel = panel,
};

}  // namespace

void tinmesh_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(tinmesh_module, command, ctx); }
