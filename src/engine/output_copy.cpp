// Copies and scales the output frame into display surfaces.
#include "engine/output_copy.h"

#include <cstring>

#include "core/config_store.h"
#include "engine/engine_setup.h"
#include "core/frames.h"
#include "core/memory.h"
#include "engine/program_entry.h"
#include "engine/render_workers.h"
#include "draw/blitters.h"
#include "picture/alpha_blits.h"
#include "picture/picture.h"
#include "picture/resample.h"
#include "picture/scaling.h"

// Entries 0 and 1 are blended by alpha and entry 2 is added on top; an entry that is null or has
// no pixels is skipped.
picture* shutdown_pictures[3] = {};

namespace {

int32_t gui_display_width = 0;   // 0: the render size
int32_t gui_display_height = 0;
// The engine's GUI screen, when one runs: the GUI display shows it whole.
const uint32_t* gui_screen_pixels = nullptr;
int32_t gui_screen_width = 0, gui_screen_height = 0;

bool has_pixels(const picture* p) { return p && p->pixels && p->width > 0 && p->height > 0; }

// Draws into the output frame itself, so each call during a stop puts the pictures on the frame
// once more, and whatever reads frame_out afterwards sees them.
void draw_shutdown_pictures() {
  const int32_t W = frame_width, H = frame_height;
  if (!has_pixels(shutdown_pictures[0]) && !has_pixels(shutdown_pictures[1]) && !has_pixels(shutdown_pictures[2])) {
    return;
  }
  // The blits get frame_work as their target, so the two pointers are exchanged to make the output
  // frame that target. The swap at the end must be reached, or the two frames stay exchanged for
  // the rest of the engine.
  swap_buffer_ptrs(&frame_work, &frame_out);
  if (const picture* p = shutdown_pictures[0]; has_pixels(p)) {
    // Centred: a 600 pixel wide picture on a 1920 wide frame starts at (1920 - 600) / 2 = 660. A
    // picture larger than the frame gives a negative start.
    blit_alpha_lut(frame_work, (W - p->width) >> 1, (H - p->height) >> 1, -1, -1, p, 0, 0, 1, 0, 255);
  }
  if (const picture* p = shutdown_pictures[1]; has_pixels(p)) {
    // The 300 is halved with the rest, so this picture sits 150 rows below the centre: 100 rows on
    // a 1080 row frame start at 640 instead of 490.
    blit_alpha_lut(frame_work, (W - p->width) >> 1, (H - p->height + 300) >> 1, -1, -1, p, 0, 0, 1, 0, 255);
  }
  if (const picture* p = shutdown_pictures[2]; has_pixels(p)) {
    blit_add_level(frame_work, (W - p->width) >> 1, (H - p->height) >> 1, -1, -1, p, 0, 0, 255);
  }
  swap_buffer_ptrs(&frame_work, &frame_out);
}

}  // namespace

void blit_frame(uint8_t* dest, const uint32_t* source, int32_t pitch) {
  // Whole rows, whatever the width (no multiple-of-16 assumption).
  const size_t row = static_cast<size_t>(frame_width) * 4;
  for (int32_t y = 0; y < frame_height; y++) {
    // The source rows are packed at frame_width pixels, while the destination moves on by pitch
    // bytes; the bytes between the row's end and the pitch are left untouched.
    memcpy(dest, source + static_cast<size_t>(y) * frame_width, row);
    dest += pitch;
  }
}

