// The scratch source: film scratches on a black layer, 24 short curved ones
// and 12 full-height vertical lines, each living a fraction of a second
// before a new random one takes its place.
#pragma once
#include <cstdint>

struct source_ctx;

constexpr int SCRATCH_CURVES = 24;
constexpr int SCRATCH_VLINES = 12;
constexpr int SCRATCH_POINTS = 11;

struct scratch_curve {
  float points[SCRATCH_POINTS][2];
  float segments;   // quadratic segments drawn: 5
  int32_t life_ms;  // remaining life in elapsed units
  int32_t opacity;  // 32..223
};

struct scratch_vline {
  float x;          // centre column
  float speed;      // sideways drift per elapsed millisecond
  int32_t opacity;  // 32..159
  int32_t life_ms;
};

struct scratch_params {
  scratch_curve curves[SCRATCH_CURVES];
  scratch_vline vlines[SCRATCH_VLINES];
};

extern scratch_params scratch_static;

void scratch_dispatch(uint8_t command, source_ctx* ctx);
// Fills one curve for the frame size of the moment.
void scratch_make(scratch_curve* curve);
void scratch_vline_make(scratch_vline* line);
