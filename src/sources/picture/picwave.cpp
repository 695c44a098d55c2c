/*
 * Draws two pictures mixed in short overlapping runs whose length, source row and mix swing with
 * time. Rendering starts from the slot's kept frame when keep_bg is set, resolves both pictures,
 * lets picwave_runs draw and fill the per-row wave record, stores the result back, and then has
 * overlay trace that record as lines. Input, drawing, saving and loading work on the slot's copy
 * of the parameters, while defaults and the panel change the static block.
 */
#include "sources/picture/picwave.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "draw/lines.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/alpha_blits.h"
#include "sources/picture/oscillator.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_source.h"
#include "sources/picture/picture_steps.h"

picwave_params picwave_static;
picture_list picwave_pictures{{}, {0}, PICTURE_LIST_CAPACITY};
gui_window picwave_window;

namespace {

constexpr const char* OWNER = "picwave";

#define PW(field, kind, lo, hi) PARAM_ROW(picwave_params, field, kind, lo, hi)
// wave has no row here because picwave_runs rebuilds it on each call.
const param_row rows[] = {
    PW(v1, PARAM_INT, 0, 100000),   PW(v2, PARAM_INT, 0, 100000),  PW(v3, PARAM_INT, 0, 100000),
    PW(v4, PARAM_INT, 0, 100000),   PW(v5, PARAM_INT, 0, 100000),  PW(v6, PARAM_INT, 0, 100000),
    PW(v7, PARAM_INT, 0, 100000),   PW(v8, PARAM_INT, 0, 100000),  PW(v9, PARAM_INT, 0, 100000),
    PW(v10, PARAM_INT, -2000, 2000), PW(v11, PARAM_INT, 0, 64),     PW(v12, PARAM_INT, 0, 255),
    PW(v13, PARAM_INT, 0, 128),     PW(keep_bg, PARAM_BYTE, 0, 1), PW(overlay, PARAM_BYTE, 0, 1),
    PW(col_r, PARAM_BYTE, 0, 255),  PW(col_g, PARAM_BYTE, 0, 255), PW(col_b, PARAM_BYTE, 0, 255)};
#undef PW


void defaults() {
  picwave_params& p = picwave_static;
  // Zeroing also selects list position 0 for both pictures and empties the wave record.
  memset(&p, 0, sizeof p);
  p.v1 = 1000, p.v2 = 5, p.v3 = 10, p.v4 = 10000, p.v5 = 320, p.v6 = 7000, p.v7 = 8000, p.v8 = 8000;
  p.v9 = 200, p.v10 = 0, p.v11 = 16, p.v12 = 255, p.v13 = 16, p.cros = 128;
  p.keep_bg = 1;
  p.col_r = p.col_g = p.col_b = 255;
}

// Draws v11 chains of lines, chain i joining the wave values of rows i, i + hop, i + 2 * hop and
// so on. With hop 16 and v13 16, chain 3 samples rows 3, 19 and 35, shifts them right by 48 and
// plots them at y 8, 24 and 40.
void overlay(const picwave_params* p, uint32_t* frame) {
  const int32_t h = frame_height, hop = p->v11;
  const uint8_t colour[3] = {p->col_r, p->col_g, p->col_b};
  for (int32_t i = 0; i < hop; i++) {
    int32_t prev_x = 0, prev_y = 0;
    for (int32_t j = 0; j < h; j += hop) {
      // The sum can pass the last row: at height 1080, i = 10 and j = 1072 wrap to row 2.
      const int32_t row = (i + j) % h;
      // Rows past the record read 0.
      const int32_t wave = row < PICWAVE_WAVE_ROWS ? p->wave[row] : 0;
      const int32_t px = p->v10 + i * p->v13 + wave, py = j + hop / 2;
      // The first point has nothing to join to, and a segment that would start left of the frame
      // is left out.
      if (j > 0 && prev_x >= 0) gfx_line_aa(frame, prev_x, prev_y, px, py, colour, p->v12, 0);
      prev_x = px;
      prev_y = py;
    }
  }
}

void save(const picwave_params* p, void (*write)(const char*)) {
  picture_pair_rows_save(&picwave_pictures, p->pic1, p->pic2, rows, std::size(rows), p, write);
}

void load(picwave_params* p, const char* text) {
  picture_pair_rows_load(&picwave_pictures, text, &p->pic1, &p->pic2, rows, std::size(rows), p,
                         "Picwave: image %s not found");
}

// The window is given these widgets by address, so they must outlive the panel call.
widget_custom header;
widget_slider sliders[14];
widget_toggle toggles[2];
widget_text_menu steps[2];
widget_number codes[2];
widget_link colour_link;

void picwave_step1(int32_t entry) {
  picture_code_menu_step(&picwave_pictures, &picwave_static.pic1, entry);
}
void picwave_step2(int32_t entry) {
  picture_code_menu_step(&picwave_pictures, &picwave_static.pic2, entry);
}
void picwave_take_colour() { panel_colour_take(&picwave_static.col_r, &picwave_static.col_g, &picwave_static.col_b); }

void panel(source_ctx* ctx) {
  picwave_params& p = picwave_static;
  // An empty list makes this -1, which leaves only the slot output codes to pick.
  const int32_t top = picture_list_count(&picwave_pictures) - 1;
  codes[0] = {"", PICTURE_CODE_MIN, top, &p.pic1, -1, "^HELP^", 0};
  codes[1] = {"", PICTURE_CODE_MIN, top, &p.pic2, -1, "^HELP^", 0};
  gui_window* w = &picwave_window;
  panel_window_begin(w, "PICWAVE", &header);
  const panel_bar bars[14] = {
      {1, 0, " v1", 4, 1, 5000, &p.v1},    {6, 0, " v2", 4, 1, 50, &p.v2},           {11, 0, " v3", 4, 0, 255, &p.v3},
      {16, 0, " v4", 4, 1, 20000, &p.v4},  {21, 0, " v5", 4, 64, 2048, &p.v5},       {26, 0, " v6", 4, 1, 20000, &p.v6},
      {31, 0, " v7", 4, 1, 20000, &p.v7},  {36, 0, " v8", 4, 1, 20000, &p.v8},       {41, 0, " v9", 4, 0, 400, &p.v9},
      {6, 12, "cros", 4, 0, 255, &p.cros}, {26, 12, "shft", 4, -2000, 2000, &p.v10}, {31, 12, "hop", 4, 0, 64, &p.v11},
      {36, 12, "alfa", 4, 0, 255, &p.v12}, {41, 12, "xmul", 4, 0, 255, &p.v13}};
  panel_add_bars(w, sliders, bars, 14);
  toggles[0] = PANEL_TOGGLE(&p.overlay, "overlay");
  window_add_item(w, 1, 11, &toggles[0], item_toggle);
  toggles[1] = PANEL_TOGGLE(&p.keep_bg, "keep bg");
  window_add_item(w, 1, 10, &toggles[1], item_toggle);
  void (*const choose[2])(int32_t) = {picwave_step1, picwave_step2};
  for (int i = 0; i < 2; i++) {
    steps[i] = panel_prev_next(choose[i]);
    window_add_item(w, 20, 10 + i, &steps[i], item_text_menu);
    window_add_item(w, 30, 10 + i, &codes[i], item_number);
  }
  colour_link = {"col", picwave_take_colour, ""};
  window_add_item(w, 43, 21, &colour_link, item_link);
  ctx->panel = w;
  window_create_items(w);
}

}  // namespace

