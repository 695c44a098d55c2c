/*
 * Draws one picture of a list into a slot's frame, moved by sines of the engine clock. tick_block
 * turns the clock and v1 to v9 into an edge offset or a source window, and scheme_render only
 * reads those, so new motion shows only after a tick. Type 6 is the exception: tile_grid reads the
 * clock itself while drawing. The v fields change meaning with the type; v4 is an amplitude in
 * types 0 and 1 but a period in types 4 and 5. The panel edits scheme_params directly, while the
 * tick, input and render callbacks use the block slot_params_of returns.
 */
#include "sources/picture/scheme.h"

#include <cmath>
#include <cstring>

#include "core/clock_state.h"
#include "core/frames.h"
#include "draw/blitters.h"
#include "draw/pixels.h"
#include "gui/gui_windows.h"
#include "picture/resample.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_source.h"

scheme_param_block scheme_params;
picture_list scheme_pictures;

namespace {

using S = scheme_param_block;

const param_row value_rows[] = {
    PARAM_ROW(S, v1, PARAM_INT, 0, 100000), PARAM_ROW(S, v2, PARAM_INT, 0, 100000),
    PARAM_ROW(S, v3, PARAM_INT, 0, 100000), PARAM_ROW(S, v4, PARAM_INT, 0, 100000),
    PARAM_ROW(S, v5, PARAM_INT, 0, 100000), PARAM_ROW(S, v6, PARAM_INT, 0, 100000),
    PARAM_ROW(S, v7, PARAM_INT, 0, 100000), PARAM_ROW(S, v8, PARAM_INT, 0, 100000),
    PARAM_ROW(S, v9, PARAM_INT, 0, 100000),
};
// Kept apart from value_rows so that save can write the picture's "scheme" line between the two
// groups.
const param_row tail_rows[] = {
    PARAM_ROW(S, type, PARAM_INT, 0, 100000),
    PARAM_ROW(S, keep_bg, PARAM_BYTE, 0, 1),
};

// A period or divisor that a loaded line set to 0 counts as 1.
inline int32_t at_least_1(int32_t v) { return v < 1 ? 1 : v; }

// Gives -1 to 1. The remainder is taken in integers before the float conversion, so precision does
// not fade as the clock grows. With period 1000, now = 5250 leaves 250, a quarter turn, and gives
// 1. Period 0 counts as 1, whose remainder is 0 at any time, so that wave rests at 0.
double wave(int32_t now, int32_t period) {
  const int32_t T = at_least_1(period);
  const float f = static_cast<float>(now % T);
  return std::sin(6.283185306 * static_cast<double>(f) / T);
}

inline int32_t half(int32_t n) { return n / 2; }
// Not the same as n / 4 below zero, where the shift rounds down: -3 becomes -2, then -1, while -3
// / 4 is 0. Negative input occurs in type 1 when the window is larger than the picture.
inline int32_t quarter(int32_t n) { return (n >> 1) / 2; }

void defaults(S* p) {
  const int32_t ex = p->edge_x, ey = p->edge_y;
  // The edges outlive the clearing, so a type 0 scroll goes on from its last offset; the picture
  // code, the type and v3 fall to 0.
  memset(p, 0, sizeof *p);
  p->edge_x = ex;
  p->edge_y = ey;
  p->start_ms = engine_now;
  p->v1 = 10;
  p->v2 = 10;
  p->v4 = p->v5 = 640;
  p->v6 = 1000;
  p->v7 = 2000;
  p->v8 = 1000;
  p->v9 = 2000;
  p->win_w = p->win_h = 1;
  p->keep_bg = 1;
}

void tick_block(S* p) {
  const int32_t FW = frame_width, FH = frame_height, now = engine_now;
  const picture* listed = picture_list_at(&scheme_pictures, p->scheme);
  // With no listed picture for the code, the frame's size stands in, so the motion still has
  // something to measure.
  const int32_t Wp = listed ? listed->width : FW, Hp = listed ? listed->height : FH;
  int32_t limit_w = Wp, limit_h = Hp;
  const int64_t el = static_cast<int64_t>(now) - p->start_ms;
  switch (p->type) {
    case 0: {
      // Type 0 keeps a vertical row offset in edge_x, despite the name. The previous offset is
      // part of the sum, so the result depends on how many ticks have run as well as on the clock.
      const int64_t base = el * p->v1 / at_least_1(p->v2) + p->edge_x - p->v3;
      const double y = half(p->v4) + wave(now, p->v6) * half(p->v4) + half(p->v5) + wave(now, p->v7) * half(p->v5) +
                       static_cast<double>(base);
      const int64_t h = Hp > 0 ? Hp : 1;
      // Converting a double outside the int64 range is undefined, hence the test first. The
      // remainder keeps the sign of y, so a negative one is lifted into 0 .. h - 1: with h = 720,
      // y = -30 becomes row 690.
      int64_t e = static_cast<int64_t>(y >= 9.2e18 || y <= -9.2e18 ? 0 : y) % h;
      if (e < 0) e += h;
      p->edge_x = static_cast<int32_t>(e);
      break;
    }
    case 1: {
      // Each amplitude adds between 0 and its own value, so the window is never narrower than the
      // frame while v4 and v5 are not negative.
      const int32_t w1 = trunc_i32(FW + half(p->v4) + half(p->v4) * wave(now, p->v6) + half(p->v5) +
                                   half(p->v5) * wave(now, p->v7));
      const int32_t b4 = half(static_cast<int32_t>(static_cast<int64_t>(p->v4) * FH / (FW > 0 ? FW : 1)));
      const int32_t b5 = half(static_cast<int32_t>(static_cast<int64_t>(p->v5) * FH / 900));
      const int32_t h1 = trunc_i32(FH + b4 + wave(now, p->v6) * b4 + b5 + wave(now, p->v7) * b5);
      const int32_t free_w = Wp - w1, free_h = Hp - h1;
      // Written back to the block, so the replaced value is also what save writes. Left at 0, this
      // wave would stand still.
      if (p->v9 == 0) p->v9 = 1000;
      // The two waves sum to -2 .. 2, so s * c + 2 * c runs from 0 to 4 * c, about the whole free
      // space. With free_w = 800, c is 200 and win_x moves between 0 and 800.
      const int32_t c = quarter(free_w), d = quarter(free_h);
      const double s = wave(now, p->v8) + wave(now, p->v9);
      p->win_x = trunc_i32(s * c + 2.0 * c);
      p->win_y = trunc_i32(s * d + 2.0 * d);
      p->win_w = w1;
      p->win_h = h1;
      limit_w = free_w;
      limit_h = free_h;
      break;
    }
    case 3: {
      // The edge swings between 0 and about half the width, and taking it off both sides keeps the
      // window centred. For Wp = 1280 and a wave of 0, edge_x is 320 and win_w 640. Types 4 and 5
      // do the same with the height and with both sides.
      const int32_t A = quarter(Wp);
      p->edge_x = trunc_i32(A + wave(now, p->v2) * A);
      p->win_w = Wp - 2 * p->edge_x;
      p->win_h = FH;
      break;
    }
    case 4: {
      const int32_t B = quarter(Hp);
      p->edge_y = trunc_i32(B + wave(now, p->v4) * B);
      p->win_h = Hp - 2 * p->edge_y;
      p->win_w = FW;
      break;
    }
    case 5: {
      const int32_t A = quarter(Wp), B = quarter(Hp);
      p->edge_x = trunc_i32(A + wave(now, p->v2) * A);
      p->edge_y = trunc_i32(B + wave(now, p->v4) * B);
      p->win_w = Wp - 2 * p->edge_x;
      p->win_h = Hp - 2 * p->edge_y;
      break;
    }
    default: break;
  }
  // The upper limit comes first because it can itself be negative in type 1; the lower test then
  // turns that into 1. A side of exactly 0 stays 0, and scale_window draws nothing for it.
  if (p->win_h > limit_h) p->win_h = limit_h;
  if (p->win_h < 0) p->win_h = 1;
  if (p->win_w > limit_w) p->win_w = limit_w;
  if (p->win_w < 0) p->win_w = 1;
}

// Scales the w x h window whose first pixel is at offset start of the
// picture over the whole frame. The window is held inside the picture's
// pixels, since the picture may have changed since the tick measured it.
void scale_window(uint32_t* frame, const picture& pic, int64_t start, int32_t w, int32_t h) {
  const int64_t n = static_cast<int64_t>(pic.width) * pic.height;
  if (start < 0) start = 0;
  if (w > pic.width) w = pic.width;
  // Leaves the frame untouched. It also keeps a zero picture width from reaching the division
  // below, since w has been cut to that width.
  if (w <= 0 || h <= 0 || start + w > n) return;
  // Counts the rows whose last pixel still lies in the picture. For 100 x 50 pixels, start 1010
  // and w 80, (5000 - 1010 - 80) / 100 + 1 gives 40, which is rows 10 to 49.
  const int64_t rows = (n - start - w) / pic.width + 1;
  if (h > rows) h = static_cast<int32_t>(rows);
  image_scale_bilinear(frame, frame_width, frame_height, reinterpret_cast<const uint32_t*>(pic.pixels) + start, w, h,
                       pic.width);
}

void tile_grid(const S* p, uint32_t* frame, const picture& pic, uint32_t* tile_buffer) {
  const int32_t FW = frame_width, FH = frame_height;
  // More columns than frame pixels would only repeat one-pixel tiles.
  const int32_t C = p->v2 > FW ? FW : p->v2, R = p->v3 > FH ? FH : p->v3;
  if (C < 1 || R < 1 || !tile_buffer) return;
  const int32_t cw = FW / C, ch = FH / R, sw = pic.width / C, sh = pic.height / R;
  const int32_t v6 = at_least_1(p->v6), now = engine_now;
  picture tile{};
  tile.type = 2;
  tile.pixels = reinterpret_cast<uint8_t*>(tile_buffer);
  const uint32_t* src = reinterpret_cast<const uint32_t*>(pic.pixels);
  for (int32_t i = 0; i < R; ++i)
    for (int32_t j = 0; j < C; ++j) {
      // The phase grows with row times column, so the whole first row and first column pulse
      // together. v7 enters twice: as clock time here, and as plain radians in the sine.
      const int64_t k = static_cast<int64_t>(i) * j;
      const float n = static_cast<float>(static_cast<double>(now % v6) + static_cast<double>(k) * p->v7);
      const double s = std::sin(6.283185306 * n / v6 + static_cast<double>(k) * p->v7);
      const int32_t z = trunc_i32(half(p->v1) + s * half(p->v1));
      // z is in 256ths of a cell, and the added 1 keeps a tile visible when z is 0. With cw = 320
      // and v1 = 256, a sine of 0 gives z = 128 and a width of 161. A v1 above 256 lets tiles
      // overlap their neighbours.
      int32_t tw = static_cast<int32_t>((static_cast<int64_t>(cw) * z) >> 8) + 1;
      int32_t th = static_cast<int32_t>((static_cast<int64_t>(ch) * z) >> 8) + 1;
      // A tile never grows past the tile buffer, one frame.
      if (tw > FW) tw = FW;
      if (th > FH) th = FH;
      if (tw < 1 || th < 1) continue;
      if (sw >= 1 && sh >= 1)
        image_scale_bilinear(tile_buffer, tw, th, src + static_cast<int64_t>(i) * sh * pic.width + j * sw, sw, sh,
                             pic.width);
      tile.width = tw;
      tile.height = th;
      // Centres the tile in its cell: for j = 1, cw = 320 and tw = 161 it starts at 320 - 80 + 160
      // = 400. The blit must come before the next pass of the loop, which reuses the same buffer.
      blit_copy(frame, j * cw - (tw >> 1) + half(cw), i * ch - (th >> 1) + half(ch), -1, -1, &tile, 0, 0);
    }
}

void input(S* p, uint8_t key) {
  const int32_t n = picture_list_count(&scheme_pictures);
  if (key == 'Q') p->scheme = picture_code_back(p->scheme, n);
  if (key == 'W') p->scheme = picture_code_on(p->scheme, n);
}

void save(const S* p, void (*writer)(const char*)) {
  param_rows_save(value_rows, sizeof value_rows / sizeof value_rows[0], p, writer);
  picture_code_write(&scheme_pictures, "scheme", p->scheme, writer);
  param_rows_save(tail_rows, sizeof tail_rows / sizeof tail_rows[0], p, writer);
}

void load(S* p, const char* text) {
  param_line f;
  param_line_split(text, &f);
  if (param_rows_load(value_rows, sizeof value_rows / sizeof value_rows[0], p, f.key, f.value)) return;
  if (!strcmp(f.key, "scheme")) {
    picture_code_load(&scheme_pictures, f.value, &p->scheme, "Scheme: image %s not found");
    return;
  }
  param_rows_load(tail_rows, sizeof tail_rows / sizeof tail_rows[0], p, f.key, f.value);
}

gui_window scheme_window;

void build_panel(source_ctx* ctx) {
  panel_window_begin(&scheme_window, "BLACK");
  S& p = scheme_params;
  // Static because the window is given the addresses of these widgets and is used after this
  // function returns.
  static widget_custom header;
  static widget_slider sliders[9];
  static widget_toggle keep;
  static widget_text_menu menus[2];
  static widget_number number;
  header = source_panel_header();
  const struct {
    const char* label;
    int32_t lo, hi;
    int32_t* field;
  } rows[9] = {{"spd", 1, 512, &p.v1},    {"divs", 1, 4096, &p.v2},  {"subs", 0, 128, &p.v3},
               {"amp1", 1, 1024, &p.v4},  {"amp2", 1, 1024, &p.v5},  {"tim1", 1, 10000, &p.v6},
               {"tim2", 1, 10000, &p.v7}, {"tim3", 1, 10000, &p.v8}, {"tim4", 1, 10000, &p.v9}};
  window_add_item(&scheme_window, 0, 0, &header, item_custom);
  for (int i = 0; i < 9; ++i) {
    sliders[i] = panel_slider(rows[i].label, 4, 8, rows[i].lo, rows[i].hi, rows[i].field);
    window_add_item(&scheme_window, 1 + 5 * i, 0, &sliders[i], item_slider);
  }
  keep = PANEL_TOGGLE(&p.keep_bg, "keep bg");
  window_add_item(&scheme_window, 1, 10, &keep, item_toggle);
  const char* names[2][2] = {{"prev", "next"}, {"fx--", "fx++"}};
  for (int i = 0; i < 2; ++i) {
    menus[i] =
        panel_text_menu(i ? scheme_type_step : scheme_pic_step, {{0, 0, names[i][0], ""}, {5, 0, names[i][1], ""}});
  }
  // The upper limit is the list's count at this moment; it is not refreshed until the panel is
  // built again.
  number = {"", -4, picture_list_count(&scheme_pictures) - 1, &p.scheme, -1, "^HELP^", 0};
  window_add_item(&scheme_window, 20, 10, &menus[0], item_text_menu);
  window_add_item(&scheme_window, 30, 10, &number, item_number);
  window_add_item(&scheme_window, 20, 12, &menus[1], item_text_menu);
  ctx->panel = &scheme_window;
  window_create_items(&scheme_window);
}

}  // namespace

