/*
 * Keys two frame-size pictures by luminance and lays the kept pixels of the second over those of
 * the first, each at its own drifting position. The module table near the end routes dispatch
 * commands to these functions: tick moves the positions, render resolves both pictures, maps their
 * luma and runs one keyed pass for each. The passes share the slot's spare frames as scratch, so
 * they must run one after the other. The panel edits lumatron_params, while tick and render work
 * on the block that slot_params_of returns.
 */
#include "sources/picture/lumatron.h"

#include <cstring>

#include "core/frames.h"
#include "core/simd_lanes.h"
#include "draw/frame_convert.h"
#include "gui/gui_windows.h"
#include "picture/alpha_blits.h"
#include "picture/colour_tables.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_source.h"
#include "sources/picture/picture_steps.h"

lumatron_param_block lumatron_params;
picture_list lumatron_picture_list;

namespace {

using M = lumatron_param_block;

// save and load pass this same table, so a field added here is covered in both directions.
const param_row rows[] = {
    PARAM_ROW(M, keep_bg, PARAM_BYTE, 0, 1), PARAM_ROW(M, overlay, PARAM_BYTE, 0, 1),
    PARAM_ROW(M, col_r, PARAM_BYTE, 0, 255), PARAM_ROW(M, col_g, PARAM_BYTE, 0, 255),
    PARAM_ROW(M, col_b, PARAM_BYTE, 0, 255),
};

// The cleared block leaves both luma windows at 0 .. 0, so only pixels of luma 0 are kept until
// the limits are raised, and zero speeds hold both pictures at the origin.
void defaults(M* p) {
  memset(p, 0, sizeof *p);
  p->keep_bg = 1;
  p->col_r = p->col_g = p->col_b = 255;
}

// One step of a position, corrected once into 0 .. size - 1.
int32_t drift(int32_t pos, int32_t step, int32_t size) {
  // The sum is taken in 64 bits so that it cannot overflow. With size 640, position 630 and step
  // 20 give 650, which becomes 10; position 5 and step -8 give -3, which becomes 637.
  int64_t v = static_cast<int64_t>(pos) + step;
  if (v < 0)
    v += size;
  else if (v >= size)
    v -= size;
  return clamp_i32(v, INT32_MIN / 2, INT32_MAX / 2);
}

// Each step is the speed times the elapsed count, so speed 3 with a count of 2 moves a picture by
// 6 pixels.
void tick(M* p, uint8_t e) {
  p->pos1_x = drift(p->pos1_x, e * p->speed1_x, frame_width);
  p->pos1_y = drift(p->pos1_y, e * p->speed1_y, frame_height);
  p->pos2_x = drift(p->pos2_x, e * p->speed2_x, frame_width);
  p->pos2_y = drift(p->pos2_y, e * p->speed2_y, frame_height);
}

void input(M* p, uint8_t key) {
  picture_pair_key(&lumatron_picture_list, key, &p->pic1, &p->pic2);
}

void save(const M* p, void (*writer)(const char*)) {
  picture_pair_rows_save(&lumatron_picture_list, p->pic1, p->pic2, rows, sizeof rows / sizeof rows[0], p, writer);
}

void load(M* p, const char* text) {
  picture_pair_rows_load(&lumatron_picture_list, text, &p->pic1, &p->pic2, rows, sizeof rows / sizeof rows[0], p,
                         "lumatron: image %s not found");
}

// The luminance map of a frame-size picture, one byte per pixel; the pixels
// past the last whole group of eight get the same luma one at a time.
void luma_map(uint8_t* map, const uint32_t* src, int64_t n) {
  // The tail loop below starts where the whole groups end: a 100 by 10 frame has 96 * 10 = 960
  // grouped pixels, leaving 960 .. 999.
  mmx_to_grey8(map, src);
  for (int64_t i = static_cast<int64_t>(frame_width / 8) * 8 * frame_height; i < n; ++i) {
    const uint32_t l = pixel_luma(src[i]);
    map[i] = static_cast<uint8_t>(l > 253 ? 253 : l);
  }
}

// Keeps the pixels whose luma lies in lo .. hi (alpha 255), clears the rest,
// and lays the result over T with its corner at (x, y): a blend at level 255
// by alpha 0 or 255, that is weight row 0 or 127 of coltab.
void keyed_pass(uint32_t* T, uint32_t* K, const uint32_t* src, const uint8_t* luma, int64_t n, int32_t lo, int32_t hi,
                int32_t x, int32_t y) {
  // Both ends of the window are inclusive, and a window with lo above hi keeps nothing.
  const uint8_t l0 = static_cast<uint8_t>(lo), l1 = static_cast<uint8_t>(hi);
  const int64_t W = frame_width, H = frame_height;
  if (coltab_weights_computed()) {
    // With the computed rows the blend is exact replacement of the colour
    // bytes: copy the kept pixels straight into the frame's clipped part.
    const int64_t c0 = x > 0 ? x : 0, c1 = x + W < W ? x + W : W;
    // The bounds are the overlap of the moved picture and the frame. With W = 640 and x = 600,
    // columns 600 .. 639 are drawn; the rest of the picture is cut off, not wrapped round. Without
    // overlap the loops do not run.
    const int64_t r0 = y > 0 ? y : 0, r1 = y + H < H ? y + H : H;
    // Sixteen pixels at a time: the window test of their luma bytes, widened
    // to a mask of each pixel's colour bytes.
    const __m128i lo = _mm_set1_epi8(static_cast<char>(l0)), hi = _mm_set1_epi8(static_cast<char>(l1));
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    for (int64_t row = r0; row < r1; ++row) {
      // Offset that turns a frame column into a source index: with x = 600, column 600 of row y
      // reads source pixel 0. It can be negative by itself, but from + col is not, since col
      // starts at c0.
      const int64_t from = (row - y) * W - x;
      uint32_t* out = T + row * W;
      int64_t col = c0;
      for (; col + 16 <= c1; col += 16) {
        const __m128i v = simd::load16(luma + from + col);
        // SSE2 has no unsigned byte comparison, so max(v, lo) == v stands for v >= lo and min(v,
        // hi) == v for v <= hi. With a window of 100 .. 200, v = 90 gives max 100, which differs
        // from 90, so its mask is 0.
        const __m128i in = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, lo), v), _mm_cmpeq_epi8(_mm_min_epu8(v, hi), v));
        if (_mm_movemask_epi8(in) == 0) continue;
        // Interleaving the mask with itself twice widens each 0xFF byte to 0xFFFF and then to
        // 0xFFFFFFFF, in pixel order, so masks[k] covers pixels 4k .. 4k + 3 of the group.
        const __m128i w0 = _mm_unpacklo_epi8(in, in), w1 = _mm_unpackhi_epi8(in, in);
        const __m128i masks[4] = {_mm_unpacklo_epi16(w0, w0), _mm_unpackhi_epi16(w0, w0), _mm_unpacklo_epi16(w1, w1),
                                  _mm_unpackhi_epi16(w1, w1)};
        for (int k = 0; k < 4; ++k) {
          // Dropping the top byte from the mask leaves the frame's own top byte in place, as the
          // scalar loop below does.
          const __m128i m = _mm_and_si128(masks[k], rgb);
          uint32_t* o = out + col + 4 * k;
          const __m128i sv = simd::load16(src + from + col + 4 * k);
          simd::store16(o, _mm_or_si128(_mm_andnot_si128(m, simd::load16(o)), _mm_and_si128(m, sv)));
        }
      }
      // Finishes the last columns, fewer than sixteen, where a full load could run past the
      // clipped part.
      for (; col < c1; ++col) {
        const uint8_t v = luma[from + col];
        if (v >= l0 && v <= l1) out[col] = (out[col] & 0xFF000000u) | (src[from + col] & 0xFFFFFFu);
      }
    }
    return;
  }
  // Only this path needs K: the blit takes a picture, so the kept pixels are first written out
  // with their alpha. keyed merely borrows K's memory and must not be freed.
  for (int64_t i = 0; i < n; ++i) K[i] = luma[i] < l0 || luma[i] > l1 ? 0u : (src[i] | 0xFF000000u);
  picture keyed{};
  keyed.type = 2;
  keyed.width = frame_width;
  keyed.height = frame_height;
  keyed.pixels = reinterpret_cast<uint8_t*>(K);
  blit_alpha_lut(T, x, y, -1, -1, &keyed, 0, 0, 1, 0, 255);
}

