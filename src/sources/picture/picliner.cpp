/*
 * Draws moving lines cut from one listed picture into the frame and connects this to the host
 * through a module table. The dispatch hands a command to the table; render picks the picture,
 * picliner_draw loops over the lines, and picliner_line_of works out where a line lies and how
 * strongly it is drawn. Places are computed afresh from the clock, so the lines keep no state of
 * their own, and only the slot's kept frame carries pixels from one frame to the next. Defaults
 * and the panel work on picliner_static, while input, render, save and load take the slot's block.
 */
#include "sources/picture/picliner.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/config_store.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "draw/pixels.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/alpha_blits.h"
#include "picture/image_cache.h"
#include "sources/picture/list_file.h"
#include "sources/picture/oscillator.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_source.h"
#include "sources/picture/picture_steps.h"

picliner_params picliner_static;
picture_list picliner_pictures{{}, {0}, PICTURE_LIST_CAPACITY};
gui_window picliner_window;

namespace {

constexpr const char* OWNER = "picliner";
constexpr int32_t STRIP_ROWS = 11;

// Gives the fields limits of 0 to hi. These are wider than the panel's bars: v1 may be loaded as
// 100000 though its bar ends at 64, so the arithmetic below has to stand the wider range.
#define PL(field, kind, hi) PARAM_ROW(picliner_params, field, kind, 0, hi)
// Saved before the picture line, then after it.
const param_row values[] = {PL(v1, PARAM_INT, 100000),   PL(v2, PARAM_INT, 100000),   PL(v3, PARAM_INT, 100000),
                            PL(v4, PARAM_INT, 100000),   PL(v5, PARAM_INT, 100000),   PL(v6, PARAM_INT, 100000),
                            PL(v7, PARAM_INT, 100000),   PL(v8, PARAM_INT, 100000),   PL(v9, PARAM_INT, 100000),
                            PL(v9_m, PARAM_INT, 100000), PL(v9_s, PARAM_INT, 100000), PL(v9_a, PARAM_INT, 100000),
                            PL(v10, PARAM_INT, 100000),  PL(v11, PARAM_INT, 100000),  PL(v12, PARAM_INT, 100000),
                            PL(v13, PARAM_INT, 100000)};
const param_row flags[] = {PL(hor, PARAM_BYTE, 1), PL(ver, PARAM_BYTE, 1), PL(dirh, PARAM_BYTE, 1),
                           PL(dirv, PARAM_BYTE, 1), PL(keep_bg, PARAM_BYTE, 1)};
#undef PL


// A failed list load is only logged and startup goes on, so later code has to cope with an empty
// list; render does so by clearing the frame.
void startup() {
  char list_path[600];
  ini_list_path(list_path, sizeof list_path, "picliner_list", "picliner");
  const list_file_spec spec = {list_path, "picliner\\%s", OWNER, 512, true, "picliner error load %s",
                               list_picture_to32};
  if (list_file_load(&picliner_pictures, spec) < 0) log_line("picliner error access %s", list_path);
}

// Writes the static block, and blacks the slot's spare frame so that keep_bg, on by default, does
// not start from old pixels. A slot number of SLOT_COUNT or more, or a slot without that frame,
// gets the values alone.
void defaults(int slot) {
  picliner_params& p = picliner_static;
  p = {};
  p.v1 = 16, p.v2 = 1000, p.v3 = 1, p.v4 = 200, p.v8 = 1, p.v9_s = 1;
  p.v10 = 255, p.v11 = 1000, p.v12 = 128;
  p.keep_bg = 1, p.hor = 1;
  if (slot < SLOT_COUNT && slot_spare_frame[slot])
    memset(slot_spare_frame[slot], 0, static_cast<size_t>(frame_width) * frame_height * 4);
}

// The % operator keeps the sign of v, so a negative remainder is lifted by n: -3 with n 10 gives
// 7. n must be above 0.
int32_t wrap(int64_t v, int64_t n) {
  const int64_t r = v % n;
  return static_cast<int32_t>(r < 0 ? r + n : r);
}

void input(picliner_params* p, uint8_t key) {
  if (key == 'Q' || key == 'W') picture_index_step(&picliner_pictures, &p->picture, key == 'Q');
}

void save(const picliner_params* p, void (*write)(const char*)) {
  param_rows_save(values, std::size(values), p, write);
  picture_index_save(&picliner_pictures, "photo", p->picture, write);
  param_rows_save(flags, std::size(flags), p, write);
}

// Takes one saved line and goes by its key, so the order of the lines does not matter. The picture
// is looked up through the list because p->picture is only a position in it.
void load(picliner_params* p, const char* text) {
  param_line l;
  param_line_split(text, &l);
  if (!strcmp(l.key, "photo"))
    picture_index_load(&picliner_pictures, l.value, &p->picture, "Picliner: image %s not found");
  else if (!param_rows_load(values, std::size(values), p, l.key, l.value))
    param_rows_load(flags, std::size(flags), p, l.key, l.value);
}

// The window is given the addresses of these widgets, so they live at namespace scope and outlast
// the call to panel().
widget_custom header;
widget_slider sliders[16];
widget_toggle toggles[5];
widget_text_menu steps;

// Entry 0 steps the same way as the Q key, but on picliner_static instead of the slot's block.
void picliner_step(int32_t entry) { picture_index_step(&picliner_pictures, &picliner_static.picture, entry == 0); }

void panel(source_ctx* ctx) {
  picliner_params& p = picliner_static;
  gui_window* w = &picliner_window;
  panel_window_begin(w, "BLACK", &header);
  const panel_bar bars[16] = {
      {1, 0, "cnt", 3, 1, 64, &p.v1},     {5, 0, "spd", 3, 1, 10000, &p.v2},   {9, 0, "sin", 3, 1, 20000, &p.v3},
      {13, 0, "sam", 3, 0, 640, &p.v4},   {17, 0, "sml", 3, 0, 2000, &p.v5},   {21, 0, "x+", 3, 1, 4000, &p.v6},
      {25, 0, "x+*", 3, 1, 20000, &p.v7}, {29, 0, "tps", 3, 1, 20000, &p.v8},  {33, 0, "pos", 3, 0, 512, &p.v9},
      {37, 0, "m", 2, 0, 2000, &p.v9_m},  {40, 0, "s", 2, 1, 20000, &p.v9_s},  {43, 0, "a", 2, 0, 2000, &p.v9_a},
      {21, 12, "al", 2, 0, 255, &p.v10},  {24, 12, "at", 2, 1, 20000, &p.v11}, {27, 12, "aa", 2, 0, 255, &p.v12},
      {30, 12, "mm", 2, 0, 10000, &p.v13}};
  panel_add_bars(w, sliders, bars, 16);
  toggles[0] = PANEL_TOGGLE(&p.keep_bg, "keep bg");
  toggles[1] = PANEL_TOGGLE(&p.hor, "hor");
  toggles[2] = PANEL_TOGGLE(&p.ver, "ver");
  toggles[3] = PANEL_TOGGLE(&p.dirh, "dirH");
  toggles[4] = PANEL_TOGGLE(&p.dirv, "dirV");
  for (int i = 0; i < 5; i++) window_add_item(w, 1, 10 + 2 * i, &toggles[i], item_toggle);
  steps = panel_prev_next(picliner_step);
  window_add_item(w, 20, 10, &steps, item_text_menu);
  ctx->panel = w;
  window_create_items(w);
}

}  // namespace

