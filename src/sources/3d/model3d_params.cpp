// The model viewer's parameter lines: one table of keys drives the defaults,
// the reader and the writer (in the order saved states carry the lines).
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/clock_state.h"
#include "core/log.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "picture/image_cache.h"
#include "sources/3d/model3d.h"
#include "gui/shared_colours.h"

namespace {

// The kind selects the branch in model3d_load_line. A new kind needs a case there, and one without
// a field in the block must also be skipped in model3d_defaults.
enum key_kind : uint8_t {
  K_INT,          // clamped to min..max
  K_NUMBER,       // plain decimal value
  K_MODEL,        // model name or number
  K_TEXTURE,      // picture name or number
  K_DRIFT,        // clamped, and engine_now into the field `aux` bytes on
  K_MORPH,        // likewise
  K_SHOW,         // plain number, and engine_now into the start field
  K_DOT,          // a field of the shared dot styles, clamped
  K_MASTER_MORPH, // command: the master morph starts now
  K_MORPH_STORE,  // command: the slot's morph store takes the motion fields
  K_NEW_INTERPOL, // command: the shown sequence starts again
};

// Initialised by position, mostly through the macros below, so the order of these members is part
// of what the macros rely on.
struct key_row {
  const char* key;
  key_kind kind;
  uint16_t offset;  // in the block, or in dot_styles for K_DOT
  // Any width other than 1 is handled as 4 bytes by store and fetch; the command rows without a
  // field carry 0.
  uint8_t width;    // 1 or 4 bytes
  int32_t min, max;
  int32_t def;      // cmd_defaults' value (blocks only)
  // Nonzero if model3d_save_lines writes the row; the loader accepts the key either way.
  uint8_t saved;
  int16_t aux;      // start-time field offset for K_DRIFT, K_MORPH, K_SHOW
};

constexpr int32_t R1 = 100000, R9 = 900000, RD = 10000;

// Fills two members at once, offset and width. The width comes from the field's own type, so
// changing a field between uint8_t and int32_t needs no change in the table.
#define P(f) static_cast<uint16_t>(offsetof(model3d_params, f)), static_cast<uint8_t>(sizeof(model3d_params::f))
// As P, but for style s of the shared array: style 2 starts two whole dot_style records in.
#define D(s, f)                                                                  \
  static_cast<uint16_t>((s) * sizeof(dot_style) + offsetof(dot_style, f)), \
      static_cast<uint8_t>(sizeof(dot_style::f))
#define START(f) static_cast<int16_t>(offsetof(model3d_params, f))

// The trailing 1 and -1 mean saved and without a start field. Rows that only load are therefore
// written out in full.
#define INT(k, f, lo, hi, d) {k, K_INT, P(f), lo, hi, d, 1, -1}
// sfx extends the key text and n the member name, so ("2", 2) ties the key pos_x2 to the field
// pos_x2. The rows follow the order of saved lines, which differs from the block's: the scale
// fields come last here but first in the block.
#define MOTION(sfx, n)                                                                                         \
  INT("pos_x" sfx, pos_x##n, -R1, R1, 0), INT("pos_xs" sfx, pos_xs##n, -R1, R1, 1),                           \
      INT("pos_xa" sfx, pos_xa##n, -R1, R1, 0), INT("pos_y" sfx, pos_y##n, -R1, R1, 0),                        \
      INT("pos_ys" sfx, pos_ys##n, -R1, R1, 1), INT("pos_ya" sfx, pos_ya##n, -R1, R1, 0),                      \
      INT("pos_z" sfx, pos_z##n, -R1, R1, 0), INT("pos_zs" sfx, pos_zs##n, -R1, R1, 1),                        \
      INT("pos_za" sfx, pos_za##n, -R1, R1, 0), INT("rot_x" sfx, rot_x##n, -R1, R1, 0),                        \
      INT("rot_xs" sfx, rot_xs##n, -R1, R1, 1), INT("rot_xa" sfx, rot_xa##n, -R1, R1, 0),                      \
      INT("rot_xadd" sfx, rot_xadd##n, -R1, R1, 0), INT("rot_y" sfx, rot_y##n, -R1, R1, 0),                    \
      INT("rot_ys" sfx, rot_ys##n, -R1, R1, 1), INT("rot_ya" sfx, rot_ya##n, -R1, R1, 0),                      \
      INT("rot_yadd" sfx, rot_yadd##n, -R1, R1, 0), INT("rot_z" sfx, rot_z##n, -R1, R1, 0),                    \
      INT("rot_zs" sfx, rot_zs##n, -R1, R1, 1), INT("rot_za" sfx, rot_za##n, -R1, R1, 0),                      \
      INT("rot_zadd" sfx, rot_zadd##n, -R1, R1, 0), INT("hor_s" sfx, hor_s##n, -R1, R1, 0),                    \
      INT("hor_e" sfx, hor_e##n, -R1, R1, 1000), INT("scale" sfx, scale##n, -R1, R1, 2048),                    \
      INT("scale_time" sfx, scale_time##n, -R1, R1, 0), INT("scale_amp" sfx, scale_amp##n, -R1, R1, 0)
// The default of 0 in these rows isn't applied, because model3d_defaults passes over K_DOT.
#define DOTS(s, pre)                                                                                          \
  {pre "col", K_DOT, D(s, colour), -RD, RD, 0, 1, -1}, {pre "size", K_DOT, D(s, size), -RD, RD, 0, 1, -1},   \
      {pre "size_wrap", K_DOT, D(s, size_wrap), -RD, RD, 0, 1, -1},                                           \
      {pre "sin", K_DOT, D(s, sin), -RD, RD, 0, 1, -1}, {pre "amp", K_DOT, D(s, amp), -RD, RD, 0, 1, -1},     \
      {pre "mul", K_DOT, D(s, mul), -RD, RD, 0, 1, -1}, {pre "zsub", K_DOT, D(s, zsub), -RD, RD, 0, 1, -1},   \
      {pre "size_sin", K_DOT, D(s, size_sin), -RD, RD, 0, 1, -1},                                             \
      {pre "size_amp", K_DOT, D(s, size_amp), -RD, RD, 0, 1, -1},                                             \
      {pre "size_mul", K_DOT, D(s, size_mul), -RD, RD, 0, 1, -1}
// The FFT distortion and the morph of object 1 (sfx "", n empty) or object 2
// (sfx "2", n 2).
#define OBJECT_FX(sfx, n)                                                                                     \
  INT("fft" sfx "_distort", fft##n##_distort, -R1, R1, 0),                                                    \
      INT("distort" sfx "_level", distort##n##_level, -R1, R1, 128),                                          \
      INT("distort" sfx "_type", distort##n##_type, -R1, R1, 0),                                              \
      INT("distort" sfx "_style", distort##n##_style, -R1, R1, 0),                                            \
      INT("distort" sfx "_component", distort##n##_component, -R1, R1, 7),                                    \
      INT("distort" sfx "_dir", distort##n##_dir, -R1, R1, 0),                                                \
      {"obj" sfx "_morph", K_MORPH, P(obj##n##_morph), 0, 1, 0, 1, START(obj##n##_morph_start)},             \
      INT("obj" sfx "_morph_type", obj##n##_morph_type, 0, 255, 0),                                           \
      INT("obj" sfx "_morph_level", obj##n##_morph_level, -R1, R1, 1000),                                     \
      INT("obj" sfx "_morph_speed", obj##n##_morph_speed, 1, R1, 2000)

// Saved rows in the order of a saved state, then the rows that only load.
const key_row key_rows[] = {
    INT("keep_bg", keep_bg, 0, 1, 0),
    INT("clear_bg", clear_bg, 0, 1, 1),
    INT("levels", levels, 0, 255, 255),
    INT("overlay", overlay, 0, 255, 0),
    {"model", K_MODEL, P(model), 0, 0, 0, 1, -1},
    INT("model_line", model_line, -R1, R1, 1),
    INT("model_on", model_on, -R1, R1, 1),
    INT("model_flat", model_flat, -R1, R1, 0),
    INT("model_flat_level", model_flat_level, 0, 255, 255),
    INT("model_tmap", model_tmap, -R1, R1, 0),
    {"model_txt", K_TEXTURE, P(model_txt), 0, 0, 0, 1, -1},
    INT("model_alfa", model_alfa, -R1, R1, 255),
    INT("model_dots", model_dots, -R1, R1, 0),
    INT("model_dots_alfa", model_dots_alfa, -R1, R1, 16),
    MOTION("", ),
    {"model2", K_MODEL, P(model2), 0, 0, 0, 1, -1},
    INT("model2_line", model2_line, -R9, R9, 1),
    INT("model2_on", model2_on, -R9, R9, 0),
    INT("model2_flat", model2_flat, -R1, R1, 0),
    INT("model2_flat_level", model2_flat_level, -R1, R1, 255),
    INT("model2_tmap", model2_tmap, -R9, R9, 0),
    {"model2_txt", K_TEXTURE, P(model2_txt), 0, 0, 0, 1, -1},
    INT("model2_alfa", model2_alfa, -R1, R1, 255),
    INT("model2_dots", model2_dots, -R1, R1, 0),
    INT("model2_dots_alfa", model2_dots_alfa, -R1, R1, 16),
    MOTION("2", 2),
    INT("merge_on", merge_on, -R1, R1, 0),
    INT("merge_line", merge_line, -R1, R1, 1),
    INT("merge_dir", merge_dir, -R1, R1, 0),
    INT("merge_alfa", merge_alfa, -R1, R1, 255),
    INT("merge_skip", merge_skip, -R1, R1, 0),
    INT("merge_dots", merge_dots, -R1, R1, 0),
    INT("merge_dots_alfa", merge_dots_alfa, -R1, R1, 16),
    INT("col1_r", col1_r, 0, R1, 255), INT("col1_g", col1_g, 0, R1, 255), INT("col1_b", col1_b, 0, R1, 255),
    INT("col2_r", col2_r, 0, R1, 255), INT("col2_g", col2_g, 0, R1, 255), INT("col2_b", col2_b, 0, R1, 255),
    INT("col3_r", col3_r, 0, R1, 255), INT("col3_g", col3_g, 0, R1, 255), INT("col3_b", col3_b, 0, R1, 255),
    INT("col4_r", col4_r, 0, R1, 255), INT("col4_g", col4_g, 0, R1, 255), INT("col4_b", col4_b, 0, R1, 255),
    INT("col5_r", col5_r, 0, R1, 255), INT("col5_g", col5_g, 0, R1, 255), INT("col5_b", col5_b, 0, R1, 255),
    DOTS(0, "dot1_"),
    DOTS(1, "dot2_"),
    DOTS(2, "dot3_"),
    OBJECT_FX("", ),
    OBJECT_FX("2", 2),
    {"render_effect", K_NUMBER, P(render_effect), 0, 0, 0, 1, -1},
    {"render2_effect", K_NUMBER, P(render2_effect), 0, 0, 0, 1, -1},
    {"render_effect_level", K_NUMBER, P(render_effect_level), 0, 0, 0, 1, -1},
    {"render2_effect_level", K_NUMBER, P(render2_effect_level), 0, 0, 0, 1, -1},
    // Loaded, never saved.
    {"pos_x_add", K_DRIFT, P(pos_x_add), -R9, R9, 0, 0, START(pos_x_add_start)},
    {"pos_y_add", K_DRIFT, P(pos_y_add), -R9, R9, 0, 0, START(pos_y_add_start)},
    {"pos_z_add", K_DRIFT, P(pos_z_add), -R9, R9, 0, 0, START(pos_z_add_start)},
    {"master_rot_x", K_INT, P(master_rot_x), -R1, R1, 0, 0, -1},
    {"master_rot_y", K_INT, P(master_rot_y), -R1, R1, 0, 0, -1},
    {"master_rot_z", K_INT, P(master_rot_z), -R1, R1, 0, 0, -1},
    {"master_pos_x", K_INT, P(master_pos_x), -R1, R1, 0, 0, -1},
    {"master_pos_y", K_INT, P(master_pos_y), -R1, R1, 0, 0, -1},
    {"master_pos_z", K_INT, P(master_pos_z), -R1, R1, 0, 0, -1},
    {"master_scale", K_INT, P(master_scale), -R1, R1, 0, 0, -1},
    {"master_morph_time", K_INT, P(master_morph_time), 0, R1, 0, 0, -1},
    {"master_morph", K_MASTER_MORPH, P(master_morph_start), 0, 0, -1, 0, -1},
    {"master_hor_s", K_INT, P(master_hor_s), -R1, R1, 0, 0, -1},
    {"master_on", K_INT, P(master_on), 0, 1, 1, 0, -1},
    {"master_obj1_on", K_INT, P(master_obj1_on), 0, 1, 1, 0, -1},
    {"master_obj2_on", K_INT, P(master_obj2_on), 0, 1, 1, 0, -1},
    {"show_effect_obj1", K_SHOW, P(show_effect_obj1), 0, 0, 0, 0, START(show_effect_obj1_start)},
    {"show_effect_obj2", K_SHOW, P(show_effect_obj2), 0, 0, 0, 0, START(show_effect_obj2_start)},
    {"show_effect_obj1_time", K_INT, P(show_effect_obj1_time), 0, R1, 0, 0, -1},
    {"show_effect_obj2_time", K_INT, P(show_effect_obj2_time), 0, R1, 0, 0, -1},
    {"master_morph_store", K_MORPH_STORE, 0, 0, 0, 0, 0, 0, -1},
    {"new_interpol", K_NEW_INTERPOL, 0, 0, 0, 0, 0, 0, -1},
};

#undef P
#undef D
#undef START
#undef INT
#undef MOTION
#undef DOTS
#undef OBJECT_FX

constexpr size_t KEY_MAX = 31;
// Also the index of the forced terminator in the loader, so the buffer of TEXT_FIELD_MAX must be
// larger than this.
constexpr size_t VALUE_MAX = 127;

uint8_t* field_base(const key_row& r, model3d_params* p) {
  // Dot rows live outside the block in one array, so a dot line loaded for one slot changes the
  // styles for every slot.
  return r.kind == K_DOT ? reinterpret_cast<uint8_t*>(dot_styles) : reinterpret_cast<uint8_t*>(p);
}

void store(uint8_t* base, const key_row& r, int32_t v) {
  if (r.width == 1) {
    // Keeps the low eight bits. The clamp before it uses the row's range and not the byte's, so
    // 300 for col1_r passes the range and is stored as 44.
    base[r.offset] = static_cast<uint8_t>(v);
  } else {
    // Copies bytes because the target is known only by its offset, which avoids writing through a
    // wrongly typed pointer.
    memcpy(base + r.offset, &v, 4);
  }
}

int32_t fetch(const uint8_t* base, const key_row& r) {
  // A byte comes back as 0..255, so a -1 stored in a one-byte field reads as 255.
  if (r.width == 1) return base[r.offset];
  int32_t v;
  memcpy(&v, base + r.offset, 4);
  return v;
}

void set_i32(model3d_params* p, int16_t offset, int32_t v) {
  memcpy(reinterpret_cast<uint8_t*>(p) + offset, &v, 4);
}

void load_model(int32_t* field, const char* value) {
  // Names are tried before numbers, so a model called "3" wins over the model at index 3. With
  // equal names the first one is taken.
  for (int32_t m = 0; m < model3d_models.count; m++) {
    if (strcmp(model3d_model_name(m), value) == 0) {
      *field = m;
      return;
    }
  }
  if (text_is_int(value)) {
    int32_t n = text_atoi(value);
    // A number has to name a loaded model: with 5 models, 0 to 4 are accepted. Anything else falls
    // through to the log line and the field keeps its value.
    if (n >= 0 && n < model3d_models.count) {
      *field = n;
      return;
    }
  }
  log_printf("3dview: model %s not found", value);
}

void load_texture(int32_t* field, const char* value) {
  int32_t n = text_atoi(value);
  // Negative numbers aren't indices into the texture list, so they are stored as they are, before
  // any lookup.
  if (n < 0) {
    *field = n;
    return;
  }
  // A cached picture settles the matter even if it isn't among the textures; the field then keeps
  // its value and the text isn't tried as a number.
  if (picture* pic = img_cache_find(value)) {
    for (int32_t i = 0; i < model3d_texture_count; i++) {
      if (model3d_textures[i] == pic) {
        *field = i;
        return;
      }
    }
    return;
  }
  if (text_is_int(value)) {
    // With 10 textures, "9" is taken and "10" leaves the field alone without a log line.
    if (n < model3d_texture_count) *field = n;
    return;
  }
  log_printf("3dview: texture image %s not found", value);
}

void morph_store_fill(const model3d_params* p, int slot) {
  if (slot < 0 || slot >= MODEL3D_SLOTS) return;
  model3d_motion a = model3d_motion_of(p, 0), b = model3d_motion_of(p, 1);
  memcpy(&model3d_morph_store[slot][0], &a, sizeof a);
  // Object 2's motion follows object 1's in the slot's row, so a model3d_motion must fit in
  // MODEL3D_MOTION_FIELDS elements or the first copy would run into this half.
  memcpy(&model3d_morph_store[slot][MODEL3D_MOTION_FIELDS], &b, sizeof b);
}

}  // namespace

void model3d_defaults(model3d_params* p) {
  // Clears the fields that have no row or are skipped below, among them the start times of the
  // drifts and morphs.
  memset(p, 0, sizeof *p);
  for (const key_row& r : key_rows) {
    // These rows have no field in the block. A dot offset counts from dot_styles, and the commands
    // have offset 0 and width 0, which store would treat as four bytes at the start of the block.
    if (r.kind == K_DOT || r.kind == K_MORPH_STORE || r.kind == K_NEW_INTERPOL) continue;
    store(reinterpret_cast<uint8_t*>(p), r, r.def);
  }
  // The three analysis settings have no row in the table, so they are set by hand after the loop
  // and are neither loaded nor saved.
  p->fft_bins = 64;
  p->fft_gain = 64;
  p->fft_threshold = 64;
}

// Looks up one line's key in the table and applies its value to the slot's block. An unknown key
// matches no row and changes nothing.
void model3d_load_line(source_ctx* ctx) {
  model3d_params* p = static_cast<model3d_params*>(ctx->slot_buffer);
  char key[TEXT_FIELD_MAX], value[TEXT_FIELD_MAX];
  text_field_first(ctx->line, key, sizeof key);
  // A key longer than any key names none; a long value is cut.
  if (strlen(key) > KEY_MAX) return;
  text_field2(ctx->line, value, sizeof value);
  value[VALUE_MAX] = 0;
  for (const key_row& r : key_rows) {
    if (strcmp(r.key, key) != 0) continue;
    uint8_t* base = field_base(r, p);
    switch (r.kind) {
      case K_INT:
      case K_DOT:
        // Serves block fields and dot styles alike, since field_base has already chosen the memory
        // that the offset counts from.
        store(base, r, text_to_int_clamped(value, r.min, r.max));
        break;
      case K_NUMBER:
        store(base, r, text_atoi(value));
        break;
      case K_MODEL:
        load_model(reinterpret_cast<int32_t*>(base + r.offset), value);
        break;
      case K_TEXTURE:
        load_texture(reinterpret_cast<int32_t*>(base + r.offset), value);
        break;
      case K_DRIFT:
      case K_MORPH:
        store(base, r, text_to_int_clamped(value, r.min, r.max));
        // The time is stamped whatever the value, so loading the same line again restarts the
        // drift or morph, and a value of 0 moves the start too.
        set_i32(p, r.aux, engine_now);
        break;
      case K_SHOW:
        store(base, r, text_atoi(value));
        set_i32(p, r.aux, engine_now);
        break;
      case K_MASTER_MORPH:
        // The value on the line is ignored; the key alone starts the morph.
        p->master_morph_start = engine_now;
        break;
      case K_MORPH_STORE:
        // Copies the motion fields as they stand at this moment, so lines that set them must come
        // before this one to be included.
        morph_store_fill(p, ctx->slot);
        break;
      case K_NEW_INTERPOL:
        // Only object 1's model is considered. Both the model and the sequence index are checked
        // first, so a model without a valid sequence leaves all sequences untouched.
        if (p->model >= 0 && p->model < model3d_models.count) {
          int32_t q = model3d_sequence_of[p->model];
          if (q >= 0 && q < model3d_sequence_count) model3d_sequences[q].start.store(-1);
        }
        break;
    }
    return;
  }
}

void model3d_save_lines(source_ctx* ctx) {
  // Without a writer there is nowhere to send the lines, so nothing is done.
  if (!ctx->line_writer) return;
  const model3d_params* p = static_cast<const model3d_params*>(ctx->slot_buffer);
  char line[256];
  for (const key_row& r : key_rows) {
    if (!r.saved) continue;
    // field_base takes a mutable block because the loader shares it; the cast drops const only for
    // that call, and the result is only read.
    const uint8_t* base = field_base(r, const_cast<model3d_params*>(p));
    int32_t v = fetch(base, r);
    if (r.kind == K_MODEL) {
      // Models are saved by name, which load_model tries first, so the choice survives a change in
      // the order of the model list. snprintf cuts a line at 255 characters.
      snprintf(line, sizeof line, "%s,%s", r.key, model3d_model_name(v));
    } else if (r.kind == K_TEXTURE && v >= 0) {
      // An index past the list is written as "unknown". Negative textures don't come here: they
      // take the plain number branch below, and load_texture reads them back unchanged.
      const picture* pic = v < model3d_texture_count ? model3d_textures[v] : nullptr;
      snprintf(line, sizeof line, "%s,%s", r.key, pic ? img_cache_name_of(pic) : "unknown");
    } else {
      snprintf(line, sizeof line, "%s,%d", r.key, v);
    }
    ctx->line_writer(line);
  }
}
