/*
 * Draws a layer by walking through one picture's pixels, where the low byte of each pixel read
 * decides how far the walk jumps before the next. Render resolves the picture code and passes the
 * picture to picplasma_draw, which derives a start offset and a step table for each row from the
 * engine time. The panel and the defaults work on the static block, while keys, loading, saving
 * and rendering use the block that slot_params_of returns. Listed pictures must be 32-bit, since
 * the draw reads four bytes a pixel.
 */
#include "sources/picture/picplasma.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "sources/picture/oscillator.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_source.h"

picplasma_params picplasma_static;
picture_list picplasma_pictures{{}, {0}, PICTURE_LIST_CAPACITY};
gui_window picplasma_window;

namespace {

constexpr const char* OWNER = "picplasma";

#define PP(field) PARAM_ROW(picplasma_params, field, PARAM_INT, 0, 100000)
const param_row rows[] = {PP(v1), PP(v2), PP(v3), PP(v4), PP(v5), PP(v6), PP(v7), PP(v8)};
#undef PP


void defaults() {
  picplasma_params& p = picplasma_static;
  p = {};
  p.v1 = 5000, p.v2 = 1024, p.v3 = 4, p.v4 = 3000, p.v5 = 4000, p.v6 = 16, p.v7 = 24, p.v8 = 1024;
  // Zeroing has left pic at 0, the first list entry; with nothing listed the code becomes -2, the
  // last output of slot 1.
  if (picture_list_count(&picplasma_pictures) == 0) p.pic = -2;
}

void input(picplasma_params* p, uint8_t key) {
  const int32_t n = picture_list_count(&picplasma_pictures);
  if (key == 'Q') p->pic = picture_code_back(p->pic, n);
  if (key == 'W') p->pic = picture_code_on(p->pic, n);
}

void save(const picplasma_params* p, void (*write)(const char*)) {
  char line[320];
  picture_code_save(&picplasma_pictures, "pic", p->pic, line, sizeof line);
  write(line);
  param_rows_save(rows, std::size(rows), p, write);
}

void load(picplasma_params* p, const char* text) {
  param_line l;
  param_line_split(text, &l);
  if (!strcmp(l.key, "pic"))
    picture_code_load(&picplasma_pictures, l.value, &p->pic, "Picplasma: image %s not found");
  else
    param_rows_load(rows, std::size(rows), p, l.key, l.value);
}

widget_custom header;
widget_slider sliders[8];
widget_text_menu steps;
widget_number code_item;

void step(int32_t entry) {
  const int32_t n = picture_list_count(&picplasma_pictures);
  if (entry == 0) picplasma_static.pic = picture_code_back(picplasma_static.pic, n);
  if (entry == 1) picplasma_static.pic = picture_code_on(picplasma_static.pic, n);
}

void panel(source_ctx* ctx) {
  picplasma_params& p = picplasma_static;
  // The upper bound is the count at the time the panel is built; an empty list gives -1, which
  // leaves just the slot codes -4 .. -1.
  code_item = {"", PICTURE_CODE_MIN, picture_list_count(&picplasma_pictures) - 1, &p.pic, -1, "^HELP^", 0};
  gui_window* w = &picplasma_window;
  panel_window_begin(w, "PICPLASMA", &header);
  const panel_bar bars[8] = {{1, 0, "shtt", 4, 1, 10000, &p.v1},  {6, 0, "shta", 4, 1, 2048, &p.v2},
                             {11, 0, "add", 4, 0, 64, &p.v3},     {16, 0, "sint", 4, 1, 10000, &p.v4},
                             {21, 0, "snt2", 4, 1, 10000, &p.v5}, {26, 0, "tmam", 4, 0, 64, &p.v6},
                             {31, 0, "tam2", 4, 0, 64, &p.v7},    {36, 0, "smul", 4, 0, 1024, &p.v8}};
  panel_add_bars(w, sliders, bars, 8);
  steps = panel_prev_next(step);
  window_add_item(w, 20, 10, &steps, item_text_menu);
  window_add_item(w, 20, 11, &code_item, item_number);
  ctx->panel = w;
  window_create_items(w);
}

}  // namespace

namespace {

// Every read position hangs on the byte read before it, so one row is a chain
// of dependent loads; rows are independent, so this many are walked side by
// side and their loads overlap.
constexpr int ROWS_AT_ONCE = 8;

// Triangle over the byte values: 127 and 128 both reach peak, 0 and 255 give 0. With peak 28, byte
// 64 gives 1792 / 127 = 14.
void fill_steps(int32_t* table, int32_t peak) {
  for (int k = 0; k < 128; k++) table[k] = (k * peak) / 127;
  for (int k = 128; k < 256; k++) table[k] = ((255 - k) * peak) / 127;
}

}  // namespace

