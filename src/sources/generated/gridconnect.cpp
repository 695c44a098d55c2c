/*
 * Places one grid model six times per render, records where its vertices land on the screen, and
 * draws lines between the recorded positions of the same vertex. Startup loads the model and gives
 * each slot its own copy, because a render overwrites the matrix and the projected vertices. A
 * render fills the background, lets place fill the slot's six point tables, then passes them to
 * swinging_pairs or closed_chains by type. Motion comes from the engine clock alone, so the module
 * has no tick handler.
 */
#include "sources/generated/gridconnect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/clock_state.h"
#include "core/log.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "gui/gui_windows.h"
#include "render3d/matrix4.h"
#include "render3d/model3d_loader.h"
#include "render3d/renderer.h"
#include "render3d/transform.h"
#include "sources/generated/generated_common.h"

gridconnect_params gridconnect_static;
scene3d gridconnect_scene;
gridconnect_slot gridconnect_slots[SLOT_COUNT];

namespace {

using generated::PI;
using generated::TWO_PI;

constexpr float QUARTER_TURN = 1.5707964f;
constexpr uint8_t white[3] = {255, 255, 255};
// Passed to gfx_line_aa where the curves source passes 255, about a quarter of that.
constexpr int32_t LINE_STRENGTH = 64;

// ------------------------------------------------------------ lines

struct field_row {
  const char* name;
  // Byte offset of the member in gridconnect_params, which lets defaults, save and load share one
  // table.
  size_t offset;
  // Load passes min and max as the limits for a read value, and defaults writes start. The panel
  // repeats its limits by hand, so a changed range must be changed there too.
  int32_t min, max, start;
};
// The saved key is the member's own name, so renaming a member also changes the key that load
// looks for.
#define FIELD(f, lo, hi, start) {#f, offsetof(gridconnect_params, f), lo, hi, start}
// In the order of the saved lines.
constexpr field_row fields[] = {
    FIELD(type, 0, 1, 0),          FIELD(col_bg_r, 0, 255, 0),     FIELD(col_bg_g, 0, 255, 0),
    FIELD(col_bg_b, 0, 255, 0),    FIELD(col_pen_r, 0, 255, 192),  FIELD(col_pen_g, 0, 255, 192),
    FIELD(col_pen_b, 0, 255, 192), FIELD(distance, -1000, 1000, -150),
};
#undef FIELD

// The cast holds only because each row names an int32_t member; a member of another type would
// need its own handling.
int32_t* field_at(gridconnect_params* p, const field_row& row) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(p) + row.offset);
}

void defaults() {
  for (const field_row& row : fields) *field_at(&gridconnect_static, row) = row.start;
}

void save(gridconnect_params* p, void (*write_line)(const char*)) {
  if (!write_line) return;
  // The longest line needs 22 bytes: a name of 9, the comma, 11 characters of number and the
  // terminator.
  char line[64];
  for (const field_row& row : fields) {
    snprintf(line, sizeof line, "%s,%d", row.name, *field_at(p, row));
    write_line(line);
  }
}

void load(gridconnect_params* p, const char* line) {
  const generated::line_fields parts(line);
  const char* key = parts.key;
  const char* value = parts.value;
  // line_fields lowercases the key, so a row name must be all lowercase to be found. A key that
  // matches no row leaves the block unchanged.
  for (const field_row& row : fields)
    if (strcmp(key, row.name) == 0) {
      *field_at(p, row) = text_to_int_clamped(value, row.min, row.max);
      return;
    }
}

// ------------------------------------------------------------ model

void slot_objects_free() {
  for (gridconnect_slot& s : gridconnect_slots) {
    // Only slots whose copy succeeded own an object. Clearing the flag afterwards keeps a repeated
    // call from freeing it twice.
    if (s.has_object) object3d_free(&s.object);
    s.has_object = false;
  }
}

// A copy of the object with its own vertices, faces and work lists.
bool object_copy(const object3d& from, object3d* to) {
  // vertex_num counts one normal per face besides the positions, so 100 vertices with 40 faces
  // means 60 positions.
  const int32_t positions = from.vertex_num - from.face_num;
  if (!object3d_alloc(to, positions, from.face_num)) return false;
  memcpy(to->matrix, from.matrix, sizeof to->matrix);
  if (from.vertex_num > 0) memcpy(to->vertices, from.vertices, sizeof(vertex3d) * from.vertex_num);
  for (int32_t k = 0; k < from.face_num; ++k) {
    const face3d& f = from.faces[k];
    face3d& g = to->faces[k];
    // The struct assignment below would replace the normal pointer with the source's, so the
    // copy's own pointer is kept aside and put back.
    vertex3d* normal = g.normal;
    g = f;
    // Corner pointers are moved to the same index in the new array: a corner at from.vertices + 5
    // becomes to->vertices + 5. Without this the faces would still point into the source object.
    g.a = to->vertices + (f.a - from.vertices);
    g.b = to->vertices + (f.b - from.vertices);
    g.c = to->vertices + (f.c - from.vertices);
    g.normal = normal;
  }
  return true;
}

