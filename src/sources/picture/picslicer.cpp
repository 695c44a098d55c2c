/*
 * Cuts a picture into strips across the layer, each strip's size and pan taken from sines of the
 * engine time that lag with its position. Render picks the listed picture and calls
 * picslicer_draw, which lays down the kept background, runs the columns and then the rows,
 * darkens, stores the result for the next frame and adds the mesh last. Both passes share one
 * slice counter, so the skip pattern carries on from the columns into the rows. The panel and the
 * defaults change the static block; keys, loading, saving and rendering work on the slot's block.
 */
#include "sources/picture/picslicer.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "draw/blitters.h"
#include "draw/frame_convert.h"
#include "draw/pixels.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/alpha_blits.h"
#include "picture/image_cache.h"
#include "draw/warps.h"
#include "sources/picture/oscillator.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_source.h"
#include "sources/picture/picture_steps.h"

picslicer_params picslicer_static;
picture_list picslicer_pictures{{}, {0}, PICTURE_LIST_CAPACITY};
gui_window picslicer_window;

namespace {

constexpr const char* OWNER = "picslicer";

#define PS(field, kind, lo, hi) PARAM_ROW(picslicer_params, field, kind, lo, hi)
// Saved before the picture line, then after it, in this order.
const param_row sizes[] = {PS(v1, PARAM_INT, 0, 100000), PS(v2, PARAM_INT, 0, 100000), PS(v3, PARAM_INT, 0, 100000),
                           PS(v4, PARAM_INT, 0, 100000), PS(v5, PARAM_INT, 0, 100000), PS(v6, PARAM_INT, 0, 100000),
                           PS(v7, PARAM_INT, 0, 100000), PS(v8, PARAM_INT, 0, 100000), PS(v9, PARAM_INT, 0, 100000)};
const param_row rest[] = {
    PS(photo_alfa, PARAM_INT, 0, 255),       PS(dir_h, PARAM_BYTE, 0, 1),
    PS(dir_v, PARAM_BYTE, 0, 1),             PS(skip, PARAM_INT, 0, 100000),
    PS(skip_add, PARAM_INT, 0, 100000),      PS(levels, PARAM_INT, 0, 255),
    PS(keep_bg, PARAM_BYTE, 0, 1),           PS(shade, PARAM_BYTE, 0, 1),
    PS(overlay, PARAM_BYTE, 0, 1),           PS(overlay_alfa, PARAM_INT, 0, 255),
    PS(pos_x, PARAM_INT, -20000, 20000),     PS(pos_y, PARAM_INT, -20000, 20000),
    PS(level_x, PARAM_INT, -20000, 20000),   PS(level_y, PARAM_INT, -20000, 20000),
    PS(pos2_x, PARAM_INT, -20000, 20000),    PS(pos2_y, PARAM_INT, -20000, 20000),
    PS(level2_x, PARAM_INT, -20000, 20000),  PS(level2_y, PARAM_INT, -20000, 20000),
    PS(col_r, PARAM_BYTE, 0, 255),           PS(col_g, PARAM_BYTE, 0, 255),
    PS(col_b, PARAM_BYTE, 0, 255)};
#undef PS


void defaults() {
  picslicer_params& p = picslicer_static;
  p = {};
  p.photo_alfa = 255, p.dir_v = 1, p.levels = 255;
  p.v1 = 16, p.v2 = 1000, p.v3 = 0, p.v4 = 200, p.v5 = 10000, p.v6 = 1, p.v7 = 6000, p.v8 = 2, p.v9 = 16;
  p.pos2_x = p.pos2_y = 5;
  p.level_x = p.level_y = p.level2_x = p.level2_y = 128;
  p.col_r = p.col_g = p.col_b = 255;
  p.overlay_alfa = 255;
}

// Remainder that is not negative, for n above 0: wrap(-5, 100) has r = -5 and returns 95. The
// plain % keeps the sign, and a negative pan would start outside the picture.
int32_t wrap(int64_t v, int64_t n) {
  const int64_t r = v % n;
  return static_cast<int32_t>(r < 0 ? r + n : r);
}

void overlay(const picslicer_params* p, uint32_t* frame) {
  const uint8_t colour[3] = {p->col_r, p->col_g, p->col_b};
  luma_grid_warp(frame, 0, p->pos_x, p->pos_y, p->level_x, p->level_y, p->pos2_x, p->pos2_y, p->level2_x,
                 p->level2_y, colour, static_cast<uint8_t>(p->overlay_alfa));
}

// One slice of either pass. `along` is the slice's first column (vertical)
// or row (horizontal), `size` its width or height, `off` the pan.
struct pass {
  bool vertical;
  const picslicer_params* p;
  const picture* pic;
  uint32_t* frame;

