// The poem source's parameter block, its lines, keys, layouts and drift, and
// the dispatcher.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/crand.h"
#include "core/clock_state.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "sources/text/poemviz.h"
#include "sources/text/text_data.h"

// Stands in for a slot's own block when the context has no slot buffer; the module's defaults and
// release steps reset this one.
poemviz_params poemviz_static;

namespace {

// The numeric fields that lines set and save, in the order they are saved;
// each row carries its default. The glyph-scale rows also read the
// underscored keys that older saved states carry.
struct field_row {
  const char* key;
  size_t offset;
  // Must match the member's width, because set_field writes one byte or four on the strength of it
  // and a wrong value would spill into the next member.
  bool is_byte;
  int32_t value;
};

// One token gives both the key text and the offset, so renaming a member also renames its key in
// saved states.
#define POEM_I32(name, v) {#name, offsetof(poemviz_params, name), false, v}
#define POEM_U8(name, v) {#name, offsetof(poemviz_params, name), true, v}

// New rows go before time_show: the last three rows, time_show, x and y, are picked out by
// position when saving.
const field_row fields[] = {
    POEM_I32(alfa_max, 255),    POEM_I32(alfa_freq, 10000), POEM_I32(alfa_fmul, 0),      POEM_I32(alfa_amp, 0),
    POEM_I32(scale, 512),       POEM_I32(scale_time, 10000), POEM_I32(scale_fmul, 0),    POEM_I32(scale_amp, 0),
    POEM_I32(hor_s, 0),         POEM_I32(hor_e, 1024),      POEM_I32(pos_x, 0),          POEM_I32(pos_xs, 1),
    POEM_I32(pos_xa, 0),        POEM_I32(pos_y, 0),         POEM_I32(pos_ys, 1),         POEM_I32(pos_ya, 0),
    POEM_I32(pos_z, 0),         POEM_I32(pos_zs, 1),        POEM_I32(pos_za, 0),         POEM_I32(rot_x, 0),
    POEM_I32(rot_xs, 1),        POEM_I32(rot_xa, 0),        POEM_I32(rot_xadd, 0),       POEM_I32(rot_y, 0),
    POEM_I32(rot_ys, 1),        POEM_I32(rot_ya, 0),        POEM_I32(rot_yadd, 0),       POEM_I32(rot_z, 0),
    POEM_I32(rot_zs, 1),        POEM_I32(rot_za, 0),        POEM_I32(rot_zadd, 0),       POEM_I32(shift_x, 0),
    POEM_I32(shift_y, 0),       POEM_I32(shift_z, 0),       POEM_U8(global_z, 1),        POEM_U8(line, 0),
    POEM_U8(circ, 0),           POEM_U8(circ_full, 0),      POEM_U8(alfa_inv, 0),        POEM_U8(alfa_mid, 0),
    POEM_U8(line_alfa_glob, 1), POEM_U8(circ_alfa_glob, 1), POEM_I32(line_alfa, 128),    POEM_I32(circ_alfa, 128),
    POEM_I32(line_n, 0),        POEM_I32(line_scale, 0),    POEM_I32(circ_scale, 0),     POEM_I32(mid_x, -1),
    POEM_I32(mid_y, -1),        POEM_I32(mid_x_freq, 10000), POEM_I32(mid_x_fmul, 0),    POEM_I32(mid_x_amp, 0),
    POEM_I32(mid_y_freq, 10000), POEM_I32(mid_y_fmul, 0),   POEM_I32(mid_y_amp, 0),      POEM_I32(font_scale, 64),
    POEM_I32(font_scale_freq, 10000), POEM_I32(font_scale_fmul, 0), POEM_I32(font_scale_amp, 0),
    POEM_U8(col_grad, 0),       POEM_U8(grad_type, 0),      POEM_U8(grad_swap, 0),       POEM_I32(param1, 64),
    POEM_I32(param2, 8),        POEM_I32(time_show, 0),     POEM_I32(x, -1),             POEM_I32(y, -1),
};
#undef POEM_I32
#undef POEM_U8

// Rows of `fields` before this one are written in the table's order; the
// last three are written first, after the "banner" line.
constexpr int saved_rows = int(sizeof fields / sizeof fields[0]) - 3;

// Byte fields keep only the low 8 bits, so 256 is stored as 0 and -1 as 255.
void set_field(poemviz_params* p, const field_row& f, int32_t v) {
  uint8_t* at = reinterpret_cast<uint8_t*>(p) + f.offset;
  if (f.is_byte) {
    *at = uint8_t(v);
  } else {
    memcpy(at, &v, 4);
  }
}

int32_t get_field(const poemviz_params* p, const field_row& f) {
  const uint8_t* at = reinterpret_cast<const uint8_t*>(p) + f.offset;
  if (f.is_byte) return *at;
  int32_t v;
  memcpy(&v, at, 4);
  return v;
}

// Only the underscore is skipped and the rest must match a row exactly, so "_font_scale_amp" finds
// font_scale_amp. An unknown key gives null, which makes the loader ignore the line.
const field_row* find_field(const char* key) {
  // Saved states written with the underscored glyph-scale keys load too.
  if (key[0] == '_' && strncmp(key + 1, "font_scale", 10) == 0) ++key;
  for (const field_row& f : fields)
    if (strcmp(f.key, key) == 0) return &f;
  return nullptr;
}

uint8_t* colour_of(poemviz_params* p, const char* key) {
  // The length test comes first, so key[3] is known to exist; "col3" passes and selects index 2.
  if (strlen(key) != 4 || strncmp(key, "col", 3) != 0 || key[3] < '1' || key[3] > '4') return nullptr;
  uint8_t* cols[4] = {p->col1, p->col2, p->col3, p->col4};
  return cols[key[3] - '1'];
}

// Null for banner -1 or an index past the list, which turns the loops in poemviz_tick and
// poem_layout into no-ops. The words belong to the shared poem_list, so parameter blocks showing
// the same poem move the same words.
poem_word* words_of(const poemviz_params* p) {
  if (p->banner < 0 || p->banner >= poem_count) return nullptr;
  return poem_list[p->banner].words;
}

float clamp512(int64_t v) { return float(v < -512 ? -512 : v > 512 ? 512 : v); }
// For non-negative draws this gives -512..511; a remainder of 1000 becomes 488.
int64_t r1024() { return crand() % 1024 - 512; }

// Wraps a drifting coordinate into -512..512. Far-off values are first
// brought near by a remainder, so a huge drift cannot stall the tick.
float wrap512(float v) {
  // The remainder keeps the sign and is below 1024 in size, so one loop step at most is left.
  // Without it, a very large float could stay unchanged when 1024 is subtracted and the loop would
  // not end. In the ordinary case 600 becomes -424.
  if (std::fabs(v) > 1.0e6f) v = std::fmod(v, 1024.0f);
  while (v > 512.0f) v -= 1024.0f;
  while (v < -512.0f) v += 1024.0f;
  return v;
}

}  // namespace

