/*
 * Draws coloured boxes, each with a run of small picture tiles, steered by the bytes of a layout
 * picture and textured from a second one. A render prepares the background, resolves both
 * pictures, draws by type (a box per grid cell, per scan line or per wandering point) and stores
 * the frame for the next render. The three drawers share their steps: read layout bytes, swing the
 * position about the frame's centre, clip, fill, then pass the box's right edge to
 * genetron_tile_row. Both pictures must have the frame's size, because frame offsets index them.
 */
#include "sources/picture/genetron.h"

#include <cmath>
#include <cstring>
#include <immintrin.h>

#include "core/cpu_ident.h"
#include "core/crand.h"
#include "core/simd_lanes.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "draw/curves.h"
#include "draw/pixels.h"
#include "gui/gui_windows.h"
#include "picture/alpha_blits.h"
#include "picture/colour_tables.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_source.h"
#include "sources/picture/picture_steps.h"

genetron_param_block genetron_params;
picture_list genetron_picture_list;

namespace {

using G = genetron_param_block;
constexpr double TWO_PI = 6.283185306;
// Radians per unit of amplitude, with 512 units to a full turn.
constexpr double K = 6.283185306 / 512;

// Save and load share this table, so a row changed here changes both. The two picture codes are
// passed separately, and the wandering points have no row.
const param_row rows[] = {
    PARAM_ROW(G, keep_bg, PARAM_BYTE, 0, 1),
    PARAM_ROW(G, clear_bg, PARAM_BYTE, 0, 1),
    PARAM_ROW(G, size_x, PARAM_INT, 1, 512),
    PARAM_ROW(G, size_y, PARAM_INT, 1, 512),
    PARAM_ROW(G, len_x, PARAM_INT, 1, 64),
    PARAM_ROW(G, len_y, PARAM_INT, 1, 32),
    PARAM_ROW(G, type, PARAM_INT, 0, 2),
    PARAM_ROW(G, alfa, PARAM_INT, 0, 255),
    PARAM_ROW(G, cross_x, PARAM_INT, -512, 512),
    PARAM_ROW(G, cross_y, PARAM_INT, -512, 512),
    PARAM_ROW(G, row_len, PARAM_INT, 1, 256),
    PARAM_ROW(G, row_wid, PARAM_INT, 1, 64),
    PARAM_ROW(G, cross2_x, PARAM_INT, -512, 512),
    PARAM_ROW(G, cross2_y, PARAM_INT, -512, 512),
    PARAM_ROW(G, cross3_x, PARAM_INT, -512, 512),
    PARAM_ROW(G, cross3_y, PARAM_INT, -512, 512),
    PARAM_ROW(G, pos_xspeed, PARAM_INT, -512, 512),
    PARAM_ROW(G, pos_yspeed, PARAM_INT, -512, 512),
    PARAM_ROW(G, scale, PARAM_INT, 0, 1024),
    PARAM_ROW(G, pos_x, PARAM_FLOAT_INT, 0, PARAM_MAX_FRAME_W),
    PARAM_ROW(G, pos_y, PARAM_FLOAT_INT, 0, PARAM_MAX_FRAME_H),
    PARAM_ROW(G, rot_time1, PARAM_INT, 250, 40000),
    PARAM_ROW(G, rot_time2, PARAM_INT, 250, 40000),
    PARAM_ROW(G, rot_time3, PARAM_INT, 250, 40000),
    PARAM_ROW(G, rot_ang1, PARAM_INT, -256, 256),
    PARAM_ROW(G, rot_ang2, PARAM_INT, -256, 256),
    PARAM_ROW(G, rot_ang3, PARAM_INT, -256, 256),
    PARAM_ROW(G, rot_zrnd, PARAM_INT, 1, 512),
    PARAM_ROW(G, rot_zpos, PARAM_INT, 0, 256),
    PARAM_ROW(G, col_r, PARAM_INT, 0, 255),
    PARAM_ROW(G, col_g, PARAM_INT, 0, 255),
    PARAM_ROW(G, col_b, PARAM_INT, 0, 255),
};

// ------------------------------------------------------------ drawing

// The frame-wide values every mode uses.
struct frame_geometry {
  int32_t W, H, cw, ch, cx, cy;
  int64_t L;  // modulus of byte offsets into the tile picture
  int32_t now;
};

// A length of 0, or one larger than the frame, gives a cell size of 0; the drawers then return,
// since their loops would not advance. At 640 wide, 12 columns give cells of 53, and as 12 * 53 =
// 636 a thirteenth column still starts inside the frame.
frame_geometry geometry_of(const G* p) {
  frame_geometry g;
  g.W = frame_width;
  g.H = frame_height;
  g.cw = p->len_x > 0 ? g.W / p->len_x : 0;
  g.ch = p->len_y > 0 ? g.H / p->len_y : 0;
  g.cx = g.W >> 1;
  g.cy = g.H >> 1;
  // Pixel offsets taken modulo this stay at least 16 bytes short of the picture's end, so the
  // following pixel can be read as well.
  g.L = static_cast<int64_t>(g.W) * g.H * 4 - 12;
  g.now = engine_now;
  return g;
}

// The byte shifts the phase, so samples of different colour swing out of step. Amplitude 256,
// period 10000 and phase 2500 give half a turn, about 3.14 radians.
double swing(int32_t amplitude, int32_t byte, int32_t now, int32_t period) {
  if (period == 0) return 0.0;
  const int32_t phase = rem_i32(static_cast<int32_t>(static_cast<int64_t>(byte) + now), period);
  return amplitude * K * std::sin(TWO_PI * phase / period);
}

// Turns (X0, Y0, Z0) by the sample's swing angles and scales it back onto the frame.
void turn_and_project(const G* p, const frame_geometry& g, float x0, float y0, float z0, int B, int Gb, int R,
                      int32_t* px, int32_t* py) {
  const float ax = static_cast<float>(swing(p->rot_ang1, B, g.now, p->rot_time1));
  const float ay = static_cast<float>(swing(p->rot_ang2, Gb, g.now, p->rot_time2));
  const float az = static_cast<float>(swing(p->rot_ang3, R, g.now, p->rot_time3));
  // Z is not used after the turn, so there is no perspective. Scale 256 is full size: X 100 at
  // scale 512 lands 200 to the right of the centre.
  float X, Y, Z;
  rotate_point3_xyz(&X, &Y, &Z, x0, y0, z0, 0.0f, 0.0f, static_cast<float>(p->rot_zpos), ax, ay, az);
  *px = static_cast<int32_t>((static_cast<int64_t>(trunc_i32(X)) * p->scale) >> 8) + g.cx;
  *py = static_cast<int32_t>((static_cast<int64_t>(trunc_i32(Y)) * p->scale) >> 8) + g.cy;
}

// Spreads the samples over depths from 1 to rot_zrnd by their position: offset 1000 with 256 gives
// 232 + 1 = 233. A modulus below 1 is taken as 1.
float depth_of(const G* p, int64_t off) {
  const int32_t m = p->rot_zrnd > 0 ? p->rot_zrnd : 1;
  return static_cast<float>(off % m + 1);
}

struct cell_sample {
  int32_t sx, sy, w, h;
  int B, G, R;
  int64_t off;
};

cell_sample sample_cell(const G* p, const frame_geometry& g, const uint8_t* layout, int32_t x, int32_t y) {
  cell_sample c;
  c.off = (static_cast<int64_t>(y) * g.W + x) * 4;
  c.B = layout[c.off];
  c.G = layout[c.off + 1];
  c.R = layout[c.off + 2];
  // With B below 128 the first term is negative and its high bits are all set, so G has no effect:
  // B 100 gives -28 for any G. B 200 with G 1 gives 72 | 256 = 328.
  const int32_t t1 = (c.B - 128) | (c.G * 256);
  const int32_t t2 = c.G + c.R * 256 - 128;
  // The remainder keeps its sign, so sx and sy can be negative; the grid takes that into the turn,
  // and the scan-line drawer clips it first.
  c.sx = trunc_i32(static_cast<float>(x) + p->pos_x + static_cast<float>(t1)) % g.W;
  c.sy = trunc_i32(p->pos_y + static_cast<float>(y) + static_cast<float>(t2)) % g.H;
  // White with size_x 32 gives 765 * 32 >> 9 = 47. The height uses the exclusive or instead, so a
  // grey's height follows its value, while bytes that cancel out give 0.
  c.w = ((c.B + c.G + c.R) * p->size_x) >> 9;
  c.h = ((c.B ^ c.G ^ c.R) * p->size_y) >> 9;
  return c;
}

// Cuts off the part left of or above the frame: px -10 with w 30 becomes px 0 with w 20. The size
// can turn negative, which fill ignores.
void clip_low(int32_t* px, int32_t* py, int32_t* w, int32_t* h) {
  if (*px < 0) *w += *px, *px = 0;
  if (*py < 0) *h += *py, *py = 0;
}

// Ends the box one pixel short of the edge: at 640 wide, px 630 with w 20 gets w 9. A box starting
// beyond the edge gets a negative size, but px + w still comes to W - 1, where its tile row
// begins.
void clip_high(const frame_geometry& g, int32_t px, int32_t py, int32_t* w, int32_t* h) {
  if (px + *w >= g.W) *w = g.W - px - 1;
  if (py + *h >= g.H) *h = g.H - py - 1;
}

void fill(uint32_t* frame, int32_t px, int32_t py, int32_t w, int32_t h, int B, int Gb, int R) {
  if (w <= 0 || h <= 0) return;
  const uint8_t rgb[3] = {static_cast<uint8_t>(R), static_cast<uint8_t>(Gb), static_cast<uint8_t>(B)};
  gfx_rect_fill(frame, px, py, px + w, py + h, rgb);
}

}  // namespace