// The slow swing c covers 0 to 200 and the ripple adds 0 to 54, before cros shifts the sum and the
// clamp cuts it. With c = 100, r = 0 and cros = 128 the level is 100 + 27 + 128 = 255. Each row
// moves the ripple's phase by about 3.19 radians, just over half a turn, so neighbouring rows
// swing almost oppositely. The sum is 64-bit so that a large cros cannot overflow it.
int32_t picwave_level(const picwave_params* p, int32_t row, int32_t now) {
  const int32_t c = trunc_i32(100 + 100 * osc_sin(now, osc_period(p->v1)));
  const double r = std::sin(((now % 100) + 3 * row) * OSC_TWO_PI / 100 + 3 * row);
  return clamp_i32(static_cast<int64_t>(trunc_i32(c + 27 + 27 * r)) + p->cros, 0, 255);
}

int64_t picwave_runs(picwave_params* p, const picture* pic1, bool with_alpha1, const picture* pic2,
                     bool with_alpha2, uint32_t* frame, int32_t now) {
  const int32_t h = frame_height;
  const int32_t w1 = pic1->width;
  const int32_t e = pic2->height - h > 0 ? pic2->height - h : 0;
  // A quarter of the rows by which the second picture exceeds the frame. For heights 1080 and 720,
  // e is 360 and q is 90, so a swing of -2 to 2 reads from row + 0 to row + 360, still inside that
  // picture.
  const int32_t q = (e / 2) / 2;
  // Cleared before the early return, so overlay does not trace an older walk after it.
  memset(p->wave, 0, sizeof p->wave);
  if (h <= 0 || w1 <= 0) return 0;
  const int32_t v4 = osc_period(p->v4), v6 = osc_period(p->v6);
  const int32_t v7 = osc_period(p->v7), v8 = osc_period(p->v8);
  const int32_t a = p->v5 / 2;
  const int32_t sway = trunc_i32(p->v9 * osc_sin(now, v6));
  int64_t x = 0, y = 0, start = 0, lag1 = 0, lag2 = 0, runs = 0;
  while (y < h) {
    // The step is a + a * sine: with v5 at 320 it swings between 0 and 320 pixels.
    const int64_t next = trunc_i32(x + a + a * osc_sin(now - lag1, v4));
    // A step below one pixel counts as one, so every frame's walk ends.
    x = next > x ? next : x + 1;
    // The cursor wraps at the first picture's width: at width 640, x = 700 becomes 60 one row
    // down. A step wider than the picture can make k more than 1 and skip rows.
    if (x >= w1) {
      const int64_t k = x / w1;
      x -= k * w1;
      y += k;
    }
    // The wrap may have carried y past the last row.
    if (y < h) {
      const int32_t row = static_cast<int32_t>(y);
      const int32_t lev = picwave_level(p, row, now);
      // A running average in which the latest run weighs half. With sway 10, starts of 0 and then
      // 100 give 5 and then (100 + 5 + 10) >> 1 = 57. The unsigned sum avoids signed overflow.
      if (row < PICWAVE_WAVE_ROWS)
        p->wave[row] = static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(p->wave[row]) +
                                            static_cast<uint32_t>(sway)) >> 1;
      const double swing = osc_sin(now - lag1, v7) + osc_sin(now - lag2, v8);
      const int32_t sy = clamp_i32(trunc_i32(swing * q + row + 2 * q), 0, INT32_MAX);
      const int32_t n = static_cast<int32_t>(x - start + 1);
      // sway moves only the destination; the source column stays at start.
      const int32_t dx = static_cast<int32_t>(start) + sway, sx = static_cast<int32_t>(start);
      // Order matters: the second picture goes down first, and the first is blended over it at the
      // complementary level.
      blit_alpha_lut(frame, dx, row, n, 1, pic2, sx, sy, with_alpha2, 0, static_cast<uint8_t>(lev));
      blit_alpha_lut(frame, dx, row, n, 1, pic1, sx, sy, with_alpha1, 0, static_cast<uint8_t>(255 - lev));
      // The next run begins 20 pixels back, overlapping this one: x = 300 gives 280, and x = 15
      // gives 0.
      start = x - 20 > 0 ? x - 20 : 0;
      runs++;
    }
    // Each run shifts the phases of the next, so step length and source row vary along the walk as
    // well as over time.
    lag1 += p->v2;
    lag2 += p->v3;
  }
  return runs;
}