// Clears the whole block first, then applies the table, then the members the table lacks or cannot
// give a fixed default.
void poemviz_defaults(poemviz_params* p) {
  memset(p, 0, sizeof *p);
  for (const field_row& f : fields) set_field(p, f, f.value);
  p->banner = -1;
  p->scale_now = 512.0f;
  // Has to follow the table loop, which has just put -1 here; the real default depends on the
  // frame size, so a width of 640 gives 320.
  p->mid_x = frame_width >> 1;
  p->mid_y = frame_height >> 1;
  for (uint8_t* c : {p->col1, p->col2, p->col3, p->col4}) c[0] = c[1] = c[2] = 255;
}

// Applies one line of the kind poemviz_save_params writes, plus "load" lines that extend the poem
// list. The special keys are tested before the table, so time_show, which also has a row there,
// gets its clamp to 0..9999999.
void poemviz_load_param(poemviz_params* p, const char* line) {
  char key[TEXT_FIELD_MAX], value[TEXT_FIELD_MAX];
  text_field_first(line, key);
  text_field2(line, value);
  if (strcmp(key, "load") == 0) {
    if (!text_list_line_safe(value)) {
      log_line("Poemviz: load %s refused", value);
      return;
    }
    // Once the list is full, further entries are dropped without a log line.
    if (poem_count < POEM_LIST_MAX) poemviz_list_entry(value);
  } else if (strcmp(key, "banner") == 0) {
    // The first poem of that name wins; an unknown name leaves the current choice and position
    // alone.
    for (int32_t i = 0; i < poem_count; ++i)
      if (strcmp(poem_list[i].name, value) == 0) {
        p->banner = i;
        // A newly chosen poem drops the old position, which is why a saved state must give x and y
        // after its banner line.
        p->x = p->y = -1;
        break;
      }
  } else if (strcmp(key, "show") == 0) {
    p->show = 1;
    // Timing restarts at the moment of loading; no start time is kept in the saved lines.
    p->show_time = engine_now;
  } else if (strcmp(key, "time_show") == 0) {
    p->time_show = text_to_int_clamped(value, 0, 9999999);
  } else if (uint8_t* c = colour_of(p, key)) {
    // The other two components come from fields three and four: "col2,10,20,30" stores 10, 20 and
    // 30, each cut to its low 8 bits.
    char g[TEXT_FIELD_MAX], b[TEXT_FIELD_MAX];
    text_field3(line, g);
    text_field4(line, b);
    c[0] = uint8_t(text_atoi(value));
    c[1] = uint8_t(text_atoi(g));
    c[2] = uint8_t(text_atoi(b));
  } else if (const field_row* f = find_field(key)) {
    set_field(p, *f, text_atoi(value));
  }
}