  // Draws a stretch of the layer from the picture. Along the cut the source position follows the
  // layer position, so neighbouring slices continue one image and differ just in their pan; column
  // 700 over a picture 640 wide reads from column 60.
  void rect(int32_t at, int32_t extent, int32_t off, uint8_t level, bool copy) const {
    const int32_t w = frame_width, h = frame_height;
    const int32_t sx = vertical ? wrap(at, pic->width) : wrap(off, pic->width);
    const int32_t sy = vertical ? wrap(off, pic->height) : wrap(at, pic->height);
    const int32_t x = vertical ? at : 0, y = vertical ? 0 : at;
    const int32_t rw = vertical ? extent : w, rh = vertical ? h : extent;
    if (copy)
      blit_copy(frame, x, y, rw, rh, pic, sx, sy);
    else
      blit_alpha_lut(frame, x, y, rw, rh, pic, sx, sy, 1, 0, level);
  }

  // Fades a slice out on both sides with one-pixel lines whose alpha falls with the distance i. At
  // alfa 255 and v9 16, i = 0 gives 255, i = 8 gives 255 - 127 = 128 and i = 15 gives 255 - 239 =
  // 16.
  void edges(int32_t at, int32_t size, int32_t off, int32_t length) const {
    const int32_t v9 = p->v9, alfa = p->photo_alfa;
    // Edges beyond the layer on both sides draw nothing: the loop stops there.
    const int64_t last = v9 < length ? v9 : length;
    // With v9 at 0 the body does not run, which also keeps the division by v9 from dividing by 0.
    for (int32_t i = 0; i < last; i++) {
      const uint8_t a = static_cast<uint8_t>(alfa - (static_cast<int64_t>(i) * alfa) / v9);
      // At i = 0 this line falls on the slice's own first column or row, while the one on the
      // other side starts just past its end. Each side is tested alone, so a slice at the layer's
      // border still fades on the side that is left.
      if (at - i >= 0) rect(at - i, 1, off, a, false);
      if (static_cast<int64_t>(at) + size + i < length) rect(at + size + i, 1, off, a, false);
    }
  }