namespace {

struct band_copy {
  uint8_t* dest;
  int32_t pitch;
};

void copy_band(int band, int bands, void* user) {
  const auto* c = static_cast<const band_copy*>(user);
  // A band ends where the next one starts because both use the same division, so no row is missed
  // or copied twice. 1080 rows in 7 bands: band 0 takes 0-153, band 1 takes 154-307 and band 6
  // takes 925-1079. The product is 64-bit so that it cannot overflow.
  const int32_t y0 = static_cast<int32_t>(static_cast<int64_t>(frame_height) * band / bands);
  const int32_t y1 = static_cast<int32_t>(static_cast<int64_t>(frame_height) * (band + 1) / bands);
  const size_t row = static_cast<size_t>(frame_width) * 4;
  for (int32_t y = y0; y < y1; y++)
    memcpy(c->dest + static_cast<size_t>(y) * c->pitch, frame_out + static_cast<size_t>(y) * frame_width, row);
}

// One bilinear scale of the output frame into a display surface.
struct scale_job {
  uint32_t* dst;
  int32_t dw, dh;
  const uint32_t* src;
  // row is the source's row length and pitch the destination's, both in pixels and not in bytes.
  // sw may be smaller than row when columns are cropped.
  int32_t sw, sh, row, pitch;
};

void scale_whole(const scale_job& j) {
  scale_bilinear(j.dst, j.dw, j.dh, j.src, j.sw, j.sh, j.row, j.pitch);
}

void scale_band(int band, int bands, void* user) {
  const auto* j = static_cast<const scale_job*>(user);
  // The bands divide the destination rows. Each one passes the sizes of the whole picture with its
  // own y0 and y1, so that together they describe one scale and not several small ones.
  const int32_t y0 = static_cast<int32_t>(static_cast<int64_t>(j->dh) * band / bands);
  const int32_t y1 = static_cast<int32_t>(static_cast<int64_t>(j->dh) * (band + 1) / bands);
  scale_bilinear_rows(j->dst, j->dw, j->dh, j->src, j->sw, j->sh, j->row, j->pitch, y0, y1);
}

// Each row of the scaled output is its own: the render workers take it in
// bands, so a scaled display costs the engine a share of one scale.
void scale_banded(const scale_job& j) { render_workers_bands(scale_band, const_cast<scale_job*>(&j)); }

// The output display's picture, its scale run by `scale`.
void output_draw_with(uint8_t* dest, int32_t pitch, void (*scale)(const scale_job&)) {
  const engine_settings_record& es = engine_settings;
  const int32_t W = frame_width, H = frame_height;
  const int32_t ow = es.output_mode_width, oh = es.output_mode_height;
  // Comes before the choice between copy and scale, so that both show the pictures.
  if (quit_state == 2 && !ini_has("no_shutdown_logo")) draw_shutdown_pictures();
  int32_t s0 = es.output_scanline_start, s1 = es.output_scanline_end;
  // The same size with the full row range needs no scaler. The scanline end is inclusive, hence H
  // - 1.
  if (ow == W && oh == H && s0 == 0 && s1 == H - 1) {
    blit_frame(dest, frame_out, pitch);
    return;
  }
  // Guards the division by W and the clamps below, which need at least one row.
  if (ow <= 0 || oh <= 0 || W <= 0 || H <= 0) return;
  // Rows outside the frame never reach the scaler.
  if (s0 < 0) s0 = 0;
  // With H = 1080 a range of -5 to 2000 becomes 0 to 1079, and 1200 to 1300 becomes the single row
  // 1079. A reversed range shrinks to its start row, so rows is at least 1.
  if (s0 > H - 1) s0 = H - 1;
  if (s1 > H - 1) s1 = H - 1;
  if (s1 < s0) s1 = s0;
  const int32_t rows = s1 - s0 + 1;
  // The scaler counts in pixels, so the pitch in bytes has to be a multiple of 4.
  const int32_t dest_row = pitch / 4;
  uint32_t* d = reinterpret_cast<uint32_t*>(dest);
  if (es.output_mode_nostretch) {
    // The height that keeps the frame's shape at the full output width: 1920x1080 on 1024x768
    // gives 1080 * 1024 / 1920 = 576, so top is 96 and dh 576. With an odd remainder dh is one row
    // more than fitted, which keeps the two margins equal. The margins are not written here and
    // keep what the surface held. A fitted height of oh or more uses the full height.
    const int32_t fitted = static_cast<int32_t>(static_cast<int64_t>(H) * ow / W);
    int32_t top = 0, dh = oh;
    if (fitted < oh) {
      top = (oh - fitted) >> 1;
      dh = oh - 2 * top;
    }
    scale({d + static_cast<size_t>(top) * dest_row, ow, dh, frame_out + static_cast<size_t>(s0) * W, W, rows, W,
           dest_row});
  } else if (s0 == 0 && s1 == H - 1) {
    int32_t left = 0;
    if (es.output_mode_keep_aspect) {
      // An output wider than the frame would make the crop negative: then
      // the whole width is used.
      left = es.keep_aspect_left;
      // left columns are cut from both sides: with W = 1920 and left = 240 the middle 1440 columns
      // are scaled to the full width.
      if (left < 0) left = 0;
      // Leaves at least one column: W = 1919 stops at 959, and 1919 - 2 * 959 is 1.
      if (left > (W - 1) / 2) left = (W - 1) / 2;
    }
    scale({d, ow, oh, frame_out + left, W - 2 * left, H, W, dest_row});
  } else {
    // A partial row range is stretched over the whole output; the aspect crop is not applied to
    // it.
    scale({d, ow, oh, frame_out + static_cast<size_t>(s0) * W, W, rows, W, dest_row});
  }
}

}  // namespace