// luma_map and keyed_pass index the pixels by the frame's width and height alone, so a picture of
// another size must not reach them.
bool fits_frame(const picture& pic) {
  return pic.type == 2 && pic.width == frame_width && pic.height == frame_height && pic.pixels;
}

void render(M* p, source_ctx* ctx) {
  uint32_t* T = *ctx->frame;
  const int s = ctx->slot;
  const int64_t N = static_cast<int64_t>(frame_width) * frame_height;
  // A null keep switches off both the restoring copy and the storing copy below.
  uint32_t* keep = p->keep_bg ? slot_keep_frame(s) : nullptr;
  picture first{}, second{};
  // The slot is checked before it indexes the array. The map takes one byte per pixel, a quarter
  // of the N * 4 bytes of a 32-bit frame.
  uint8_t* map = s < SLOT_COUNT ? reinterpret_cast<uint8_t*>(slot_spare_frame[s]) : nullptr;
  uint32_t* K = slot_spare_frame3(s);
  const bool drawing = map && K && picture_list_resolve(&lumatron_picture_list, s, p->pic1, &first) &&
                       picture_list_resolve(&lumatron_picture_list, s, p->pic2, &second) && fits_frame(first) &&
                       fits_frame(second);
  // The kept frame shows only when nothing is drawn: the drawing starts
  // from a cleared frame.
  if (keep && !drawing) frame_copy_pixels(T, keep, N);
  if (drawing) {
    // keyed_pass leaves the frame untouched wherever a pixel is not kept, so without this the old
    // contents would show through the gaps.
    memset(T, 0, static_cast<size_t>(N) * 4);
    const uint32_t* px1 = reinterpret_cast<const uint32_t*>(first.pixels);
    luma_map(map, px1, N);
    keyed_pass(T, K, px1, map, N, p->luma1_start, p->luma1_end, p->pos1_x, p->pos1_y);
    // The second pass keys the second picture by its own luminance.
    const uint32_t* px2 = reinterpret_cast<const uint32_t*>(second.pixels);
    // Overwrites the first picture's map, which is why the first pass has to be finished by now.
    luma_map(map, px2, N);
    keyed_pass(T, K, px2, map, N, p->luma2_start, p->luma2_end, p->pos2_x, p->pos2_y);
  }
  // Stores the finished frame, so a later call that cannot draw shows this result again.
  if (keep) frame_copy_pixels(keep, T, N);
}