// Depends only on its arguments and the frame size, so the same time gives the same line. The
// swings share one form, half + half * sine, which maps a sine of -1..1 to 0..full.
picliner_line picliner_line_of(const picliner_params* p, const picture* pic, bool horizontal, int32_t i,
                               int32_t now) {
  const int32_t w = frame_width, h = frame_height;
  picliner_line out{};
  const int32_t a = p->v9_a / 2;
  // The phase lag from one line to the next swings too, from v9_m up to about v9_m + v9_a.
  // Multiplied by i it bends the pans into a wave; with both fields 0 the lines pan together.
  const int64_t lag = static_cast<int64_t>(p->v9_m) + trunc_i32(a + a * osc_sin(now, osc_period(p->v9_s)));
  const double s = osc_sin(now - lag * i, osc_period(p->v8));
  // A picture exactly as wide as the frame pans vertically, any other horizontally. At v9 512 the
  // whole surplus is used: 1000 rows in a frame of 600 give amp 200 and a pan of 0..400. A picture
  // smaller than the frame gives a negative pan, which picliner_draw wraps or cuts.
  if (w == pic->width) {
    const int64_t amp = static_cast<int64_t>(p->v9) * (pic->height - h) / 512 / 2;
    out.pan_y = trunc_i32(amp + amp * s);
  } else {
    const int64_t amp = static_cast<int64_t>(p->v9) * (pic->width - w) / 512 / 2;
    out.pan_x = trunc_i32(amp + amp * s);
  }
  const int32_t length = horizontal ? w : h;
  const int32_t v2 = osc_period(p->v2);
  // Adds a fixed offset, a spacing per line and a travel that crosses the length once per period:
  // at now 2250, period 1000 and length 1920 it is 250 * 1920 / 1000 = 480. Loaded values of
  // 100000 make v7 * i outgrow 32 bits, hence the casts.
  const int64_t base = static_cast<int64_t>(p->v6) + static_cast<int64_t>(p->v7) * i + (now % v2) * int64_t{length} / v2;
  const int32_t b = p->v4 / 2;
  const double swing = osc_sin(now - static_cast<int64_t>(p->v5) * i, osc_period(p->v3));
  // The remainder brings a line that has left the far end back to the start: 2000 on a length of
  // 1920 becomes 80.
  out.position = static_cast<int32_t>(static_cast<int64_t>(std::trunc(base + b + b * swing)) % length);
  // Mirrored after the remainder, so the result stays inside the frame: 80 becomes 1839 at width
  // 1920.
  if (horizontal && p->dirh) out.position = w - 1 - out.position;
  const int32_t c = p->v12 / 2;
  const double pulse = osc_sin(now - static_cast<int64_t>(p->v13) * i, osc_period(p->v11));
  // The sum can pass 255. With v10 100 and v12 128 it swings over 100..228, but the default 255
  // and 128 give 255..383, which the clamp holds at 255.
  out.level = clamp_i32(trunc_i32(p->v10 + c + c * pulse), 0, 255);
  return out;
}