// Runs the scale on the calling thread. output_copy_to compares against this function's address to
// recognise the output display, so a wrapper around it would lose the banded paths.
void output_draw(uint8_t* dest, int32_t pitch) { output_draw_with(dest, pitch, scale_whole); }

void output_copy_to(uint8_t* dest, int32_t width, int32_t height, int32_t pitch,
                    void (*draw)(uint8_t* dest, int32_t pitch)) {
  const engine_settings_record& es = engine_settings;
  if (!frame_out || !dest) return;
  // A pitch shorter than a row would make the copied rows overlap, so such a surface does not
  // count as fitting.
  const bool fits = width == frame_width && height == frame_height && pitch >= frame_width * 4;
  // output_draw at the frame's own size and full row range would be the same copy, so it can go to
  // the workers as well. Not during a stop: output_draw_with has to put the shutdown pictures on
  // the frame first.
  const bool plain = fits && (!draw || (draw == output_draw && es.output_mode_width == frame_width &&
                                        es.output_mode_height == frame_height && es.output_scanline_start == 0 &&
                                        es.output_scanline_end == frame_height - 1 && quit_state != 2));
  if (!plain) {
    if (!draw) return;
    // The output display at its own mode: scaled in bands on the workers.
    if (draw == output_draw && width == es.output_mode_width && height == es.output_mode_height &&
        pitch >= width * 4) {
      // The size has to match the mode because output_draw_with writes the mode's size, whatever
      // width and height were given here.
      output_draw_with(dest, pitch, scale_banded);
      return;
    }
    // The draw function does not learn width and height; it writes the size it knows itself, and
    // the surface must have room for that.
    draw(dest, pitch);
    return;
  }
  // Lives on this stack frame, so render_workers_bands has to be done with every band before it
  // returns.
  band_copy c{dest, pitch};
  render_workers_bands(copy_band, &c);
}

// A size of zero or less lifts the limit, and the source's own size is drawn.
void gui_display_set_size(int32_t width, int32_t height) {
  gui_display_width = width;
  gui_display_height = height;
}

// Keeps the pointer and copies nothing: the pixels must stay valid until another surface or null
// is set.
void gui_display_set_surface(const uint32_t* pixels, int32_t width, int32_t height) {
  gui_screen_pixels = pixels;
  gui_screen_width = width;
  gui_screen_height = height;
}

void gui_display_draw(uint8_t* dest, int32_t pitch) {
  if (gui_screen_pixels) {
    // The GUI screen is the display's size; a smaller mode shows its top left.
    const int32_t w = gui_display_width > 0 && gui_display_width < gui_screen_width ? gui_display_width : gui_screen_width;
    // Width and height are limited separately, each to the smaller of the display and the screen.
    const int32_t h =
        gui_display_height > 0 && gui_display_height < gui_screen_height ? gui_display_height : gui_screen_height;
    for (int32_t y = 0; y < h; y++)
      memcpy(dest + static_cast<size_t>(y) * pitch, gui_screen_pixels + static_cast<size_t>(y) * gui_screen_width,
             static_cast<size_t>(w) * 4);
    // The frame is not drawn under the GUI screen; on a larger display the area beyond the screen
    // keeps its old pixels.
    return;
  }
  const int32_t W = frame_width, H = frame_height;
  // With a 1920x1080 frame and a 1024x768 display the first 1024 pixels of rows 0-767 are copied,
  // without scaling.
  const int32_t w = gui_display_width > 0 && gui_display_width < W ? gui_display_width : W;
  const int32_t h = gui_display_height > 0 && gui_display_height < H ? gui_display_height : H;
  // A display smaller than the render size shows the frame's top-left part.
  for (int32_t y = 0; y < h; y++) {
    memcpy(dest + static_cast<size_t>(y) * pitch, frame_out + static_cast<size_t>(y) * W, static_cast<size_t>(w) * 4);
  }
}

