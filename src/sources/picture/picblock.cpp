/*
 * Cuts a random rectangle out of the chosen picture whenever a new period begins, scales it into
 * the slot's work picture, gives it an alpha shape and blends it into the frame. The finished
 * block and its source rectangle stay in the parameter block, so a fade can blend the same block
 * again on later frames. The block only borrows the pixels of the work picture that start-up
 * allocates. Two row tables carry the settings through load and save, and the module record at the
 * end connects everything to the host's commands.
 */
#include "sources/picture/picblock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/crand.h"
#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/log.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "gui/gui_windows.h"
#include "picture/alpha_blits.h"
#include "picture/resample.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_source.h"

picblock_param_block picblock_params;
picture_list picblock_pictures;
picture picblock_work_pictures[SLOT_COUNT];
picture picblock_round_mask;

namespace {

using P = picblock_param_block;
// One full turn in radians; each sine below multiplies it by the elapsed fraction of its own
// cycle.
constexpr double K = 6.283185306;

// A loaded 0 is accepted for every row, so the code that divides by v3, v4, v9 or v11 passes them
// through at_least_1 first.
const param_row v_rows[] = {
    PARAM_ROW(P, v1, PARAM_INT, 0, 100000),  PARAM_ROW(P, v2, PARAM_INT, 0, 100000),
    PARAM_ROW(P, v3, PARAM_INT, 0, 100000),  PARAM_ROW(P, v4, PARAM_INT, 0, 100000),
    PARAM_ROW(P, v5, PARAM_INT, 0, 100000),  PARAM_ROW(P, v6, PARAM_INT, 0, 100000),
    PARAM_ROW(P, v7, PARAM_INT, 0, 100000),  PARAM_ROW(P, v8, PARAM_INT, 0, 100000),
    PARAM_ROW(P, v9, PARAM_INT, 0, 100000),  PARAM_ROW(P, v10, PARAM_INT, 0, 100000),
    PARAM_ROW(P, v11, PARAM_INT, 0, 100000), PARAM_ROW(P, v12, PARAM_INT, 0, 100000),
};
const param_row flag_rows[] = {
    PARAM_ROW(P, overlay, PARAM_BYTE, 0, 1), PARAM_ROW(P, keep_bg, PARAM_BYTE, 0, 1),
    PARAM_ROW(P, clear_bg, PARAM_BYTE, 0, 1), PARAM_ROW(P, shad, PARAM_BYTE, 0, 1),
    PARAM_ROW(P, shad_dir, PARAM_BYTE, 0, 1), PARAM_ROW(P, round, PARAM_BYTE, 0, 1),
    PARAM_ROW(P, fade_pic, PARAM_BYTE, 0, 1), PARAM_ROW(P, col_r, PARAM_BYTE, 0, 255),
    PARAM_ROW(P, col_g, PARAM_BYTE, 0, 255), PARAM_ROW(P, col_b, PARAM_BYTE, 0, 255),
};

inline int32_t at_least_1(int32_t v) { return v < 1 ? 1 : v; }

// ------------------------------------------------------------ start-up

// A soft disc of the round blocks' size: opaque inside, fading over its rim.
void computed_disc(picture* mask) {
  // Frees what the mask held before allocating, so a second call does not leak. If the allocation
  // fails no disc is drawn.
  picture_free(mask);
  if (!picture_alloc8(mask, PICBLOCK_ROUND_SIDE, PICBLOCK_ROUND_SIDE) || !mask->pixels) return;
  // For a side of 320 the centre is 159.5, between the two middle pixels, which keeps the disc
  // symmetrical; the radius is 160.
  const double c = (PICBLOCK_ROUND_SIDE - 1) / 2.0, r = PICBLOCK_ROUND_SIDE / 2.0;
  for (int32_t y = 0; y < PICBLOCK_ROUND_SIDE; ++y)
    for (int32_t x = 0; x < PICBLOCK_ROUND_SIDE; ++x) {
      const double d = std::sqrt((x - c) * (x - c) + (y - c) * (y - c));
      // The rim is 40 pixels wide. With r = 160, a distance up to 120 gives 255, 140 gives 255 x
      // 20 / 40 = 127, and 160 or more gives 0.
      const double v = d >= r ? 0.0 : d <= r - 40 ? 255.0 : 255.0 * (r - d) / 40.0;
      mask->pixels[y * PICBLOCK_ROUND_SIDE + x] = static_cast<uint8_t>(v);
    }
}

void startup() {
  picture read{};
  const int failed = data_read_picture("picblock\\round.tga", &read, -1, -1);
  // A larger mask is accepted but a smaller one is not, since round blocks are PICBLOCK_ROUND_SIDE
  // on both sides and need that much of it.
  if (!failed && read.pixels && read.type == 1 && read.width >= PICBLOCK_ROUND_SIDE &&
      read.height >= PICBLOCK_ROUND_SIDE) {
    picture_free(&picblock_round_mask);
    // The struct copy hands the pixel and palette pointers to the global mask, so read must not be
    // freed on this path.
    picblock_round_mask = read;
  } else {
    // read began zeroed, so parts that were never loaded are null and free ignores them.
    free(read.pixels);
    free(read.palette_planes);
    free(read.palette_rgb);
    log_line("Picblock: picblock\\round.tga is not an 8-bit 320x320 mask, using a computed disc");
    computed_disc(&picblock_round_mask);
  }
  // Work pictures that already have pixels are kept, as blocks in the parameters may still point
  // into them.
  for (picture& w : picblock_work_pictures)
    if (!w.pixels) picture_alloc32(&w, PICBLOCK_WORK_SIDE, PICBLOCK_WORK_SIDE);
}

// ------------------------------------------------------------ parameters

void defaults(P* p) {
  memset(p, 0, sizeof *p);
  // No period counted from a non-negative time equals -1, so the next render makes a block.
  p->last_period = -1;
  // These give blocks 20 to 39 wide and 60 to 119 high, cut from rectangles 160 wider and 120
  // higher than the block. With v10 at 255 the sine can only push the level above the clamp, so it
  // stays at 255.
  p->v1 = 20, p->v2 = 60, p->v3 = 20, p->v4 = 60, p->v5 = 160, p->v6 = 120;
  p->v9 = 1, p->v10 = 255, p->v11 = 200, p->v12 = 32;
  p->keep_bg = 1;
  p->col_r = p->col_g = p->col_b = 255;
}

void save(const P* p, void (*writer)(const char*)) {
  // The photo is written as a picture code and not as a table row, so load has its own branch for
  // that key.
  picture_code_write(&picblock_pictures, "photo", p->photo, writer);
  param_rows_save(v_rows, sizeof v_rows / sizeof v_rows[0], p, writer);
  param_rows_save(flag_rows, sizeof flag_rows / sizeof flag_rows[0], p, writer);
}

void load(P* p, const char* text) {
  param_line f;
  param_line_split(text, &f);
  // A key that a table recognises ends the call; one that matches neither table nor "photo"
  // changes nothing.
  if (param_rows_load(v_rows, sizeof v_rows / sizeof v_rows[0], p, f.key, f.value)) return;
  if (!strcmp(f.key, "photo")) {
    picture_code_load(&picblock_pictures, f.value, &p->photo, "Picblock: image %s not found");
    return;
  }
  param_rows_load(flag_rows, sizeof flag_rows / sizeof flag_rows[0], p, f.key, f.value);
}

// ------------------------------------------------------------ drawing

// The soft edge: 0 at both ends rising to 255 x (h - 1) / h in the middle
// (h = size / 2); an odd size's last entry stays 0.
void ramp(uint8_t* T, int32_t size) {
  memset(T, 0, static_cast<size_t>(size));
  const int32_t h = size / 2;
  // Filled from both ends at once. For size 8, h is 4 and the entries become 0, 63, 127, 191, 191,
  // 127, 63, 0.
  for (int32_t i = 0; i < h; ++i) T[i] = T[2 * h - 1 - i] = static_cast<uint8_t>(255 * i / h);
}

// Writes the alpha of a block whose colours are already scaled. Round wins over shad, and without
// either the block is fully opaque.
void shape_alpha(const P* p, picture* block) {
  uint8_t* px = block->pixels;
  const int32_t BW = block->width, BH = block->height;
  if (p->round) {
    picture_alpha_from8(block, &picblock_round_mask, 1);
    log_line("alfa");
    return;
  }
  if (!p->shad) {
    for (int64_t i = 0; i < static_cast<int64_t>(BW) * BH; ++i) px[i * 4 + 3] = 255;
    return;
  }
  // Large enough for either side, because new_block clamps the block to the work picture, which
  // start-up makes PICBLOCK_WORK_SIDE square.
  uint8_t T[PICBLOCK_WORK_SIDE];
  // Without shad_dir the left and right edges fade, with one ramp entry per column; with it the
  // top and bottom fade, with one entry per row.
  if (!p->shad_dir) {
    ramp(T, BW);
    for (int32_t y = 0; y < BH; ++y)
      for (int32_t x = 0; x < BW; ++x) px[(static_cast<int64_t>(y) * BW + x) * 4 + 3] = T[x];
  } else {
    ramp(T, BH);
    for (int32_t y = 0; y < BH; ++y)
      for (int32_t x = 0; x < BW; ++x) px[(static_cast<int64_t>(y) * BW + x) * 4 + 3] = T[y];
  }
}

// The level swings between v10 and v10 + 2 x A as time passes. With v10 = 100, v11 = 200 and v12 =
// 32, A is 16, and at now = 50 the sine is 1, so the level is 132.
int32_t opacity_level(const P* p, int32_t now, int32_t period_ms, int32_t phase) {
  const int32_t A = p->v12 / 2, t = at_least_1(p->v11);
  const float m = static_cast<float>(now % t);
  int32_t level = clamp_i32(trunc_i32(A + A * std::sin(K * m / t) + p->v10), 0, 255);
  if (p->fade_pic) {
    // The fade rises over the first half of the period and falls over the second. For level 200
    // and a period of 1000, phase 250 gives 100, phase 500 gives 200 and phase 750 gives 100
    // again. A half of 0 is raised to 1 because it is a divisor.
    int32_t half = period_ms / 2;
    if (half == 0) half = 1;
    if (phase < half)
      level = static_cast<int32_t>(static_cast<int64_t>(level) * phase / half);
    else
      level = level - static_cast<int32_t>(static_cast<int64_t>(phase - half) * level / half);
  }
  return clamp_i32(level, 0, 255);
}

// Makes the block and records its source rectangle. The caller must pass a 32-bit picture and a
// work picture that has pixels.
void new_block(P* p, const picture& in, picture* work, int32_t now) {
  int32_t BW, BH;
  // Round blocks ignore v1 to v4 and take the fixed side that the mask is checked against.
  if (p->round) {
    BW = BH = PICBLOCK_ROUND_SIDE;
  } else {
    BW = crand() % at_least_1(p->v3) + p->v1;
    BH = crand() % at_least_1(p->v4) + p->v2;
  }
  // The scaler writes into the work picture, so neither side may exceed it; settings can ask for
  // far more than 800. The lower bound turns a size of 0 into 1.
  BW = clamp_i32(BW, 1, work->width);
  BH = clamp_i32(BH, 1, work->height);
  const double s = std::sin(K * static_cast<float>(now % 7000) / 7000);
  // The rectangle breathes over a cycle of 7000. With v7 = 100, v5 = 160 and BW = 30, its width
  // moves between 190 and 290.
  int32_t sw = trunc_i32(p->v7 / 2 + p->v7 / 2 * s + (p->v5 + BW));
  int32_t sh = trunc_i32(p->v8 / 2 + p->v8 / 2 * s + (p->v6 + BH));
  // Kept at least one short of the picture, so the rectangle fits at every offset drawn below. In
  // a picture 640 wide, sw = 639 leaves offset 0 as the only choice.
  if (sw > in.width - 1) sw = in.width - 1;
  if (sh > in.height - 1) sh = in.height - 1;
  // Stored and not kept local, because block_place and the overlay work out the position from them
  // on later frames.
  p->src_w = sw;
  p->src_h = sh;
  p->src_x = crand() % at_least_1(in.width - sw);
  p->src_y = crand() % at_least_1(in.height - sh);
  const uint32_t* src =
      reinterpret_cast<const uint32_t*>(in.pixels) + static_cast<int64_t>(p->src_y) * in.width + p->src_x;
  // The source is read with the whole picture's row length, while the result is treated as packed
  // rows of BW pixels, which is what the block record below says.
  image_scale_bilinear(reinterpret_cast<uint32_t*>(work->pixels), BW, BH, src, sw, sh, in.width);
  // Resetting the record frees nothing: its pixels belong to the work picture and must not be
  // released through the block.
  p->block = {};
  p->block.type = 2;
  p->block.width = BW;
  p->block.height = BH;
  p->block.pixels = work->pixels;
  shape_alpha(p, &p->block);
}

// Where the block lands: the place of its rectangle in the picture scaled to
// the frame, less a quarter of the block (a half for round blocks).
void block_place(const P* p, const picture& in, int32_t divide_by, int32_t* dx, int32_t* dy) {
  // The same range that src_x and src_y were drawn from, so offsets spread over the whole frame.
  // For a picture 640 wide, src_w = 190 and src_x = 225 in a frame of 1280, the place is 225 x
  // 1280 / 450 = 640; a block 30 wide with divide_by 4 moves it to 633.
  const int32_t wx = at_least_1(in.width - p->src_w), wy = at_least_1(in.height - p->src_h);
  *dx = static_cast<int32_t>(static_cast<int64_t>(p->src_x) * frame_width / wx) - p->block.width / divide_by;
  *dy = static_cast<int32_t>(static_cast<int64_t>(p->src_y) * frame_height / wy) - p->block.height / divide_by;
}

void render(P* p, source_ctx* ctx) {
  uint32_t* F = *ctx->frame;
  const int S = ctx->slot;
  const int64_t N = static_cast<int64_t>(frame_width) * frame_height;
  // The kept frame is put back first and saved again at the end, so blocks from earlier frames
  // stay visible and new ones pile up on them.
  uint32_t* keep = p->keep_bg ? slot_keep_frame(S) : nullptr;
  if (keep) frame_copy_pixels(F, keep, N);
  // Comes after the restore, so clear_bg wins when both switches are on.
  if (p->clear_bg) gfx_clear_frame(F);
  picture in{};
  picture* work = S < SLOT_COUNT ? &picblock_work_pictures[S] : nullptr;
  if (work && work->pixels && picture_list_resolve(&picblock_pictures, S, p->photo, &in) && in.type == 2) {
    const int32_t now = engine_now, v9 = at_least_1(p->v9);
    // With now = 2500 and v9 = 1000 this is period 2, phase 500.
    const int32_t period = now / v9, phase = now % v9;
    // A block made in another slot's work picture (the block travelled with a
    // copied, swapped or rotated slot) is never read here: that picture
    // belongs to a slot drawing on another worker.
    if (p->block.pixels != work->pixels) {
      // Dropping the block and the period together forces new_block below, so the blend never
      // meets an empty block. The first render after the defaults takes this path too.
      p->block = {};
      p->last_period = -1;
    }
    if (picture_list_count(&picblock_pictures) == 0) {
      gfx_clear_frame(F);
    } else if (p->fade_pic || period != p->last_period) {
      // Without fade_pic this branch runs only on the first frame of a period, so the block is
      // blended once and the kept frame must carry it on. With fade_pic it runs on every frame
      // with a changing level.
      const int32_t level = opacity_level(p, now, v9, phase);
      // Tested again because a fading block enters here on every frame but must be made only once
      // per period.
      if (period != p->last_period) new_block(p, in, work, now);
      p->last_period = period;
      int32_t dx, dy;
      block_place(p, in, p->round ? 2 : 4, &dx, &dy);
      blit_alpha_lut(F, dx, dy, -1, -1, &p->block, 0, 0, 1, 0, static_cast<uint8_t>(level));
    }
  }
  // Saved after the blend, so the next restore includes this frame's block.
  if (keep) frame_copy_pixels(keep, F, N);
}

void overlay(source_ctx* ctx) {
  const P& q = picblock_params;
  if (!q.overlay || !ctx->frame || !*ctx->frame) return;
  // With a slot code there is no picture to measure: no rings.
  const picture* in = q.photo >= 0 ? picture_list_at(&picblock_pictures, q.photo) : nullptr;
  // A number outside the list draws no rings either.
  if (!in) return;
  const int32_t wx = at_least_1(in->width - q.src_w), wy = at_least_1(in->height - q.src_h);
  const int32_t x0 = static_cast<int32_t>(static_cast<int64_t>(frame_width) * q.src_x / wx) - q.block.width / 4;
  const int32_t y0 = static_cast<int32_t>(static_cast<int64_t>(frame_height) * q.src_y / wy) - q.block.height / 4;
  const int32_t x1 = x0 + q.block.width, y1 = y0 + q.block.height;
  const int32_t now = engine_now;
  // The number of rings moves between 1 and 17 over a cycle of 3000.
  const double rings = 9 + 8 * std::sin(K * static_cast<float>(now % 3000) / 3000);
  const uint8_t rgb[3] = {q.col_r, q.col_g, q.col_b};
  for (int32_t i = 0; i < rings; ++i) {
    // Each ring runs 32 ahead of the one inside it, so the brightness differs from ring to ring
    // and travels through them.
    const double w = std::sin(K * static_cast<float>((32 * i + now) % 4444) / 4444);
    const int32_t opacity = trunc_i32(q.overlay_level * w) & 255;
    // Ring 0 lies one pixel outside the block's box and each further ring 8 pixels beyond the
    // last.
    gfx_rect_aa(*ctx->frame, x0 - 8 * i - 1, y0 - 8 * i - 1, x1 + 8 * i + 1, y1 + 8 * i + 1, rgb, opacity);
  }
}

// ------------------------------------------------------------ panel

gui_window picblock_window;

void build_panel(source_ctx* ctx) {
  panel_window_begin(&picblock_window, "PICBLOCK");
  P& p = picblock_params;
  // The window is given the addresses of these widgets, so they have to outlive this call.
  static widget_custom header;
  static widget_slider sliders[12];
  static widget_toggle toggles[7];
  static widget_text_menu menu;
  static widget_number number;
  static widget_link link;
  panel_header_add(&picblock_window, &header);
  const struct {
    int x, y;
    const char* label;
    int32_t lo, hi;
    int32_t* field;
  } rows[12] = {{1, 0, "wid", 1, 512, &p.v1},     {6, 0, "hei", 1, 512, &p.v2},    {11, 0, "rndw", 1, 512, &p.v3},
                {16, 0, "rndh", 1, 512, &p.v4},   {21, 0, "w+", 1, 512, &p.v5},    {26, 0, "h+", 1, 512, &p.v6},
                {31, 0, "w+sn", 0, 1000, &p.v7},  {36, 0, "h+sn", 0, 1000, &p.v8}, {41, 0, "spd", 1, 1000, &p.v9},
                {41, 10, "alfa", 0, 255, &p.v10}, {36, 10, "atim", 1, 2000, &p.v11}, {31, 10, "aamp", 0, 255, &p.v12}};
  // The slider ranges are narrower than the load ranges: v1 runs from 1 to 512 here, while a
  // loaded line may set 0 to 100000.
  for (int i = 0; i < 12; ++i) {
    sliders[i] = panel_slider(rows[i].label, 4, 8, rows[i].lo, rows[i].hi, rows[i].field);
    window_add_item(&picblock_window, rows[i].x, rows[i].y, &sliders[i], item_slider);
  }
  toggles[0] = PANEL_TOGGLE(&p.keep_bg, "keep bg");
  toggles[1] = PANEL_TOGGLE(&p.fade_pic, "fade pic");
  toggles[2] = PANEL_TOGGLE(&p.shad, "shad");
  toggles[3] = PANEL_TOGGLE(&p.shad_dir, "shadir");
  toggles[4] = PANEL_TOGGLE(&p.clear_bg, "clear bg");
  toggles[5] = PANEL_TOGGLE(&p.round, "round");
  toggles[6] = PANEL_TOGGLE(&p.overlay, "overlay");
  // The first six switches stack in one column, two rows apart from 10 to 20; the overlay switch
  // is placed separately.
  for (int i = 0; i < 6; ++i) window_add_item(&picblock_window, 1, 10 + 2 * i, &toggles[i], item_toggle);
  window_add_item(&picblock_window, 20, 20, &toggles[6], item_toggle);
  menu = panel_prev_next(picblock_photo_step);
  window_add_item(&picblock_window, 20, 10, &menu, item_text_menu);
  // Negative numbers are slot codes and not list entries. The upper limit is the list's length
  // when the panel is built.
  number = {"", -4, picture_list_count(&picblock_pictures) - 1, &p.photo, -1, "^HELP^", 0};
  window_add_item(&picblock_window, 20, 11, &number, item_number);
  link = {"col", picblock_colour_take, ""};
  window_add_item(&picblock_window, 43, 21, &link, item_link);
  ctx->panel = &picblock_window;
  window_create_items(&picblock_window);
}

}  // namespace