void picliner_draw(const picliner_params* p, const picture* pic, uint32_t* frame, uint32_t* keep, int32_t now) {
  const int32_t w = frame_width, h = frame_height;
  const int64_t pixels = static_cast<int64_t>(w) * h;
  // The kept frame is laid down before the lines and stored again after both passes, so lines pile
  // up over time. keep can be null even with keep_bg on.
  if (p->keep_bg && keep) frame_copy_pixels(frame, keep, pixels);
  if (p->hor)
    for (int32_t i = 0; i < p->v1; i++) {
      const picliner_line l = picliner_line_of(p, pic, true, i, now);
      // The source column follows the line's own column, so the picture seems to stand still,
      // apart from its pan, while the lines uncover it. Wrapping repeats a picture narrower than
      // the frame.
      const int32_t sx = wrap(static_cast<int64_t>(l.pan_x) + l.position, pic->width);
      const int32_t sy = wrap(l.pan_y, pic->height);
      blit_picture_alpha(frame, l.position, 0, 1, h, pic, sx, sy, 1, 0, static_cast<uint8_t>(l.level));
    }
  if (p->ver)
    for (int32_t i = 0; i < p->v1; i++) {
      const picliner_line l = picliner_line_of(p, pic, false, i, now);
      // A strip that starts before the picture is cut at its edge.
      int32_t x = 0, y = l.position, sx = l.pan_x, rows = STRIP_ROWS, cols = w;
      int64_t sy = static_cast<int64_t>(l.pan_y) + l.position;
      // The target moves by what is cut off: pan_x -40 at width 1920 gives x 40, cols 1880 and sx
      // 0. Likewise sy -4 starts 4 rows lower and leaves 7 of the 11 rows.
      if (sx < 0) x = -sx, cols += sx, sx = 0;
      if (sy < 0) y += static_cast<int32_t>(-sy), rows += static_cast<int32_t>(sy), sy = 0;
      // Unlike the columns, strips do not wrap, so one that is cut away entirely or starts below
      // the picture's last row is skipped.
      if (cols > 0 && rows > 0 && sy < pic->height)
        blit_picture_alpha(frame, x, y, cols, rows, pic, sx, static_cast<int32_t>(sy), 1, 0,
                           static_cast<uint8_t>(l.level));
    }
  if (p->keep_bg && keep) frame_copy_pixels(keep, frame, pixels);
}

namespace {

using P = picliner_params;
const source_module picliner_module = {
    .block = &picliner_static, .block_size = sizeof(picliner_params), .needs = PICTURE_SOURCE_NEEDS,
    .startup = [](source_ctx*) { startup(); },
    .defaults = [](source_ctx* ctx) { defaults(ctx->slot); },
    .input = [](source_ctx* ctx) { if (const uint8_t key = source_key_of(ctx)) input(slot_params_of<P>(ctx), key); },
    .render = [](source_ctx* ctx) {
      const P* p = slot_params_of<P>(ctx);
      const int32_t n = picture_list_count(&picliner_pictures);
      if (n <= 0) {
        gfx_clear_frame(*ctx->frame);
        return;
      }
      // The stored position may lie beyond the present end of the list.
      const picture* pic = picture_list_at(&picliner_pictures, clamp_i32(p->picture, 0, n - 1));
      picliner_draw(p, pic, *ctx->frame, p->keep_bg ? slot_keep_frame(ctx->slot) : nullptr, engine_now);
    },
    .save = [](source_ctx* ctx) { save(slot_params_of<P>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<P>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = panel,
    .piclist = [](source_ctx*) { picture_list_add_foreign(&picliner_pictures, OWNER, picture_admit_32); },
    .picadd = [](source_ctx* ctx) {
      picture_list_add_announced(&picliner_pictures, ctx->picture_flag, ctx->picture_record, picture_admit_32);
    },
};

}  // namespace

void picliner_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(picliner_module, command, ctx); }