// ---------------------------------------------------------------- fixed scalers
// Nothing calls these yet; the show keeps them.

namespace {

// Handles two channels at a time: the mask leaves 8 free bits above each, and four times 255 is
// 1020, which needs only 10. The shift pushes low bits of the upper channel into the lower one's
// free bits, and the second mask removes them. The result rounds down: 255, 255, 255 and 254 give
// 254.
inline uint32_t avg4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // Per channel (a + b + c + d) / 4.
  uint32_t lo = ((a & 0x00FF00FF) + (b & 0x00FF00FF) + (c & 0x00FF00FF) + (d & 0x00FF00FF)) >> 2;
  uint32_t hi = (((a >> 8) & 0x00FF00FF) + ((b >> 8) & 0x00FF00FF) + ((c >> 8) & 0x00FF00FF) + ((d >> 8) & 0x00FF00FF)) >> 2;
  return (lo & 0x00FF00FF) | ((hi & 0x00FF00FF) << 8);
}

// A count of zero or less writes nothing, so callers can pass an empty margin.
void blank_rows(uint32_t* dest, int32_t pitch, int32_t from, int32_t count, int32_t width) {
  for (int32_t y = from; y < from + count; y++) memset(reinterpret_cast<uint8_t*>(dest) + static_cast<size_t>(y) * pitch, 0, static_cast<size_t>(width) * 4);
}

inline uint32_t* row_of(uint32_t* dest, int32_t pitch, int32_t y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dest) + static_cast<size_t>(y) * pitch);
}

// Source position of destination index i at a step of num/den source pixels.
inline int32_t step_pos(int32_t i, int32_t num, int32_t den) { return i * num / den; }

// Picks one source pixel per destination pixel (the left of each pair).
void pairs(uint32_t* dest, int32_t pitch, const uint32_t* src, int32_t sw, int32_t dw, int32_t dh, int32_t num,
           int32_t den, int32_t top, int32_t total_rows) {
  // The blank rows above, the picture and the blank rows below add up to total_rows. For 1280x720
  // to 320x240: rows 0-29 zeroed, 180 picture rows, rows 210-239 zeroed.
  blank_rows(dest, pitch, 0, top, dw);
  for (int32_t y = 0; y < dh; y++) {
    // Positions round down, so a step of 5/2 takes source rows 0, 2, 5, 7 and so on.
    const uint32_t* s = src + static_cast<size_t>(step_pos(y, num, den)) * sw;
    uint32_t* d = row_of(dest, pitch, top + y);
    for (int32_t x = 0; x < dw; x++) d[x] = s[step_pos(x, num, den)];
  }
  blank_rows(dest, pitch, top + dh, total_rows - top - dh, dw);
}

// Averages each pixel pair with the same pair one row lower.
void averaged(uint32_t* dest, int32_t pitch, const uint32_t* src, int32_t sw, int32_t dw, int32_t dh, int32_t num,
              int32_t den, int32_t top, int32_t total_rows) {
  blank_rows(dest, pitch, 0, top, dw);
  for (int32_t y = 0; y < dh; y++) {
    const uint32_t* s = src + static_cast<size_t>(step_pos(y, num, den)) * sw;
    // Reads one row below and, further down, one pixel to the right, so the last position must
    // leave room for both. From 800x600 at 5/2 the last ones are row 597 and column 797, which
    // leaves 598 for each.
    const uint32_t* s2 = s + sw;
    uint32_t* d = row_of(dest, pitch, top + y);
    for (int32_t x = 0; x < dw; x++) {
      int32_t sx = step_pos(x, num, den);
      // The average covers 2x2 pixels whatever the step: at 12/1 only the first two of each twelve
      // columns count.
      d[x] = avg4(s[sx], s[sx + 1], s2[sx], s2[sx + 1]);
    }
  }
  blank_rows(dest, pitch, top + dh, total_rows - top - dh, dw);
}

// Nearest pixel with 8.8 fixed-point steps.
void nearest(uint32_t* dest, int32_t pitch, const uint32_t* src, int32_t sw, int32_t dw, int32_t dh, int32_t step_x,
             int32_t step_y, int32_t dest_top) {
  for (int32_t y = 0; y < dh; y++) {
    // The step is in 256ths of a pixel: 384 is 1.5 and takes rows 0, 1, 3, 4. Steps are rounded
    // down by the callers, so the positions stay inside the source and may end a little before its
    // edge.
    const uint32_t* s = src + static_cast<size_t>((y * step_y) >> 8) * sw;
    uint32_t* d = row_of(dest, pitch, dest_top + y);
    for (int32_t x = 0; x < dw; x++) d[x] = s[(x * step_x) >> 8];
  }
}

}  // namespace

