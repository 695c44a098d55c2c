/*
 * Moves a set of points, the slides, along straight runs with random turns and uses their places
 * to draw two pictures into the frame. picmaze_tick advances the slides from the clock, and render
 * then draws either a strip at each slide or lines between pairs of them, mixing the pictures by a
 * swinging level. The tick has to run before the first render, because it fills the x and y that
 * drawing reads. Rendering also writes to the parameter block: strips stores the strip sizes, and
 * pair_lines leaves the picture and offsets there for picmaze_pixel.
 */
#include "sources/picture/picmaze.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/crand.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "draw/circles.h"
#include "draw/frame_convert.h"
#include "draw/lines.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/alpha_blits.h"
#include "picture/colour_tables.h"
#include "sources/picture/oscillator.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_steps.h"
#include "sources/picture/picture_source.h"

picmaze_params picmaze_static;
picture_list picmaze_pictures{{}, {0}, PICTURE_LIST_CAPACITY};
gui_window picmaze_window;

namespace {

constexpr const char* OWNER = "picmaze";

#define PM(field, kind, hi) PARAM_ROW(picmaze_params, field, kind, 0, hi)
// The two pictures are not rows, as they are saved and loaded through the pair helpers. The
// slides' places are not saved either.
const param_row rows[] = {
    PM(slides, PARAM_INT, 255), PM(v1, PARAM_INT, 100000),  PM(v2, PARAM_INT, 100000),  PM(v3, PARAM_INT, 100000),
    PM(v4, PARAM_INT, 100000),  PM(v5, PARAM_INT, 100000),  PM(v6, PARAM_INT, 100000),  PM(v7, PARAM_INT, 100000),
    PM(v8, PARAM_INT, 100000),  PM(v9, PARAM_INT, 100000),  PM(v10, PARAM_INT, 100000), PM(v11, PARAM_INT, 100000),
    PM(v12, PARAM_INT, 100000), PM(v13, PARAM_INT, 100000), PM(v14, PARAM_INT, 100000), PM(v15, PARAM_INT, 100000),
    PM(v16, PARAM_INT, 100000), PM(mid, PARAM_BYTE, 1),     PM(skew, PARAM_BYTE, 1),    PM(type, PARAM_INT, 100000),
    PM(keep_bg, PARAM_BYTE, 1), PM(levels, PARAM_INT, 255), PM(overlay, PARAM_BYTE, 1), PM(col_r, PARAM_BYTE, 255),
    PM(col_g, PARAM_BYTE, 255), PM(col_b, PARAM_BYTE, 255)};
#undef PM


// A length or step that a loaded line may set to 0 counts as 1.
int32_t at_least_1(int32_t v) { return v < 1 ? 1 : v; }

// Writes the static block and blacks the slot's spare frame, since keep_bg starts on. The frame
// size is raised to at least 1 because it divides the random numbers below.
void defaults(int slot) {
  picmaze_params& p = picmaze_static;
  memset(&p, 0, sizeof p);
  p.slides = 80;
  p.v3 = 7, p.v4 = 66, p.v5 = 20, p.v6 = 10, p.v7 = 10000, p.v10 = 1, p.v13 = 70, p.v14 = 50000, p.v15 = 50000;
  p.v16 = 128;
  p.keep_bg = 1;
  p.levels = 255;
  p.col_r = p.col_g = p.col_b = 255;
  const int32_t w = frame_width > 0 ? frame_width : 1, h = frame_height > 0 ? frame_height : 1;
  // Seeds the whole array, not just the first p.slides entries, so raising the count later brings
  // in slides that already have a place.
  for (picmaze_slide& s : p.slide) {
    s.x0 = crand() % w;
    s.y0 = crand() % h;
    s.dir = crand() % 4;
    // With v4 66 and v3 7 a run is 7 to 72 pixels long.
    s.len = crand() % p.v4 + p.v3;
    // Marks a slide that has not started; the first tick replaces it with the current time.
    s.start = -1;
    s.step = p.v5;
    s.strip = p.v6;
  }
  if (slot < SLOT_COUNT && slot_spare_frame[slot])
    memset(slot_spare_frame[slot], 0, static_cast<size_t>(frame_width) * frame_height * 4);
}

// Starts a new run from where the slide now stands, with a new direction, length, pace and start
// time. Settings changed in the meantime take effect here, not during a run.
void turn(picmaze_slide& s, const picmaze_params* p, int32_t now) {
  const int32_t w = frame_width, h = frame_height;
  s.x0 = s.x;
  s.y0 = s.y;
  // Directions are 0 right, 1 left, 2 down and 3 up. The step of 0 to 2 means a slide going right
  // goes on, reverses or turns down, but does not turn up.
  const int32_t nd = (s.dir + crand() % 3) % 4;
  // A direction that would leave the frame at once is turned round. In a frame one pixel wide or
  // high both edges coincide, and the direction is left as drawn.
  if (s.x == w - 1 && nd == 0)
    s.dir = w == 1 ? 0 : 1;
  else if (s.x == 0 && nd == 1)
    s.dir = 0;
  else if (s.y == 0 && nd == 3)
    s.dir = h == 1 ? 3 : 2;
  else if (s.y == h - 1 && nd == 2)
    s.dir = 3;
  else
    s.dir = nd;
  // v4 may be loaded as 0 and divides here. With v3 also 0 the length is 0, so the run ends at the
  // next tick and the slide stays in place.
  s.len = crand() % at_least_1(p->v4) + p->v3;
  s.step = p->v5;
  s.start = now;
}

// Swings between v12 and about v12 + v11: 20 and 200 give 20..220. The clamp is needed because the
// sum may pass 255.
int32_t blend_level(const picmaze_params* p, int32_t now) {
  const int32_t s = p->v11 / 2;
  return clamp_i32(trunc_i32(p->v12 + s + s * osc_sin(now, at_least_1(p->v10))), 0, 255);
}

// A negative code marks a picture that is not from the list, and the blit is told so by a flag.
// picmaze_pixel makes the same distinction. The range check comes before the casts, which would
// otherwise cut off large 64-bit values.
void strip_blit(uint32_t* f, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t code,
                int64_t sx, int64_t sy, int32_t level) {
  if (sx < 0 || sy < 0 || sx > INT32_MAX || sy > INT32_MAX) return;  // the blit reads no negative source
  blit_alpha_lut(f, x, y, w, h, pic, static_cast<int32_t>(sx), static_cast<int32_t>(sy), code >= 0, 0,
                 static_cast<uint8_t>(level));
}

void strips(picmaze_params* p, const picture* pic1, const picture* pic2, uint32_t* f, int32_t level, int32_t now) {
  const int32_t ex = pic1->width - frame_width > 0 ? pic1->width - frame_width : 0;
  const int32_t e = ex / 2;
  // Pans over the width the picture has beyond the frame: 2400 against 1920 gives ex 480 and a pan
  // of 0..480. A narrower picture has ex 0 and does not pan.
  const int32_t pan = trunc_i32(e + e * osc_sin(now, at_least_1(p->v14)));
  // Half of the surplus the pan has not used, so 240 at pan 0 and 0 at pan 480. It lowers only the
  // strips of slides moving left or right.
  const int32_t skew_offset = p->skew ? (ex - pan) >> 1 : 0;
  const int32_t v7 = at_least_1(p->v7), h = p->v9 / 2;
  // A loaded count can reach 255, so the array size bounds the loop as well.
  for (int32_t i = 0; i < p->slides && i < PICMAZE_SLIDES; i++) {
    picmaze_slide& s = p->slide[i];
    const double sw = osc_sin(now - static_cast<int64_t>(p->v8) * i, v7);
    const int32_t extra = p->jitter > 0 ? crand() % p->jitter : 0;
    // The size runs from v6 + extra to about v6 + extra + v9. The random extra is drawn anew each
    // time, so the strips flicker when jitter is on.
    s.strip = trunc_i32(static_cast<double>(p->v6) + extra + h + h * sw);
    // Centres the strip on the slide's path. Only the target moves; the source point stays tied to
    // s.x and s.y.
    const int32_t mid_offset = p->mid ? s.strip >> 1 : 0;
    const int64_t sx = static_cast<int64_t>(pan) + s.x, sy = static_cast<int64_t>(s.y) + 1;
    // A strip lies across the direction of travel, so a moving slide sweeps out a band. Slides
    // moving left or right start from pic1 and the others from pic2, so the two groups show
    // opposite mixes.
    if (s.dir == 0 || s.dir == 1) {
      const int32_t y = s.y + skew_offset - mid_offset;
      strip_blit(f, s.x, y, 1, s.strip, pic1, p->pic1, sx, sy, 255 - level);
      // At level 0 the second picture would add nothing, so its blit is saved.
      if (level != 0) strip_blit(f, s.x, y, 1, s.strip, pic2, p->pic2, sx, sy, level);
    } else {
      const int32_t x = s.x - mid_offset;
      strip_blit(f, x, s.y, s.strip, 1, pic2, p->pic2, sx, sy, 255 - level);
      if (level != 0) strip_blit(f, x, s.y, s.strip, 1, pic1, p->pic1, sx, sy, level);
    }
  }
}

// Worked in doubles so that the squares cannot overflow; the result is cut to a whole number.
int32_t distance(const picmaze_slide& a, const picmaze_slide& b) {
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
  return static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
}

void pair_lines(picmaze_params* p, const picture* pic1, const picture* pic2, uint32_t* f, int32_t level,
                int32_t now) {
  const int32_t w = frame_width, h = frame_height;
  const int64_t ex = pic1->width - w, ey = pic1->height - h;
  // v1 and v2 set how much of the surplus the offset roams, in 256ths, around its middle. With ex
  // 480 and v1 128, ax is 240 and offx runs over 120..360; with v1 0 it stays at 240.
  const int64_t ax = (p->v1 * ex) >> 8, ay = (p->v2 * ey) >> 8;
  p->offx = trunc_i32(((ex - ax) >> 1) + ax / 2 + (ax / 2) * osc_sin(now, at_least_1(p->v14)));
  p->offy = trunc_i32(((ey - ay) >> 1) + ay / 2 + (ay / 2) * osc_sin(now, at_least_1(p->v15)));
  const uint8_t colour[3] = {p->col_r, p->col_g, p->col_b};
  // Slides are taken in twos, so an odd count borrows the next one: 3 slides draw 0-1 and 2-3.
  // That works because the tick moves the whole array.
  for (int32_t i = 0; i < p->slides && i + 1 < PICMAZE_SLIDES; i += 2) {
    const picmaze_slide &a = p->slide[i], &b = p->slide[i + 1];
    // picmaze_pixel finds its picture in the block, so picture and code must both be set before
    // each line is drawn.
    p->current = *pic1;
    p->current_code = p->pic1;
    gfx_line_callback(f, a.x, a.y, b.x, b.y, picmaze_pixel, p, level, 0);
    p->current = *pic2;
    p->current_code = p->pic2;
    gfx_line_callback(f, a.x, a.y, b.x, b.y, picmaze_pixel, p, 255 - level, 0);
    if (p->overlay) {
      const int32_t d = distance(a, b);
      // The extra line is the pair's point reflection through the middle of the frame. The value
      // passed with the colour grows with distance: d 60 and v16 128 give 30 * 128 >> 9 = 7.
      if (d < p->v13)
        gfx_line_aa(f, w - 1 - a.x, h - 1 - a.y, w - 1 - b.x, h - 1 - b.y, colour,
                    static_cast<int32_t>((static_cast<int64_t>(d >> 1) * p->v16) >> 9), 0);
    }
  }
}

// Goes through ordered pairs, so each close pair gets the same ring twice, once as i, j and once
// as j, i. Visiting a pair once would change the look. The work grows with the square of the
// count: 80 slides mean 6320 distances per frame.
void rings(const picmaze_params* p, uint32_t* f) {
  const uint8_t colour[3] = {p->col_r, p->col_g, p->col_b};
  const int32_t n = p->slides < PICMAZE_SLIDES ? p->slides : PICMAZE_SLIDES;
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = 0; j < n; j++) {
      if (j == i) continue;
      const picmaze_slide &a = p->slide[i], &b = p->slide[j];
      const int32_t d = distance(a, b);
      // The radius shrinks as the slides part: with v13 70, d is 0..69 and the radius 71..2. At d
      // 60 and v16 128 the value passed with the colour is 60.
      if (d < p->v13)
        gfx_circle_aa(f, (a.x + b.x) >> 1, (a.y + b.y) >> 1, 71 - d, colour,
                      static_cast<int32_t>((2 * static_cast<int64_t>(d) * p->v16) >> 8));
    }
}

