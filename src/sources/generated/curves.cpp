/*
 * Draws short strokes that travel along chains of quadratic curves. The defaults fill each curve
 * with random points through curves_make, each tick moves its phase on by the elapsed time, and
 * each render samples the piece between phase and phase + length and joins the samples with lines.
 * Curves must be filled before anything shows: one whose end is not above zero is skipped when
 * drawing.
 */
#include "sources/generated/curves.h"

#include <cstring>

#include "core/crand.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "draw/curves.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "gui/gui_windows.h"
#include "sources/generated/generated_common.h"

curves_params curves_static;

namespace {

constexpr uint8_t white[3] = {255, 255, 255};

gui_window window;
widget_custom header;

void tick(curves_params* p, uint8_t elapsed) {
  for (curve_path& c : p->curves) {
    // The speed is 0.002 segments per unit of elapsed time: an elapsed value of 20 moves the
    // stroke by 0.04 segments.
    c.phase = static_cast<float>(c.phase + elapsed * 0.002);
    // A curve without segments (a block nothing filled) never wraps.
    if (!(c.end > 0.0f)) continue;
    while (c.phase > c.end) c.phase -= c.end;
  }
}

void draw_curve(uint32_t* frame, const curve_path& c) {
  // The walk stays on the segments the points hold.
  const float end = c.end < CURVE_SEGMENTS + 1 ? c.end : static_cast<float>(CURVE_SEGMENTS + 1);
  bool first = true;
  int32_t px = 0, py = 0;
  // Samples lie on a fixed grid of 0.05 segments, so a stroke 0.3 long spans about six samples.
  // Near the end of the chain it is cut off rather than continued at the start: with end 29, a
  // phase of 28.9 shows only the last 0.1.
  for (float t = 0.0f; t < end; t = static_cast<float>(t + 0.05)) {
    if (!(c.phase <= t && t < c.phase + c.length)) continue;
    // The whole part of t picks the segment and the fraction the place within it. Segment k uses
    // points 2k to 2k + 2, so neighbouring segments share an end point.
    const int k = static_cast<int>(t);
    const float f = t - static_cast<float>(k);
    const float* a = c.points[2 * k];
    const float* b = c.points[2 * k + 1];
    const float* e = c.points[2 * k + 2];
    const int32_t x = static_cast<int32_t>(bezier2(a[0], b[0], e[0], f));
    const int32_t y = static_cast<int32_t>(bezier2(a[1], b[1], e[1], f));
    if (!first) gfx_line_aa(frame, px, py, x, y, white, 255, 0);
    first = false;
    px = x;
    py = y;
  }
}

void render(source_ctx* ctx, const curves_params* p) {
  uint32_t* frame = generated::render_target(ctx);
  if (!frame) return;
  gfx_clear_frame(frame);
  for (const curve_path& c : p->curves)
    if (c.end > 0.0f) draw_curve(frame, c);
}

}  // namespace

void curves_make(curve_path* curve) {
  const int32_t W = frame_width, H = frame_height;
  curve->phase = 0.0f;
  curve->length = 0.3f;
  float r[32][2];
  for (auto& point : r) {
    // For a non-negative random number the range reaches half a frame beyond both edges: a width
    // of 640 gives -320 to 959.
    point[0] = static_cast<float>(crand() % (2 * W) - W / 2);
    point[1] = static_cast<float>(crand() % (2 * H) - H / 2);
  }
  curve->points[0][0] = r[0][0];
  curve->points[0][1] = r[0][1];
  for (int i = 1; i <= CURVE_SEGMENTS; ++i)
    for (int axis = 0; axis < 2; ++axis) {
      curve->points[2 * i - 1][axis] = r[i][axis];
      // Each joint is the midpoint of two neighbouring control points. It lies on the line between
      // them, so the segments meet without a corner.
      curve->points[2 * i][axis] = (r[i][axis] + r[i + 1][axis]) * 0.5f;
    }
  curve->end = static_cast<float>(CURVE_SEGMENTS);
}

namespace {

curves_params* params_of(source_ctx* ctx) { return generated::slot_block(ctx, &curves_static); }

const source_module curves_module = {
    .block = &curves_static, .block_size = sizeof(curves_params),
    .defaults = [](source_ctx*) {
      memset(&curves_static, 0, sizeof curves_static);
      for (curve_path& c : curves_static.curves) curves_make(&c);
    },
    .tick = [](source_ctx* ctx) { tick(params_of(ctx), ctx->elapsed); },
    .render = [](source_ctx* ctx) { render(ctx, params_of(ctx)); },
    .panel = [](source_ctx* ctx) { generated::header_panel(ctx, &window, &header); },
};

}  // namespace

void curves_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(curves_module, command, ctx); }