gui_window lumatron_window;

// The widgets are static because the layout rows hand their addresses to a window that outlives
// this call.
void build_panel(source_ctx* ctx) {
  panel_window_begin(&lumatron_window, "lumatron");
  M& p = lumatron_params;
  const int32_t n = picture_list_count(&lumatron_picture_list);
  static widget_custom header;
  static widget_number numbers[6];
  static widget_slider sliders[4];
  static widget_toggle toggles[2];
  static widget_text_menu menus[2];
  static widget_link link;
  header = source_panel_header();
  numbers[0] = {"-x", -32, 32, &p.speed1_x, -1, "^HELP^", 0};
  numbers[1] = {"-y", -32, 32, &p.speed1_y, -1, "^HELP^", 0};
  numbers[2] = {"-x", -32, 32, &p.speed2_x, -1, "^HELP^", 0};
  numbers[3] = {"-y", -32, 32, &p.speed2_y, -1, "^HELP^", 0};
  // The upper bound is the list's count when the panel is built; codes down to -4 are accepted
  // besides the list's indices.
  numbers[4] = {"", -4, n - 1, &p.pic1, -1, "^HELP^", 0};
  numbers[5] = {"", -4, n - 1, &p.pic2, -1, "^HELP^", 0};
  sliders[0] = panel_slider("1s", 2, 4, 0, 255, &p.luma1_start);
  sliders[1] = panel_slider("1e", 2, 4, 0, 255, &p.luma1_end);
  sliders[2] = panel_slider("2s", 2, 4, 0, 255, &p.luma2_start);
  sliders[3] = panel_slider("2e", 2, 4, 0, 255, &p.luma2_end);
  toggles[0] = PANEL_TOGGLE(&p.overlay, "overlay");
  toggles[1] = PANEL_TOGGLE(&p.keep_bg, "keep bg");
  for (int i = 0; i < 2; ++i) {
    menus[i] = panel_prev_next(i ? lumatron_pic2_step : lumatron_pic1_step);
  }
  link = {"col", lumatron_colour_take, ""};
  // The row with a null widget and kind -1 ends the layout, since no count is passed along.
  const layout_row items[] = {
      {0, 0, &header, item_custom},         {1, 2, &numbers[0], item_number},    {1, 3, &numbers[1], item_number},
      {1, 4, &sliders[0], item_slider},     {4, 4, &sliders[1], item_slider},    {6, 2, &numbers[2], item_number},
      {6, 3, &numbers[3], item_number},     {6, 4, &sliders[2], item_slider},    {10, 4, &sliders[3], item_slider},
      {1, 11, &toggles[0], item_toggle},    {1, 10, &toggles[1], item_toggle},   {20, 10, &menus[0], item_text_menu},
      {30, 10, &numbers[4], item_number},   {20, 11, &menus[1], item_text_menu}, {30, 11, &numbers[5], item_number},
      {43, 21, &link, item_link},           {0, 0, nullptr, -1},
  };
  window_add_layout(&lumatron_window, items);
  ctx->panel = &lumatron_window;
  window_create_items(&lumatron_window);
}

}  // namespace

