// Shared lookup tables of the picture and drawing layers, built once by
// gfxlib_init and read-only afterwards.
#pragma once
#include <cstdint>

#include "picture/picture.h"

// 384 rows of 256 bytes: rows 0..255 from vexaline\coltab.dat, row 256 + k a
// copy of row 127 - k. Row w (0..127) weights a byte by w / 127.
extern uint8_t* coltab;
extern int32_t* thumb_sample_grid;            // 36 x 27 indices, null without the GUI
extern uint8_t bilinear_weight_table[256][4];
extern double factorial_table[33];
extern picture dot_sprites[32][40];

void gfxlib_init();