void scheme_tick(source_ctx* ctx) {
  if (S* p = slot_params_of<S>(ctx)) tick_block(p);
}

void scheme_render(source_ctx* ctx) {
  const S* p = slot_params_of<S>(ctx);
  if (!p || !ctx->frame || !*ctx->frame) return;
  uint32_t* F = *ctx->frame;
  const int s = ctx->slot;
  picture pic{};
  // The drawing below reads the pixels as 32-bit words, so a picture of another type clears the
  // frame instead.
  if (!picture_list_resolve(&scheme_pictures, s, p->scheme, &pic) || pic.type != 2) {
    gfx_clear_frame(F);
    return;
  }
  switch (p->type) {
    case 0:
      blit_copy(F, 0, -p->edge_x, -1, -1, &pic, 0, 0);
      blit_copy(F, 0, clamp_i32(static_cast<int64_t>(pic.height) - p->edge_x, INT32_MIN, INT32_MAX), -1, -1, &pic, 0,
                0);
      break;
    case 1:
      scale_window(F, pic, static_cast<int64_t>(p->win_y) * pic.width + p->win_x, p->win_w, p->win_h);
      break;
    case 3: scale_window(F, pic, p->edge_x, p->win_w, p->win_h); break;
    case 4: scale_window(F, pic, static_cast<int64_t>(p->edge_y) * pic.width, p->win_w, p->win_h); break;
    case 5:
      scale_window(F, pic, static_cast<int64_t>(p->edge_y) * pic.width + p->edge_x, p->win_w, p->win_h);
      break;
    case 6: tile_grid(p, F, pic, s < SLOT_COUNT ? slot_spare_frame[s] : nullptr); break;
    default: break;
  }
}

