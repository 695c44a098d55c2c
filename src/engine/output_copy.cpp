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
#include "picture/scaling.h"

picture* shutdown_pictures[3] = {};

namespace {

int32_t gui_display_width = 0;   // 0: the render size
int32_t gui_display_height = 0;
// The engine's GUI screen, when one runs: the GUI display shows it whole.
const uint32_t* gui_screen_pixels = nullptr;
int32_t gui_screen_width = 0, gui_screen_height = 0;

bool has_pixels(const picture* p) { return p && p->pixels && p->width > 0 && p->height > 0; }

void draw_shutdown_pictures() {
  const int32_t W = frame_width, H = frame_height;
  if (!has_pixels(shutdown_pictures[0]) && !has_pixels(shutdown_pictures[1]) && !has_pixels(shutdown_pictures[2])) {
    return;
  }
  swap_buffer_ptrs(&frame_work, &frame_out);
  if (const picture* p = shutdown_pictures[0]; has_pixels(p)) {
    blit_alpha_lut(frame_work, (W - p->width) >> 1, (H - p->height) >> 1, -1, -1, p, 0, 0, 1, 0, 255);
  }
  if (const picture* p = shutdown_pictures[1]; has_pixels(p)) {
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
  int32_t sw, sh, row, pitch;
};

void scale_whole(const scale_job& j) {
  scale_bilinear(j.dst, j.dw, j.dh, j.src, j.sw, j.sh, j.row, j.pitch);
}

void scale_band(int band, int bands, void* user) {
  const auto* j = static_cast<const scale_job*>(user);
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
  if (quit_state == 2 && !ini_has("no_shutdown_logo")) draw_shutdown_pictures();
  int32_t s0 = es.output_scanline_start, s1 = es.output_scanline_end;
  if (ow == W && oh == H && s0 == 0 && s1 == H - 1) {
    blit_frame(dest, frame_out, pitch);
    return;
  }
  if (ow <= 0 || oh <= 0 || W <= 0 || H <= 0) return;
  // Rows outside the frame never reach the scaler.
  if (s0 < 0) s0 = 0;
  if (s0 > H - 1) s0 = H - 1;
  if (s1 > H - 1) s1 = H - 1;
  if (s1 < s0) s1 = s0;
  const int32_t rows = s1 - s0 + 1;
  const int32_t dest_row = pitch / 4;
  uint32_t* d = reinterpret_cast<uint32_t*>(dest);
  if (es.output_mode_nostretch) {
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
      if (left < 0) left = 0;
      if (left > (W - 1) / 2) left = (W - 1) / 2;
    }
    scale({d, ow, oh, frame_out + left, W - 2 * left, H, W, dest_row});
  } else {
    scale({d, ow, oh, frame_out + static_cast<size_t>(s0) * W, W, rows, W, dest_row});
  }
}

}  // namespace

void output_draw(uint8_t* dest, int32_t pitch) { output_draw_with(dest, pitch, scale_whole); }

void output_copy_to(uint8_t* dest, int32_t width, int32_t height, int32_t pitch,
                    void (*draw)(uint8_t* dest, int32_t pitch)) {
  const engine_settings_record& es = engine_settings;
  if (!frame_out || !dest) return;
  const bool fits = width == frame_width && height == frame_height && pitch >= frame_width * 4;
  const bool plain = fits && (!draw || (draw == output_draw && es.output_mode_width == frame_width &&
                                        es.output_mode_height == frame_height && es.output_scanline_start == 0 &&
                                        es.output_scanline_end == frame_height - 1 && quit_state != 2));
  if (!plain) {
    if (!draw) return;
    // The output display at its own mode: scaled in bands on the workers.
    if (draw == output_draw && width == es.output_mode_width && height == es.output_mode_height &&
        pitch >= width * 4) {
      output_draw_with(dest, pitch, scale_banded);
      return;
    }
    draw(dest, pitch);
    return;
  }
  band_copy c{dest, pitch};
  render_workers_bands(copy_band, &c);
}

void gui_display_set_size(int32_t width, int32_t height) {
  gui_display_width = width;
  gui_display_height = height;
}

void gui_display_set_surface(const uint32_t* pixels, int32_t width, int32_t height) {
  gui_screen_pixels = pixels;
  gui_screen_width = width;
  gui_screen_height = height;
}

void gui_display_draw(uint8_t* dest, int32_t pitch) {
  if (gui_screen_pixels) {
    // The GUI screen is the display's size; a smaller mode shows its top left.
    const int32_t w = gui_display_width > 0 && gui_display_width < gui_screen_width ? gui_display_width : gui_screen_width;
    const int32_t h =
        gui_display_height > 0 && gui_display_height < gui_screen_height ? gui_display_height : gui_screen_height;
    for (int32_t y = 0; y < h; y++)
      memcpy(dest + static_cast<size_t>(y) * pitch, gui_screen_pixels + static_cast<size_t>(y) * gui_screen_width,
             static_cast<size_t>(w) * 4);
    return;
  }
  const int32_t W = frame_width, H = frame_height;
  const int32_t w = gui_display_width > 0 && gui_display_width < W ? gui_display_width : W;
  const int32_t h = gui_display_height > 0 && gui_display_height < H ? gui_display_height : H;
  // A display smaller than the render size shows the frame's top-left part.
  for (int32_t y = 0; y < h; y++) {
    memcpy(dest + static_cast<size_t>(y) * pitch, frame_out + static_cast<size_t>(y) * W, static_cast<size_t>(w) * 4);
  }
}
