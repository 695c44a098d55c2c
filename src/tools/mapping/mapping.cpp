/*
 * Draws textured triangles by projecting their corners to the frame and filling each with a
 * picture from a list gathered from the image cache. Editing goes through triangle 0: the panel's
 * widgets point at it, selecting a triangle copies that one in, and each tick copies it back to
 * the selected position. Rendering starts at triangle 1, so an edit shows once the tick has stored
 * it. The picture list must be rebuilt through the piclist handler before any triangle can be
 * drawn.
 */
#include "tools/mapping/mapping.h"

#include <cmath>
#include <cstdio>

#include "core/frames.h"
#include "core/source_host.h"
#include "draw/pixels.h"
#include "draw/triangles.h"
#include "gui/gui_windows.h"
#include "picture/image_cache.h"
#include "gui/panel_parts.h"

mapping_params mapping_block;
// Borrowed from the image cache and never freed here. Only the first mapping_picture_count entries
// are current; later ones may be left from a longer list.
picture* mapping_pictures[MAPPING_PICTURES];
int32_t mapping_picture_count = 0;

namespace {

// Projected positions are held here before they become integers, so a vertex
// near the eye plane never overflows the conversion.
constexpr float PROJECT_LIMIT = 16777216.0f;

widget_number_cb active_number;
widget_number picture_number;

void triangle_defaults(map_triangle* t) {
  *t = {};
  // The corners' u and v span the picture's full width along the edge from a to b and meet at the
  // middle of its opposite side at c.
  t->a.x = -50, t->a.y = 0, t->a.z = 1, t->a.u = 0, t->a.v = 0;
  t->b.x = 50, t->b.y = 0, t->b.z = 1, t->b.u = 1, t->b.v = 0;
  t->c.x = 0, t->c.y = 50, t->c.z = 1, t->c.u = 0.5f, t->c.v = 1;
  t->picture = 0;
}

int32_t screen_coord(float value) {
  // NaN has to be caught first: it fails both comparisons below and would reach the integer
  // conversion. Infinities are handled by the limits.
  if (std::isnan(value)) return 0;
  if (value > PROJECT_LIMIT) value = PROJECT_LIMIT;
  if (value < -PROJECT_LIMIT) value = -PROJECT_LIMIT;
  return static_cast<int32_t>(value);
}

void project(vertex3d* v) {
  // Only a z of exactly 0 is replaced, to avoid the division by 0; tz still receives the original.
  // For x 50 and z 100 the offset is 128, so on a frame 1920 wide sx is 960 + 128 = 1088.
  const float z = v->z == 0.0f ? 0.0001f : v->z;
  v->sx = screen_coord(v->x * 256.0f / z + static_cast<float>(frame_width / 2));
  v->sy = screen_coord(v->y * 256.0f / z + static_cast<float>(frame_height / 2));
  // Taken from the converted integers, so both forms of the position agree exactly.
  v->tx = static_cast<float>(v->sx);
  v->ty = static_cast<float>(v->sy);
  v->tz = v->z;
}

void render(mapping_params* p, source_ctx* ctx) {
  uint32_t* frame = ctx->frame ? *ctx->frame : nullptr;
  if (!frame) return;
  gfx_clear_frame(frame);
  // The count may come from a slot's copy of the block, so it is bounded before it indexes the
  // array. Position 32 is still valid because the array has one extra element for the edit copy.
  const int32_t count = p->count < 0 ? 0 : p->count > MAPPING_TRIANGLES ? MAPPING_TRIANGLES : p->count;
  for (int32_t k = 1; k <= count; ++k) {
    map_triangle& t = p->triangles[k];
    project(&t.a);
    project(&t.b);
    project(&t.c);
    // A triangle without a listed picture is not drawn.
    if (t.picture < 0 || t.picture >= mapping_picture_count || !mapping_pictures[t.picture]) continue;
    poly3 face{};
    face.a = &t.a;
    face.b = &t.b;
    face.c = &t.c;
    face.texture = mapping_pictures[t.picture];
    poly_fill_textured(frame, ctx->slot, &face, 0);
  }
}

// Positions in this list are not cache positions. If cache entries 0 and 2 have type 2 and entry 1
// does not, entry 2 becomes picture 1. A rebuild can therefore change which picture a stored index
// means.
void pictures_rebuild() {
  mapping_picture_count = 0;
  const int32_t n = img_cache_count();
  for (int32_t j = 0; j < n && j < MAPPING_PICTURES; ++j) {
    picture* pic = img_cache.entries[j] ? img_cache.entries[j]->picture : nullptr;
    if (pic && pic->type == 2) mapping_pictures[mapping_picture_count++] = pic;
  }
}

// ------------------------------------------------------------ panel

gui_window window;
widget_custom header;
widget_text_cb count_text;
widget_text_menu menu;
widget_text vertex_title;
widget_float floats[3][5];

widget_float float_item(const char* label, float min, float max, float step, float* value) {
  widget_float f{};
  f.label = label;
  f.min = min;
  f.max = max;
  f.step = step;
  f.value = value;
  f.last = -1.0f;
  f.help = "";
  return f;
}

void panel_build(source_ctx* ctx) {
  map_triangle& edit = mapping_block.triangles[0];
  panel_window_begin(&window, "MAPPING", &header);
  // The upper bound is read once, when the panel is built; mapping_menu raises it when a triangle
  // is added.
  active_number = {"#02#~169~active", 1, mapping_block.count < 1 ? 1 : mapping_block.count, mapping_active_get,
                   mapping_active_set, -1, "^HELP^"};
  window_add_item(&window, 1, 1, &active_number, item_number_cb);
  count_text = {};
  count_text.produce = mapping_count_text;
  count_text.help = "^HELP^";
  window_add_item(&window, 12, 1, &count_text, item_text_cb);
  menu = panel_text_menu(
      mapping_menu,
      {{0, 0, "#09#~133~add~134~", ""}, {6, 0, "#09#~133~del~134~", ""}, {12, 0, "#09#~133~cpy~134~", ""}});
  window_add_item(&window, 23, 1, &menu, item_text_menu);
  vertex_title = {"#0e#VERTEX 1   VERTEX 2   VERTEX 3"};
  window_add_item(&window, 1, 3, &vertex_title, item_text);
  vertex3d* corners[3] = {&edit.a, &edit.b, &edit.c};
  for (int c = 0; c < 3; ++c) {
    vertex3d* v = corners[c];
    widget_float* f = floats[c];
    f[0] = float_item("#02#~169~x", -1000, 1000, 0.01f, &v->x);
    f[1] = float_item("#02#~169~y", -1000, 1000, 0.01f, &v->y);
    f[2] = float_item("#02#~169~z", -1000, 1000, 0.01f, &v->z);
    f[3] = float_item("#02#~169~u", 0, 1, 0.001f, &v->u);
    f[4] = float_item("#02#~169~v", 0, 1, 0.001f, &v->v);
    const int x = 1 + 11 * c;
    for (int i = 0; i < 3; ++i) window_add_item(&window, x, 5 + i, &f[i], item_float);
    for (int i = 3; i < 5; ++i) window_add_item(&window, x + 2, 5 + i, &f[i], item_float);
  }
  // The bound is -1 while the list is empty, and a later rebuild doesn't update it. The index
  // check in render is what keeps a stale choice from being used.
  picture_number = {"", 0, mapping_picture_count - 1, &edit.picture, -1, "^HELP^", 0};
  window_add_item(&window, 1, 11, &picture_number, item_number);
  window_create_items(&window);
  ctx->panel = &window;
}

}  // namespace

