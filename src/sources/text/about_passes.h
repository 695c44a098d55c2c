// The about screen's frame after the logo passes, worked row by row while
// each row is in the cache: the trail's fade-in and rise, the glow added
// twice, the brightness blur of the logo, the logo itself, then the stretched
// text canvas outlined and copied over. Every step gives the bytes of its
// whole-frame form (the glow band, the blur pass, the crossfades, the scaler
// and the luma outline and copy), which the tests hold it to.
#pragma once
#include <cstddef>
#include <cstdint>

#include "draw/lines.h"

// Columns [lo, hi) of a row holding a pixel with colour; lo >= hi when the
// row has none.
struct row_span {
  int32_t lo, hi;
};

// Each row's span of a w x h frame (spans has h entries): the pixels with
// colour, or with mask all four bytes, the pixels that are not 0.
void about_colour_spans(const uint32_t* frame, int32_t w, int32_t h, row_span* spans, uint32_t mask = 0x00FFFFFFu);

// Radius of each colour sum 0..767 for the blur at level (the brightness
// blur's light mode: the darkest pixels take the largest radius).
void about_blur_radii(int* rad, uint8_t level);

// The blurred colour of pixel (x, y) of a w x h frame: the sum of the
// eighths of eight samples at the radius its colour sum chooses, a step that
// would leave the frame staying on the pixel; radius 0 keeps the pixel with
// its low three bits cleared. Fourth byte 0.
uint32_t about_blur_pixel(const uint32_t* frame, int32_t w, int32_t h, int32_t x, int32_t y, const int* rad);
// Row y of the blur, colour bytes only (fourth byte 0); spans are the
// frame's colour spans (or wider), which let the rows' empty stretches be
// skipped.
// Returns the columns outside which the row is 0; without zero_outside the
// row is left as it was there (the caller clears what it reads).
row_span about_blur_row(uint32_t* out, const uint32_t* frame, int32_t w, int32_t h, int32_t y, const int* rad,
                        const row_span* spans, bool zero_outside = true);

// What the composite reads. The glow band is row `mid` of the logo frame
// weighed by a per-row ramp (up over the top half, down over the bottom).
struct about_compose_in {
  int32_t w, h;            // h even, at least 2
  uint32_t* logo;          // L: the logo passes; cleared once read
  uint32_t* dots;          // D: the dotted outlines; cleared once read
  uint32_t* trail;         // T: faded, risen and kept for the next frame
  uint32_t* canvas;        // X: the text canvas, rows w pixels apart
  uint32_t* out;           // the composite
  int32_t canvas_w, canvas_h;
  uint8_t blur_level;
  // D has nothing outside columns dots_x0 .. dots_x1 - 1 and rows
  // dots_y0 .. dots_y1 - 1 (0, 0, w, h: anywhere).
  int32_t dots_x0, dots_y0, dots_x1, dots_y1;
  // L likewise has nothing outside columns logo_x0 .. logo_x1 - 1 and rows
  // logo_y0 .. logo_y1 - 1.
  int32_t logo_x0, logo_y0, logo_x1, logo_y1;
  // h entries: T is 0 outside each row's span; kept up to date.
  row_span* trail_spans;
  // Every pixel D's lines were drawn on (in any order, some more than once;
  // D is 0 everywhere else), so D is visited only there and not read over
  // its box; null: read over the box.
  const line_point* dot_pixels;
  int32_t dot_count;
};

// The glow's ramp factor of row y (0..255) for a frame of h rows.
uint32_t about_glow_factor(int32_t y, int32_t h);

// The composite's pixel at (x, y) before the text layer, from the inputs as
// they are before about_compose runs (the trail not yet faded).
// rad: the blur's radii (about_blur_radii).
uint32_t about_composite_probe(const about_compose_in& in, const int* rad, int32_t x, int32_t y);

// The text canvas's rows 0 .. canvas_h - 1, columns 0 .. canvas_w - 1 (the
// part the stretch reads): each the logo's row shifted sideways by the wave that follows the
// composite's column `wave_column` at the amplitude glow_phase gives, over
// the glow's fourth byte. Call before about_compose, then draw the text.
void about_wave_rows(const about_compose_in& in, int32_t wave_column, double glow_phase);

// The three colour bytes of a row shifted together, as a lane shift moves
// each (shift reduced once into 0 .. w - 1, vacated pixels 0, no wrap); dst
// keeps its fourth bytes.
void about_shift_colour_row(const uint32_t* src, uint32_t* dst, int32_t shift, int32_t w);

// The whole composite into out, the trail advanced; the logo and dot frames
// are left all 0 for the next frame's passes.
void about_compose(const about_compose_in& in);
