/*
 * Turns recent spectrum values into bent curves in space and draws them as lines with rings, or
 * leaves the drawing to the mesh renderer when type is not 0. Each render pushes the newest values
 * into the history, rebuilds the curves from it and then draws; this order lets the picture
 * include the current sound. The history moves on once per render, so its speed follows the render
 * rate, and without a frame to draw on nothing advances.
 */
#include "sources/generated/strings.h"

#include <cmath>
#include <cstring>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "draw/circles.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "gui/gui_windows.h"
#include "sources/generated/generated_common.h"

strings_params strings_static;

namespace {

constexpr uint8_t white[3] = {255, 255, 255};

gui_window window;
widget_custom header;

// The newest values sit at the front and older ones are pushed back until they fall off the end.
// The two ranges overlap, which is why this is memmove and not memcpy.
void history_update(strings_params* p) {
  const float* f = fft_values();
  if (p->type != 0) {
    float* h = p->spectrum_history[0];
    memmove(h + 8, h, (STRINGS_HISTORY - 8) * sizeof(float));
    // The move leaves the front eight values in place, so h[i] is still the previous result here:
    // a value of 1.0 whose input drops to 0 gives 0.7, then 0.49.
    for (int i = 0; i < 8; ++i) h[i] = static_cast<float>(0.3 * f[i] + 0.7 * h[i]);
    return;
  }
  for (int s = 0; s < STRINGS_COUNT; ++s) {
    float* h = p->spectrum_history[s];
    memmove(h + 4, h, (STRINGS_HISTORY - 4) * sizeof(float));
    // Each string follows its own four values: string 1 takes f[4] to f[7].
    for (int i = 0; i < 4; ++i) h[i] = f[4 * s + i];
  }
}

void curves_build(strings_params* p) {
  if (p->type != 0) {
    strings_make(p->spectrum_history[0], -30.0f, -7.0f, 0.2f, STRING_VARIANT_A, &p->string_curves[0]);
    return;
  }
  // The strings stand 50 apart from x = -100 on, and each bends more than the one before: c is 0.3
  // for the first and 0.9 for the second.
  for (int s = 0; s < STRINGS_COUNT; ++s)
    strings_make(p->spectrum_history[s], static_cast<float>(50 * s - 100), 0.0f, static_cast<float>(0.3 + 0.6 * s),
                 STRING_VARIANT_B, &p->string_curves[s]);
}

// Rings open up towards the viewer; their opacity rises down the picture.
int32_t ring_radius(float z) { return static_cast<int32_t>(1536.0f / z); }
// A screen y of 540 gives 127, halved to 63. The scale is fixed at 1080 rows whatever frame_height
// is; further down the mask wraps the value to 0 and it rises again.
int32_t ring_opacity(float screen_y) { return (static_cast<int32_t>(screen_y * 255.0f / 1080.0f) & 255) >> 1; }

void five_strings(uint32_t* frame, const strings_params& p) {
  for (int s = 0; s < STRINGS_COUNT; ++s) {
    int32_t px = 0, py = 0;
    // px and py live outside the lambda to carry the last point from call to call. The first call
    // has nothing to join, so it just stores its point.
    string_walk(p.string_curves[s], 0.01f, [&](const string_walk_point& q, bool first) {
      const int32_t x = static_cast<int32_t>(q.sx), y = static_cast<int32_t>(q.sy);
      if (!first) {
        gfx_line_aa(frame, px, py, x, y, white, 255, 0);
        strings_ring(frame, x, y, ring_radius(q.sz), white, ring_opacity(q.sy));
      }
      px = x;
      py = y;
    });
  }
}

void load(strings_params* p, const char* line) {
  const generated::line_fields parts(line);
  const char* key = parts.key;
  const char* value = parts.value;
  if (strcmp(key, "type") == 0) {
    p->type = text_atoi(value);
    p->type_time = engine_now;
  } else if (strcmp(key, "fade") == 0) {
    p->fade = text_atoi(value);
  }
}

}  // namespace

// Point j is bent in x by h[j / 2] and in y by h[j], so h must hold at least STRING_POINTS values.
// Older values act on later points, with larger z, so a sound travels along the string as the
// history moves.
void strings_make(const float* h, float x_offset, float y_offset, float c, string_variant variant,
                  string_curve* out) {
  constexpr double pi = 3.141592653;
  const double a = 100.0 * static_cast<double>(c);
  float pts[STRING_POINTS][3];
  for (int j = 0; j < STRING_POINTS; ++j) {
    // The bend is largest at h = 0.5 and vanishes at 0 and 1: with c = 0.3 the amplitude is 30, so
    // h = 0.5 moves the point by 30.
    const double bend_x = a * std::sin(pi * h[j / 2]);
    const double bend_y = a * std::sin(pi * h[j]);
    if (variant == STRING_VARIANT_A) {
      pts[j][0] = static_cast<float>(x_offset + 5.0 * j + bend_x);
      pts[j][1] = static_cast<float>(y_offset + static_cast<double>(j) + bend_y);
      pts[j][2] = static_cast<float>(10.0 + 3.0 * j);
    } else {
      pts[j][0] = static_cast<float>(x_offset + bend_x);
      pts[j][1] = static_cast<float>(-100.0 + 10.0 * j + bend_y);
      pts[j][2] = static_cast<float>(60.0 + 16.0 * j);
    }
  }
  memcpy(out->control_points[0], pts[0], sizeof pts[0]);
  // Odd entries are the bent points and even ones the midpoints between neighbours, so segments
  // share their ends and join smoothly. Reading pts[e + 1] needs STRING_POINTS to be at least
  // STRING_SEGMENTS + 2.
  for (int e = 1; e <= STRING_SEGMENTS; ++e)
    for (int axis = 0; axis < 3; ++axis) {
      out->control_points[2 * e - 1][axis] = pts[e][axis];
      out->control_points[2 * e][axis] = (pts[e][axis] + pts[e + 1][axis]) * 0.5f;
    }
  out->segments = static_cast<float>(STRING_SEGMENTS);
}

void strings_ring(uint32_t* frame, int32_t x, int32_t y, int32_t radius, const uint8_t* rgb, int32_t opacity) {
  if (radius < 0) return;
  // Widened to 64 bits so that the sums below cannot overflow for points far outside. A ring whose
  // bounding square misses the frame is dropped before any drawing.
  const int64_t r = radius;
  if (x + r < 0 || x - r >= frame_width || y + r < 0 || y - r >= frame_height) return;
  gfx_circle_outline_alpha(frame, x, y, radius, rgb, opacity);
}

void strings_render(source_ctx* ctx) {
  uint32_t* frame = generated::render_target(ctx);
  if (!frame) return;
  strings_params* p = generated::slot_block(ctx, &strings_static);
  history_update(p);
  curves_build(p);
  gfx_clear_frame(frame);
  if (p->type == 0)
    five_strings(frame, *p);
  else
    strings_mesh_render(frame, ctx->slot, *p);
}

namespace {

const source_module strings_module = {
    .block = &strings_static, .block_size = sizeof(strings_params),
    .defaults = [](source_ctx*) {
      // With a zeroed history every sine is 0, so the strings start out straight.
      memset(&strings_static, 0, sizeof strings_static);
      strings_static.type = 0;
      strings_static.type_time = engine_now;
    },
    .render = strings_render,
    .load = [](source_ctx* ctx) { load(generated::slot_block(ctx, &strings_static), ctx->line); },
    .panel = [](source_ctx* ctx) { generated::header_panel(ctx, &window, &header); },
};

}  // namespace

void strings_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(strings_module, command, ctx); }