int32_t mapping_active_get() { return mapping_block.selected; }

void mapping_active_set(int32_t value) {
  if (value < 1 || value > MAPPING_TRIANGLES) return;
  mapping_block.selected = value;
  // Without this copy the next tick would write the previously selected triangle over the new one.
  mapping_block.triangles[0] = mapping_block.triangles[value];
}

const char* mapping_count_text(int32_t, uint8_t*) {
  // Static so that the returned pointer stays valid after the call; the next call overwrites the
  // text.
  static char text[32];
  snprintf(text, sizeof text, "%03d#02#~169~count", mapping_block.count);
  return text;
}

void mapping_menu(int32_t index) {
  mapping_params& p = mapping_block;
  // del and cpy have no action.
  if (index != 0 || p.count >= MAPPING_TRIANGLES) return;
  // A negative count is treated as 0. From a count of 1, the new triangle 2 starts as a duplicate
  // of the edit copy and becomes the selection, so the next tick writes back identical data.
  p.count = (p.count < 0 ? 0 : p.count) + 1;
  p.triangles[p.count] = p.triangles[0];
  p.selected = p.count;
  active_number.max = p.count;
}

namespace {

// A slot with its own buffer renders and ticks from that copy, while the panel functions above
// work on the global block.
mapping_params* params_of(source_ctx* ctx) {
  return ctx->slot_buffer ? static_cast<mapping_params*>(ctx->slot_buffer) : &mapping_block;
}

// No load handler: the page has no parameter lines.
const source_module mapping_module = {
    .block = &mapping_block, .block_size = static_cast<int32_t>(sizeof mapping_block),
    .defaults = [](source_ctx*) {
      // All 32 positions are filled although only one is counted, so selecting any of them finds a
      // usable triangle.
      for (int k = 1; k <= MAPPING_TRIANGLES; ++k) triangle_defaults(&mapping_block.triangles[k]);
      mapping_block.selected = 1;
      mapping_block.count = 1;
      mapping_block.triangles[0] = mapping_block.triangles[1];
    },
    .tick = [](source_ctx* ctx) {
      mapping_params* p = params_of(ctx);
      // The range test protects the array against a selection from a copied block.
      if (p->selected >= 1 && p->selected <= MAPPING_TRIANGLES) p->triangles[p->selected] = p->triangles[0];
    },
    .render = [](source_ctx* ctx) { render(params_of(ctx), ctx); },
    .panel = panel_build,
    .piclist = [](source_ctx*) { pictures_rebuild(); },
};

}  // namespace

void mapping_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(mapping_module, command, ctx); }
