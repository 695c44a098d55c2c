/*
 * Draws a logo from a table of line segments, scaled about the frame centre by the time since the
 * start value was set. Every frame is computed afresh from that one start time and the random
 * generator, so no other state is carried over. For the first 100 ticks all segments are drawn;
 * after that each one is chosen at random per frame as a line, a pair of circles or nothing.
 */
#include "sources/text/k42_intro.h"

#include "core/crand.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "draw/circles.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "sources/text/k42_geometry.h"

int32_t k42intro_start_ms = 0;

// "VEXALINE" in line strokes, each stroke doubled one pixel to the right,
// over a four-piece underline; the reference point (64, 8) is the centre.
const int32_t k42intro_segments[201] = {
    // V
    0, 0, 6, 16, 6, 16, 12, 0, 1, 0, 7, 16, 7, 16, 13, 0,
    // E
    16, 0, 16, 16, 16, 0, 28, 0, 16, 8, 25, 8, 16, 16, 28, 16,
    17, 0, 17, 16, 17, 1, 28, 1, 17, 9, 25, 9, 17, 15, 28, 15,
    // X
    32, 0, 44, 16, 44, 0, 32, 16, 33, 0, 45, 16, 45, 0, 33, 16,
    // A
    48, 16, 54, 0, 54, 0, 60, 16, 51, 8, 57, 8, 49, 16, 55, 0, 55, 0, 61, 16, 52, 9, 58, 9,
    // L
    64, 0, 64, 16, 64, 16, 76, 16, 65, 0, 65, 16, 65, 15, 76, 15,
    // I
    86, 0, 86, 16, 82, 0, 90, 0, 82, 16, 90, 16, 87, 0, 87, 16, 82, 1, 90, 1, 82, 15, 90, 15,
    // N
    96, 16, 96, 0, 96, 0, 108, 16, 108, 16, 108, 0, 97, 16, 97, 0, 97, 0, 109, 16, 109, 16, 109, 0,
    // E
    112, 0, 112, 16, 112, 0, 124, 0, 112, 8, 121, 8, 112, 16, 124, 16,
    113, 0, 113, 16, 113, 1, 124, 1, 113, 9, 121, 9, 113, 15, 124, 15,
    // underline
    0, 18, 31, 18, 32, 18, 63, 18, 64, 18, 95, 18, 96, 18, 127, 18,
    -1,
};

namespace {

const uint8_t green[3] = {0, 255, 0};

void render(const int32_t* start, uint32_t* frame) {
  gfx_clear_frame(frame);
  const int32_t w = frame_width, h = frame_height;
  const int32_t scale_div = w == 1280 ? 10 : w == 1920 ? 4 : 15;
  const int32_t circle_div = w == 1280 ? 2 : w == 1920 ? 1 : 3;
  // One tick is 16 ms. The unsigned subtraction keeps the difference right when the clock wraps.
  const int32_t t = int32_t(uint32_t(engine_now) - uint32_t(*start)) >> 4;
  const float s = float(t) / float(scale_div);
  const int32_t r0 = w / 80, cx = w / 2, cy = h / 2;
  for (const int32_t* g = k42intro_segments; g[0] != -1; g += 4) {
    const k42_point p1{k42_to_px(float(g[0] - 64) * s + float(cx)), k42_to_px(float(g[1] - 8) * s + float(cy))};
    const k42_point p2{k42_to_px(float(g[2] - 64) * s + float(cx)), k42_to_px(float(g[3] - 8) * s + float(cy))};
    bool draw_line = t < 100;
    if (!draw_line) {
      const int32_t k = crand() % 3;
      // At t 120 the line is kept for k 1 and 2 but not for 0. One in eight of the segments
      // dropped may become circles, if m is 3 or 4. With k at most 2 and m at most 4, both tests
      // fail from t 200 on, which leaves the frame black.
      draw_line = t - 100 < 50 * k;
      if (!draw_line && crand() % 8 == 7) {
        const int32_t m = crand() % 5;
        if (t < 50 * m) {
          const int32_t r = r0 + (t - 100) / circle_div;
          gfx_circle_alpha(frame, p1.x, p1.y, r, green, 255);
          gfx_circle_alpha(frame, p2.x, p2.y, r, green, 255);
        }
      }
    }
    if (draw_line) gfx_line_aa(frame, p1.x, p1.y, p2.x, p2.y, green, 255, 0);
  }
}

const source_module k42intro_module = {
    .block = &k42intro_start_ms, .block_size = sizeof(k42intro_start_ms), .needs = MODULE_NEEDS_FRAME,
    .defaults = [](source_ctx*) { k42intro_start_ms = engine_now; },
    .render = [](source_ctx* ctx) {
      // Without a slot buffer the start time comes from the module's own block.
      const int32_t* start = ctx->slot_buffer ? static_cast<const int32_t*>(ctx->slot_buffer) : &k42intro_start_ms;
      render(start, *ctx->frame);
    },
};

}  // namespace

void k42intro_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(k42intro_module, command, ctx); }