void render(picmaze_params* p, int slot, uint32_t* f, int32_t now) {
  const int64_t pixels = static_cast<int64_t>(frame_width) * frame_height;
  uint32_t* keep = p->keep_bg ? slot_keep_frame(slot) : nullptr;
  if (keep) frame_copy_pixels(f, keep, pixels);
  picture pic1{}, pic2{};
  // Both pictures must resolve before anything is drawn from them. The tint and the kept frame
  // below are handled either way.
  if (picture_list_resolve(&picmaze_pictures, slot, p->pic1, &pic1) &&
      picture_list_resolve(&picmaze_pictures, slot, p->pic2, &pic2)) {
    const int32_t level = blend_level(p, now);
    if (p->type == 0) strips(p, &pic1, &pic2, f, level, now);
    if (p->type == 1) pair_lines(p, &pic1, &pic2, f, level, now);
  }
  // Repeats the level in the three colour bytes, so 200 becomes 0xC8C8C8. As this comes before the
  // kept frame is stored, the tint is applied again to the same pixels in each later frame.
  if (p->levels < 255) {
    const uint32_t l = static_cast<uint32_t>(p->levels);
    mmx_tint(f, l | (l << 8) | (l << 16));
  }
  if (keep) frame_copy_pixels(keep, f, pixels);
  // Drawn after the kept frame is stored, so rings last one frame, while the overlay lines of
  // pair_lines are kept.
  if (p->overlay && p->type == 0 && p->slides > 0) rings(p, f);
}