// Lays a run of square tiles from (x0, y0), taking their number, size and texture path from the
// tile picture's own bytes at start. start must not be negative, and the picture must have the
// frame's size, since L is computed from the frame.
void genetron_tile_row(uint32_t* frame, const picture* tiles, int64_t start, int32_t x0, int32_t y0,
                       const genetron_param_block* p, bool weights_computed) {
  const int32_t W = frame_width, H = frame_height;
  const int64_t L = static_cast<int64_t>(W) * H * 4 - 12;
  if (L <= 0) return;
  const uint8_t* T = tiles->pixels;
  const int64_t o = start % L;
  // The divisor 768 exceeds the largest sum, 765, so n stays below row_len: white with 32 gives
  // 31. The size s comes the same way from the next pixel.
  const int32_t n = ((T[o] + T[o + 1] + T[o + 2]) * p->row_len) / 768;
  const int32_t s = ((T[o + 4] + T[o + 5] + T[o + 6]) * p->row_wid) / 768;
  // At cross3_x 512 the step equals the tile size and the tiles touch; at 256 they overlap by
  // half.
  const int32_t dx = (p->cross3_x * s) >> 9, dy = (p->cross3_y * s) >> 9;
  int32_t bx = x0, by = y0, ux = x0, uy = y0;
  int64_t q = o + 4;
  const uint8_t level = static_cast<uint8_t>(clamp_i32(p->alfa, 0, 255));
  const level_blit_plan plan = blit_level_plan(frame, tiles, level, weights_computed);
  for (int32_t i = 0; i < n; ++i) {
    // The position moves before the blit, so the first tile lies one step away from (x0, y0).
    bx += dx;
    by += dy;
    if (bx < 0) bx += W;
    if (by < 0) by += H;
    // Past the right edge the run continues from the left, with dy added a second time: at 640
    // wide, bx 650 becomes 10.
    if (bx >= W) {
      bx %= W;
      by = (by + dy) % H;
    }
    const int32_t v = T[q];
    // The byte moves the texture corner: v 200 with cross2_x 0 shifts it by 50, and v equal to
    // cross2_x leaves it in place.
    ux = ((v - p->cross2_x) >> 2) + ux;
    if (ux < 0) ux += W;
    ux %= W;
    uy = ((v - p->cross2_y) >> 2) + uy;
    if (uy < 0) uy += H;
    uy %= H;
    // Alpha flag 0 weighs every tile pixel as alpha 255: the tile picture is
    // another module's or slot's, so its alpha bytes are never rewritten here.
    blit_level_planned(frame, plan, bx, by, s, s, ux, uy);
    // L is a multiple of 4, so wrapping keeps q on the first byte of a pixel.
    q = (q + 4) % L;
  }
}

