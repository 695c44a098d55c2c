/*
 * Adds two tables of summed sine waves, each read through its own moving window, and uses the sum
 * to pick a colour from a gradient. Startup allocates and fills the tables, which all slots share.
 * A render first carries out pending rebuilds, then works out the window offsets from the engine
 * clock, builds the gradient and writes the frame row by row. Rebuilds hold tables_lock alone and
 * drawing holds it shared, so the two steps must not overlap within one render.
 */
#include "sources/generated/plasma.h"

#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "sources/generated/generated_common.h"

plasma_params plasma_static;
picture plasma_tables[2];

namespace {

// Renders read the tables under a shared lock; a rebuild takes it alone, so
// no worker ever reads a table while another rewrites it.
std::shared_mutex tables_lock;

struct wave_set {
  // The s values are starting phases and the p values the phase added per pixel, x along the
  // columns and y along the rows. The order matters: waves_of fills it from eight consecutive
  // floats of the block.
  float s1x, s2x, s1y, s2y, p1x, p2x, p1y, p2y;
};
// Startup builds from these sets and not from the parameter block, whose wave values reach a table
// only through a rebuild request.
constexpr wave_set startup_sets[2] = {
    {1.520796f, 3.141593f, 0.785398f, 4.86239f, 0.02f, 0.011f, 0.009f, 0.019f},
    {2.094395f, 3.783369f, 0.950607f, 1.791177f, 0.0143f, 0.0201f, 0.00023f, 0.001f},
};

// The caller must hold tables_lock exclusively, since the table is rewritten in place. A table
// without pixels is left alone.
void build_from(int index, const wave_set& w) {
  uint8_t* table = plasma_tables[index].pixels;
  if (!table) return;
  plasma_table_build(table, w.s1x, w.s2x, w.s1y, w.s2y, w.p1x, w.p2x, w.p1y, w.p2y);
}

wave_set waves_of(const plasma_params& p, int index) {
  // Reads the eight wave values as an array from the first one on, so those members must stay
  // adjacent and in wave_set order.
  const float* f = index == 0 ? &p.plasma1_s1x : &p.plasma2_s1x;
  return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
}

void startup() {
  std::unique_lock<std::shared_mutex> hold(tables_lock);
  for (int i = 0; i < 2; ++i) {
    picture_alloc8(&plasma_tables[i], PLASMA_SIZE, PLASMA_SIZE);
    build_from(i, startup_sets[i]);
  }
}

void defaults() {
  plasma_params& p = plasma_static;
  p.colour2[0] = p.colour2[1] = p.colour2[2] = 255;
  p.plasma1_tx = 3000;
  p.plasma1_ty = 4000;
  p.plasma2_tx = 2000;
  p.plasma2_ty = 5000;
  p.plasma1_s1x = 1.5707964f;
  p.plasma1_s2x = 3.1415927f;
  p.plasma1_s1y = 0.7853982f;
  p.plasma1_s2y = 4.712389f;
  p.plasma1_p1x = 0.016f;
  p.plasma1_p2x = 0.01f;
  p.plasma1_p1y = 0.0013f;
  p.plasma1_p2y = 0.015f;
  p.plasma2_s1x = 2.0943952f;
  p.plasma2_s2x = 3.7233691f;
  p.plasma2_s1y = 0.9106066f;
  p.plasma2_s2y = 1.7511772f;
  p.plasma2_p1x = 0.0133f;
  p.plasma2_p2x = 0.0111f;
  p.plasma2_p1y = 0.00023f;
  p.plasma2_p2y = 0.01005f;
}

// ------------------------------------------------------------ lines

struct line_row {
  const char* name;
  size_t offset;
  bool is_float;
};
// The member name doubles as the saved key, so renaming a member changes the line format. The flag
// must match the member's type, because save and load copy the four bytes by it.
#define FLOAT_ROW(f) {#f, offsetof(plasma_params, f), true}
#define INT_ROW(f) {#f, offsetof(plasma_params, f), false}
constexpr line_row line_rows[20] = {
    FLOAT_ROW(plasma1_s1x), FLOAT_ROW(plasma1_s2x), FLOAT_ROW(plasma1_s1y), FLOAT_ROW(plasma1_s2y),
    FLOAT_ROW(plasma1_p1x), FLOAT_ROW(plasma1_p2x), FLOAT_ROW(plasma1_p1y), FLOAT_ROW(plasma1_p2y),
    FLOAT_ROW(plasma2_s1x), FLOAT_ROW(plasma2_s2x), FLOAT_ROW(plasma2_s1y), FLOAT_ROW(plasma2_s2y),
    FLOAT_ROW(plasma2_p1x), FLOAT_ROW(plasma2_p2x), FLOAT_ROW(plasma2_p1y), FLOAT_ROW(plasma2_p2y),
    INT_ROW(plasma1_tx),    INT_ROW(plasma1_ty),    INT_ROW(plasma2_tx),    INT_ROW(plasma2_ty),
};
#undef FLOAT_ROW
#undef INT_ROW

void save(const plasma_params* p, void (*write_line)(const char*)) {
  if (!write_line) return;
  // Large enough for the widest float: 11 characters of name, a comma, a sign, 39 digits, a point,
  // 6 decimals and the terminator make 60 bytes.
  char line[96];
  const uint8_t* block = reinterpret_cast<const uint8_t*>(p);
  for (const line_row& row : line_rows) {
    if (row.is_float) {
      float v;
      memcpy(&v, block + row.offset, 4);
      // Six decimals are kept, so 0.00023 is written as 0.000230 and anything finer is lost.
      snprintf(line, sizeof line, "%s,%f", row.name, static_cast<double>(v));
    } else {
      int32_t v;
      memcpy(&v, block + row.offset, 4);
      snprintf(line, sizeof line, "%s,%d", row.name, v);
    }
    write_line(line);
  }
}

void load(plasma_params* p, const char* line) {
  const generated::line_fields parts(line);
  const char* key = parts.key;
  const char* value = parts.value;
  uint8_t* block = reinterpret_cast<uint8_t*>(p);
  for (const line_row& row : line_rows) {
    if (strcmp(key, row.name) != 0) continue;
    if (row.is_float) {
      // Text that is no number gives 0, and strtod also accepts nan and inf, which
      // plasma_table_build copes with. Nothing is clamped here; a period below 1 is raised when it
      // is used.
      float v = static_cast<float>(strtod(value, nullptr));
      memcpy(block + row.offset, &v, 4);
    } else {
      int32_t v = text_atoi(value);
      memcpy(block + row.offset, &v, 4);
    }
    return;
  }
}

// ------------------------------------------------------------ drawing

double angle_of(int32_t t, int32_t period) {
  period = generated::period_at_least_1(period);
  // The remainder is taken on integers, so precision does not fade as the clock grows. With t =
  // 4500 and a period of 3000 it is 1500, which gives pi.
  return generated::TWO_PI * static_cast<double>(t % period) / period;
}

void rebuild_requests(plasma_params* p) {
  // The common case of no request returns without touching the lock, so renders do not wait for
  // each other here.
  if (!p->rebuild1 && !p->rebuild2) return;
  std::unique_lock<std::shared_mutex> hold(tables_lock);
  if (p->rebuild1) {
    build_from(0, waves_of(*p, 0));
    // Clearing the flag makes one request cause one build. The table is shared, so the new waves
    // show in every slot that draws plasma.
    p->rebuild1 = 0;
  }
  if (p->rebuild2) {
    build_from(1, waves_of(*p, 1));
    p->rebuild2 = 0;
  }
}

// Replaces a row of a table that has no pixels. It is a full row long, so the same column indices
// remain valid.
uint8_t zero_row[PLASMA_SIZE];

const uint8_t* table_row(int index, int32_t row) {
  const uint8_t* t = plasma_tables[index].pixels;
  // Rows wrap round the table, so a frame taller than the table repeats it.
  return t ? t + static_cast<size_t>(row % PLASMA_SIZE) * PLASMA_SIZE : zero_row;
}

// One row whose windows lie inside the tables. The frame is written with
// streaming stores: it is far larger than the caches, and the pixels are not
// read back here.
void row_inside(uint32_t* out, const uint8_t* a, const uint8_t* b, int32_t W, const uint32_t* gradient) {
  int32_t c = 0;
  // The streaming store needs an address aligned to 16 bytes, so up to three pixels are written
  // singly until the pointer reaches one.
  for (; c < W && (reinterpret_cast<uintptr_t>(out + c) & 15) != 0; ++c) out[c] = gradient[a[c] + b[c]];
  for (; c + 4 <= W; c += 4) {
    const __m128i four = _mm_setr_epi32(static_cast<int>(gradient[a[c] + b[c]]),
                                        static_cast<int>(gradient[a[c + 1] + b[c + 1]]),
                                        static_cast<int>(gradient[a[c + 2] + b[c + 2]]),
                                        static_cast<int>(gradient[a[c + 3] + b[c + 3]]));
    _mm_stream_si128(reinterpret_cast<__m128i*>(out + c), four);
  }
  // The last one to three pixels do not fill a group of four.
  for (; c < W; ++c) out[c] = gradient[a[c] + b[c]];
}

void render(source_ctx* ctx, plasma_params* p) {
  uint32_t* frame = generated::render_target(ctx);
  if (!frame) return;
  // Must come before the shared lock below: a rebuild takes the same mutex exclusively, and a
  // thread already holding it shared would block on itself.
  rebuild_requests(p);
  const int32_t W = frame_width, H = frame_height;
  const plasma_windows o = plasma_window_offsets(*p, engine_now);
  const int32_t ox1 = o.ox1, oy1 = o.oy1, ox2 = o.ox2, oy2 = o.oy2;
  uint32_t gradient[257];
  plasma_gradient(*p, gradient);
  std::shared_lock<std::shared_mutex> hold(tables_lock);
  // Checks the columns only, because table_row already wraps the rows. When either window crosses
  // the right edge, the slower loop wraps each column.
  const bool inside = ox1 + W <= PLASMA_SIZE && ox2 + W <= PLASMA_SIZE;
  for (int32_t r = 0; r < H; ++r) {
    const uint8_t* a = table_row(0, oy1 + r);
    const uint8_t* b = table_row(1, oy2 + r);
    uint32_t* out = frame + static_cast<int64_t>(r) * W;
    if (inside) {
      row_inside(out, a + ox1, b + ox2, W, gradient);
    } else {
      for (int32_t c = 0; c < W; ++c) out[c] = gradient[a[(ox1 + c) % PLASMA_SIZE] + b[(ox2 + c) % PLASMA_SIZE]];
    }
  }
  // Streaming stores are weakly ordered. The fence completes them before any later store, such as
  // one that tells another thread the frame is ready.
  _mm_sfence();
}

// ------------------------------------------------------------ panel

gui_window window;
widget_custom header;
widget_colour_picker pickers[2];
widget_slider sliders[4];
widget_float floats[16];
widget_text_menu gen_menu;

void panel(source_ctx* ctx) {
  plasma_params& p = plasma_static;
  window_init(&window, "BLACK", 0, 0, 0, 0);
  panel_header_add(&window, &header);
  int32_t* colours[2] = {p.colour1, p.colour2};
  for (int i = 0; i < 2; ++i) {
    // The colour arrays hold blue first, so the indices run backwards to give the picker red,
    // green, blue.
    pickers[i] = panel_colour_picker(&colours[i][2], &colours[i][1], &colours[i][0]);
    window_add_item(&window, i == 0 ? 1 : 10, 1, &pickers[i], item_colour_picker);
  }
  static const char* const slider_labels[4] = {"tx", "ty", "tx", "ty"};
  static const int32_t slider_x[4] = {1, 4, 10, 14};
  int32_t* periods[4] = {&p.plasma1_tx, &p.plasma1_ty, &p.plasma2_tx, &p.plasma2_ty};
  for (int i = 0; i < 4; ++i) {
    sliders[i] = panel_slider(slider_labels[i], 2, 8, 200, 20000, periods[i]);
    window_add_item(&window, slider_x[i], 10, &sliders[i], item_slider);
  }
  static const char* const float_labels[8] = {"#02#~169~s1x", "#02#~169~s2x", "#02#~169~s1y", "#02#~169~s2y",
                                              "#02#~169~p1x", "#02#~169~p2x", "#02#~169~p1y", "#02#~169~p2y"};
  float* values[2] = {&p.plasma1_s1x, &p.plasma2_s1x};
  for (int table = 0; table < 2; ++table)
    for (int i = 0; i < 8; ++i) {
      widget_float& f = floats[table * 8 + i];
      f = {};
      f.label = float_labels[i];
      // The first four values are starting phases, up to a full turn; the other four are steps per
      // pixel and need a finer range.
      const bool phase = i < 4;
      f.min = phase ? 0.1f : 0.001f;
      f.max = phase ? 6.283185f : 1.0f;
      f.step = phase ? 0.01f : 0.001f;
      f.value = values[table] + i;
      f.last = -1.0f;
      f.help = "";
      window_add_item(&window, table == 0 ? 18 : 28, 1 + i, &f, item_float);
    }
  gen_menu =
      panel_text_menu(plasma_rebuild_request, {{0, 0, "#09#~133~gen1~134~", ""}, {6, 0, "#09#~133~gen2~134~", ""}});
  window_add_item(&window, 18, 10, &gen_menu, item_text_menu);
  ctx->panel = &window;
  window_create_items(&window);
}

}  // namespace