void poemviz_save_params(const poemviz_params* p, void (*write_line)(const char*)) {
  if (!write_line) return;
  char line[80];
  // Without a shown poem the name is empty.
  const char* name = p->banner >= 0 && p->banner < poem_count ? poem_list[p->banner].name : "";
  snprintf(line, sizeof line, "banner,%s", name);
  write_line(line);
  // These are time_show, x and y. They must follow the banner line, since loading that line sets x
  // and y back to -1.
  for (int i = saved_rows; i < saved_rows + 3; ++i) {
    snprintf(line, sizeof line, "%s,%d", fields[i].key, get_field(p, fields[i]));
    write_line(line);
  }
  for (int i = 0; i < saved_rows; ++i) {
    snprintf(line, sizeof line, "%s,%d", fields[i].key, get_field(p, fields[i]));
    write_line(line);
  }
  const uint8_t* cols[4] = {p->col1, p->col2, p->col3, p->col4};
  for (int k = 0; k < 4; ++k) {
    snprintf(line, sizeof line, "col%d,%d,%d,%d", k + 1, cols[k][0], cols[k][1], cols[k][2]);
    write_line(line);
  }
  // Written whatever p->show holds, and last, so that a loaded state starts showing after its
  // other values are in place.
  write_line("show");
}

void poemviz_input(poemviz_params* p, const source_ctx* ctx) {
  // The context's input record is preferred; its event is read as the same type only when there is
  // none.
  const input_record* ev = ctx->input ? ctx->input : static_cast<const input_record*>(ctx->event);
  if (!ev) return;
  if (ev->kind == INPUT_POINTER) {
    // The middle point follows the pointer only while a button is held; plain movement changes
    // nothing.
    if (ev->left || ev->right || ev->middle) {
      p->mid_x = ev->x;
      p->mid_y = ev->y;
    }
    return;
  }
  if (ev->kind != INPUT_KEY_DOWN) return;
  if (ev->ctrl) {
    // With Ctrl held, the first loaded poem whose list key matches is chosen and shown, and no
    // other key action runs.
    for (int32_t i = 0; i < poem_count; ++i)
      if (poem_list[i].loaded && poem_list[i].key == char(ev->key)) {
        p->banner = i;
        p->show = 1;
        break;
      }
    return;
  }
  if (ev->key >= '1' && ev->key <= '4') {
    poem_layout(p, ev->key - '1');
  } else if (ev->key == 'W') {
    // Steps through -1 (no poem) and each index in a ring: with three poems, W goes from 2 to -1
    // and Q from -1 to 2. With an empty list both stay at -1.
    p->banner = p->banner + 1 >= poem_count ? -1 : p->banner + 1;
  } else if (ev->key == 'Q') {
    p->banner = p->banner - 1 < -1 ? poem_count - 1 : p->banner - 1;
  }
}