void genetron_draw_grid(uint32_t* frame, const picture* tiles, const uint8_t* layout, const genetron_param_block* p,
                        bool weights_computed) {
  const frame_geometry g = geometry_of(p);
  if (g.cw < 1 || g.ch < 1) return;
  for (int32_t y = 0; y < g.H; y += g.ch)
    for (int32_t x = 0; x < g.W; x += g.cw) {
      const cell_sample c = sample_cell(p, g, layout, x, y);
      int32_t px, py, w = c.w, h = c.h;
      turn_and_project(p, g, static_cast<float>(c.sx - g.cx), static_cast<float>(c.sy - g.cy), depth_of(p, c.off),
                       c.B, c.G, c.R, &px, &py);
      clip_low(&px, &py, &w, &h);
      clip_high(g, px, py, &w, &h);
      fill(frame, px, py, w, h, c.B, c.G, c.R);
      // The tile row is drawn even when the box was clipped away.
      genetron_tile_row(frame, tiles, c.off, px + w, py, p, weights_computed);
    }
}

// Averages the position and size of a scan line's samples into a single box; its colour, swing and
// depth come from the line's last sample alone.
void genetron_draw_rows(uint32_t* frame, const picture* tiles, const uint8_t* layout, const genetron_param_block* p,
                        bool weights_computed) {
  const frame_geometry g = geometry_of(p);
  if (g.cw < 1 || g.ch < 1) return;
  for (int32_t y = 0; y < g.H; ++y) {
    // Each row samples the layout a cell apart, a cache line a sample: the
    // next row's lines are asked for while this row draws.
    if (y + 1 < g.H)
      for (int32_t x = 0; x < g.W; x += g.cw)
        _mm_prefetch(reinterpret_cast<const char*>(layout + (static_cast<int64_t>(y + 1) * g.W + x) * 4), _MM_HINT_T0);
    int64_t sum_x = 0, sum_y = 0, sum_w = 0, sum_h = 0;
    cell_sample last{};
    for (int32_t x = 0; x < g.W; x += g.cw) {
      last = sample_cell(p, g, layout, x, y);
      int32_t sx = last.sx, sy = last.sy, w = last.w, h = last.h;
      clip_low(&sx, &sy, &w, &h);
      clip_high(g, sx, sy, &w, &h);
      // Samples clipped to nothing add nothing to the sums, yet the divisor stays the same, so
      // they pull the averages towards 0.
      if (w > 0 && h > 0) sum_x += sx, sum_y += sy, sum_w += w, sum_h += h;
    }
    // The divisor is 12, the default column count, whatever len_x is.
    const float x0 = static_cast<float>(static_cast<int32_t>(sum_x / 12) - g.cx);
    const float y0 = static_cast<float>(static_cast<int32_t>(sum_y / 12) - g.cy);
    int32_t w = static_cast<int32_t>(sum_w / 12), h = static_cast<int32_t>(sum_h / 12);
    int32_t px, py;
    turn_and_project(p, g, x0, y0, depth_of(p, last.off), last.B, last.G, last.R, &px, &py);
    clip_low(&px, &py, &w, &h);
    clip_high(g, px, py, &w, &h);
    fill(frame, px, py, w, h, last.B, last.G, last.R);
    genetron_tile_row(frame, tiles, static_cast<int64_t>(y) * g.W * 4, px + w, py, p, weights_computed);
  }
}