  void run(int32_t* n, int32_t now) const {
    const int32_t length = vertical ? frame_width : frame_height;
    const int32_t v2 = osc_period(p->v2), v5 = osc_period(p->v5), v7 = osc_period(p->v7);
    const int32_t h3 = p->v3 / 2;
    const int32_t diff = vertical ? pic->height - frame_height : pic->width - frame_width;
    // A quarter of the size difference, so that the two sines together pan over all of it: a
    // picture 1080 high on a layer of 720 gives diff 360 and A 90, and off runs 0 .. 360. A
    // smaller picture makes off negative, which wrap folds back.
    const int32_t A = (diff >> 1) / 2;
    for (int32_t c = 0; c < length;) {
      // The size swings between v1 and about v1 + v3, each pixel along the layer adding v4 ms of
      // lag: with v4 = 200 the slice at 16 is 3200 ms behind the one at 0.
      int32_t size = trunc_i32(p->v1 + h3 + h3 * osc_sin(now - static_cast<int64_t>(c) * p->v4, v2));
      // A size of 0 would leave c where it is and the loop would not end.
      if (size < 1) size = 1;
      const double s2 = osc_sin(now - static_cast<int64_t>(c) * p->v6, v5);
      const double s3 = osc_sin(now - static_cast<int64_t>(c) * p->v8, v7);
      const int32_t off = trunc_i32(trunc_i32(A + A * s2) + A + A * s3);
      // Draws one slice in skip, the one where n + skip_add divides evenly: skip 3 draws slices 0,
      // 3, 6, and with skip_add 1 slices 2, 5, 8. A skip of 0 or 1 leaves none out.
      const bool skipped = p->skip != 0 && (static_cast<int64_t>(*n) + p->skip_add) % p->skip != 0;
      if (!skipped) {
        if (vertical && p->shade) {
          // A shaded column is drawn by its fading edges alone, without its body; a shaded row
          // gets its body first and the edges over it.
          edges(c, size, off, length);
        } else {
          rect(c, size, off, static_cast<uint8_t>(p->photo_alfa), p->photo_alfa == 255);
          if (!vertical && p->shade) edges(c, size, off, length);
        }
      }
      c = static_cast<int64_t>(c) + size > length ? length : c + size;
      // Skipped slices count too; otherwise n would stay at the first skipped value and the rest
      // of the pass would be skipped with it.
      ++*n;
    }
  }
};

// ------------------------------------------------------------ keys, lines, panel

void input(picslicer_params* p, uint8_t key) {
  if (key == 'Q' || key == 'W') picture_index_step(&picslicer_pictures, &p->photo, key == 'Q');
}

void save(const picslicer_params* p, void (*write)(const char*)) {
  param_rows_save(sizes, std::size(sizes), p, write);
  picture_index_save(&picslicer_pictures, "photo", p->photo, write);
  param_rows_save(rest, std::size(rest), p, write);
}

void load(picslicer_params* p, const char* text) {
  param_line l;
  param_line_split(text, &l);
  if (!strcmp(l.key, "photo")) {
    const int32_t n = picture_list_count(&picslicer_pictures);
    // A number is a list position, anything else a picture name. The name must be in the image
    // cache and also in this list; if not, photo keeps its value and the name is logged.
    if (text_is_int(l.value)) {
      if (n > 0) p->photo = text_to_int_clamped(l.value, 0, n - 1);  // an empty list keeps 0
      return;
    }
    const int32_t at = picture_list_find(&picslicer_pictures, img_cache_find(l.value));
    if (at >= 0)
      p->photo = at;
    else
      log_line("Picslicer: image %s not found", l.value);
  } else if (!strcmp(l.key, "dir")) {
    // Takes the direction as one number: 0 turns on the columns, a higher one the rows. The other
    // flag is left as it stands.
    if (text_to_int_clamped(l.value, 0, 100000) == 0)
      p->dir_v = 1;
    else
      p->dir_h = 1;
  } else if (!param_rows_load(sizes, std::size(sizes), p, l.key, l.value)) {
    param_rows_load(rest, std::size(rest), p, l.key, l.value);
  }
}

widget_custom header;
// The window is handed the addresses of these items, so they must outlive panel(). The array has
// to hold one entry for each slider() call there, 22 at present.
widget_slider sliders[22];
widget_text_menu steps;
widget_toggle toggles[5];
widget_link colour_link;

void picslicer_step(int32_t entry) { picture_index_step(&picslicer_pictures, &picslicer_static.photo, entry == 0); }

void picslicer_take_colour() {
  panel_colour_take(&picslicer_static.col_r, &picslicer_static.col_g, &picslicer_static.col_b);
}

void panel(source_ctx* ctx) {
  picslicer_params& p = picslicer_static;
  gui_window* w = &picslicer_window;
  panel_window_begin(w, "BLACK", &header);
  int n = 0;
  auto slider = [&](int x, int y, const char* label, uint8_t flags, uint8_t width, uint8_t height, int32_t min,
                    int32_t max, int32_t* value) {
    sliders[n] = panel_slider(label, width, height, min, max, value);
    sliders[n].flags = flags;
    window_add_item(w, x, y, &sliders[n++], item_slider);
  };
  slider(1, 0, "size", 0, 4, 8, 1, 320, &p.v1);
  slider(6, 0, "sizs", 0, 4, 8, 1, 10000, &p.v2);
  slider(11, 0, "siza", 0, 4, 8, 1, 320, &p.v3);
  slider(16, 0, "sizm", 0, 4, 8, 0, 4000, &p.v4);
  slider(21, 0, "sin1", 0, 4, 8, 1, 20000, &p.v5);
  slider(26, 0, "mul1", 0, 4, 8, 1, 4000, &p.v6);
  slider(31, 0, "sin2", 0, 4, 8, 1, 20000, &p.v7);
  slider(36, 0, "mul2", 0, 4, 8, 1, 4000, &p.v8);
  slider(41, 0, "shds", 0, 4, 8, 1, 128, &p.v9);
  steps = panel_text_menu(picslicer_step, {{0, 0, "<<", ""}, {2, 0, ">>", ""}});
  window_add_item(w, 1, 10, &steps, item_text_menu);
  toggles[0] = PANEL_TOGGLE(&p.shade, "sh");
  window_add_item(w, 6, 10, &toggles[0], item_toggle);
  toggles[1] = PANEL_TOGGLE(&p.dir_h, "H");
  window_add_item(w, 12, 10, &toggles[1], item_toggle);
  toggles[2] = PANEL_TOGGLE(&p.dir_v, "V");
  window_add_item(w, 16, 10, &toggles[2], item_toggle);
  slider(34, 10, "sk", 1, 4, 1, 0, 8, &p.skip);
  slider(41, 10, "sa", 1, 4, 1, 0, 8, &p.skip_add);
  slider(23, 10, "pal", 1, 8, 1, 0, 255, &p.photo_alfa);
  slider(1, 12, "p x", 0, 4, 8, -128, 128, &p.pos_x);
  slider(6, 12, "p y", 0, 4, 8, -128, 128, &p.pos_y);
  slider(11, 12, "l x", 0, 4, 8, -1024, 1024, &p.level_x);
  slider(16, 12, "l y", 0, 4, 8, -1024, 1024, &p.level_y);
  slider(21, 12, "p2x", 0, 4, 8, -128, 128, &p.pos2_x);
  slider(26, 12, "p2y", 0, 4, 8, -128, 128, &p.pos2_y);
  slider(31, 12, "l2x", 0, 4, 8, -1024, 1024, &p.level2_x);
  slider(36, 12, "l2y", 0, 4, 8, -1024, 1024, &p.level2_y);
  slider(41, 12, "alfa", 0, 4, 8, 0, 255, &p.overlay_alfa);
  toggles[3] = PANEL_TOGGLE(&p.keep_bg, "kb");
  window_add_item(w, 1, 21, &toggles[3], item_toggle);
  toggles[4] = PANEL_TOGGLE(&p.overlay, "3dplane");
  window_add_item(w, 7, 21, &toggles[4], item_toggle);
  slider(23, 21, "lvl", 1, 8, 1, 0, 255, &p.levels);
  colour_link = {"col", picslicer_take_colour, ""};
  window_add_item(w, 43, 21, &colour_link, item_link);
  ctx->panel = w;
  window_create_items(w);
}

}  // namespace