// The numbers are the source width, the picture's width and height, the step as a fraction, the
// blank rows on top and the destination's height.
void scale_640x480_to_320x240_pairs(uint32_t* d, int32_t p, const uint32_t* s) { pairs(d, p, s, 640, 320, 240, 2, 1, 0, 240); }
void scale_800x600_to_320x240_pairs(uint32_t* d, int32_t p, const uint32_t* s) { pairs(d, p, s, 800, 320, 240, 5, 2, 0, 240); }
void scale_1280x720_to_320x240_pairs(uint32_t* d, int32_t p, const uint32_t* s) { pairs(d, p, s, 1280, 320, 180, 4, 1, 30, 240); }
void scale_1920x1080_to_320x240_pairs(uint32_t* d, int32_t p, const uint32_t* s) { pairs(d, p, s, 1920, 320, 180, 6, 1, 30, 240); }
void scale_640x480_to_320x240_avg(uint32_t* d, int32_t p, const uint32_t* s) { averaged(d, p, s, 640, 320, 240, 2, 1, 0, 240); }
void scale_800x600_to_320x240_avg(uint32_t* d, int32_t p, const uint32_t* s) { averaged(d, p, s, 800, 320, 240, 5, 2, 0, 240); }
void scale_1280x720_to_320x240_avg(uint32_t* d, int32_t p, const uint32_t* s) { averaged(d, p, s, 1280, 320, 180, 4, 1, 30, 240); }
void scale_1920x1080_to_320x240_avg(uint32_t* d, int32_t p, const uint32_t* s) { averaged(d, p, s, 1920, 320, 180, 6, 1, 30, 240); }
// 1280x720 at a step of 8 gives 160x90, so 15 of the 120 rows stay blank on each side.
void scale_1280x720_to_160x120_avg(uint32_t* d, int32_t p, const uint32_t* s) { averaged(d, p, s, 1280, 160, 90, 8, 1, 15, 120); }
void scale_1920x1080_to_160x120_avg(uint32_t* d, int32_t p, const uint32_t* s) { averaged(d, p, s, 1920, 160, 90, 12, 1, 15, 120); }
void scale_640x480_to_160x120_avg(uint32_t* d, int32_t p, const uint32_t* s) { averaged(d, p, s, 640, 160, 120, 4, 1, 0, 120); }
void scale_800x600_to_160x120_avg(uint32_t* d, int32_t p, const uint32_t* s) { averaged(d, p, s, 800, 160, 120, 5, 1, 0, 120); }
void scale_1280x720_to_640x480_avg(uint32_t* d, int32_t p, const uint32_t* s) { averaged(d, p, s, 1280, 640, 360, 2, 1, 60, 480); }
void scale_1920x1080_to_640x480_avg(uint32_t* d, int32_t p, const uint32_t* s) { averaged(d, p, s, 1920, 640, 360, 3, 1, 60, 480); }

void scale_any_to_640x480(uint32_t* dest, int32_t pitch, const uint32_t* src) {
  // Each axis has its own step, so the frame is stretched to 4:3: 1920x1080 gives 768 (3 pixels)
  // across and 576 (2.25 pixels) down.
  nearest(dest, pitch, src, frame_width, 640, 480, frame_width * 256 / 640, frame_height * 256 / 480, 0);
}

void scale_any_rows(uint32_t* dest, int32_t pitch, const uint32_t* src, int32_t count, int32_t n, int32_t row_a,
                    int32_t row_b) {
  if (count <= 0 || n <= 0) return;
  if (row_a < 0) row_a = 0;
  if (row_b > frame_height - 1) row_b = frame_height - 1;
  // Also catches a row_a below the frame's last row, since row_b has just been limited to that
  // row.
  if (row_b < row_a) return;
  // row_b is included, hence the + 1. The chosen rows are stretched or squeezed to n destination
  // rows.
  nearest(dest, pitch, src + static_cast<size_t>(row_a) * frame_width, frame_width, count, n,
          frame_width * 256 / count, (row_b - row_a + 1) * 256 / n, 0);
}