// Unlike the other two drawers this one changes the block: the points move a step per render, not
// by elapsed time, and carry on from there in the next.
void genetron_draw_points(uint32_t* frame, const picture* tiles, const uint8_t* layout, genetron_param_block* p,
                          bool weights_computed) {
  const frame_geometry g = geometry_of(p);
  if (g.cw < 1 || g.ch < 1 || g.L <= 0) return;
  const int32_t cells = p->len_x * p->len_y;
  if (cells < 1) return;
  for (int32_t j = 0, y = 0; y < g.H; ++j, y = j * g.ch)
    for (int32_t i = 0, x = 0; x < g.W; ++i, x = i * g.cw) {
      const int64_t off = ((static_cast<int64_t>(y) * g.W + x) * 4) % g.L;
      const int B = layout[off], Gb = layout[off + 1], R = layout[off + 2], A = layout[off + 3];
      const int Bn = layout[off + 4];
      // The remainder folds a spare column or row onto existing points: with 12 x 6 cells on a
      // 640-wide frame, column 12 of row 0 is point 12, which is also the first of row 1 and so
      // moves twice in a render.
      genetron_point& pt = p->points[(j * p->len_x + i) % cells];
      // The layout bytes under the cell steer the point: speed 8, B 160 and cross_x 0 move it 8 /
      // 256 * 160 = 5 pixels, and B equal to cross_x holds it still.
      pt.x = pt.x + p->pos_xspeed * (1.0f / 256) * static_cast<float>(B - p->cross_x);
      pt.y = pt.y + p->pos_yspeed * (1.0f / 256) * static_cast<float>(Gb - p->cross_y);
      if (pt.x < 0) pt.x += g.W;
      if (pt.y < 0) pt.y += g.H;
      if (pt.x >= g.W) pt.x -= g.W;
      if (pt.y >= g.H) pt.y -= g.H;
      int32_t px, py;
      turn_and_project(p, g, static_cast<float>(trunc_i32(pt.x) - g.cx), static_cast<float>(trunc_i32(pt.y) - g.cy),
                       depth_of(p, off), B, Gb, R, &px, &py);
      // The remainder and one correction put px into 0..W - 1, -30 becoming 610 at 640 wide, so
      // clip_low is not needed here.
      px %= g.W;
      if (px < 0) px += g.W;
      py %= g.H;
      if (py < 0) py += g.H;
      // The sizes use other bytes than sample_cell does: G, R and alpha for the width; R, alpha
      // and the next pixel's blue for the height.
      int32_t w = ((Gb + R + A) * p->size_x) >> 9;
      int32_t h = ((R + A + Bn) * p->size_y) >> 9;
      clip_high(g, px, py, &w, &h);
      fill(frame, px, py, w, h, B, Gb, R);
      genetron_tile_row(frame, tiles, off, px + w, py, p, weights_computed);
    }
}