void save(const picmaze_params* p, void (*write)(const char*)) {
  picture_pair_rows_save(&picmaze_pictures, p->pic1, p->pic2, rows, std::size(rows), p, write);
}

void load(picmaze_params* p, const char* text) {
  picture_pair_rows_load(&picmaze_pictures, text, &p->pic1, &p->pic2, rows, std::size(rows), p,
                         "Picmaze: image %s not found");
}

widget_custom header;
widget_slider sliders[19];
widget_toggle toggles[4];
widget_text_menu menus[3];
widget_number codes[2];
widget_link colour_link;

void picmaze_pic1_step(int32_t entry) {
  picture_code_menu_step(&picmaze_pictures, &picmaze_static.pic1, entry);
}
void picmaze_pic2_step(int32_t entry) {
  picture_code_menu_step(&picmaze_pictures, &picmaze_static.pic2, entry);
}
// Switches between types 0 and 1, wrapping at both ends. A loaded type of 2 or more matches
// neither drawing branch until it is stepped back into range.
void picmaze_type_step(int32_t entry) {
  int32_t& t = picmaze_static.type;
  t = entry == 0 ? (t - 1 < 0 ? 1 : t - 1) : (t + 1) % 2;
}
void picmaze_colour_take() {
  panel_colour_take(&picmaze_static.col_r, &picmaze_static.col_g, &picmaze_static.col_b);
}

