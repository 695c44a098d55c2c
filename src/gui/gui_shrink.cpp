// The GUI shrink transition.
#include "gui/gui_shrink.h"

#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "draw/frame_blends.h"
#include "faders/level_tables.h"
#include "gui/gui_draw.h"
#include "gui/gui_state.h"
#include "picture/picture.h"
#include "picture/resample.h"

namespace {

uint32_t* capture = nullptr;  // what the next step scales
uint32_t* output = nullptr;   // the step's result
uint32_t* scaled = nullptr;   // the step's scaled picture

void release() {
  free(capture);
  free(output);
  free(scaled);
  capture = output = scaled = nullptr;
}

uint32_t* surface_row(uint32_t* pixels, int32_t pitch, int32_t y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<intptr_t>(y) * pitch);
}

}  // namespace

bool gui_shrink_running() { return capture != nullptr; }

void gui_shrink_step(uint32_t* pixels, int32_t pitch, uint8_t step) {
  const int32_t W = gui_state.surface_width, H = gui_state.surface_height;
  if (step > 63 || !pixels || W <= 0 || H <= 0) return;
  const int64_t bytes = static_cast<int64_t>(W) * H * 4;
  if (step == 0) {
    release();
    if (bytes > INT32_MAX || !alloc_zeroed(&capture, static_cast<int32_t>(bytes)) ||
        !alloc_zeroed(&output, static_cast<int32_t>(bytes)) || !alloc_zeroed(&scaled, static_cast<int32_t>(bytes))) {
      release();
      return;
    }
    for (int32_t y = 0; y < H; y++) memcpy(capture + static_cast<size_t>(y) * W, surface_row(pixels, pitch, y), W * 4u);
  } else if (!capture) {
    return;
  }
  const int32_t scale = 64 - step;
  const int32_t sw = scale * W / 64, sh = scale * H / 64;
  // At full size the picture is the capture itself: the filter's weights
  // would darken it by a step.
  if (sw == W && sh == H)
    memcpy(scaled, capture, static_cast<size_t>(W) * H * 4);
  else
    image_scale_bilinear(scaled, sw, sh, capture, W, H, 0);

  uint32_t* const kept_surface = gui_state.surface;
  const int32_t kept_pitch = gui_state.pitch;
  gui_state.surface = output;
  gui_state.pitch = W * 4;
  // Black around the picture: every pixel outside the sw x sh rectangle at
  // (mx, my), an odd margin's extra column and row included.
  const int32_t mx = (W - sw) / 2, my = (H - sh) / 2;
  for (int32_t y = 0; y < H; y++) {
    uint32_t* row = output + static_cast<size_t>(y) * W;
    if (y < my || y >= my + sh) {
      memset(row, 0, W * 4u);
    } else {
      memset(row, 0, mx * 4u);
      memset(row + mx + sw, 0, static_cast<size_t>(W - mx - sw) * 4);
    }
  }
  picture pic{};
  pic.type = 2;
  pic.width = sw;
  pic.height = sh;
  pic.pixels = reinterpret_cast<uint8_t*>(scaled);
  if (sw > 0 && sh > 0) gui_blit(mx, my, sw, sh, &pic, 0, 0);
  for (int32_t y = 0; y < H; y++) memcpy(surface_row(pixels, pitch, y), output + static_cast<size_t>(y) * W, W * 4u);
  // Row by row; with an even width the packed rows make one run, the same
  // pixels blended the same way with one table set-up instead of one a row.
  const int64_t pixels_all = static_cast<int64_t>(W) * H;
  if (W % 2 == 0 && pixels_all <= INT32_MAX) {
    mmx_lerp(capture, output, 128, static_cast<int32_t>(pixels_all));
    mmx_blend_lut(level_mul_of(0), capture, output, 128, static_cast<int32_t>(pixels_all));
  } else {
    for (int32_t y = 0; y < H; y++) {
      uint32_t* c = capture + static_cast<size_t>(y) * W;
      const uint32_t* o = output + static_cast<size_t>(y) * W;
      mmx_lerp(c, o, 128, W);
      mmx_blend_lut(level_mul_of(0), c, o, 128, W);
    }
  }
  gui_state.surface = kept_surface;
  gui_state.pitch = kept_pitch;
  if (step == 63) release();
}

void gui_shrink_step_gui(uint8_t step, uint32_t* pixels) {
  if (!pixels)
    gui_shrink_step(gui_state.surface, gui_state.pitch, step);
  else
    gui_shrink_step(pixels, gui_state.surface_width * 4, step);
}