void plasma_table_build(uint8_t* table, float s1x, float s2x, float s1y, float s2y, float p1x, float p2x, float p1y,
                        float p2y) {
  // The column waves are the same on every row: their sines once per build.
  static thread_local double column1[PLASMA_SIZE], column2[PLASMA_SIZE];
  // The phases grow by repeated float addition. Computing them as start + c * step would round
  // differently and change the tables slightly.
  float x1 = s1x, x2 = s2x;
  for (int c = 0; c < PLASMA_SIZE; ++c) {
    column1[c] = 16.0 * std::sin(static_cast<double>(x1));
    column2[c] = 16.0 * std::sin(static_cast<double>(x2));
    x1 += p1x;
    x2 += p2x;
  }
  float y1 = s1y, y2 = s2y;
  for (int r = 0; r < PLASMA_SIZE; ++r) {
    const double row1 = 16.0 * static_cast<double>(sinf(y1));
    const double row2 = 16.0 * static_cast<double>(sinf(y2));
    uint8_t* out = table + static_cast<size_t>(r) * PLASMA_SIZE;
    for (int c = 0; c < PLASMA_SIZE; ++c) {
      // 0..128 for any finite parameters; a loaded nan or inf gives 0.
      const double v = 64.0 + column1[c] + column2[c] + row1 + row2;
      // Four waves of amplitude 16 around 64 span 0 to 128, and the fraction is cut off. With both
      // column waves at their peak and both row waves at zero the value is 96.
      out[c] = v >= 0.0 && v <= 128.0 ? static_cast<uint8_t>(static_cast<int32_t>(v)) : 0;
    }
    y1 += p1y;
    y2 += p2y;
  }
}