namespace {

// ------------------------------------------------------------ module

void defaults(G* p) {
  memset(p, 0, sizeof *p);
  p->scale = 256;
  p->rot_zrnd = 256;
  p->size_x = p->size_y = p->row_len = p->row_wid = 32;
  p->rot_time1 = p->rot_time2 = p->rot_time3 = 10000;
  p->len_x = 12;
  p->len_y = 6;
  p->pos_xspeed = p->pos_yspeed = 8;
  p->alfa = 128;
  p->cross3_x = 512;
  p->rot_zpos = 128;
  // With both on, the fill hides the kept frame, yet render still stores each frame, so switching
  // clear_bg off continues from the latest one.
  p->keep_bg = p->clear_bg = 1;
  // A frame size not yet set is replaced by 1, since the remainders below cannot take 0.
  const int32_t w = frame_width > 0 ? frame_width : 1, h = frame_height > 0 ? frame_height : 1;
  for (genetron_point& pt : p->points) {
    pt.x = static_cast<float>(crand() % w);
    pt.y = static_cast<float>(crand() % h);
  }
}

void tick(G* p, uint8_t e) {
  // cross_x doubles as the drift speed of pos_x: 20 elapsed units at 512 move it 10 pixels.
  p->pos_x += static_cast<float>(e * p->cross_x) * (1.0f / 1024);
  if (p->pos_x < 0)
    p->pos_x += frame_width;
  else if (p->pos_x > frame_width - 1)
    p->pos_x -= frame_width;
  p->pos_y += static_cast<float>(e * p->cross_y) * (1.0f / 1024);
  if (p->pos_y < 0)
    p->pos_y += frame_height;
  else if (p->pos_y > frame_height - 1)
    p->pos_y -= frame_height;
}

void input(G* p, uint8_t key) {
  if (key >= '1' && key <= '3') {
    p->type = key - '1';
    return;
  }
  picture_pair_key(&genetron_picture_list, key, &p->pic1, &p->pic2);
}

void save(const G* p, void (*writer)(const char*)) {
  picture_pair_rows_save(&genetron_picture_list, p->pic1, p->pic2, rows, sizeof rows / sizeof rows[0], p, writer);
}

void load(G* p, const char* text) {
  picture_pair_rows_load(&genetron_picture_list, text, &p->pic1, &p->pic2, rows, sizeof rows / sizeof rows[0], p,
                         "genetron: image %s not found");
}

// The kept frame is read again a frame later at the soonest: its words go
// straight to memory, without reading its old lines in first or pushing the
// frame the effects work on next out of the cache.
// Where the processor has the wider lanes, each line goes in two 32-byte
// stores instead of four 16-byte ones: the copy costs less. From i, keep + i
// on a 32-byte boundary; returns the first word not copied.
__attribute__((target("avx2"))) int64_t stream_lines_wide(uint32_t* keep, const uint32_t* frame, int64_t i, int64_t n) {
  for (; i + 16 <= n; i += 16)
    for (int k = 0; k < 16; k += 8)
      _mm256_stream_si256(reinterpret_cast<__m256i*>(keep + i + k),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + i + k)));
  return i;
}

