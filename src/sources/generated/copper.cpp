/*
 * Draws up to 32 soft-edged colour bars that swing on sine waves inside a moving rectangle,
 * across, down or both. One block of parameters drives it: the fields table gives each parameter
 * its saved name, place, range and default, and the panel tables bind widgets to the same block by
 * offset. At render the rectangle is worked out first, then the background is prepared, then the
 * bars are blended over it line by line. Motion is computed from the engine clock, so apart from
 * the optional kept frame and time-distort history no animation state is carried over.
 */
#include "sources/generated/copper.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "draw/frame_convert.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "gui/gui_windows.h"
#include "mixer/time_distort.h"
#include "sources/generated/generated_common.h"

copper_params copper_static;
int32_t copper_tdistort_filled = 0;

namespace {

using generated::osc;
using generated::TWO_PI;

// FLAG and FLAG8 fields take one byte in the block and INT takes four. A row with the wrong kind
// would make field_set write over neighbouring fields or leave part of a value stale.
enum field_kind : uint8_t { FLAG, FLAG8, INT };

// One row per field, in the order of the saved lines: the row drives the
// save, the load (with its range) and the defaults.
struct field_row {
  const char* name;
  size_t offset;
  field_kind kind;  // FLAG 0..1; FLAG8 0..20000 keeping the low 8 bits; INT the range
  int32_t min, max;
  int32_t start;    // default; w and h take the frame size instead
};

// The member name becomes both the saved key and the offset, so the two cannot drift apart, but
// renaming a member also changes the key that existing parameter lines must use.
#define COPPER_FIELD(f, kind, lo, hi, start) {#f, offsetof(copper_params, f), kind, lo, hi, start}
constexpr field_row fields[] = {
    COPPER_FIELD(bar_cnt, INT, 0, 20000, 5),       COPPER_FIELD(bar_size, INT, 0, 20000, 32),
    COPPER_FIELD(time2, INT, 0, 20000, 10000),     COPPER_FIELD(amp2, INT, 0, 20000, 8),
    COPPER_FIELD(time1, INT, 0, 20000, 5000),      COPPER_FIELD(mul1, INT, 0, 20000, 500),
    COPPER_FIELD(alfa, INT, 0, 20000, 128),        COPPER_FIELD(alfa_time, INT, 0, 20000, 2000),
    COPPER_FIELD(alfa_amp, INT, 0, 20000, 0),      COPPER_FIELD(levels, INT, 0, 255, 255),
    COPPER_FIELD(dir_h, FLAG8, 0, 20000, 1),       COPPER_FIELD(dir_v, FLAG8, 0, 20000, 0),
    COPPER_FIELD(shade, FLAG8, 0, 20000, 0),       COPPER_FIELD(shade_size, INT, 0, 20000, 64),
    COPPER_FIELD(keep_bg, FLAG, 0, 1, 0),          COPPER_FIELD(clear_bg, FLAG, 0, 1, 0),
    COPPER_FIELD(erase, FLAG, 0, 1, 1),            COPPER_FIELD(time_ds, FLAG, 0, 1, 0),
    COPPER_FIELD(x, INT, 0, 20000, 0),             COPPER_FIELD(sx, INT, 0, 20000, 5000),
    COPPER_FIELD(ax, INT, 0, 20000, 0),            COPPER_FIELD(y, INT, 0, 20000, 0),
    COPPER_FIELD(sy, INT, 0, 20000, 5000),         COPPER_FIELD(ay, INT, 0, 20000, 0),
    COPPER_FIELD(w, INT, 0, 20000, 0),             COPPER_FIELD(sw, INT, 0, 20000, 5000),
    COPPER_FIELD(aw, INT, 0, 20000, 0),            COPPER_FIELD(h, INT, 0, 20000, 0),
    COPPER_FIELD(sh, INT, 0, 20000, 5000),         COPPER_FIELD(ah, INT, 0, 20000, 0),
    COPPER_FIELD(col_r, INT, 0, 20000, 128),       COPPER_FIELD(col_rs, INT, 0, 20000, 5000),
    COPPER_FIELD(col_ra, INT, 0, 20000, 32),       COPPER_FIELD(col_rm, INT, 0, 20000, 500),
    COPPER_FIELD(col_g, INT, 0, 20000, 128),       COPPER_FIELD(col_gs, INT, 0, 20000, 6000),
    COPPER_FIELD(col_ga, INT, 0, 20000, 32),       COPPER_FIELD(col_gm, INT, 0, 20000, 500),
    COPPER_FIELD(col_b, INT, 0, 20000, 128),       COPPER_FIELD(col_bs, INT, 0, 20000, 7000),
    COPPER_FIELD(col_ba, INT, 0, 20000, 32),       COPPER_FIELD(col_bm, INT, 0, 20000, 500),
};
#undef COPPER_FIELD
// The number is kept by hand: a new parameter needs its row above and a higher count here.
static_assert(sizeof fields / sizeof fields[0] == 42, "every field has a row");

int32_t field_get(const copper_params* p, const field_row& row) {
  const uint8_t* at = reinterpret_cast<const uint8_t*>(p) + row.offset;
  if (row.kind == INT) {
    int32_t v;
    memcpy(&v, at, 4);
    return v;
  }
  return *at;
}

// For the byte kinds only the low 8 bits survive: a loaded dir_h of 256 passes the 0..20000 clamp
// and is stored as 0, while 257 is stored as 1.
void field_set(copper_params* p, const field_row& row, int32_t value) {
  uint8_t* at = reinterpret_cast<uint8_t*>(p) + row.offset;
  if (row.kind == INT)
    memcpy(at, &value, 4);
  else
    *at = static_cast<uint8_t>(value);
}

void defaults() {
  copper_params& p = copper_static;
  // This loop writes 0 to w and h, so the frame size has to be assigned after it.
  for (const field_row& row : fields) field_set(&p, row, row.start);
  p.w = frame_width;
  p.h = frame_height;
}

void save(const copper_params* p, void (*write_line)(const char*)) {
  if (!write_line) return;
  char line[64];
  for (const field_row& row : fields) {
    // The longest name has 10 characters and an int needs at most 11, so a line fits well within
    // 64 bytes.
    snprintf(line, sizeof line, "%s,%d", row.name, field_get(p, row));
    write_line(line);
  }
}

void load(copper_params* p, const char* line) {
  const generated::line_fields parts(line);
  const char* key = parts.key;
  const char* value = parts.value;
  // Names are unique, so the first match ends the search; an unknown key changes nothing.
  for (const field_row& row : fields)
    if (strcmp(key, row.name) == 0) {
      field_set(p, row, text_to_int_clamped(value, row.min, row.max));
      return;
    }
}

// ------------------------------------------------------------ drawing

using rect = copper_rect;

}  // namespace