plasma_windows plasma_window_offsets(const plasma_params& p, int32_t t) {
  const int32_t W = frame_width, H = frame_height;
  // Frames wider or taller than the tables have no margin: their windows
  // start at 0 and wrap round the tables.
  const int32_t cx = W < PLASMA_SIZE ? (PLASMA_SIZE - W) / 2 : 0;
  const int32_t cy = H < PLASMA_SIZE ? (PLASMA_SIZE - H) / 2 : 0;
  // The window start swings by half the margin around three quarters of the free space. With 400
  // spare columns cx is 200 and hx 100, so it moves between 200 and 400 and the window still ends
  // inside the table.
  const int32_t hx = cx / 2, hy = cy / 2;
  plasma_windows o;
  o.ox1 = static_cast<int32_t>(cx + hx + hx * std::sin(angle_of(t, p.plasma1_tx)));
  o.oy1 = static_cast<int32_t>(cy + hy + hy * std::cos(angle_of(t, p.plasma1_ty)));
  o.ox2 = static_cast<int32_t>(cx + hx + hx * std::cos(angle_of(t, p.plasma2_tx)));
  o.oy2 = static_cast<int32_t>(cy + hy + hy * std::sin(angle_of(t, p.plasma2_ty)));
  return o;
}

// 257 entries: a sum of 256 (both tables at 128) reads the last colour.
void plasma_gradient(const plasma_params& p, uint32_t* gradient) {
  for (int i = 0; i < 256; ++i) {
    uint32_t word = 0;
    for (int c = 2; c >= 0; --c) {  // red, green, blue
      int32_t from = p.colour1[c], to = p.colour2[c];
      // Dividing by 256 means the second colour is not quite reached: from 0 to 255, entry 255 is
      // 255 * 255 >> 8 = 254.
      int32_t v = from + ((i * (to - from)) >> 8);
      // Red ends in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, with the top byte zero.
      // The mask keeps an out-of-range channel from spilling into its neighbour.
      word = word << 8 | (static_cast<uint32_t>(v) & 255);
    }
    gradient[i] = word;
  }
  gradient[256] = gradient[255];
}

void plasma_rebuild_request(int32_t index) {
  // Only marks the request in the module's own block; the table is built later, by a render that
  // finds the flag in its block. Other indices do nothing.
  if (index == 0) plasma_static.rebuild1 = 1;
  if (index == 1) plasma_static.rebuild2 = 1;
}

namespace {

plasma_params* params_of(source_ctx* ctx) { return generated::slot_block(ctx, &plasma_static); }

// There is no tick handler, because the window positions follow directly from the engine clock at
// render time.
const source_module plasma_module = {
    .block = &plasma_static, .block_size = sizeof(plasma_params),
    .startup = [](source_ctx*) { startup(); },
    .defaults = [](source_ctx*) { defaults(); },
    .render = [](source_ctx* ctx) { render(ctx, params_of(ctx)); },
    .save = [](source_ctx* ctx) { save(params_of(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(params_of(ctx), ctx->line); },
    .panel = panel,
};

}  // namespace

void plasma_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(plasma_module, command, ctx); }