void startup() {
  // Old copies and the old scene are released first, so startup can run again. The slots then have
  // no object until a copy succeeds, and a failed load leaves renders with just the background.
  slot_objects_free();
  scene3d_free(&gridconnect_scene);
  load_3d_model(GRIDCONNECT_MODEL, &gridconnect_scene);
  if (gridconnect_scene.object_count < 1 || !gridconnect_scene.objects) {
    log_line("gridconnect > no grid object, background only");
    return;
  }
  const object3d& first = gridconnect_scene.objects[0];
  const int32_t positions = first.vertex_num - first.face_num;
  if (positions > GRIDCONNECT_POINTS)
    log_line("gridconnect > %d grid vertices, the first %d joined", positions, GRIDCONNECT_POINTS);
  for (gridconnect_slot& s : gridconnect_slots) s.has_object = object_copy(first, &s.object);
}

// ------------------------------------------------------------ drawing

// The extra steps before placement k; they accumulate from one to the next.
void placement_steps(float* m, int k) {
  // Placement 0 takes the default branch and stays at the tumbling centre. Each later case builds
  // on the matrix its predecessor left, so changing or reordering one case moves all the
  // placements after it.
  switch (k) {
    case 1:
      mat4_translate(m, 0, -200, 0);
      break;
    case 2:
      mat4_translate(m, 0, 100, -100);
      mat4_rotate_x(m, QUARTER_TURN);
      break;
    case 3:
      mat4_translate(m, 0, 200, 0);
      break;
    case 4:
      mat4_translate(m, 100, -100, 0);
      mat4_rotate_z(m, QUARTER_TURN);
      break;
    case 5:
      mat4_translate(m, 0, 200, 0);
      break;
    default:
      break;
  }
}

float tumble(int32_t t, int32_t period) {
  // The angle swings between -pi and pi instead of turning steadily. With a period of 50000, t =
  // 12500 gives sin(pi / 2) and so pi, and t = 25000 is back near 0.
  const float remainder = static_cast<float>(t % period);
  return static_cast<float>(PI * std::sin(TWO_PI * remainder / period));
}

// Fills the six tables; returns the number of points of each.
int32_t place(int slot, gridconnect_slot& s, int32_t distance, int32_t t) {
  object3d* obj = &s.object;
  float camera[16];
  mat4_identity(camera);
  mat4_translate(camera, 0, 100, static_cast<float>(distance));
  // The matrix starts from identity on every render, so the placement steps add up within one
  // frame but not from frame to frame.
  mat4_identity(obj->matrix);
  mat4_translate(obj->matrix, 0, 100, 0);
  // The three periods differ, so the whole tumble repeats only after 600000 clock units, their
  // least common multiple.
  mat4_rotate_x(obj->matrix, tumble(t, 50000));
  mat4_rotate_y(obj->matrix, tumble(t, 40000));
  mat4_rotate_z(obj->matrix, tumble(t, 30000));
  int32_t n = 0;
  for (int k = 0; k < GRIDCONNECT_PLACEMENTS; ++k) {
    placement_steps(obj->matrix, k);
    object3d_cull(slot, obj, camera);
    object3d_transform(obj, camera);
    object3d_project(obj);
    // Each table is filled from its start. The lines join equal indices across tables, so every
    // placement has to keep the same vertices in the same order; the count returned is that of the
    // last placement.
    n = 0;
    for (int32_t i = 0; i < obj->vertex_num && n < GRIDCONNECT_POINTS; ++i) {
      const vertex3d& v = obj->vertices[i];
      if (v.kind != 0) continue;
      s.points[k][n++] = {static_cast<float>(v.sx), static_cast<float>(v.sy)};
    }
  }
  return n;
}

void pen_line(uint32_t* frame, gridconnect_point a, gridconnect_point b, const uint8_t* pen) {
  // The casts drop the fraction towards zero, so 10.9 becomes 10 and -0.5 becomes 0.
  gfx_line_aa(frame, static_cast<int32_t>(a.x), static_cast<int32_t>(a.y), static_cast<int32_t>(b.x),
              static_cast<int32_t>(b.y), pen, LINE_STRENGTH, 0);
}