void panel(source_ctx* ctx) {
  picmaze_params& p = picmaze_static;
  // The highest code is fixed when the panel is built, so pictures added afterwards are out of the
  // number fields' reach until it is built again.
  const int32_t top = picture_list_count(&picmaze_pictures) - 1;
  codes[0] = {"", PICTURE_CODE_MIN, top, &p.pic1, -1, "^HELP^", 0};
  codes[1] = {"", PICTURE_CODE_MIN, top, &p.pic2, -1, "^HELP^", 0};
  gui_window* w = &picmaze_window;
  panel_window_begin(w, "PICMAZE", &header);
  const panel_bar bars[19] = {{1, 0, "sl##", 3, 1, 255, &p.slides},  {5, 0, "wid", 3, 0, 256, &p.v1},
                              {9, 0, "hei", 3, 0, 256, &p.v2},       {13, 0, "siz", 3, 1, 128, &p.v3},
                              {17, 0, "rnd", 3, 1, 256, &p.v4},      {21, 0, "spd", 3, 1, 100, &p.v5},
                              {25, 0, "LIN", 3, 1, 800, &p.v6},      {29, 0, "rnd", 3, 0, 800, &p.jitter},
                              {33, 0, "frq", 3, 1, 30000, &p.v7},    {37, 0, "fr*", 3, 0, 1000, &p.v8},
                              {41, 0, "lw+", 3, 1, 128, &p.v9},      {1, 13, "asin", 4, 1, 10000, &p.v10},
                              {6, 13, "salf", 4, 0, 256, &p.v11},    {11, 13, "alfa", 4, 0, 255, &p.v12},
                              {16, 13, "odis", 4, 1, 512, &p.v13},   {21, 13, "wtim", 4, 1, 50000, &p.v14},
                              {26, 13, "htim", 4, 1, 50000, &p.v15}, {31, 13, "oalf", 4, 0, 255, &p.v16},
                              {36, 13, "lvl", 4, 0, 255, &p.levels}};
  panel_add_bars(w, sliders, bars, 19);
  toggles[0] = PANEL_TOGGLE(&p.keep_bg, "keep bg");
  toggles[1] = PANEL_TOGGLE(&p.overlay, "overlay");
  toggles[2] = PANEL_TOGGLE(&p.mid, "mid");
  toggles[3] = PANEL_TOGGLE(&p.skew, "skew");
  const int toggle_at[4][2] = {{1, 10}, {1, 11}, {12, 10}, {12, 11}};
  for (int i = 0; i < 4; i++) window_add_item(w, toggle_at[i][0], toggle_at[i][1], &toggles[i], item_toggle);
  struct menu {
    const char *first, *second;
    void (*choose)(int32_t);
  };
  const menu menu_rows[3] = {{"prev", "next", picmaze_pic1_step},
                             {"prev", "next", picmaze_pic2_step},
                             {"fx++", "fx--", picmaze_type_step}};
  for (int i = 0; i < 3; i++) {
    menus[i] = panel_text_menu(menu_rows[i].choose, {{0, 0, menu_rows[i].first, ""}, {5, 0, menu_rows[i].second, ""}});
    window_add_item(w, 20, 10 + i, &menus[i], item_text_menu);
    if (i < 2) window_add_item(w, 30, 10 + i, &codes[i], item_number);
  }
  colour_link = {"col", picmaze_colour_take, ""};
  window_add_item(w, 43, 21, &colour_link, item_link);
  ctx->panel = w;
  window_create_items(w);
}

}  // namespace