copper_rect copper_bar_rect(const copper_params& p, int32_t t) {
  const int32_t W = frame_width, H = frame_height;
  rect r;
  r.x = static_cast<int32_t>(p.x + osc(t, p.sx) * p.ax);
  r.y = static_cast<int32_t>(p.y + osc(t, p.sy) * p.ay);
  r.w = static_cast<int32_t>(p.w + osc(t, p.sw) * p.aw);
  r.h = static_cast<int32_t>(p.h + osc(t, p.sh) * p.ah);
  // Origin and size are limited separately before the overhang is cut. An origin left of the frame
  // therefore moves to 0 without narrowing the rectangle.
  r.x = r.x <= 0 ? 0 : r.x > W - 1 ? W - 1 : r.x;
  r.w = r.w <= 0 ? 0 : r.w >= W ? W : r.w;
  r.y = r.y <= 0 ? 0 : r.y > H - 1 ? H - 1 : r.y;
  r.h = r.h <= 0 ? 0 : r.h >= H ? H : r.h;
  // The origin is at most W - 1 here, so at least one column remains: x 1200 and w 400 in a 1280
  // wide frame give w 80. Later drawing relies on the rectangle lying inside the frame.
  if (r.x + r.w > W) r.w = W - r.x;
  if (r.y + r.h > H) r.h = H - r.y;
  return r;
}

namespace {

// base + range/2 + (range/2) sin(...), the bar lagging by i x lag, 0..255.
uint8_t bar_channel(int32_t t, int32_t i, int32_t base, int32_t period, int32_t range, int32_t lag) {
  // The period is a divisor twice below and may be loaded as 0.
  period = generated::period_at_least_1(period);
  // 64 bits hold the product of bar number and lag. The result may be negative: t 1000, bar 4 and
  // lag 500 give -1000, which for period 5000 is -0.2 of a turn, the same sine as 0.8.
  int64_t at = static_cast<int64_t>(t) - static_cast<int64_t>(i) * lag;
  double s = std::sin(TWO_PI * static_cast<double>(at % period) / period);
  // With base 128 and range 32 the value swings by 16 around 144, so from 128 to 160.
  int32_t v = static_cast<int32_t>(s * (range / 2) + (base + range / 2));
  return static_cast<uint8_t>(clamp_int(v, 0, 255));
}

// One line of a bar across the rectangle, at row or column `at`.
struct bar_line {
  uint32_t* frame;
  bool horizontal;
  rect r;
  int32_t shade_size;
  bool shade;

