// The stripe mix modes: rows or columns of B over A, chosen anew every frame
// from the engine thread's random sequence.
#include <cstdio>
#include <cstring>

#include "core/crand.h"
#include "core/frames.h"
#include "core/text_fields.h"
#include "draw/lines.h"
#include "faders/mode_handlers.h"

namespace {

inline int32_t r8() { return crand() % 256; }

// rand() modulo m, m held at 1 or more (frames of one or two rows or columns).
inline int32_t rand_below(int64_t m) { return static_cast<int32_t>(crand() % (m < 1 ? 1 : m)); }

// The range is clipped to the frame, so callers may pass one that hangs over either end: y = -2
// with n = 5 copies rows 0 to 2.
void copy_rows(uint32_t* a, const uint32_t* b, int64_t y, int64_t n) {
  const int64_t h = frame_height;
  if (y < 0) n += y, y = 0;
  if (y + n > h) n = h - y;
  if (n <= 0) return;
  const int64_t w = frame_width;
  memcpy(a + y * w, b + y * w, static_cast<size_t>(n * w) * 4);
}

// Clips like copy_rows, but a column band is not contiguous in memory, so each row gets its own
// memcpy.
void copy_columns(uint32_t* a, const uint32_t* b, int64_t x, int64_t n) {
  const int64_t w = frame_width;
  if (x < 0) n += x, x = 0;
  if (x + n > w) n = w - x;
  if (n <= 0) return;
  for (int64_t y = 0; y < frame_height; y++) memcpy(a + y * w + x, b + y * w + x, static_cast<size_t>(n) * 4);
}

// Rows outside the frame are dropped here, which lets callers pass the row before or after a band
// unchecked.
void row_line(uint32_t* a, int64_t y) {
  if (y < 0 || y >= frame_height) return;
  gfx_line(a, 0, static_cast<int32_t>(y), frame_width - 1, static_cast<int32_t>(y), fader_outline_rgb());
}

void column_line(uint32_t* a, int64_t x) {
  if (x < 0 || x >= frame_width) return;
  gfx_line(a, static_cast<int32_t>(x), 0, static_cast<int32_t>(x), frame_height - 1, fader_outline_rgb());
}

// Rows (vertical = false) or columns of one band: copy and outline.
void band(uint32_t* a, const uint32_t* b, bool vertical, int64_t at, int64_t n) {
  if (vertical)
    copy_columns(a, b, at, n);
  else
    copy_rows(a, b, at, n);
  if (!fader_outline_on()) return;
  auto line = vertical ? column_line : row_line;
  // Both lines lie just outside the band, over the neighbouring pixels, so B's part keeps its full
  // size.
  line(a, at - 1);
  line(a, at + n);
}

// Parameter-free stripe modes share the message handling.
bool render_call(uint8_t message, mix_ctx* ctx, uint32_t** a, uint32_t** b) {
  // mode_stripe comes through here too, so this message also clears its height text.
  if (message == MIX_DEFAULT) ctx->param[0] = 0;
  // a and b are set only on the way to a true return; callers must leave on false.
  if (message != MIX_RENDER || mix_ends(ctx->value)) return false;
  return mix_inputs(a, b);
}

void one_band(uint8_t message, mix_ctx* ctx, bool vertical) {
  uint32_t *a, *b;
  if (!render_call(message, ctx, &a, &b)) return;
  const int64_t size = vertical ? frame_width : frame_height;
  // With 480 rows and value 128, n = 479 * 128 / 255 = 240 and the start falls in 0 to 238.
  const int64_t n = (size - 1) * ctx->value / 255;
  const int64_t at = rand_below(size - n - 1);
  band(a, b, vertical, at, n);
}

void many_bands(uint8_t message, mix_ctx* ctx, bool vertical) {
  uint32_t *a, *b;
  if (!render_call(message, ctx, &a, &b)) return;
  const int64_t size = vertical ? frame_width : frame_height;
  int64_t total = (size - 1) * ctx->value / 255;
  // total is the number of rows or columns still to hand out. Each pass takes at least 1, so the
  // loop ends. Bands may overlap, so B can cover less than the total.
  while (total > 0) {
    const int64_t n = rand_below(total) + 1;
    total -= n;
    const int64_t at = rand_below(size - n - 1);
    band(a, b, vertical, at, n);
  }
}

// The stripe height keys (left Ctrl held).
void stripe_height_keys(mix_ctx* ctx) {
  if (!mix_ctrl_key(ctx)) return;
  static const char keys[] = "ZXCVBNM";
  static const char* const heights[] = {"1", "2", "4", "8", "16", "32", "48"};
  for (int i = 0; i < 7; i++)
    if (ctx->event->key == keys[i]) {
      param_copy(ctx->param, heights[i]);
      return;
    }
  if (ctx->event->key == 'L') {
    // The height lives only in the parameter text, so it is parsed, raised by one and printed
    // back: "8" becomes "9".
    int64_t n = static_cast<int64_t>(text_atoi(ctx->param)) + 1;
    if (n > frame_height - 1) n = frame_height - 1;
    snprintf(ctx->param, MIX_PARAM_SIZE, "%d", static_cast<int>(n));
  }
}

}  // namespace

void mode_stripe(uint8_t message, mix_ctx* ctx) {
  if (message == MIX_INPUT) stripe_height_keys(ctx);
  uint32_t *a, *b;
  if (!render_call(message, ctx, &a, &b)) return;
  int64_t n = text_atoi(ctx->param);
  // The loop below steps by n, so a height under 1 would never advance.
  if (n < 1) n = 1;
  const int64_t h = frame_height;
  const bool outline = fader_outline_on() && n > 1;
  bool previous = false;
  for (int64_t y = 0; y < h; y += n) {
    // A fresh draw per stripe: at value 128, the 129 results 0 to 128 out of 256 take B.
    const bool copied = r8() <= ctx->value;
    if (copied) {
      copy_rows(a, b, y, n);
      if (outline) {
        row_line(a, y + n);
        if (!previous) row_line(a, y - 1);
      }
    }
    previous = copied;
  }
}

void mode_fatstripe(uint8_t message, mix_ctx* ctx) {
  uint32_t *a, *b;
  if (!render_call(message, ctx, &a, &b)) return;
  // Only whole stripes of eight rows are drawn for; up to seven rows left at the bottom stay A's.
  for (int64_t s = 0; s < frame_height / 8; s++)
    if (r8() <= ctx->value) copy_rows(a, b, s * 8, 8);
}

void mode_1hstripe(uint8_t message, mix_ctx* ctx) { one_band(message, ctx, false); }
void mode_1vstripe(uint8_t message, mix_ctx* ctx) { one_band(message, ctx, true); }
void mode_hstripes(uint8_t message, mix_ctx* ctx) { many_bands(message, ctx, false); }
void mode_vstripes(uint8_t message, mix_ctx* ctx) { many_bands(message, ctx, true); }