void picslicer_draw(const picslicer_params* p, const picture* pic, uint32_t* frame, uint32_t* keep, int32_t now) {
  const int64_t pixels = static_cast<int64_t>(frame_width) * frame_height;
  if (p->keep_bg && keep) frame_copy_pixels(frame, keep, pixels);
  int32_t n = 0;
  if (p->dir_v) pass{true, p, pic, frame}.run(&n, now);
  if (p->dir_h) pass{false, p, pic, frame}.run(&n, now);
  // Comes before the frame is kept, so with keep_bg the darkening repeats on old pixels each frame
  // and they fade. 255 is passed over as no change; 128 becomes 0x808080, the same factor for the
  // three channels.
  if (p->levels < 255) {
    const uint32_t l = static_cast<uint32_t>(p->levels);
    mmx_tint(frame, l | (l << 8) | (l << 16));
  }
  if (p->keep_bg && keep) frame_copy_pixels(keep, frame, pixels);
  // Drawn after the frame is kept; any earlier, the mesh would be fed back into the next frame.
  if (p->overlay) overlay(p, frame);
}

namespace {

using P = picslicer_params;
const source_module picslicer_module = {
    .block = &picslicer_static, .block_size = sizeof(picslicer_params), .needs = PICTURE_SOURCE_NEEDS,
    .defaults = [](source_ctx* ctx) {
      defaults();
      source_slot_frames_clear(ctx->slot);
    },
    .input = [](source_ctx* ctx) { if (const uint8_t key = source_key_of(ctx)) input(slot_params_of<P>(ctx), key); },
    .render = [](source_ctx* ctx) {
      const P* p = slot_params_of<P>(ctx);
      const int32_t n = picture_list_count(&picslicer_pictures);
      if (n <= 0) {
        gfx_clear_frame(*ctx->frame);  // nothing listed to slice
        return;
      }
      // The clamp holds photo inside the n entries counted above; entries are not removed, so the
      // pointer is not null here.
      const picture* pic = picture_list_at(&picslicer_pictures, clamp_i32(p->photo, 0, n - 1));
      picslicer_draw(p, pic, *ctx->frame, slot_keep_frame(ctx->slot), engine_now);
    },
    .save = [](source_ctx* ctx) { save(slot_params_of<P>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<P>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = panel,
    .overlay = [](source_ctx* ctx) {
      const P* p = static_cast<const P*>(ctx->slot_buffer);
      if (p && ctx->frame && *ctx->frame && p->overlay) overlay(p, *ctx->frame);
    },
    .piclist = [](source_ctx*) { picture_list_add_foreign(&picslicer_pictures, OWNER, picture_admit_32); },
    .picadd = [](source_ctx* ctx) {
      picture_list_add_announced(&picslicer_pictures, ctx->picture_flag, ctx->picture_record, picture_admit_32);
    },
};

}  // namespace

void picslicer_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(picslicer_module, command, ctx); }