  void piece(int32_t at, int32_t from, int32_t length, const uint8_t* rgb, int32_t level) const {
    // Both ends of the line are inclusive: length 5 from 10 covers 10 to 14.
    int32_t to = from + length - 1;
    if (horizontal)
      gfx_line_blend(frame, from, at, to, at, rgb, level);
    else
      gfx_line_blend(frame, at, from, at, to, rgb, level);
  }

  void draw(int32_t at, const uint8_t* rgb, int32_t level) const {
    const int32_t start = horizontal ? r.x : r.y;
    const int32_t length = horizontal ? r.w : r.h;
    if (!shade) {
      piece(at, start, length, rgb, level);
      return;
    }
    // Each end fades over 32 steps of seg pixels, so shade_size acts in multiples of 32: 64 gives
    // seg 2 and two 64 pixel ramps, leaving 272 of a 400 pixel line at full level. At level 128
    // the steps climb 0, 4, 8 up to 124, and the far end mirrors them.
    const int32_t seg = shade_size >> 5;
    const int32_t mid = length - 64 * seg;
    int32_t p = start;
    for (int s = 0; s < 32; ++s, p += seg) piece(at, p, seg, rgb, (s * level) >> 5);
    piece(at, p, mid, rgb, level);
    p += mid;
    for (int s = 0; s < 32; ++s, p += seg) piece(at, p, seg, rgb, ((31 - s) * level) >> 5);
  }
};

void erase_rect(uint32_t* frame, const rect& r) {
  // Besides skipping empty work, this keeps a negative width from turning into a huge size_t in
  // memset.
  if (r.h <= 0 || r.w <= 0) return;
  for (int32_t y = r.y; y < r.y + r.h; ++y)
    memset(frame + static_cast<int64_t>(y) * frame_width + r.x, 0, static_cast<size_t>(r.w) * 4);
}

void draw_bars(uint32_t* frame, const copper_params& p, const rect& r, bool horizontal, int32_t t) {
  // At most 32 bars: a loaded count above that would run past the colours.
  const int32_t count = clamp_int(p.bar_cnt, 0, COPPER_BARS_MAX);
  uint8_t colours[COPPER_BARS_MAX][3];
  // A colour depends on the bar and the time, not on the line, so each is worked out once before
  // any drawing.
  for (int32_t i = 0; i < count; ++i) {
    colours[i][0] = bar_channel(t, i, p.col_r, p.col_rs, p.col_ra, p.col_rm);
    colours[i][1] = bar_channel(t, i, p.col_g, p.col_gs, p.col_ga, p.col_gm);
    colours[i][2] = bar_channel(t, i, p.col_b, p.col_bs, p.col_ba, p.col_bm);
  }
  // alfa_amp is added as a raised centre plus a swing, each of half its size: alfa 64 and alfa_amp
  // 40 give 84 plus 20 times the oscillator. The clamp then holds the blend level to 0..128.
  int32_t alpha = static_cast<int32_t>(p.alfa + p.alfa_amp / 2 + osc(t, p.alfa_time) * (p.alfa_amp / 2));
  alpha = clamp_int(alpha, 0, 128);
  // The cast applies before the shift, so this is half the pulsing bar size in whole lines. At 0
  // or below neither line loop runs, which also avoids dividing by half.
  const int32_t half = static_cast<int32_t>(p.bar_size + osc(t, p.time2) * p.amp2) >> 1;
  if (p.erase) erase_rect(frame, r);
  const bar_line line{frame, horizontal, r, p.shade_size, p.shade != 0};
  const int32_t period = generated::period_at_least_1(p.time1);
  const int32_t span = horizontal ? r.h : r.w;
  const int32_t origin = horizontal ? r.y : r.x;
  for (int32_t i = 0; i < count; ++i) {
    // mul1 spaces the bars in time: with time1 5000 and mul1 500 neighbours are a tenth of a cycle
    // apart, so bar 10 would coincide with bar 0.
    int64_t at = static_cast<int64_t>(i) * p.mul1 + t;
    double phase = std::sin(TWO_PI * static_cast<double>(at % period) / period);
    // The travel is shortened by half a bar so that the edges stay inside: span 720 and half 16
    // let the centre move 344 either side of 360, from 16 to 704, and the lines reach from 0 to
    // 719.
    int32_t centre = static_cast<int32_t>(phase * ((span >> 1) - half) + (origin + (span >> 1)));
    // The first loop rises to the centre and the second falls away from it. With half 16 and alpha
    // 128 the levels run 0, 8 up to 120, then 128, 120 down to 8.
    for (int32_t k = 0; k < half; ++k) line.draw(centre - half + k, colours[i], k * alpha / half);
    for (int32_t k = 0; k < half; ++k) line.draw(centre + k, colours[i], alpha - k * alpha / half);
  }
}

void copy_frame(uint32_t* to, const uint32_t* from) {
  // Null is an ordinary argument here: render passes a null kept frame whenever keep_bg is off,
  // and both of its copies then do nothing.
  if (to && from) memcpy(to, from, static_cast<size_t>(frame_width) * frame_height * 4);
}

void render(source_ctx* ctx, copper_params* p) {
  uint32_t* frame = generated::render_target(ctx);
  if (!frame) return;
  // The clock is read once, so the rectangle and both bar directions belong to the same instant.
  const int32_t t = engine_now;
  const rect r = copper_bar_rect(*p, t);
  // With keep_bg set the slot's previous picture is the starting point, and the finished frame is
  // stored again at the end, so earlier bars stay visible unless something clears or tints them.
  uint32_t* kept = p->keep_bg ? slot_keep_frame(ctx->slot) : nullptr;
  copy_frame(frame, kept);
  if (p->clear_bg) {
    gfx_clear_frame(frame);
  } else if (p->levels < 255) {
    uint32_t grey = static_cast<uint32_t>(p->levels) & 255;
    mmx_tint(frame, grey << 16 | grey << 8 | grey);
  }
  if (p->dir_h) draw_bars(frame, *p, r, true, t);
  if (p->dir_v) draw_bars(frame, *p, r, false, t);
  if (p->time_ds) tdistort_push(frame, &copper_tdistort_filled);
  copy_frame(kept, frame);
}

// ------------------------------------------------------------ panel

gui_window window;
widget_custom header;

struct slider_row {
  int32_t x, y;
  const char* label;
  uint8_t w;
  int32_t min, max;  // max -1: the frame width, -2: the frame height
  size_t offset;
};
#define SLIDER(x, y, label, w, lo, hi, f) {x, y, label, w, lo, hi, offsetof(copper_params, f)}
// These ranges are often tighter than those for loading, so a loaded value may lie outside its
// slider. The top of "cnt" matches the number of bars drawn. Every field listed must be an INT
// one, since panel binds it as an int32_t.
constexpr slider_row slider_rows[] = {
    SLIDER(1, 0, "cnt", 4, 1, 32, bar_cnt),       SLIDER(6, 0, "size", 4, 1, 128, bar_size),
    SLIDER(11, 0, "stim", 4, 1, 20000, time2),    SLIDER(16, 0, "samp", 4, 1, 64, amp2),
    SLIDER(21, 0, "tpos", 4, 1, 20000, time1),    SLIDER(26, 0, "tadd", 4, 1, 2048, mul1),
    SLIDER(31, 0, "alfa", 4, 0, 128, alfa),       SLIDER(36, 0, "at", 2, 1, 20000, alfa_time),
    SLIDER(39, 0, "aa", 2, 0, 128, alfa_amp),     SLIDER(43, 0, "lvl", 3, 0, 255, levels),
    SLIDER(1, 10, "x", 1, 0, 1280, x),            SLIDER(2, 10, "y", 1, 0, 720, y),
    SLIDER(3, 10, "w", 1, 0, -1, w),              SLIDER(4, 10, "h", 1, 0, -2, h),
    SLIDER(6, 10, "x", 1, 1, 20000, sx),          SLIDER(7, 10, "x", 1, 0, 640, ax),
    SLIDER(8, 10, "y", 1, 1, 20000, sy),          SLIDER(9, 10, "y", 1, 0, 480, ay),
    SLIDER(10, 10, "w", 1, 1, 20000, sw),         SLIDER(11, 10, "w", 1, 0, 640, aw),
    SLIDER(12, 10, "h", 1, 1, 20000, sh),         SLIDER(13, 10, "h", 1, 0, 480, ah),
    SLIDER(15, 10, "R", 1, 0, 255, col_r),        SLIDER(16, 10, "t", 1, 1, 20000, col_rs),
    SLIDER(17, 10, "a", 1, 0, 255, col_ra),       SLIDER(18, 10, "m", 1, 0, 3000, col_rm),
    SLIDER(20, 10, "G", 1, 0, 255, col_g),        SLIDER(21, 10, "t", 1, 1, 20000, col_gs),
    SLIDER(22, 10, "a", 1, 0, 255, col_ga),       SLIDER(23, 10, "m", 1, 0, 3000, col_gm),
    SLIDER(25, 10, "B", 1, 0, 255, col_b),        SLIDER(26, 10, "t", 1, 1, 20000, col_bs),
    SLIDER(27, 10, "a", 1, 0, 255, col_ba),       SLIDER(28, 10, "m", 1, 0, 3000, col_bm),
    SLIDER(30, 10, "ss", 2, 32, 256, shade_size),
};
#undef SLIDER
constexpr int SLIDER_COUNT = sizeof slider_rows / sizeof slider_rows[0];
static_assert(SLIDER_COUNT == 35, "35 sliders");

struct toggle_row {
  int32_t y;
  size_t offset;
  const char* off;
  const char* on;
};
// The state markers are joined on by literal concatenation, so text has to be a string literal.
// The field must be a one-byte flag, as the widget gets a byte pointer.
#define TOGGLE(y, f, text) {y, offsetof(copper_params, f), text "~166~#05#~160~~161~", text "~166~#01#~162~~163~"}
constexpr toggle_row toggle_rows[] = {
    TOGGLE(10, keep_bg, "keep bg"), TOGGLE(12, clear_bg, "clear bg"), TOGGLE(14, erase, "erase"),
    TOGGLE(16, time_ds, "time ds"), TOGGLE(18, dir_h, "hor"),         TOGGLE(19, dir_v, "ver"),
    TOGGLE(21, shade, "shade"),
};
#undef TOGGLE
constexpr int TOGGLE_COUNT = sizeof toggle_rows / sizeof toggle_rows[0];

// Static storage, because the window is given their addresses and stays in use after panel
// returns.
widget_slider sliders[SLIDER_COUNT];
widget_toggle toggles[TOGGLE_COUNT];

void panel(source_ctx* ctx) {
  uint8_t* block = reinterpret_cast<uint8_t*>(&copper_static);
  window_init(&window, "JQ-COPPER", 0, 0, 0, 0);
  panel_header_add(&window, &header);
  for (int i = 0; i < SLIDER_COUNT; ++i) {
    const slider_row& row = slider_rows[i];
    widget_slider& s = sliders[i];
    // The panel can be built again, so leftovers of the earlier build are wiped first.
    s = {};
    s.flags = 0;
    s.label = row.label;
    s.w = row.w;
    s.h = 8;
    s.min = row.min;
    // The frame size is known only at run time, so the constant table holds -1 or -2 and the real
    // limit is filled in here.
    s.max = row.max == -1 ? frame_width : row.max == -2 ? frame_height : row.max;
    s.value = reinterpret_cast<int32_t*>(block + row.offset);
    // Every slider minimum is 0 or more, so -1 equals no value in its range.
    s.last = -1;
    s.help = "";
    window_add_item(&window, row.x, row.y, &s, item_slider);
  }
  for (int i = 0; i < TOGGLE_COUNT; ++i) {
    const toggle_row& row = toggle_rows[i];
    widget_toggle& t = toggles[i];
    t = {};
    // Widgets point straight into copper_static, so a click changes the parameter with no copying
    // step.
    t.flag = block + row.offset;
    t.last = -1;
    t.off = {row.off, "^HELP^"};
    t.on = {row.on, "^HELP^"};
    window_add_item(&window, 35, row.y, &t, item_toggle);
  }
  ctx->panel = &window;
  window_create_items(&window);
}

copper_params* params_of(source_ctx* ctx) { return generated::slot_block(ctx, &copper_static); }

const source_module copper_module = {
    .block = &copper_static, .block_size = sizeof(copper_params),
    .defaults = [](source_ctx*) { defaults(); },
    .render = [](source_ctx* ctx) { render(ctx, params_of(ctx)); },
    .save = [](source_ctx* ctx) { save(params_of(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(params_of(ctx), ctx->line); },
    .panel = panel,
};

}  // namespace

void copper_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(copper_module, command, ctx); }
