#include "sources/text/ombrell.h"

#include <cstring>

#include "core/data_files.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "picture/alpha_blits.h"
#include "gui/source_panel.h"

ombrell_params ombrell_static;
picture ombrell_layers[6];

namespace {

const char* const layer_files[6] = {
    "ombrell\\00-sky.tga",       "ombrell\\01-stars.tga",   "ombrell\\02-moon.tga",
    "ombrell\\03-mountains.tga", "ombrell\\04-village.tga", "ombrell\\05-rock.tga",
};
constexpr double scroll_speed[6] = {0.015, 0.0005, 0.005, 0.025, 0.05, 0.075};
constexpr int32_t tile_width[6] = {1900, 1900, 1900, 1900, 1900, 2300};
constexpr int32_t base_y[6] = {0, 0, 0, -420, -440, -400};

gui_window window;
widget_custom header_item;
widget_xy_pad pad;

// Truncation toward zero, held inside 32 bits (the moon rises without end).
int32_t whole(float v) {
  if (!(v > -1.0e9f)) return -1000000000;
  if (v > 1.0e9f) return 1000000000;
  return int32_t(v);
}

void tick(ombrell_params* p, uint8_t e) {
  for (int k = 0; k < 6; ++k) {
    p->layer_x[k] = float(double(p->layer_x[k]) - e * scroll_speed[k]);
    if (p->layer_x[k] < float(-tile_width[k])) p->layer_x[k] += float(tile_width[k]);
  }
  p->layer_y[0] = float(double(p->layer_y[0]) - e * 0.002);
  if (p->layer_y[0] < -400.0f) p->layer_y[0] = -400.0f;
  p->layer_y[2] = float(double(p->layer_y[2]) - e * 0.002);
  p->layer_y[5] = float(double(p->layer_y[5]) - e * 0.001);
  if (p->layer_y[5] < -40.0f) p->layer_y[5] = -40.0f;
}

void render(const ombrell_params* p, uint32_t* frame) {
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 3; ++j) {
      const int64_t x = int64_t(whole(p->layer_x[k])) + j * tile_width[k] - p->view_x;
      const int64_t y = int64_t(p->layer_base_y[k]) + whole(p->layer_y[k]) - p->view_y;
      if (x < -2000000000 || x > 2000000000 || y < -2000000000 || y > 2000000000) continue;
      blit_alpha_lut(frame, int(x), int(y), -1, -1, &ombrell_layers[k], 0, 0, 1, 0, 255);
    }
}

void panel(source_ctx* ctx) {
  window_init(&window, "BLACK", 0, 0, 0, 0);
  panel_header_add(&window, &header_item);
  pad = panel_pad(65, 0, 640, 0, 360, 0, 0, &ombrell_static.view_x, &ombrell_static.view_y, nullptr);
  window_add_item(&window, 1, 0, &pad, item_xy_pad);
  window_create_items(&window);
  ctx->panel = &window;
}

}  // namespace

void ombrell_reset() {
  for (picture& pic : ombrell_layers) {
    picture_free(&pic);
    pic = picture{};
  }
  ombrell_static = ombrell_params{};
}

namespace {

ombrell_params* params_of(source_ctx* ctx) {
  return ctx->slot_buffer ? static_cast<ombrell_params*>(ctx->slot_buffer) : &ombrell_static;
}

const source_module ombrell_module = {
    .block = &ombrell_static, .block_size = sizeof(ombrell_static), .needs = MODULE_NEEDS_FRAME,
    .startup = [](source_ctx*) {
      for (int k = 0; k < 6; ++k) {
        picture_free(&ombrell_layers[k]);
        data_read_picture(layer_files[k], &ombrell_layers[k], -1, -1);
      }
    },
    .defaults = [](source_ctx*) {
      ombrell_static = ombrell_params{};
      memcpy(ombrell_static.layer_base_y, base_y, sizeof base_y);
    },
    .tick = [](source_ctx* ctx) { tick(params_of(ctx), ctx->elapsed); },
    .render = [](source_ctx* ctx) { render(params_of(ctx), *ctx->frame); },
    .panel = panel,
};

}  // namespace

void ombrell_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(ombrell_module, command, ctx); }
