#include "sources/picture/alfapic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "draw/blitters.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "draw/pixels.h"
#include "faders/level_tables.h"
#include "faders/luma_ops.h"
#include "gui/gui_windows.h"
#include "picture/alpha_blits.h"
#include "picture/colour_tables.h"
#include "picture/image_cache.h"
#include "draw/picture_fonts.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_blends.h"
#include "sources/picture/picture_source.h"

alfapic_param_block alfapic_params;
picture_list alfapic_pictures;

namespace {

constexpr int32_t ALFAPIC_LIST_MAX = 1024;
constexpr double TWO_PI = 6.283185306;

using A = alfapic_param_block;

// Lines before "pic1", between "pic1" and "pic2", and after "pic2", in the
// order they are saved. Opacity levels are held to 0..255 when loaded: a
// level outside it would read colour-table rows that do not exist.
const param_row rows_head[] = {
    PARAM_ROW(A, overlay, PARAM_BYTE, 0, 255),     PARAM_ROW(A, clear_bg, PARAM_BYTE, 0, 1),
    PARAM_ROW(A, level, PARAM_INT_RAW, 0, 0),      PARAM_ROW(A, blend, PARAM_INT_RAW, 0, 0),
    PARAM_ROW(A, blend_mode, PARAM_BYTE_RAW, 0, 0), PARAM_ROW(A, roto1, PARAM_BYTE_RAW, 0, 0),
    PARAM_ROW(A, roto2, PARAM_BYTE_RAW, 0, 0),
};
const param_row rows_one[] = {
    PARAM_ROW(A, x1, PARAM_INT_RAW, 0, 0),     PARAM_ROW(A, y1, PARAM_INT_RAW, 0, 0),
    PARAM_ROW(A, xx1, PARAM_INT_RAW, 0, 0),    PARAM_ROW(A, yy1, PARAM_INT_RAW, 0, 0),
    PARAM_ROW(A, x1add, PARAM_INT_RAW, 0, 0),  PARAM_ROW(A, x1addt, PARAM_INT_RAW, 0, 0),
    PARAM_ROW(A, y1add, PARAM_INT_RAW, 0, 0),  PARAM_ROW(A, y1addt, PARAM_INT_RAW, 0, 0),
};
#define ROTO_ROW(field) {#field, offsetof(A, field), PARAM_INT_RAW, 0, 0, "s"}
const param_row rows_two[] = {
    PARAM_ROW(A, x2, PARAM_INT_RAW, 0, 0),    PARAM_ROW(A, y2, PARAM_INT_RAW, 0, 0),
    PARAM_ROW(A, xx2, PARAM_INT_RAW, 0, 0),   PARAM_ROW(A, yy2, PARAM_INT_RAW, 0, 0),
    PARAM_ROW(A, x2add, PARAM_INT_RAW, 0, 0), PARAM_ROW(A, x2addt, PARAM_INT_RAW, 0, 0),
    PARAM_ROW(A, y2add, PARAM_INT_RAW, 0, 0), PARAM_ROW(A, y2addt, PARAM_INT_RAW, 0, 0),
    PARAM_ROW(A, alfa1, PARAM_INT, 0, 255),   PARAM_ROW(A, alfa2, PARAM_INT, 0, 255),
    ROTO_ROW(roto1_time),                     ROTO_ROW(roto1_angle),
    ROTO_ROW(roto1_angle_add),                ROTO_ROW(roto1_time_angle),
    ROTO_ROW(roto1_scale),                    ROTO_ROW(roto2_time),
    ROTO_ROW(roto2_angle),                    ROTO_ROW(roto2_angle_add),
    ROTO_ROW(roto2_time_angle),               ROTO_ROW(roto2_scale),
};
#undef ROTO_ROW

template <size_t N>
constexpr size_t count_of(const param_row (&)[N]) {
  return N;
}

void write_pic_line(const char* key, int32_t code, void (*writer)(const char*)) {
  char line[320];
  snprintf(line, sizeof line, "%s,%s", key, img_cache_name_of(picture_list_at(&alfapic_pictures, code)));
  writer(line);
}

void save(const A* p, void (*writer)(const char*)) {
  param_rows_save(rows_head, count_of(rows_head), p, writer);
  write_pic_line("pic1", p->pic1, writer);
  param_rows_save(rows_one, count_of(rows_one), p, writer);
  write_pic_line("pic2", p->pic2, writer);
  param_rows_save(rows_two, count_of(rows_two), p, writer);
}

// A name lookup: a cached picture that is not in the list changes nothing.
void load_pic(int32_t* field, const char* value, const char* not_found) {
  picture* pic = img_cache_find(value);
  if (!pic) {
    log_printf(not_found, value);
    return;
  }
  const int32_t at = picture_list_find(&alfapic_pictures, pic);
  if (at >= 0) *field = at;
}

void load(A* p, const char* line) {
  param_line f;
  param_line_split(line, &f);
  if (!strcmp(f.key, "pic") || !strcmp(f.key, "pic1")) return load_pic(&p->pic1, f.value, "Alfapic: image1 %s not found");
  if (!strcmp(f.key, "pic2")) return load_pic(&p->pic2, f.value, "Alfapic: image2 %s not found");
  if (param_rows_load(rows_head, count_of(rows_head), p, f.key, f.value)) return;
  if (param_rows_load(rows_one, count_of(rows_one), p, f.key, f.value)) return;
  param_rows_load(rows_two, count_of(rows_two), p, f.key, f.value);
}

void defaults(A* p) {
  memset(p, 0, sizeof *p);
  p->alfa1 = p->alfa2 = 255;
  p->roto1_scale = p->roto2_scale = 102;
}

// Wrapping step of a picture position through the list; nothing while it is empty.
void step_pic(int32_t* pic, int32_t delta) {
  const int32_t n = picture_list_count(&alfapic_pictures);
  if (n <= 0) return;
  int32_t v = *pic + delta;
  if (delta > 0)
    v %= n;
  else if (v < 0)
    v += n;
  *pic = v;
}

void input(A* p, uint8_t key) {
  switch (key) {
    case 'W': step_pic(&p->pic1, 1); break;
    case 'Q': step_pic(&p->pic1, -1); break;
    case 'S': step_pic(&p->pic2, 1); break;
    case 'A': step_pic(&p->pic2, -1); break;
    case 'X': p->blend = (p->blend + 1) % 10; break;
    case 'Z':
      p->blend -= 1;
      if (p->blend < 0) p->blend += 10;
      break;
    default: break;
  }
}

// The fields of one of the two pictures.
struct picture_fields {
  int32_t pic, x, y, xx, yy, xadd, xaddt, yadd, yaddt, alfa;
  uint8_t roto;
  int32_t roto_time, roto_angle, roto_angle_add, roto_time_angle, roto_scale;
};

picture_fields fields_of(const A* p, int which) {
  if (which == 1)
    return {p->pic1,  p->x1,        p->y1,          p->xx1,           p->yy1,           p->x1add,
            p->x1addt, p->y1add,     p->y1addt,      p->alfa1,         p->roto1,         p->roto1_time,
            p->roto1_angle, p->roto1_angle_add, p->roto1_time_angle, p->roto1_scale};
  return {p->pic2,  p->x2,        p->y2,          p->xx2,           p->yy2,           p->x2add,
          p->x2addt, p->y2add,     p->y2addt,      p->alfa2,         p->roto2,         p->roto2_time,
          p->roto2_angle, p->roto2_angle_add, p->roto2_time_angle, p->roto2_scale};
}

// Pan offset of a picture larger than the frame: (size - frame) x pan >> 10,
// never negative and never past the picture.
int32_t pan_offset(int32_t size, int32_t frame, int32_t pan) {
  if (size < frame) return 0;
  const int64_t o = (static_cast<int64_t>(size - frame) * pan) >> 10;
  return clamp_i32(o, 0, size);
}

int32_t sway(int32_t base, int32_t amp, int32_t period, int32_t now) {
  if (period == 0) return base;
  const double s = std::sin(static_cast<double>(rem_i32(now, period)) * TWO_PI / period);
  return trunc_i32(static_cast<double>(base) + amp * s);
}

// A picture's plain blend by its alpha this frame: the picture (null: it
// draws nothing), its frame corner and its pan.
struct plain_blit {
  const picture* pic = nullptr;
  int32_t x = 0, y = 0, ox = 0, oy = 0;
  uint8_t alfa = 0;
};

// The plain blit of a picture; false when it is drawn otherwise (grey or
// rotated).
bool plain_blit_of(const picture_fields& f, int32_t now, plain_blit* b) {
  *b = {};
  picture* pic = picture_list_at(&alfapic_pictures, f.pic);
  if (!pic || !pic->pixels) return true;
  if (f.roto != 0) return false;
  const uint8_t alfa = static_cast<uint8_t>(clamp_i32(f.alfa, 0, 255));
  if (alfa == 0) return true;
  if (pic->type == 1) return false;
  *b = {pic, sway(f.xx, f.xadd, f.xaddt, now), sway(f.yy, f.yadd, f.yaddt, now),
        pan_offset(pic->width, frame_width, f.x), pan_offset(pic->height, frame_height, f.y), alfa};
  return true;
}

void draw_picture(uint32_t* frame, int slot, const picture_fields& f, int32_t now) {
  plain_blit b;
  if (plain_blit_of(f, now, &b)) {
    if (b.pic) blit_alpha_lut(frame, b.x, b.y, -1, -1, b.pic, b.ox, b.oy, 1, 0, b.alfa);
    return;
  }
  picture* pic = picture_list_at(&alfapic_pictures, f.pic);
  const int32_t px = sway(f.xx, f.xadd, f.xaddt, now);
  const int32_t py = sway(f.yy, f.yadd, f.yaddt, now);
  const uint8_t alfa = static_cast<uint8_t>(clamp_i32(f.alfa, 0, 255));
  if (f.roto == 0) {
    blit_grey_lut(frame, px, py, -1, -1, pic, 0, 0, alfa);
    return;
  }
  if (f.roto != 1 || pic->type != 2) return;
  float angle = static_cast<float>(f.roto_angle * 2 * 0.0030679615751953125);
  if (f.roto_angle_add != 0)
    angle = static_cast<float>(angle + (2.0 * rem_i32(now, f.roto_angle_add)) * 3.141592653 / f.roto_angle_add);
  if (f.roto_time != 0)
    angle = static_cast<float>(angle + f.roto_time_angle * 0.006135923150390625 *
                                           std::sin(rem_i32(now, f.roto_time) * TWO_PI / f.roto_time));
  // The panel reaches 1024 (ten times); a loaded scale is held where the
  // corner arithmetic of the drawing stays inside integers.
  const float scale = static_cast<float>(clamp_i32(f.roto_scale, -8192, 8192) * 0.009765625);
  const int64_t cx = (frame_width >> 1) + static_cast<int64_t>(f.x) + px - 512;
  const int64_t cy = (frame_height >> 1) + static_cast<int64_t>(f.y) + py - 512;
  const int32_t lim = 1 << 20;
  picture_draw_rotated(frame, slot, clamp_i32(cx, -lim, lim), clamp_i32(cy, -lim, lim), scale, angle, pic);
}

// Both pictures and their blend a band of rows at a time, while the band is
// in the cache: each pixel goes through the same steps as in whole-frame
// passes. False (nothing drawn) when a picture is drawn otherwise than by
// a plain blit or the blend reads other rows.
// The displaced mix (blend 7) reads picture 1's layer up to 127 rows below
// the row it makes: it follows the layers' bands this many rows behind (a
// whole number of bands, so every part of it but the last is an even count
// of pixels, as the whole-frame mix pairs them).
constexpr int DISPLACE_LAG = 4 * PICTURE_BLEND_BAND;
static_assert(DISPLACE_LAG >= 128 && PICTURE_BLEND_BAND % 2 == 0);

// Rows d0 .. d1 - 1 of the displaced mix into under (its own map), read from
// over, with the lerp that follows it at the upper levels.
void displace_rows(uint32_t* under, const uint32_t* over, int32_t L, int d0, int d1) {
  const int64_t w = frame_width;
  uint32_t* const at = under + d0 * w;
  mmx_displace_rows(at, over, at, L < 127 ? L : 255 - L, d0, d1);
  if (L >= 127) mmx_lerp(at, over + d0 * w, 2 * L - 256, static_cast<int32_t>((d1 - d0) * w));
}

bool render_in_bands(const A* p, uint32_t** frame, uint32_t** spare, int slot, int32_t now) {
  plain_blit two, one;
  const bool displaced = p->blend == 7;
  if ((!displaced && !picture_blend_by_band(p->blend)) || !plain_blit_of(fields_of(p, 2), now, &two) ||
      !plain_blit_of(fields_of(p, 1), now, &one))
    return false;
  if (p->blend == 1) level_tables_build(slot, 0);
  const int computed = coltab_weights_computed() ? 1 : 0;  // once for the frame's bands
  // Picture 2 goes under picture 1's frame, which is then shown.
  uint32_t* const under = *frame;
  uint32_t* const over = *spare;
  const int64_t w = frame_width;
  int done = 0;  // rows of the displaced mix made
  for (int y0 = 0; y0 < frame_height; y0 += PICTURE_BLEND_BAND) {
    const int y1 = frame_height - y0 < PICTURE_BLEND_BAND ? frame_height : y0 + PICTURE_BLEND_BAND;
    if (p->clear_bg == 1) memset(under + y0 * w, 0, static_cast<size_t>((y1 - y0) * w) * 4);
    if (two.pic) blit_alpha_lut_rows(under, two.x, two.y, -1, -1, two.pic, two.ox, two.oy, 1, 0, two.alfa, computed, y0, y1);
    if (one.pic) blit_alpha_lut_rows(over, one.x, one.y, -1, -1, one.pic, one.ox, one.oy, 1, 0, one.alfa, computed, y0, y1);
    if (!displaced) {
      picture_blend_band(p->blend, slot, over + y0 * w, under + y0 * w, p->level, y0 * w, (y1 - y0) * w);
      continue;
    }
    const int ready = y1 == frame_height ? y1 : y1 - DISPLACE_LAG;
    if (ready > done) displace_rows(under, over, p->level, done, ready);
    done = ready > done ? ready : done;
  }
  swap_buffer_ptrs(frame, spare);
  return true;
}

void blend_pass(const A* p, uint32_t* frame, uint32_t* spare, int slot) {
  const int32_t L = p->level;
  if (p->blend == 7) {
    // The displaced mix is made in the spare; the frame keeps picture 1.
    mmx_displace(spare, frame, spare, L < 127 ? L : 255 - L);
    if (L >= 127) mmx_lerp(spare, frame, 2 * L - 256, -1);
    return;
  }
  if (p->blend == 1) level_tables_build(slot, 0);
  picture_blend_band(p->blend, slot, frame, spare, L, 0, int64_t(frame_width) * frame_height);
}

void render(const A* p, source_ctx* ctx) {
  const int slot = ctx->slot;
  if (picture_list_count(&alfapic_pictures) == 0) {
    gfx_clear_frame(*ctx->frame);
    return;
  }
  const int32_t now = engine_now;
  uint32_t** spare = slot < SLOT_COUNT ? &slot_spare_frame[slot] : nullptr;
  const bool blending = p->blend_mode == 1 && spare && *spare;
  if (blending && p->level >= 1 && p->level <= 254 && render_in_bands(p, ctx->frame, spare, slot, now)) return;
  if (p->clear_bg == 1) gfx_clear_frame(*ctx->frame);
  draw_picture(*ctx->frame, slot, fields_of(p, 2), now);
  if (blending) swap_buffer_ptrs(ctx->frame, spare);
  draw_picture(*ctx->frame, slot, fields_of(p, 1), now);
  if (blending && p->level >= 1 && p->level <= 254) blend_pass(p, *ctx->frame, *spare, slot);
}

void load_list(const char* owner) {
  uint8_t* text = nullptr;
  int32_t size = picture_list_read_text("alfapic\\list.txt", &text);
  if (size < 0) return;
  int32_t cursor = 0;
  char line[512];
  while (picture_list_count(&alfapic_pictures) < ALFAPIC_LIST_MAX &&
         read_line_mem(text, &size, &cursor, line, 511, 1)) {
    char path[600];
    snprintf(path, sizeof path, "alfapic\\%s", line);
    picture read{};
    if (data_read_picture(path, &read, -1, -1) != 0) {
      log_printf("error loading alfapic picture %s", path);
      continue;
    }
    picture* own = nullptr;
    // A record that cannot be made is skipped, its pixels released.
    if (!alloc_zeroed(&own, static_cast<int32_t>(sizeof(picture)))) {
      free(read.pixels);
      free(read.palette_planes);
      free(read.palette_rgb);
      continue;
    }
    *own = read;
    img_cache_add(own, path, owner);
    picture_list_append(&alfapic_pictures, own);
  }
  free(text);
}

// The panel: one static window and item records bound to the static block.
gui_window alfapic_window;

void build_panel(source_ctx* ctx) {
  panel_window_begin(&alfapic_window, "BLACK");
  A& p = alfapic_params;
  static widget_custom header;
  static widget_toggle toggles[4];
  static widget_xy_pad pads[2];
  static widget_slider sliders[25];
  header = source_panel_header();
  toggles[0] = PANEL_TOGGLE(&p.clear_bg, "cb");
  toggles[1] = PANEL_TOGGLE(&p.roto1, "roto1");
  toggles[2] = PANEL_TOGGLE(&p.roto2, "roto2");
  toggles[3] = PANEL_TOGGLE(&p.blend_mode, "blend mode");
  for (int i = 0; i < 2; ++i) {
    pads[i] = panel_pad(65, 0, 1024, 0, 1024, 512, 512, i ? &p.x2 : &p.x1, i ? &p.y2 : &p.y1, alfapic_pad_backdrop);
    pads[i].help = "^HELP^";
  }
  gui_window* w = &alfapic_window;
  int s = 0;
  auto slider = [&](int x, int y, uint8_t wide, const char* label, int32_t lo, int32_t hi, int32_t* v) {
    sliders[s] = panel_slider(label, wide, 8, lo, hi, v);
    window_add_item(w, x, y, &sliders[s++], item_slider);
  };
  window_add_item(w, 0, 0, &header, item_custom);
  window_add_item(w, 40, 0, &toggles[0], item_toggle);
  window_add_item(w, 1, 0, &pads[0], item_xy_pad);
  slider(10, 0, 1, "a", 0, 255, &p.alfa1);
  window_add_item(w, 1, 11, &pads[1], item_xy_pad);
  slider(10, 11, 1, "a", 0, 255, &p.alfa2);
  slider(30, 0, 1, "x", -1024, 1024, &p.xx1);
  slider(31, 0, 1, "y", -1024, 1024, &p.yy1);
  slider(33, 0, 1, "x+", 0, 50000, &p.x1addt);
  slider(34, 0, 1, nullptr, 0, 512, &p.x1add);
  slider(36, 0, 1, "y+", 0, 50000, &p.y1addt);
  slider(37, 0, 1, nullptr, 0, 512, &p.y1add);
  slider(30, 11, 1, "x", -1024, 1024, &p.xx2);
  slider(31, 11, 1, "y", -1024, 1024, &p.yy2);
  slider(33, 11, 1, "x+", 0, 50000, &p.x2addt);
  slider(34, 11, 1, nullptr, 0, 512, &p.x2add);
  slider(36, 11, 1, "y+", 0, 50000, &p.y2addt);
  slider(37, 11, 1, nullptr, 0, 512, &p.y2add);
  window_add_item(w, 15, 10, &toggles[1], item_toggle);
  slider(13, 0, 2, "ra", 0, 1024, &p.roto1_angle);
  slider(16, 0, 2, "a+", 0, 50000, &p.roto1_angle_add);
  slider(19, 0, 2, "rt", 0, 50000, &p.roto1_time);
  slider(22, 0, 2, "an", 0, 1024, &p.roto1_time_angle);
  slider(25, 0, 2, "sc", 0, 1024, &p.roto1_scale);
  window_add_item(w, 15, 21, &toggles[2], item_toggle);
  slider(13, 11, 2, "ra", 0, 1024, &p.roto2_angle);
  slider(16, 11, 2, "a+", 0, 50000, &p.roto2_angle_add);
  slider(19, 11, 2, "rt", 0, 50000, &p.roto2_time);
  slider(22, 11, 2, "an", 0, 1024, &p.roto2_time_angle);
  slider(25, 11, 2, "sc", 0, 1024, &p.roto2_scale);
  window_add_item(w, 1, 21, &toggles[3], item_toggle);
  slider(40, 11, 2, "xf", 0, 255, &p.level);
  ctx->panel = w;
  window_create_items(w);
}

}  // namespace

void alfapic_pad_backdrop(widget_xy_pad* pad) { panel_pad_cross(pad); }

namespace {

const source_module alfapic_module = {
    .block = &alfapic_params, .block_size = sizeof alfapic_params, .needs = PICTURE_SOURCE_NEEDS,
    .startup = [](source_ctx* ctx) { load_list(ctx->name ? ctx->name : "alfapic"); },
    .defaults = [](source_ctx*) { defaults(&alfapic_params); },
    .input = [](source_ctx* ctx) { if (const uint8_t key = source_key_of(ctx)) input(slot_params_of<A>(ctx), key); },
    .render = [](source_ctx* ctx) { render(slot_params_of<A>(ctx), ctx); },
    .save = [](source_ctx* ctx) { save(slot_params_of<A>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<A>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = build_panel,
    .piclist = [](source_ctx* ctx) {
      picture_list_add_foreign(&alfapic_pictures, ctx->name ? ctx->name : "alfapic", picture_admit_32);
    },
    .picadd = [](source_ctx* ctx) {
      picture_list_add_announced(&alfapic_pictures, ctx->picture_flag, ctx->picture_record, picture_admit_32);
    },
};

}  // namespace

void alfapic_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(alfapic_module, command, ctx); }
