// The movement mix modes: movebox opens a box of B around the pointer,
// offset pushes A's pixels aside by B's colours and brings B in, shift1 and
// shift2 push B into the frame vertically. offset and the shifts build their
// picture in slot 0's spare frame and exchange it with the frame that holds
// the mix result, so nothing is copied back.
#include <cstring>

#include "core/frames.h"
#include "core/memory.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "draw/lines.h"
#include "faders/mode_handlers.h"

namespace {

void copy_rows(uint32_t* dst, int64_t dst_row, const uint32_t* src, int64_t src_row, int64_t n) {
  if (n <= 0) return;
  const int64_t w = frame_width;
  memcpy(dst + dst_row * w, src + src_row * w, static_cast<size_t>(n * w) * 4);
}

// The spare frame becomes the mix result; the result frame becomes the spare.
void exchange_result() {
  if (mix_target) swap_buffer_ptrs(&slot_spare_frame[0], mix_target);
}

bool parameter_free(uint8_t message, mix_ctx* ctx) {
  if (message == MIX_DEFAULT) ctx->param[0] = 0;
  return message == MIX_RENDER;
}

}  // namespace

void mode_movebox(uint8_t message, mix_ctx* ctx) {
  if (!parameter_free(message, ctx)) return;
  const int64_t v = ctx->value, w = frame_width, h = frame_height;
  const int64_t px = input_event.x, py = input_event.y;
  const int64_t hw = v * (w - 1) / 255, hh = v * (h - 1) / 255;
  const int64_t x0 = px - hw < 0 ? 0 : px - hw, y0 = py - hh < 0 ? 0 : py - hh;
  const int64_t x1 = px + hw > w - 1 ? w - 1 : px + hw, y1 = py + hh > h - 1 ? h - 1 : py + hh;
  if (mix_ends(ctx->value)) return;
  uint32_t *a, *b;
  if (!mix_inputs(&a, &b)) return;
  if (x0 <= x1)
    for (int64_t y = y0; y <= y1; y++) memcpy(a + y * w + x0, b + y * w + x0, static_cast<size_t>(x1 - x0 + 1) * 4);
  if (fader_outline_on()) {
    // The box's corners lie within a frame of the frame itself, so they fit.
    gfx_rect(a, static_cast<int32_t>(x0 - 1), static_cast<int32_t>(y0 - 1), static_cast<int32_t>(x1 + 1),
             static_cast<int32_t>(y1 + 1), fader_outline_rgb());
  }
}

void mode_offset(uint8_t message, mix_ctx* ctx) {
  if (!parameter_free(message, ctx) || mix_ends(ctx->value)) return;
  uint32_t *a, *b;
  if (!mix_inputs(&a, &b)) return;
  uint32_t* s = slot_spare_frame[0];
  if (!s) return;
  const int32_t v = ctx->value;
  if (v < 128) {
    mmx_displace(s, a, b, v);
  } else {
    mmx_displace(s, a, b, 255 - v);
    // At 128 the add's share of B is 0: it would leave every byte as it is.
    if (v > 128) mmx_crossfade_add(s, b, 2 * v - 256, -1);
  }
  exchange_result();
}

namespace {

// The shifts fetch both inputs at every value and build into the spare
// frame; false when something is missing.
bool shift_start(uint8_t message, mix_ctx* ctx, uint32_t** a, uint32_t** b, uint32_t** s, int64_t* v) {
  if (!parameter_free(message, ctx) || !mix_inputs(a, b)) return false;
  *s = slot_spare_frame[0];
  *v = ctx->value < 0 ? 0 : ctx->value > 255 ? 255 : ctx->value;
  return *s != nullptr;
}

}  // namespace

void mode_shift1(uint8_t message, mix_ctx* ctx) {
  uint32_t *a, *b, *s;
  int64_t v;
  if (!shift_start(message, ctx, &a, &b, &s, &v)) return;
  const int64_t h = frame_height;
  // Below 128 A leaves upwards and B's top enters from below; from 128 on
  // B's bottom enters from the top and pushes A down.
  const uint32_t* upper = v < 128 ? a : b;
  const uint32_t* lower = v < 128 ? b : a;
  int64_t n = (v < 128 ? v : 255 - v) * h / 127;
  if (n > h) n = h;
  copy_rows(s, 0, upper, n, h - n);
  copy_rows(s, h - n, lower, 0, n);
  exchange_result();
}

void mode_shift2(uint8_t message, mix_ctx* ctx) {
  uint32_t *a, *b, *s;
  int64_t v;
  if (!shift_start(message, ctx, &a, &b, &s, &v)) return;
  const int64_t h = frame_height;
  const int64_t n = v * h / 255;
  copy_rows(s, 0, b, h - n, n);
  copy_rows(s, n, a, 0, h - n);
  exchange_result();
}