void copy_to_keep(uint32_t* keep, const uint32_t* frame, int64_t n) {
  if (!keep || !frame || keep == frame || n <= 0) return;
  const bool wide = cpu_lane_bytes() >= 32;
  const uintptr_t align = wide ? 31 : 15;
  int64_t i = 0;
  // Streaming stores fault on an unaligned address, so single words are copied up to the boundary:
  // with the wide lanes and keep 8 bytes past one, that takes 6 words.
  for (; i < n && (reinterpret_cast<uintptr_t>(keep + i) & align); i++) keep[i] = frame[i];
  if (wide) i = stream_lines_wide(keep, frame, i, n);
  // After the wide pass fewer than 16 words remain and this loop does nothing; without it, this
  // loop does the bulk.
  for (; i + 16 <= n; i += 16)
    for (int k = 0; k < 16; k += 4)
      _mm_stream_si128(reinterpret_cast<__m128i*>(keep + i + k), simd::load16(frame + i + k));
  for (; i < n; i++) keep[i] = frame[i];
  _mm_sfence();  // the streamed words are in memory before another thread reads them
}

// The drawers rely on this test: they index both pictures with offsets computed from the frame's
// width and height and check no bounds themselves.
bool fits_frame(const picture& pic) {
  return pic.type == 2 && pic.width == frame_width && pic.height == frame_height && pic.pixels;
}

