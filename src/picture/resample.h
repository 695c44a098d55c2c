// Resamplers of the picture layer that step by one source pixel: 2x2 and 4x4
// box averages and a bilinear scaler with its own weight table. They make the
// image cache's thumbnails, the 36x27 thumbnails and many previews.
#pragma once
#include <cstdint>

// 16 x 16 entries (vertical fraction x 16 + horizontal fraction) of the four
// weights of the top-left, top-right, bottom-left and bottom-right neighbours.
extern uint8_t bilinear_weights[256][4];

// Fills bilinear_weights; writes the same values on every call.
void bilinear_weights_init();

// Every scaler takes (destination, dw, dh, source, sw, sh, source row length
// in pixels, 0 = sw); destination rows are packed. Nothing is written when a
// size is 0 or negative. Sources of one pixel in a direction repeat it.
void image_scale_box(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row);
void image_scale_box_rgba(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row);
void image_scale_box8(uint8_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh, int row);
// Nothing calls this yet; the show keeps it.
void image_scale_box4x4(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row);
// Nothing calls this yet; the show keeps it.
void image_scale_box4x4_8(uint8_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh, int row);
// Bilinear through bilinear_weights, B, G and R interpolated and the fourth
// byte set to 255; it walks its rows with the scalers of scaling.h, stepping
// by one source pixel where they step by two.
void image_scale_bilinear(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row);