// Called back for the pixels of a line; context is the block in which pair_lines left the picture,
// its code and the offsets. Without a usable picture it returns 0.
uint32_t picmaze_pixel(int32_t, int32_t x, int32_t y, void* context, int32_t level) {
  const picmaze_params* p = static_cast<const picmaze_params*>(context);
  const picture& pic = p->current;
  if (!pic.pixels || pic.width < 1 || pic.height < 1) return 0;
  int64_t sx = static_cast<int64_t>(x) + p->offx, sy = static_cast<int64_t>(y) + p->offy;
  // The two sides differ: a point left of or above the picture sticks to its edge, while one
  // beyond the far side wraps. At width 800, -5 becomes 0 and 850 becomes 50.
  sx = sx < 0 ? 0 : sx % pic.width;
  sy = sy < 0 ? 0 : sy % pic.height;
  uint32_t v = reinterpret_cast<const uint32_t*>(pic.pixels)[sy * pic.width + sx];
  // The alpha of a picture from outside the list is not used; it counts as opaque.
  if (p->current_code < 0) v |= 0xFF000000u;
  // The table has one row of 256 bytes for two levels, so level 200 picks row 100. The clamp keeps
  // the row within 0..127. Alpha is scaled along with the colours.
  const uint8_t* row = coltab + (clamp_i32(level, 0, 255) / 2) * 256;
  return (uint32_t(row[v >> 24]) << 24) | (uint32_t(row[(v >> 16) & 255]) << 16) |
         (uint32_t(row[(v >> 8) & 255]) << 8) | row[v & 255];
}