void render(G* p, source_ctx* ctx) {
  uint32_t* F = *ctx->frame;
  const int s = ctx->slot;
  const int64_t N = static_cast<int64_t>(frame_width) * frame_height;
  // Without keep_bg this is null, which skips both the copy in and the copy out at the end.
  uint32_t* keep = p->keep_bg == 1 ? slot_keep_frame(s) : nullptr;
  // The fill covers every word of the frame: the kept frame is copied in
  // only when it shows.
  if (keep && p->clear_bg != 1) frame_copy_pixels(F, keep, N);
  if (p->clear_bg == 1) {
    const uint8_t rgb[3] = {static_cast<uint8_t>(p->col_r), static_cast<uint8_t>(p->col_g),
                            static_cast<uint8_t>(p->col_b)};
    frame_fill(F, rgb);
  }
  picture layout{}, tiles{};
  // pic1 steers and pic2 gives the texture. If either does not resolve or has another size, the
  // background alone is shown and stored.
  if (picture_list_resolve(&genetron_picture_list, s, p->pic1, &layout) &&
      picture_list_resolve(&genetron_picture_list, s, p->pic2, &tiles) && fits_frame(layout) && fits_frame(tiles) &&
      N >= 4) {
    const bool computed = coltab_weights_computed();  // once for the frame's thousands of tiles
    switch (p->type) {
      case 0: genetron_draw_grid(F, &tiles, layout.pixels, p, computed); break;
      case 1: genetron_draw_rows(F, &tiles, layout.pixels, p, computed); break;
      case 2: genetron_draw_points(F, &tiles, layout.pixels, p, computed); break;
      default: break;
    }
  }
  copy_to_keep(keep, F, N);
}

// ------------------------------------------------------------ panel

gui_window genetron_window;
widget_number pic_numbers[2];

// The widgets are static because the panel handed out through ctx outlives this call and refers to
// them. They edit genetron_params, not a slot's block.
void build_panel(source_ctx* ctx) {
  panel_window_begin(&genetron_window, "genetron");
  G& p = genetron_params;
  const int32_t n = picture_list_count(&genetron_picture_list);
  static widget_custom header;
  static widget_number numbers[3];
  static widget_xy_pad pads[7];
  static widget_slider sliders[6];
  static widget_toggle toggles[2];
  static widget_text_menu menus[2];
  static widget_colour_picker colour;
  header = source_panel_header();
  numbers[0] = {"-type", 0, 2, &p.type, -1, "^HELP^", 0};
  numbers[1] = {"-len x", 1, 64, &p.len_x, -1, "^HELP^", 0};
  numbers[2] = {"-len y", 1, 32, &p.len_y, -1, "^HELP^", 0};
  pic_numbers[0] = {"", -4, n - 1, &p.pic1, -1, "^HELP^", 0};
  pic_numbers[1] = {"", -4, n - 1, &p.pic2, -1, "^HELP^", 0};
  // This pad spans -32..32, narrower than the -512..512 of the parameter rows, so a loaded speed
  // may lie outside it.
  pads[0] = panel_pad(33, -32, 32, -32, 32, 0, 0, &p.pos_xspeed, &p.pos_yspeed, nullptr);
  pads[1] = panel_pad(65, -512, 512, -512, 512, 0, 0, &p.cross_x, &p.cross_y, genetron_pad_backdrop);
  pads[2] = panel_pad(65, -512, 512, -512, 512, 0, 0, &p.cross2_x, &p.cross2_y, genetron_pad_backdrop);
  pads[3] = panel_pad(65, -512, 512, -512, 512, 512, 0, &p.cross3_x, &p.cross3_y, genetron_pad_backdrop);
  pads[4] = panel_pad(33, -256, 256, -256, 256, 0, 0, &p.rot_ang1, &p.rot_ang2, nullptr);
  pads[5] = panel_pad(33, -256, 256, 1, 512, 0, 256, &p.rot_ang3, &p.rot_zrnd, nullptr);
  pads[6] = panel_pad(33, 250, 40000, 250, 40000, 10000, 10000, &p.rot_time1, &p.rot_time2, nullptr);
  static widget_xy_pad pad_time3;
  pad_time3 = panel_pad(33, 250, 40000, 0, 256, 10000, 128, &p.rot_time3, &p.rot_zpos, nullptr);
  sliders[0] = panel_slider("sx", 2, 8, 1, 512, &p.size_x);
  sliders[1] = panel_slider("sy", 2, 8, 1, 512, &p.size_y);
  sliders[2] = panel_slider("rl", 2, 8, 1, 256, &p.row_len);
  sliders[3] = panel_slider("rw", 2, 8, 1, 64, &p.row_wid);
  sliders[4] = panel_slider("al", 2, 8, 0, 255, &p.alfa);
  sliders[5] = panel_slider("sc", 2, 8, 0, 1024, &p.scale);
  toggles[0] = PANEL_TOGGLE(&p.clear_bg, "clear");
  toggles[1] = PANEL_TOGGLE(&p.keep_bg, "keep bg");
  for (int i = 0; i < 2; ++i) {
    menus[i] = panel_prev_next(i ? genetron_pic2_step : genetron_pic1_step);
  }
  colour = panel_colour_picker(&p.col_r, &p.col_g, &p.col_b);
  gui_window* w = &genetron_window;
  // The entry with the null widget and -1 ends the list, so new widgets go before it.
  const layout_row items[] = {
      {0, 0, &header, item_custom},        {1, 0, &numbers[0], item_number},  {1, 2, &numbers[1], item_number},
      {1, 3, &numbers[2], item_number},    {1, 5, &pads[0], item_xy_pad},     {11, 1, &sliders[0], item_slider},
      {14, 1, &sliders[1], item_slider},   {18, 1, &sliders[2], item_slider}, {21, 1, &sliders[3], item_slider},
      {25, 1, &pads[1], item_xy_pad},      {35, 1, &pads[2], item_xy_pad},    {35, 10, &pads[3], item_xy_pad},
      {10, 12, &pads[4], item_xy_pad},     {15, 12, &pads[5], item_xy_pad},   {10, 17, &pads[6], item_xy_pad},
      {15, 17, &pad_time3, item_xy_pad},   {1, 13, &sliders[4], item_slider}, {4, 13, &sliders[5], item_slider},
      {1, 11, &toggles[0], item_toggle},   {1, 10, &toggles[1], item_toggle}, {20, 12, &menus[0], item_text_menu},
      {30, 12, &pic_numbers[0], item_number}, {20, 13, &menus[1], item_text_menu},
      {30, 13, &pic_numbers[1], item_number}, {30, 15, &colour, item_colour_picker}, {0, 0, nullptr, -1},
  };
  window_add_layout(w, items);
  ctx->panel = w;
  window_create_items(w);
}

}  // namespace