void poemviz_tick(poemviz_params* p, uint8_t elapsed) {
  // The shifts are distances per 1024 units of elapsed time: a shift of 64 with 16 elapsed moves a
  // word by 1.
  const float e = float(elapsed) / 1024.0f;
  for (poem_word* w = words_of(p); w; w = w->next) {
    w->x = wrap512(w->x + float(p->shift_x) * e);
    w->y = wrap512(w->y + float(p->shift_y) * e);
    w->z = wrap512(w->z + float(p->shift_z) * e);
  }
}

// Places each word of the current poem once. x, y and z carry the running point from word to word
// for layouts 0 and 2, while 1 and 3 draw new coordinates per word.
void poem_layout(poemviz_params* p, int32_t layout) {
  int64_t x = r1024(), y = r1024(), z = r1024();
  poem_word* w = words_of(p);
  // A negative step counts as 0, so the walk's range is never empty.
  const int64_t p1 = p->param1 < 0 ? 0 : p->param1, p2 = p->param2;
  // The grid starts at the lowest corner, replacing the random start drawn above.
  if (layout == 2) x = y = z = -512;
  for (; w; w = w->next) {
    switch (layout) {
      case 0:
        // A random walk: with param1 at 64 a non-negative draw gives a step of -65..64, and the
        // clamp keeps the point inside the cube. The 64-bit sums cannot overflow for large
        // parameters.
        x = int64_t(clamp512(x + crand() % (2 * p1 + 2) - p1 - 1));
        y = int64_t(clamp512(y + crand() % (2 * p1 + 2) - p1 - 1));
        z = int64_t(clamp512(z + crand() % (2 * p1 + 2) - p1 - 1));
        w->x = float(x), w->y = float(y), w->z = float(z);
        break;
      case 1:
        w->x = float(r1024()), w->y = float(r1024()), w->z = float(r1024());
        break;
      case 2:
        w->x = float(x), w->y = float(y), w->z = float(z);
        // With the default steps of 64 and 8, z runs from -512 to 512 over 17 words while y climbs
        // by 8 each; the next word starts over with x moved by 64.
        z += p1;
        y += p2;
        if (z > 512) {
          x += 64;
          y = z = -512;
        }
        if (x > 512) x -= 1024;
        break;
      case 3:
        // Non-negative draws start x at -3071..-1024, outside the usual range; the next tick wraps
        // it, so -1500 becomes -476 before any drift.
        w->x = float(-(crand() % 2048) - 1024);
        w->y = float(r1024());
        w->z = float(r1024());
        break;
      default:
        break;
    }
    if (w->sentence_end) {
      // Layouts 0 and 2 jump to a new point; 1 and 3 discard three draws.
      x = r1024();
      y = r1024();
      z = r1024();
    }
  }
  // Recorded even when no poem is selected and no word was placed.
  p->layout = layout;
}

namespace {

poemviz_params* params_of(source_ctx* ctx) {
  return ctx->slot_buffer ? static_cast<poemviz_params*>(ctx->slot_buffer) : &poemviz_static;
}

// A new source and a released slot both start from the defaults.
void defaults_set(source_ctx*) { poemviz_defaults(&poemviz_static); }

const source_module poemviz_module = {
    .block = &poemviz_static, .block_size = sizeof(poemviz_static), .needs = MODULE_NEEDS_FRAME,
    .startup = poemviz_read_list,
    .defaults = defaults_set,
    .tick = [](source_ctx* ctx) { poemviz_tick(params_of(ctx), ctx->elapsed); },
    .input = [](source_ctx* ctx) { poemviz_input(params_of(ctx), ctx); },
    .render = [](source_ctx* ctx) {
      // A slot number outside the range falls back to slot 0.
      poemviz_render(params_of(ctx), *ctx->frame, ctx->slot < SLOT_COUNT ? ctx->slot : 0);
    },
    .save = [](source_ctx* ctx) { poemviz_save_params(params_of(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) {
      if (ctx->line) poemviz_load_param(params_of(ctx), ctx->line);
    },
    .release = defaults_set,
    .panel = poemviz_panel,
};

}  // namespace

void poemviz_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(poemviz_module, command, ctx); }
