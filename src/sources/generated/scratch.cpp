/*
 * Ages and redraws a fixed set of random curves and vertical lines. The tick lowers each life and
 * moves the lines sideways, and a shape whose life drops below zero is refilled in place, so the
 * arrays keep their size. Render clears the layer and draws the current set without changing it.
 * The makers use the frame size as a divisor, so it must be above zero before defaults or a tick
 * runs.
 */
#include "sources/generated/scratch.h"

#include <cmath>
#include <cstring>

#include "core/crand.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "draw/curves.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "gui/gui_windows.h"
#include "sources/generated/generated_common.h"

scratch_params scratch_static;

namespace {

constexpr uint8_t white[3] = {255, 255, 255};

gui_window window;
widget_custom header;

// elapsed is one byte, so a single tick takes at most 255 off a life. A life of exactly 0 still
// counts as alive, because the test is for below zero.
void tick(scratch_params* p, uint8_t elapsed) {
  for (scratch_curve& c : p->curves) {
    c.life_ms -= elapsed;
    if (c.life_ms < 0) scratch_make(&c);
  }
  for (scratch_vline& v : p->vlines) {
    v.x += static_cast<float>(elapsed) * v.speed;
    v.life_ms -= elapsed;
    if (v.life_ms < 0) scratch_vline_make(&v);
  }
}

// A line at an x offset, every coordinate truncated after the offset.
void shifted_line(uint32_t* frame, float x0, float y0, float x1, float y1, float dx, int32_t strength) {
  gfx_line_aa(frame, static_cast<int32_t>(x0 + dx), static_cast<int32_t>(y0), static_cast<int32_t>(x1 + dx),
              static_cast<int32_t>(y1), white, strength, 1);
}

void draw_curve(uint32_t* frame, const scratch_curve& c) {
  // The walk stays on the segments the points hold.
  const float segments = c.segments < 5.0f ? c.segments : 5.0f;
  const int32_t v = c.opacity;
  bool first = true;
  float px = 0, py = 0;
  for (float t = 0.0f; t < segments; t = static_cast<float>(t + 0.05)) {
    // The whole part of t picks the segment and the fraction the place on it. Neighbouring
    // segments share a point, so t = 3.25 gives k = 6, points 6, 7 and 8, and f = 0.25. As t stays
    // below 5, k + 2 is at most 10, the last point.
    const int k = 2 * static_cast<int>(t);
    const float f = t - std::floor(t);
    const float x = bezier2(c.points[k][0], c.points[k + 1][0], c.points[k + 2][0], f);
    const float y = bezier2(c.points[k][1], c.points[k + 1][1], c.points[k + 2][1], f);
    if (!first) {
      // A bright core with softer sides, one column wider on the right: opacity 100 gives 50, 100,
      // 50 and 25 from left to right.
      shifted_line(frame, px, py, x, y, -1.0f, v >> 1);
      shifted_line(frame, px, py, x, y, 0.0f, v);
      shifted_line(frame, px, py, x, y, 1.0f, v >> 1);
      shifted_line(frame, px, py, x, y, 2.0f, v >> 2);
    }
    first = false;
    px = x;
    py = y;
  }
}

void draw_vline(uint32_t* frame, const scratch_vline& line) {
  struct offset_row {
    float dx;
    int shift;
  };
  // The shifts dim the columns around the centre: opacity 159 becomes 19, 39, 159, 79 and 39 from
  // left to right.
  static constexpr offset_row rows[5] = {{-2.0f, 3}, {-1.0f, 2}, {0.0f, 0}, {1.0f, 1}, {2.0f, 2}};
  for (const offset_row& row : rows) {
    const int32_t X = static_cast<int32_t>(line.x + row.dx);
    gfx_line_aa(frame, X, 0, X, frame_height, white, line.opacity >> row.shift, 0);
  }
}

void render(source_ctx* ctx, const scratch_params* p) {
  uint32_t* frame = generated::render_target(ctx);
  if (!frame) return;
  gfx_clear_frame(frame);
  // A curve without segments is skipped, so a zeroed block shows no curves until a tick has filled
  // them.
  for (const scratch_curve& c : p->curves)
    if (c.segments > 0.0f) draw_curve(frame, c);
  for (const scratch_vline& v : p->vlines) draw_vline(frame, v);
}

}  // namespace

void scratch_make(scratch_curve* curve) {
  const int32_t W = frame_width, H = frame_height;
  int32_t x = crand() % W;
  int32_t y = crand() % H;
  // L, 32 to 159, sets the stride for the whole curve. The x steps are centred near 0, but the y
  // steps lean downward: for L = 100 they run from -25 to 74.
  const int32_t L = crand() % 128 + 32;
  float r[8][2];
  for (auto& point : r) {
    point[0] = static_cast<float>(x);
    point[1] = static_cast<float>(y);
    // About one step in eight is left out, which repeats the point unless the extra y move below
    // shifts it.
    if (crand() % 8 != 1) {
      x += crand() % L - (L >> 1);
      y += crand() % L - (L >> 2);
    }
    if (crand() % 4 == 1) y += crand() % L - (L >> 1);
  }
  curve->points[0][0] = r[0][0];
  curve->points[0][1] = r[0][1];
  // The wandering points become control points and the midpoints between them the joints, so two
  // segments meet in the same direction and the curve runs on smoothly. With r[1] at x = 10 and
  // r[2] at x = 30 the joint lies at 20.
  for (int i = 1; i <= 5; ++i)
    for (int axis = 0; axis < 2; ++axis) {
      curve->points[2 * i - 1][axis] = r[i][axis];
      curve->points[2 * i][axis] = (r[i][axis] + r[i + 1][axis]) * 0.5f;
    }
  curve->segments = 5.0f;
  curve->life_ms = crand() % 400 + 50;
  curve->opacity = crand() % 192 + 32;
}

void scratch_vline_make(scratch_vline* line) {
  // This first draw gives -0.0625 to about 0.0615 pixels per millisecond, negative meaning left.
  // One line in three gets a second draw that widens the range to about -0.19 to 0.18.
  line->speed = static_cast<float>(crand() % 128) * (1.0f / 1024.0f) - 0.0625f;
  if (crand() % 3 == 1)
    line->speed = static_cast<float>(static_cast<double>(line->speed) - 0.125 +
                                     static_cast<double>(static_cast<float>(crand() % 128) * (1.0f / 512.0f)));
  line->x = static_cast<float>(crand() % frame_width);
  line->life_ms = crand() % 400 + 200;
  line->opacity = crand() % 128 + 32;
}

namespace {

scratch_params* params_of(source_ctx* ctx) { return generated::slot_block(ctx, &scratch_static); }

const source_module scratch_module = {
    .block = &scratch_static, .block_size = sizeof(scratch_params),
    .defaults = [](source_ctx*) {
      memset(&scratch_static, 0, sizeof scratch_static);
      // Filled at once, so the first render has shapes to draw without waiting for a tick.
      for (scratch_curve& c : scratch_static.curves) scratch_make(&c);
      for (scratch_vline& v : scratch_static.vlines) scratch_vline_make(&v);
    },
    .tick = [](source_ctx* ctx) { tick(params_of(ctx), ctx->elapsed); },
    .render = [](source_ctx* ctx) { render(ctx, params_of(ctx)); },
    .panel = [](source_ctx* ctx) { generated::header_panel(ctx, &window, &header); },
};

}  // namespace

void scratch_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(scratch_module, command, ctx); }