void scheme_pic_step(int32_t entry) { picture_code_menu_step(&scheme_pictures, &scheme_params.scheme, entry); }

void scheme_type_step(int32_t entry) {
  S& p = scheme_params;
  if (entry == 0) {
    p.type -= 1;
    if (p.type < 0) p.type = 6;
  } else if (entry == 1) {
    p.type = (p.type + 1) % 7;
  } else {
    return;
  }
  // Entering the grid type replaces these three with full-size tiles in 4 columns and 3 rows; the
  // former values are not restored on leaving it.
  if (p.type == 6) {
    p.v1 = 256;
    p.v2 = 4;
    p.v3 = 3;
  }
  // Gives the new type its window at once. This tick still measures from the old start_ms; only
  // later ones count from now.
  tick_block(&p);
  p.start_ms = engine_now;
}

namespace {

const source_module scheme_module = {
    .block = &scheme_params, .block_size = sizeof scheme_params, .needs = PICTURE_SOURCE_NEEDS,
    .defaults = [](source_ctx* ctx) {
      defaults(&scheme_params);
      source_slot_frames_clear(ctx->slot);
    },
    .tick = [](source_ctx* ctx) { tick_block(slot_params_of<S>(ctx)); },
    .input = [](source_ctx* ctx) { if (const uint8_t key = source_key_of(ctx)) input(slot_params_of<S>(ctx), key); },
    .render = [](source_ctx* ctx) { scheme_render(ctx); },
    .save = [](source_ctx* ctx) { save(slot_params_of<S>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<S>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = build_panel,
    .piclist = [](source_ctx*) { picture_list_add_foreign(&scheme_pictures, "scheme", picture_admit_32); },
};

}  // namespace

void scheme_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(scheme_module, command, ctx); }
