#include "sources/text/ombrell.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/data_files.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "picture/alpha_blits.h"
#include "picture/colour_tables.h"
#include "gui/source_panel.h"

ombrell_params ombrell_static;
picture ombrell_layers[6];

namespace {

const char* const layer_files[6] = {
    "ombrell\\00-obloha.tga", "ombrell\\01-stars.tga",  "ombrell\\02-mesiac.tga",
    "ombrell\\03-hory.tga",   "ombrell\\04-dedina.tga", "ombrell\\05-skala.tga",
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

// The layers are blended by their own alpha a through weight row a / 2: rows
// 0 (a 0, 1) and 127 (a 254, 255) are, in the computed table, "keep the frame"
// and "take the picture". The layers are almost wholly one or the other, so
// each row of a layer is kept as runs of covering and blending pixels, found
// once at start-up; the pixels between them are never touched.
struct alpha_run {
  int32_t start, end;  // source columns, end excluded
  bool covers;         // every alpha 254 or 255
};
struct layer_runs {
  std::vector<alpha_run> runs;
  std::vector<size_t> row_first;  // height + 1 entries; empty: no runs
  const uint8_t* pixels = nullptr;  // the picture they were found in
  int32_t width = 0, height = 0;
  bool fits(const picture& pic) const {
    return !row_first.empty() && pixels == pic.pixels && width == pic.width && height == pic.height;
  }
};
layer_runs layer_run_table[6];

void build_runs(const picture& pic, layer_runs* out) {
  *out = layer_runs{};
  if (!pic.pixels || pic.type != 2 || pic.width < 1 || pic.height < 1) return;
  out->row_first.reserve(size_t(pic.height) + 1);
  for (int32_t y = 0; y < pic.height; ++y) {
    out->row_first.push_back(out->runs.size());
    const uint8_t* row = pic.pixels + size_t(y) * pic.width * 4;
    int32_t x = 0;
    while (x < pic.width) {
      const int kind = row[size_t(x) * 4 + 3] >> 1;
      const int32_t start = x;
      // 0: left alone; 127: covers; anything else blends.
      auto same = [&](int32_t c) {
        const int k = row[size_t(c) * 4 + 3] >> 1;
        return kind == 0 ? k == 0 : kind == 127 ? k == 127 : k != 0 && k != 127;
      };
      while (x < pic.width && same(x)) ++x;
      if (kind != 0) out->runs.push_back({start, x, kind == 127});
    }
  }
  out->row_first.push_back(out->runs.size());
  out->pixels = pic.pixels;
  out->width = pic.width;
  out->height = pic.height;
}


// The picture's colour bytes over the frame's for count pixels; the frame's
// fourth bytes stay.
void cover(uint32_t* d, const uint32_t* s, int32_t count) {
  const __m128i top = _mm_set1_epi32(int32_t(0xFF000000u));
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i* o = reinterpret_cast<__m128i*>(d + i);
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(o, _mm_or_si128(_mm_andnot_si128(top, px), _mm_and_si128(_mm_loadu_si128(o), top)));
  }
  for (; i < count; ++i) d[i] = (s[i] & 0x00FFFFFFu) | (d[i] & 0xFF000000u);
}

// d = C[a / 2][s] + C[127 - a / 2][d] for B, G and R, as the table holds them.
void blend(uint32_t* d, const uint32_t* s, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* sb = reinterpret_cast<const uint8_t*>(s + i);
    uint8_t* db = reinterpret_cast<uint8_t*>(d + i);
    const uint8_t* cs = coltab + (sb[3] >> 1) * 256;
    const uint8_t* cd = coltab + (127 - (sb[3] >> 1)) * 256;
    for (int c = 0; c < 3; ++c) db[c] = uint8_t(cs[sb[c]] + cd[db[c]]);
  }
}

// The layer at (x, y), clipped to the frame, through its runs.
void blit_runs(uint32_t* frame, int64_t x, int64_t y, const picture& pic, const layer_runs& lr) {
  const int64_t fw = frame_width, fh = frame_height;
  const int64_t left = std::max<int64_t>(x, 0) - x, right = std::min<int64_t>(x + pic.width, fw) - x;
  const int64_t top = std::max<int64_t>(y, 0), bottom = std::min<int64_t>(y + pic.height, fh);
  if (left >= right || top >= bottom) return;
  const uint32_t* px = reinterpret_cast<const uint32_t*>(pic.pixels);
  for (int64_t fy = top; fy < bottom; ++fy) {
    const int64_t r = fy - y;
    const uint32_t* s = px + r * pic.width;
    uint32_t* d = frame + fy * fw + x;  // column c of the picture lands at d[c]
    for (size_t i = lr.row_first[r]; i < lr.row_first[r + 1]; ++i) {
      const alpha_run& run = lr.runs[i];
      if (run.start >= right) break;
      const int64_t a = std::max<int64_t>(run.start, left), b = std::min<int64_t>(run.end, right);
      if (a >= b) continue;
      if (run.covers)
        cover(d + a, s + a, int32_t(b - a));
      else
        blend(d + a, s + a, int32_t(b - a));
    }
  }
}

void render(const ombrell_params* p, uint32_t* frame) {
  const bool plain = coltab_row_computed(0) && coltab_row_computed(127);
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < 3; ++j) {
      const int64_t x = int64_t(whole(p->layer_x[k])) + j * tile_width[k] - p->view_x;
      const int64_t y = int64_t(p->layer_base_y[k]) + whole(p->layer_y[k]) - p->view_y;
      if (x < -2000000000 || x > 2000000000 || y < -2000000000 || y > 2000000000) continue;
      const layer_runs& lr = layer_run_table[k];
      if (plain && lr.fits(ombrell_layers[k]))
        blit_runs(frame, x, y, ombrell_layers[k], lr);
      else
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
  for (layer_runs& lr : layer_run_table) lr = layer_runs{};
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
        build_runs(ombrell_layers[k], &layer_run_table[k]);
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
