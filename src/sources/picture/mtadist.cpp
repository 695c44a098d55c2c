/*
 * Draws every frame column from a single picture column, stretching a band of picture rows over
 * the frame height. mtadist_render first fills per-slot column tables with a band height, a folded
 * picture column and a fixed-point row position, so that the pass over the pixels has only to look
 * up and step. The values from fft_values set how many neighbouring columns share one spectrum
 * entry, and they push both the second oscillator and the sideways offset. Keys, parameter lines
 * and the panel change the same parameters through the handlers in the module table.
 */
#include "sources/picture/mtadist.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/text_fields.h"
#include "draw/pixels.h"
#include "gui/gui_windows.h"
#include "picture/image_cache.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_source.h"

mtadist_param_block mtadist_params;
picture_list mtadist_picture_list = {{}, {0}, MTADIST_LIST_MAX};

namespace {

using D = mtadist_param_block;
constexpr double TWO_PI = 6.283185306;

// build_panel reads these ranges by index, so a row moved or added here needs the same change in
// its places and fields arrays. It also uses max as it stands, so a frame-size marker that
// param_rows_load would resolve does not suit this table.
const param_row rows[] = {
    PARAM_ROW(D, div1_add, PARAM_INT, 0, 64),       PARAM_ROW(D, div1_mul, PARAM_INT, 0, 4096),
    PARAM_ROW(D, div2_add, PARAM_INT, 0, 64),       PARAM_ROW(D, div2_mul, PARAM_INT, 0, 4096),
    PARAM_ROW(D, time1, PARAM_INT, 1, 60000),       PARAM_ROW(D, time1_mul, PARAM_INT, 0, 64),
    PARAM_ROW(D, time1_amp, PARAM_INT, 0, 2048),    PARAM_ROW(D, time2, PARAM_INT, 1, 60000),
    PARAM_ROW(D, time2_amp, PARAM_INT, 0, 2048),    PARAM_ROW(D, time2_fft_mul, PARAM_INT, 1, 30000),
    PARAM_ROW(D, hor_shift_speed, PARAM_INT, 1, 128), PARAM_ROW(D, hor_fft_mul, PARAM_INT, 0, 60000),
};
constexpr size_t ROW_COUNT = sizeof rows / sizeof rows[0];

const D DEFAULTS = {10, 256, 0, 256, 4000, 3, 360, 6000, 360, 5, 25, 5, 0};

// Per-slot column tables, sized to the frame width (grown, never shrunk).
struct column_tables {
  std::vector<int32_t> band, column;
  std::vector<int64_t> step, row;
};
column_tables slot_tables[SLOT_COUNT];

// The louder the spectrum as a whole, the larger the divisor and the more columns share one entry:
// with mul 256, add 10 and a sum of 4 the result is 14, so columns 0 to 13 all read entry 0. The
// floor of 1 keeps spectrum_at from dividing by zero.
int32_t spectrum_divider(int32_t mul, int32_t add, float sum) {
  const int32_t d = trunc_i32(static_cast<float>(mul * (1.0f / 256) * sum + static_cast<float>(add)));
  return d < 1 ? 1 : d;
}

float spectrum_at(const float* F, int32_t x, int32_t d) {
  const int32_t i = x / d;
  return F[i > FFT_VALUE_COUNT - 1 ? FFT_VALUE_COUNT - 1 : i];
}

void save(const D* p, void (*writer)(const char*)) {
  picture_code_write(&mtadist_picture_list, "pic", p->pic, writer);
  param_rows_save(rows, ROW_COUNT, p, writer);
}

void load(D* p, const char* text) {
  param_line f;
  param_line_split(text, &f);
  if (strcmp(f.key, "pic") != 0) {
    param_rows_load(rows, ROW_COUNT, p, f.key, f.value);
    return;
  }
  const int32_t n = picture_list_count(&mtadist_picture_list);
  // A value naming a cached picture ends the load here even if this source's list does not hold
  // it; the current choice then stays. Only a value the cache does not know is read as a number.
  if (picture* pic = img_cache_find(f.value)) {
    const int32_t at = picture_list_find(&mtadist_picture_list, pic);
    if (at >= 0) p->pic = at;
    return;
  }
  // Slot codes -4 .. -1 load back as they are saved.
  const int32_t v = text_atoi(f.value);
  if (v >= PICTURE_CODE_MIN && v < n) p->pic = v;
}

void input(D* p, uint8_t key) {
  const int32_t n = picture_list_count(&mtadist_picture_list);
  if (key == 'Q') p->pic = picture_code_back(p->pic, n);
  if (key == 'W') p->pic = picture_code_on(p->pic, n);
}

// Render reads pixels as 32-bit words, hence type 2. The height test keeps the picture's spare
// height over the frame, the middle value of the band, from going negative for listed pictures.
bool admit(const picture* pic) {
  return pic->type == 2 && pic->width >= frame_width && pic->height >= frame_height;
}

gui_window mtadist_window;

void build_panel(source_ctx* ctx) {
  panel_window_begin(&mtadist_window, "BLACK");
  D& p = mtadist_params;
  static widget_custom header;
  static widget_slider sliders[12];
  static widget_number number;
  panel_header_add(&mtadist_window, &header);
  static const struct {
    int x, y;
    const char* label;
  } places[12] = {{1, 0, "d1a"},  {5, 0, "d1m"},  {9, 0, "d2a"},  {13, 0, "d2m"}, {17, 0, "t_1"}, {21, 0, "t1m"},
                  {25, 0, "t1a"}, {29, 0, "t_2"}, {33, 0, "t2a"}, {37, 0, "t2m"}, {1, 10, "h_s"}, {5, 10, "hfm"}};
  // The panel lists the fields in the block's order with the load ranges.
  int32_t* fields[12] = {&p.div1_add, &p.div1_mul,  &p.div2_add,      &p.div2_mul,        &p.time1,          &p.time1_mul,
                         &p.time1_amp, &p.time2,    &p.time2_amp,     &p.time2_fft_mul,   &p.hor_shift_speed, &p.hor_fft_mul};
  for (int i = 0; i < 12; ++i) {
    sliders[i] = panel_slider(places[i].label, 3, 8, rows[i].min, rows[i].max, fields[i]);
    window_add_item(&mtadist_window, places[i].x, places[i].y, &sliders[i], item_slider);
  }
  number = {"", -4, picture_list_count(&mtadist_picture_list) - 1, &p.pic, -1, "^HELP^", 0};
  window_add_item(&mtadist_window, 20, 10, &number, item_number);
  ctx->panel = &mtadist_window;
  window_create_items(&mtadist_window);
}

}  // namespace