// Computes each place from the run's start and the time passed instead of adding steps, so the
// pace does not depend on how often ticks come. It covers slides beyond the shown count too.
void picmaze_tick(picmaze_params* p, int32_t now) {
  const int32_t w = frame_width, h = frame_height;
  for (picmaze_slide& s : p->slide) {
    if (s.start == -1) s.start = now;
    const int64_t dt = static_cast<int64_t>(now) - s.start;
    const int32_t step = at_least_1(s.step);
    // When the time is up x and y stay as the last tick left them, and turn goes on from there, so
    // a late tick shortens a run and causes no jump.
    bool ends = dt >= static_cast<int64_t>(s.len) * step;  // in 64 bits: no product wraps
    if (!ends) {
      // One pixel per step of time: 130 units at step 20 make 6 pixels.
      const int64_t moved = dt / step;
      int64_t x = s.x0, y = s.y0;
      if (s.dir == 0) x += moved;
      if (s.dir == 1) x -= moved;
      if (s.dir == 2) y += moved;
      if (s.dir == 3) y -= moved;
      // An end is assumed and taken back only when x lies in 1..w-1 and y in 1..h-1. Reaching
      // column 0 or row 0 therefore ends the run.
      ends = true;
      if (x >= w)
        x = w - 1;
      else if (x <= 0)
        x = 0;
      else if (y >= h)
        y = h - 1;
      else if (y <= 0)
        y = 0;
      else
        ends = false;
      s.x = static_cast<int32_t>(x);
      s.y = static_cast<int32_t>(y);
    }
    if (ends) turn(s, p, now);
  }
}

namespace {

using P = picmaze_params;
// No startup entry loads a list file here; the list takes pictures in through piclist.
const source_module picmaze_module = {
    .block = &picmaze_static, .block_size = sizeof(picmaze_params), .needs = PICTURE_SOURCE_NEEDS,
    .defaults = [](source_ctx* ctx) {
      defaults(ctx->slot);
      source_slot_frames_clear(ctx->slot);
    },
    .tick = [](source_ctx* ctx) { picmaze_tick(slot_params_of<P>(ctx), engine_now); },
    .input = [](source_ctx* ctx) {
      if (const uint8_t key = source_key_of(ctx)) {
        P* p = slot_params_of<P>(ctx);
        picture_pair_key(&picmaze_pictures, key, &p->pic1, &p->pic2);
      }
    },
    .render = [](source_ctx* ctx) { render(slot_params_of<P>(ctx), ctx->slot, *ctx->frame, engine_now); },
    .save = [](source_ctx* ctx) { save(slot_params_of<P>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<P>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = panel,
    .piclist = [](source_ctx*) { picture_list_add_foreign(&picmaze_pictures, OWNER, picture_admit_32); },
};

}  // namespace

void picmaze_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(picmaze_module, command, ctx); }
