// The spectrum overlays: fft_osci (mirrored bars or circles), fft_hex
// (columns of numbers) and fft_lines (eight rotated curves with branches),
// all in white over the output.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/text_fields.h"
#include "draw/circles.h"
#include "draw/lines.h"
#include "faders/overlays.h"
#include "draw/gui_fonts.h"

namespace {

// Turns the spectrum values from fft_values into white shapes over the frame. The setup functions
// pack a text parameter into one integer, and the render functions unpack it on each call, so both
// sides must agree on its bits. Bars, circles and curves divide their sizes by the level, so they
// grow as the level drops while their opacity falls, and the early return at level 0 guards that
// division. spectrum_arm and overlay_fft_branch call each other, with a depth counter ending the
// recursion.
const uint8_t white[3] = {255, 255, 255};

// font_colour is shared, so it is put back after the call. The text goes through "%s" so that a
// percent sign in it is not read as a format.
void gui_font_text(uint32_t* frame, int32_t x, int32_t y, const char* text) {
  const uint32_t saved = font_colour;  // the spectrum overlays draw in white
  font_colour = 0x00FFFFFFu;
  font_draw_glyph_b(frame, x, y, 1, "%s", text);
  font_colour = saved;
}

int32_t opacity_of(int32_t level) { return level * 255 / OVERLAY_LEVEL_MAX; }

// A spectrum size as an integer, held within +-2^24 (a NaN reads 0).
int32_t spectrum_size(double v) {
  // Only a NaN differs from itself. It must be caught before the cast, as must values beyond the
  // limit, because converting them to an integer is undefined.
  if (!(v == v)) return 0;
  constexpr double limit = 16777216.0;
  return static_cast<int32_t>(v < -limit ? -limit : v > limit ? limit : v);
}

// Positions of a polyline that runs far outside the frame are held where
// the line code's sums stay in range.
int32_t hold(int64_t v) {
  constexpr int64_t limit = 1 << 28;
  return static_cast<int32_t>(v < -limit ? -limit : v > limit ? limit : v);
}

int32_t field_int(const char* text, int n) {
  char field[64];
  text_field_nth(text, field, n, '-', 1, sizeof field);
  return text_atoi(field);
}

// Puts x in bits 0-9 and y in bits 10-19: "100-50" gives 100 + 50 * 1024 = 51300. The clamp to
// 1023 keeps x from spilling into y, and y from reaching the flag bits above.
int32_t packed_position(const char* text) {
  const int32_t x = clamp_int(field_int(text, 0), 0, 1023);
  const int32_t y = clamp_int(field_int(text, 1), 0, 1023);
  return x + y * 1024;
}

// One spectrum polyline from (x, y) at angle with step scale `scale`,
// starting branches at its points 64, 128 and 192 while depth allows.
void spectrum_arm(uint32_t* frame, int32_t x, int32_t y, float angle, int64_t scale, int32_t length, int32_t level,
                  int32_t depth, bool branches) {
  const float* values = fft_values();
  const int32_t alpha = opacity_of(level);
  const float sn = std::sin(angle), cs = std::cos(angle);
  int64_t px = x, py = y;
  int sign = 1;
  for (int j = 0; j < 256; j++) {
    // Each pair of values is a step in the arm's own axes, turned by the angle below. At angle 0
    // the first value moves down and the second to the right.
    const int32_t da = spectrum_size(static_cast<float>(values[2 * j] * static_cast<float>(scale) / level));
    const int32_t db = spectrum_size(static_cast<float>(values[2 * j + 1] * static_cast<float>(scale) / level));
    const int64_t nx = hold(static_cast<int64_t>(px + da * sn + db * cs));
    const int64_t ny = hold(static_cast<int64_t>(py + da * cs - db * sn));
    // The first step only finds the starting point of the curve, so nothing joins it to (x, y).
    if (j > 0)
      gfx_line_aa(frame, static_cast<int32_t>(px), static_cast<int32_t>(py), static_cast<int32_t>(nx),
                  static_cast<int32_t>(ny), white, alpha, 1);
    px = nx, py = ny;
    if (branches && (j == 64 || j == 128 || j == 192)) {
      // The sign turns over the whole sum, not just the added pi/8: an arm at 0.785 branches at
      // 1.178, then -1.178, then 1.178.
      overlay_fft_branch(frame, static_cast<int32_t>(px), static_cast<int32_t>(py),
                         static_cast<float>(sign * (angle + 0.392699081625)), length, level, depth);
      sign = -sign;
    }
  }
}

}  // namespace

overlay_text_fn overlay_text_draw = gui_font_text;

