// The curves source: short white strokes travel along 32 random curves per
// slot (chains of 29 quadratic segments) on a black layer.
#pragma once
#include <cstdint>

struct source_ctx;

constexpr int CURVES_COUNT = 32;
constexpr int CURVE_POINTS = 64;
constexpr int CURVE_SEGMENTS = 29;

struct curve_path {
  float phase;   // start of the visible piece, in segments
  float end;     // number of segments: the phase wraps at it
  float length;  // length of the visible piece, in segments
  float points[CURVE_POINTS][2];
};

struct curves_params {
  curve_path curves[CURVES_COUNT];
};

extern curves_params curves_static;

void curves_dispatch(uint8_t command, source_ctx* ctx);
// Fills one curve for the frame size of the moment.
void curves_make(curve_path* curve);