namespace {

using P = picwave_params;

void render(P* p, source_ctx* ctx) {
  uint32_t* frame = *ctx->frame;
  // Without keep_bg both copies are skipped and the runs draw over whatever the frame already
  // holds.
  uint32_t* keep = p->keep_bg ? slot_keep_frame(ctx->slot) : nullptr;
  const int64_t pixels = static_cast<int64_t>(frame_width) * frame_height;
  if (keep) frame_copy_pixels(frame, keep, pixels);
  picture pic1{}, pic2{};
  if (picture_list_resolve(&picwave_pictures, ctx->slot, p->pic1, &pic1) &&
      picture_list_resolve(&picwave_pictures, ctx->slot, p->pic2, &pic2))
    picwave_runs(p, &pic1, p->pic1 >= 0, &pic2, p->pic2 >= 0, frame, engine_now);
  // Stored before the overlay is drawn, so its lines do not build up in the kept background.
  if (keep) frame_copy_pixels(keep, frame, pixels);
  if (p->overlay && p->v11 > 0) overlay(p, frame);
}

const source_module picwave_module = {
    .block = &picwave_static, .block_size = sizeof(picwave_params), .needs = PICTURE_SOURCE_NEEDS,
    .defaults = [](source_ctx* ctx) {
      defaults();
      source_slot_frames_clear(ctx->slot);
    },
    .input = [](source_ctx* ctx) {
      if (const uint8_t key = source_key_of(ctx)) {
        P* p = slot_params_of<P>(ctx);
        picture_pair_key(&picwave_pictures, key, &p->pic1, &p->pic2);
      }
    },
    .render = [](source_ctx* ctx) { render(slot_params_of<P>(ctx), ctx); },
    .save = [](source_ctx* ctx) { save(slot_params_of<P>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<P>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = panel,
    .piclist = [](source_ctx*) { picture_list_add_foreign(&picwave_pictures, OWNER, picture_admit_32); },
};

}  // namespace

void picwave_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(picwave_module, command, ctx); }