int32_t overlay_position_setup(const char* text) { return packed_position(text); }

// The two words may come in either order. Without either, a nonzero position draws nothing, while
// a param of 0 means bars at the frame's centre.
int32_t overlay_fft_osci_setup(const char* text) {
  int32_t param = packed_position(text);
  for (int n = 2; n <= 3; n++) {
    char word[64];
    text_field_nth(text, word, n, '-', 1, sizeof word);
    if (strcmp(word, "circ") == 0) param |= 1 << 25;
    if (strcmp(word, "line") == 0) param |= 1 << 24;
  }
  return param;
}

void overlay_fft_hex_render(uint32_t* frame, const uint32_t*, int32_t level, int32_t param) {
  if (level <= 0) return;
  const int32_t count = (level > OVERLAY_LEVEL_MAX ? OVERLAY_LEVEL_MAX : level) * 512 / OVERLAY_LEVEL_MAX;
  const int32_t x0 = param & 1023, y0 = (param >> 10) & 1023;
  const float* values = fft_values();
  for (int32_t i = 0; i < count; i++) {
    char text[64];
    snprintf(text, sizeof text, "%.7f", static_cast<double>(values[i]));
    // Columns hold 48 numbers: value 50 lands in column 1, row 2, at x0 + 128, y0 + 16.
    overlay_text_draw(frame, x0 + (i / 48) * 128, y0 + (i % 48) * 8, text);
  }
}

void overlay_fft_branch(uint32_t* frame, int32_t x, int32_t y, float angle, int32_t length, int32_t level,
                        int32_t depth) {
  if (level <= 0) return;
  // Each generation shrinks to 80 percent in whole numbers: 32, 25, 20. Starting from depth 1,
  // branches branch once more, and those drawn with depth 0 left at -1 do not.
  spectrum_arm(frame, x, y, angle, static_cast<int64_t>(length) * OVERLAY_LEVEL_MAX, length * 80 / 100, level,
               depth - 1, depth != 0);
}

void overlay_fft_lines_render(uint32_t* frame, const uint32_t*, int32_t level, int32_t param) {
  if (level <= 0) return;
  int32_t cx = param & 1023, cy = (param >> 10) & 1023;
  if (param == 0) cx = frame_width / 2, cy = frame_height / 2;
  for (float phi = 0.0f; phi < 6.283185306f; phi += 0.78539816325f)
    spectrum_arm(frame, cx, cy, phi, 40 * OVERLAY_LEVEL_MAX, 32, level, 1, true);
}

void overlay_fft_osci_render(uint32_t* frame, const uint32_t*, int32_t level, int32_t param) {
  if (level <= 0) return;
  const int32_t alpha = opacity_of(level);
  const float* values = fft_values();
  int32_t cx = frame_width / 2, cy = frame_height / 2;
  bool bars = true, circles = false;
  if (param != 0) {
    cx = param & 1023, cy = (param >> 10) & 1023;
    bars = (param >> 24) & 1;
    circles = (param >> 25) & 1;
  }
  if (bars) {
    for (int32_t i = 0; i < 128; i++) {
      const int32_t h = hold(spectrum_size(values[i] * 2047000.0f / level));
      // Bars fade outwards: with alpha 255 the innermost gets 253 and the outermost 0.
      const int32_t op = (alpha * 127 - i * alpha) / 128;
      const int32_t r = cx + 4 * i, l = cx - 4 * i - 1;
      gfx_line_aa(frame, r, cy, r, cy - h, white, op, 0);
      gfx_line_aa(frame, r, cy - h, r + 4, cy, white, op, 0);
      gfx_line_aa(frame, r, cy, r, cy + h, white, op, 0);
      gfx_line_aa(frame, r, cy + h, r + 4, cy, white, op, 0);
      gfx_line_aa(frame, l, cy, l, cy - h + 1, white, op, 0);
      gfx_line_aa(frame, l, cy - h + 1, l - 4, cy + 1, white, op, 0);
      gfx_line_aa(frame, l, cy, l, cy + h + 1, white, op, 0);
      gfx_line_aa(frame, l, cy + h + 1, l - 4, cy + 1, white, op, 0);
    }
  }
  if (circles) {
    for (int32_t i = 0; i < 512; i++) {
      const int32_t r = spectrum_size(values[i] * 2047000.0f / level);
      if (r < 0) continue;  // a negative radius draws nothing (and weighs nothing)
      // Small circles are fainter: radius 128 at alpha 255 gives 127.
      const int32_t op = (r < 255 ? r : 255) * alpha / 256;
      if (op <= 0) continue;
      gfx_circle_fill(frame, cx, cy, r, white, op);
    }
  }
}
