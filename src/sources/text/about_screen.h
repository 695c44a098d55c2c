// The about screen ("velmor" row): an animated 3D logo drawn in three passes
// with a rising trail and a glow, the about text in a picture font and the
// logo picture. The composer drives it directly while about_screen_on is set;
// it never sits on a slot.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/lines.h"
#include "picture/picture.h"

struct source_ctx;
struct face3d;

struct velmor_state {
  float spin;         // rotation of the logo about Z (radians)
  float tilt;         // rotation about X
  float glow_phase;   // drives the blur level and the row-wave amplitude
  float pulse_phase;  // drives the outline scale and the dot spread
  uint8_t dot_counter;  // 0..31, dot spacing of the third pass
  int32_t scroll_row;   // 0..127, first row of the text texture window
  float camera[16];
};

extern velmor_state velmor_static;
// Columns x0 .. x1 - 1 and rows y0 .. y1 - 1 holding every corner the dotted
// pass has drawn between since it was last emptied (x0 >= x1 when none).
struct dot_box {
  int32_t x0, y0, x1, y1;
};
extern dot_box velmor_dot_box;
// The same for the logo's textured and outlined passes, with a margin for
// the fills' rounding at the faces' edges.
extern dot_box velmor_logo_box;
// Every pixel the dotted pass has drawn since the list was last emptied,
// while velmor_dot_pixels_kept holds. A pass drawing more than a share of the
// frame stops listing (kept false): its frame is then read over its box.
extern std::vector<line_point> velmor_dot_pixels;
extern bool velmor_dot_pixels_kept;
// The strip picture the first pass scrolls over the model: loaded at its own
// size, then its height set to 128 so every lookup sees a 128-row window.
extern picture velmor_text_picture;
extern uint8_t* velmor_text_pixels;  // the strip's pixels as loaded
// Rows of the strip as loaded; the window start is kept at or below
// velmor_text_rows - 128.
extern int32_t velmor_text_rows;

void velmor_dispatch(uint8_t command, source_ctx* ctx);

// The three face fills of the logo passes (fill index = slot).
void about_texture_fill(uint32_t* frame, int slot, face3d* face);
void about_pulse_outline(uint32_t* frame, int slot, face3d* face);
void about_dotted_outline(uint32_t* frame, int slot, face3d* face);

// The trail's rise: each byte becomes a weighted sum of the bytes one and two
// rows below it, then the border is cleared (exposed for the tests).
void velmor_trail_rise(uint32_t* trail, int32_t width, int32_t height);
// One row of the rise: bytes 4 .. row - 5 of out from the rows below it
// (q1 one row down, q2 two); row is the row's length in bytes.
void velmor_rise_row(uint8_t* out, const uint8_t* q1, const uint8_t* q2, size_t row);
// Dot step of the third pass for counter c: 2..17..2 over 32 ticks.
int32_t about_dot_step(uint8_t counter);

// Tests: compose with the whole-frame passes, one frame-wide step after
// another, instead of row by row (the same bytes).
void velmor_separate_passes(bool on);

// Frees what the start-up loaded (tests).
void velmor_reset();