void picblock_photo_step(int32_t entry) { picture_code_menu_step(&picblock_pictures, &picblock_params.photo, entry); }

void picblock_colour_take() { panel_colour_take(&picblock_params.col_r, &picblock_params.col_g, &picblock_params.col_b); }

namespace {

// The defaults are written to the shared picblock_params, while render, save and load work on the
// block that slot_params_of gives for the context.
const source_module picblock_module = {
    .block = &picblock_params, .block_size = sizeof picblock_params, .needs = PICTURE_SOURCE_NEEDS,
    .startup = [](source_ctx*) { startup(); },
    .defaults = [](source_ctx* ctx) {
      defaults(&picblock_params);
      // The spare frame is wiped only when the slot has one and the frame size is known; each
      // pixel takes 4 bytes.
      if (ctx->slot < SLOT_COUNT && slot_spare_frame[ctx->slot] && frame_width > 0 && frame_height > 0)
        memset(slot_spare_frame[ctx->slot], 0, static_cast<size_t>(frame_width) * frame_height * 4);
    },
    .render = [](source_ctx* ctx) { render(slot_params_of<P>(ctx), ctx); },
    .save = [](source_ctx* ctx) { save(slot_params_of<P>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<P>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = build_panel,
    .overlay = overlay,
    .piclist = [](source_ctx*) { picture_list_add_foreign(&picblock_pictures, "picblock", picture_admit_32); },
    .picadd = [](source_ctx* ctx) {
      picture_list_add_announced(&picblock_pictures, ctx->picture_flag, ctx->picture_record, picture_admit_32);
    },
};

}  // namespace

void picblock_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(picblock_module, command, ctx); }