void scale_any_to_1024(uint32_t* dest, int32_t pitch, const uint32_t* src) {
  // The height that keeps the frame's shape at 1024 pixels: a 2048x1024 frame gives 512 rows with
  // 128 blank ones above and below.
  int32_t h = static_cast<int32_t>(1024.0f / (static_cast<float>(frame_width) / static_cast<float>(frame_height)));
  // A frame narrower than 4:3 would need more rows than there are; it is squeezed to 768 instead
  // of being cropped.
  if (h > 768) h = 768;
  if (h < 1) h = 1;
  const int32_t top = (768 - h) / 2;
  blank_rows(dest, pitch, 0, top, 1024);
  nearest(dest, pitch, src, frame_width, 1024, h, frame_width * 256 / 1024, frame_height * 256 / h, top);
  blank_rows(dest, pitch, top + h, 768 - top - h, 1024);
}

void scale_any_fitted(uint32_t* dest, int32_t pitch, const uint32_t* src, int32_t count, int32_t n) {
  if (count <= 0 || n <= 0) return;
  // The same fitting for a free size: 1920x1080 into 800x600 gives 450 rows, with 75 blank ones on
  // each side.
  int32_t h = static_cast<int32_t>(static_cast<int64_t>(count) * frame_height / frame_width);
  if (h > n) h = n;
  if (h < 1) h = 1;
  const int32_t top = (n - h) / 2;
  blank_rows(dest, pitch, 0, top, count);
  nearest(dest, pitch, src, frame_width, count, h, frame_width * 256 / count, frame_height * 256 / h, top);
  blank_rows(dest, pitch, top + h, n - top - h, count);
}

void scale_1024_to_count(uint32_t* dest, int32_t pitch, const uint32_t* src, int32_t src_height, int32_t count,
                         int32_t n) {
  if (count <= 0 || n <= 0) return;
  // The picture is given a 4:3 shape whatever src_height is. Rows from h down to n are not zeroed
  // here, and a count too small for one row draws nothing.
  int32_t h = static_cast<int32_t>(count / 1.3333334f);
  if (h > n) h = n;
  if (h < 1) return;
  nearest(dest, pitch, src, 1024, count, h, 1024 * 256 / count, src_height * 256 / h, 0);
}

void scale_640_to_1024x767(uint32_t* dest, int32_t pitch, const uint32_t* src) {
  // 16.16 positions; the top four fraction bits of each axis pick the entry
  // of the shared 16 x 16 weight table (filled at the picture layer's start).
  const int32_t step_x = (640 << 16) / 1024;
  const int32_t step_y = (frame_height << 16) / 768;
  for (int32_t y = 0; y < 767; y++) {
    const int32_t fy_pos = y * step_y;
    int32_t sy = fy_pos >> 16;
    // Keeps the row below inside the source; the frame needs at least two rows for this.
    if (sy > frame_height - 2) sy = frame_height - 2;
    const uint32_t fy = (fy_pos >> 12) & 15;
    const uint32_t* r0 = src + static_cast<size_t>(sy) * 640;
    const uint32_t* r1 = r0 + 640;
    uint32_t* d = row_of(dest, pitch, y);
    for (int32_t x = 0; x < 1024; x++) {
      const int32_t fx_pos = x * step_x;
      int32_t sx = fx_pos >> 16;
      // x = 1023 lies at 639.375, but column 639 has no right neighbour, so 638 and 639 are used.
      // The fraction still comes from the position before the limit.
      if (sx > 638) sx = 638;
      const uint8_t* w = bilinear_weights[fy * 16 + ((fx_pos >> 12) & 15)];
      uint32_t out = 0;
      for (int b = 0; b < 24; b += 8) {
        // The weights go to the upper left, upper right, lower left and lower right pixel. Their
        // sum may be 256 at most, or a channel would run over into the next one. The top byte is
        // not computed and stays zero.
        uint32_t v = (((r0[sx] >> b) & 255) * w[0] + ((r0[sx + 1] >> b) & 255) * w[1] + ((r1[sx] >> b) & 255) * w[2] +
                      ((r1[sx + 1] >> b) & 255) * w[3]) >> 8;
        out |= v << b;
      }
      d[x] = out;
    }
  }
}