void lumatron_pic1_step(int32_t entry) { picture_code_menu_step(&lumatron_picture_list, &lumatron_params.pic1, entry); }

void lumatron_pic2_step(int32_t entry) { picture_code_menu_step(&lumatron_picture_list, &lumatron_params.pic2, entry); }

void lumatron_colour_take() { panel_colour_take(&lumatron_params.col_r, &lumatron_params.col_g, &lumatron_params.col_b); }

namespace {

// The input entry drops a zero key, so input() runs only for a real one.
const source_module lumatron_module = {
    .block = &lumatron_params, .block_size = sizeof lumatron_params, .needs = PICTURE_SOURCE_NEEDS,
    .defaults = [](source_ctx*) { defaults(&lumatron_params); },
    .tick = [](source_ctx* ctx) { tick(slot_params_of<M>(ctx), ctx->elapsed); },
    .input = [](source_ctx* ctx) { if (const uint8_t key = source_key_of(ctx)) input(slot_params_of<M>(ctx), key); },
    .render = [](source_ctx* ctx) { render(slot_params_of<M>(ctx), ctx); },
    .save = [](source_ctx* ctx) { save(slot_params_of<M>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<M>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = build_panel,
    .piclist = [](source_ctx*) {
      picture_list_add_foreign(&lumatron_picture_list, "lumatron", picture_admit_frame_size);
    },
};

}  // namespace

void lumatron_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(lumatron_module, command, ctx); }