void swinging_pairs(uint32_t* frame, const gridconnect_slot& s, int32_t n, int32_t t, const uint8_t* pen) {
  for (int pair = 0; pair < 3; ++pair)
    for (int32_t i = 0; i < n; ++i) {
      // The pairs are placements 0 and 1, 2 and 3, 4 and 5.
      const gridconnect_point A = s.points[2 * pair][i], B = s.points[2 * pair + 1][i];
      const float dx = A.x - B.x, dy = A.y - B.y;
      // Each vertex runs 10 clock units ahead of the one before, which sends the swing through the
      // grid as a wave. The 64-bit sum cannot overflow when t is near its limit.
      const int64_t phase = static_cast<int64_t>(t) + 10 * i;
      const double sw = std::sin(TWO_PI * static_cast<double>(phase % 3000) / 3000);
      const double sv = std::sin(TWO_PI * static_cast<double>(phase % 4000) / 4000);
      // Both ends move by the same share of their distance, in opposite directions. For A.x = 100
      // and B.x = 40, sw = 0.5 brings both to 70, sw = 1 swaps them, and sw = -1 stretches them to
      // 160 and -20. The y axis uses a longer period, so the two axes drift apart.
      const float ox = static_cast<float>(sw * dx), oy = static_cast<float>(sv * dy);
      pen_line(frame, {A.x - ox, A.y - oy}, {B.x + ox, B.y + oy}, pen);
    }
}

void closed_chains(uint32_t* frame, const gridconnect_slot& s, int32_t n, const uint8_t* pen) {
  // Visits each placement once and returns to the first, which makes six lines per vertex.
  static constexpr int chain[7] = {0, 2, 4, 1, 3, 5, 0};
  for (int32_t i = 0; i < n; ++i)
    for (int j = 0; j < 6; ++j) pen_line(frame, s.points[chain[j]][i], s.points[chain[j + 1]][i], pen);
}

void render(source_ctx* ctx, const gridconnect_params* p) {
  uint32_t* frame = generated::render_target(ctx);
  if (!frame) return;
  // The order here is red, green, blue, although the block declares blue first. The casts keep
  // only the low 8 bits, so values are expected in 0..255, the range load and the defaults use.
  const uint8_t background[3] = {static_cast<uint8_t>(p->col_bg_r), static_cast<uint8_t>(p->col_bg_g),
                                 static_cast<uint8_t>(p->col_bg_b)};
  const uint8_t pen[3] = {static_cast<uint8_t>(p->col_pen_r), static_cast<uint8_t>(p->col_pen_g),
                          static_cast<uint8_t>(p->col_pen_b)};
  frame_fill(frame, background);
  const int slot = ctx->slot;
  set_near_plane(slot, 10);
  set_far_plane(slot, 2000);
  set_fill_fn(slot, gridconnect_face_outline);
  // A slot without a model copy ends here with its background already drawn.
  if (slot >= SLOT_COUNT || !gridconnect_slots[slot].has_object) return;
  gridconnect_slot& s = gridconnect_slots[slot];
  const int32_t t = engine_now;
  const int32_t n = place(slot, s, p->distance, t);
  // A type other than 0 or 1 draws no lines.
  if (p->type == 0) swinging_pairs(frame, s, n, t, pen);
  if (p->type == 1) closed_chains(frame, s, n, pen);
}

// ------------------------------------------------------------ panel

gui_window window;
widget_custom header;
widget_colour_picker pickers[2];
widget_slider distance_slider;
widget_number type_number;

void panel(source_ctx* ctx) {
  // The widgets are bound to the module's own block, not to a slot's copy.
  gridconnect_params& p = gridconnect_static;
  window_init(&window, "BLACK", 0, 0, 0, 0);
  panel_header_add(&window, &header);
  int32_t* colours[2][3] = {{&p.col_bg_r, &p.col_bg_g, &p.col_bg_b}, {&p.col_pen_r, &p.col_pen_g, &p.col_pen_b}};
  for (int i = 0; i < 2; ++i) {
    pickers[i] = panel_colour_picker(colours[i][0], colours[i][1], colours[i][2]);
    window_add_item(&window, i == 0 ? 1 : 7, 0, &pickers[i], item_colour_picker);
  }
  distance_slider = panel_slider("dist", 4, 8, -1000, 1000, &p.distance);
  window_add_item(&window, 1, 12, &distance_slider, item_slider);
  type_number = {};
  type_number.label = "#0e#~169~~170~TYPE";
  type_number.min = 0;
  type_number.max = 1;
  type_number.value = &p.type;
  // Lies outside min..max, so it equals no valid type.
  type_number.last = -1;
  type_number.help = "^HELP^";
  window_add_item(&window, 1, 10, &type_number, item_number);
  ctx->panel = &window;
  window_create_items(&window);
}

}  // namespace

void gridconnect_face_outline(uint32_t* frame, int slot, face3d* face) {
  gfx_triangle_outline_alpha(frame, face, white, 255);
}

namespace {

gridconnect_params* params_of(source_ctx* ctx) { return generated::slot_block(ctx, &gridconnect_static); }

const source_module gridconnect_module = {
    .block = &gridconnect_static, .block_size = sizeof(gridconnect_params),
    .startup = [](source_ctx*) { startup(); },
    .defaults = [](source_ctx*) { defaults(); },
    .render = [](source_ctx* ctx) { render(ctx, params_of(ctx)); },
    .save = [](source_ctx* ctx) { save(params_of(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(params_of(ctx), ctx->line); },
    .panel = panel,
};

}  // namespace

void gridconnect_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(gridconnect_module, command, ctx); }