// Mirrors v at zero and once at the right edge, then repeats the mirrored run. For pw 100, 130
// gives 199 - 130 = 69, while 250 gives -51 and one added width makes it 49. Widening to 64 bits
// first lets even the lowest int32_t be negated.
int32_t mtadist_fold(int32_t v, int32_t pw) {
  if (pw <= 0) return 0;
  int64_t c = v < 0 ? -static_cast<int64_t>(v) : v;
  if (c >= pw) c = 2 * static_cast<int64_t>(pw) - 1 - c;
  if (c < 0) c += ((-c + pw - 1) / pw) * pw;
  return static_cast<int32_t>(c);
}

void mtadist_render(source_ctx* ctx) {
  const D* p = slot_params_of<D>(ctx);
  if (!p || !ctx->frame || !*ctx->frame) return;
  uint32_t* T = *ctx->frame;
  const int s = ctx->slot;
  const int32_t W = frame_width, H = frame_height;
  picture pic{};
  if (picture_list_count(&mtadist_picture_list) == 0 || s >= SLOT_COUNT ||
      !picture_list_resolve(&mtadist_picture_list, s, p->pic, &pic) || pic.type != 2) {
    gfx_clear_frame(T);
    return;
  }
  const int32_t pw = pic.width, ph = pic.height;
  const int32_t now = engine_now;
  const float* F = fft_values();
  float sum = 0.0f;
  for (int i = 0; i < FFT_VALUE_COUNT; ++i) sum += F[i];
  const int32_t d1 = spectrum_divider(p->div1_mul, p->div1_add, sum);
  const int32_t d2 = spectrum_divider(p->div2_mul, p->div2_add, sum);
  const int32_t speed = p->hor_shift_speed >= 1 ? p->hor_shift_speed : 1;
  const int32_t t1 = p->time1 >= 1 ? p->time1 : 1, t2 = p->time2 >= 1 ? p->time2 : 1;
  const int32_t shift = (now / speed) % pw;
  column_tables& tab = slot_tables[s];
  // Only band's size is tested, so the four vectors must always grow together.
  if (tab.band.size() < static_cast<size_t>(W)) {
    tab.band.resize(W);
    tab.column.resize(W);
    tab.step.resize(W);
    tab.row.resize(W);
  }
  for (int32_t x = 0; x < W; ++x) {
    // Each column runs time1_mul milliseconds ahead of its left neighbour, which turns the
    // oscillation into a travelling wave: at the default 3, column 100 leads column 0 by 300 ms.
    const int32_t a1 = static_cast<int32_t>((static_cast<int64_t>(p->time1_mul) * x + now) % t1);
    const double s1 = std::sin(a1 * TWO_PI / t1);
    const int64_t f2 = trunc_i32(spectrum_at(F, x, d1) * static_cast<float>(p->time2_fft_mul));
    const int32_t a2 = static_cast<int32_t>((f2 + now) % t2);
    const double s2 = std::sin(a2 * TWO_PI / t2);
    int32_t h = trunc_i32(s1 * p->time1_amp + static_cast<double>(ph - H) + s2 * p->time2_amp);
    // The upper limit comes second so that it wins for a picture under 33 rows. With 1200 picture
    // rows, 1080 frame rows and both amplitudes 360, the raw height swings between -600 and 840
    // and is held to 32 at the bottom.
    if (h < 32) h = 32;
    if (h >= ph - 1) h = ph - 1;
    const int64_t v = static_cast<int64_t>(trunc_i32(spectrum_at(F, x, d2) * static_cast<float>(p->hor_fft_mul))) +
                      shift + x;
    tab.band[x] = h < 0 ? 0 : h;
    tab.column[x] = mtadist_fold(clamp_i32(v, INT32_MIN + 1, INT32_MAX), pw);
  }
  // Each column steps through its band in 16.16 fixed point; walking the
  // frame row by row keeps the writes in order.
  for (int32_t x = 0; x < W; ++x) {
    const int32_t h = tab.band[x];
    // The step is rounded down and the band is centred, so the last row read stays below (ph - h)
    // / 2 + h and thus inside the picture. A band of 540 rows on a 1080-row frame steps by 32768,
    // showing each picture row twice. The pixel pass advances row, so it has to be set afresh on
    // every render.
    tab.step[x] = (static_cast<int64_t>(h) * 65536) / H;
    tab.row[x] = static_cast<int64_t>((ph - h) / 2) * 65536;
  }
  const uint32_t* src = reinterpret_cast<const uint32_t*>(pic.pixels);
  uint32_t* out = T;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x, ++out) {
      *out = src[(tab.row[x] >> 16) * pw + tab.column[x]];
      tab.row[x] += tab.step[x];
    }
}

namespace {

const source_module mtadist_module = {
    .block = &mtadist_params, .block_size = sizeof mtadist_params, .needs = PICTURE_SOURCE_NEEDS,
    .defaults = [](source_ctx*) { mtadist_params = DEFAULTS; },
    .input = [](source_ctx* ctx) { if (const uint8_t key = source_key_of(ctx)) input(slot_params_of<D>(ctx), key); },
    .render = [](source_ctx* ctx) { mtadist_render(ctx); },
    .save = [](source_ctx* ctx) { save(slot_params_of<D>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<D>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = build_panel,
    .piclist = [](source_ctx*) { picture_list_add_foreign(&mtadist_picture_list, "mtadist", admit); },
};

}  // namespace

void mtadist_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(mtadist_module, command, ctx); }
