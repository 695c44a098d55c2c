// The picture landscape: six layers (sky, stars, moon, mountains, village,
// rock) blended back to front by their own alpha, each tiled three times,
// scrolling with parallax; three layers rise slowly; a pad shifts the view.
#pragma once
#include <cstdint>

#include "picture/picture.h"

struct source_ctx;

struct ombrell_params {
  float layer_x[6];
  float layer_y[6];
  int32_t layer_base_y[6];
  int32_t view_x;  // 0..640
  int32_t view_y;  // 0..360
};

extern ombrell_params ombrell_static;
extern picture ombrell_layers[6];

void ombrell_dispatch(uint8_t command, source_ctx* ctx);
// Frees the layers (tests).
void ombrell_reset();