void picplasma_draw(const picplasma_params* p, const picture* pic, uint32_t* frame, int32_t now) {
  const int32_t w = frame_width, h = frame_height;
  const int64_t pw = pic->width, ph = pic->height;
  const uint32_t* px = reinterpret_cast<const uint32_t*>(pic->pixels);
  const int64_t end = pw * ph;
  // Periods never divide by 0; the other values keep to their panel ranges,
  // so every step stays 1 .. 1 + 128 and no sum leaves 32 bits.
  const int32_t v1 = osc_period(p->v1), v4 = osc_period(p->v4), v5 = osc_period(p->v5);
  const int32_t v2 = clamp_i32(p->v2, 0, 2048), v3 = clamp_i32(p->v3, 0, 64), v6 = clamp_i32(p->v6, 0, 64);
  const int32_t v7 = clamp_i32(p->v7, 0, 64), v8 = clamp_i32(p->v8, 0, 1024);
  const int32_t h2 = v2 / 2;
  // With the sine in -1 .. 1 this lies in 0 .. v2: the default 1024 gives 512 + 512 * sine.
  const int32_t off = trunc_i32(h2 + h2 * osc_sin(now, v1));
  const int32_t h7 = v7 / 2;
  // Start of row y in the picture, its step table filled.
  auto start_row = [&](int32_t y, int32_t* table) {
    const int32_t h6 = (v6 * y) / 2;
    // The delay's reach grows with y, so lower rows can lag further. With v6 = 16, row 100 has h6
    // = 800 and lags 0 .. 1600 ms.
    const int32_t lag = trunc_i32(h6 + h6 * osc_sin(now, v5));
    const int32_t a = trunc_i32(h7 + h7 * osc_sin(static_cast<int64_t>(now) - lag, v4));
    // The defaults give a in 0 .. 24 and a peak of 4 .. 28; v8 scales a in 1/1024 before the base
    // v3 is added.
    fill_steps(table, v3 + ((v8 * a) >> 10));
    // Rows repeat when the layer is taller than the picture. The offset may carry the start past
    // the picture's end, which the loops catch before reading.
    return (y % ph) * pw + off;
  };
  int32_t tables[ROWS_AT_ONCE][256];
  int32_t y = 0;
  for (; y + ROWS_AT_ONCE <= h; y += ROWS_AT_ONCE) {
    int64_t r[ROWS_AT_ONCE];
    uint32_t* d[ROWS_AT_ONCE];
    for (int g = 0; g < ROWS_AT_ONCE; g++) {
      r[g] = start_row(y + g, tables[g]);
      d[g] = frame + static_cast<int64_t>(y + g) * w;
    }
    for (int32_t x = 0; x < w; x++)
      for (int g = 0; g < ROWS_AT_ONCE; g++) {
        // The test must come before the read, as both the start and the last jump can pass the
        // end. The walk then restarts at the picture's first pixel, not at the row it began on.
        if (r[g] >= end) r[g] = 0;
        const uint32_t v = px[r[g]];
        d[g][x] = v;
        r[g] += 1 + tables[g][v & 255];
      }
  }
  // Takes the h % 8 rows left over, none at 1080 and four at 724, by the same walk as the groups
  // above.
  for (; y < h; y++) {
    int64_t r = start_row(y, tables[0]);
    uint32_t* d = frame + static_cast<int64_t>(y) * w;
    for (int32_t x = 0; x < w; x++) {
      if (r >= end) r = 0;
      const uint32_t v = px[r];
      d[x] = v;
      r += 1 + tables[0][v & 255];
    }
  }
}

namespace {

using P = picplasma_params;
const source_module picplasma_module = {
    .block = &picplasma_static, .block_size = sizeof(picplasma_params), .needs = PICTURE_SOURCE_NEEDS,
    .defaults = [](source_ctx*) { defaults(); },
    .input = [](source_ctx* ctx) { if (const uint8_t key = source_key_of(ctx)) input(slot_params_of<P>(ctx), key); },
    .render = [](source_ctx* ctx) {
      const P* p = slot_params_of<P>(ctx);
      picture pic{};
      if (picture_list_resolve(&picplasma_pictures, ctx->slot, p->pic, &pic))
        picplasma_draw(p, &pic, *ctx->frame, engine_now);
    },
    .save = [](source_ctx* ctx) { save(slot_params_of<P>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<P>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = panel,
    .piclist = [](source_ctx*) { picture_list_add_foreign(&picplasma_pictures, OWNER, picture_admit_32); },
};

}  // namespace

void picplasma_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(picplasma_module, command, ctx); }