// The menu passes an entry number and no context, so the step works on genetron_params.
void genetron_pic1_step(int32_t entry) { picture_code_menu_step(&genetron_picture_list, &genetron_params.pic1, entry); }

void genetron_pic2_step(int32_t entry) { picture_code_menu_step(&genetron_picture_list, &genetron_params.pic2, entry); }

void genetron_pad_backdrop(widget_xy_pad* pad) { panel_pad_cross(pad); }

namespace {

// Defaults go to the static block, while tick, input, render, save and load work on the slot's
// block. A key of 0 is not passed on to input.
const source_module genetron_module = {
    .block = &genetron_params, .block_size = sizeof genetron_params, .needs = PICTURE_SOURCE_NEEDS,
    .defaults = [](source_ctx*) { defaults(&genetron_params); },
    .tick = [](source_ctx* ctx) { tick(slot_params_of<G>(ctx), ctx->elapsed); },
    .input = [](source_ctx* ctx) { if (const uint8_t key = source_key_of(ctx)) input(slot_params_of<G>(ctx), key); },
    .render = [](source_ctx* ctx) { render(slot_params_of<G>(ctx), ctx); },
    .save = [](source_ctx* ctx) { save(slot_params_of<G>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<G>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = build_panel,
    .piclist = [](source_ctx*) {
      picture_list_add_foreign(&genetron_picture_list, "genetron", picture_admit_frame_size);
    },
};

}  // namespace

void genetron_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(genetron_module, command, ctx); }
