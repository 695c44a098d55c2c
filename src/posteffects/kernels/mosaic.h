// MOSAIC's block kernels: the repeat kernel of MOSAIC and the six kernels of
// MOSAIC 8/16 with their shared corner weights.
#pragma once
#include <cstdint>

// Four planes (top-left, top-right, bottom-left, bottom-right) of 16 x 16
// bilinear corner weights, indexed 16 x y + x; filled once at start-up.
extern uint8_t mosaic_weights[4][256];
void mosaic_weights_init();

// MOSAIC: every pixel takes the first pixel of its n x n block (type 0
// "sqr"), of its run of n along the row (1 "hor") or of its band of n rows
// (2 "ver"); in place. n below 1 or another type changes nothing.
void mosaic_repeat(uint32_t** frame, int type, int n);

// MOSAIC 8/16: types 0 and 3 fill every whole 8 or 16 block with its
// top-left pixel in place; 1 and 4 blend the top-left pixels of the block
// and its right, lower and diagonal neighbours, 2 and 5 the means of the
// block's four quarters, into the slot's spare frame, which is then
// exchanged with *frame. Blocks cut by the frame's edge are clipped, and
// corner samples past the edge take the nearest pixel inside.
void mosaic816_type0(uint32_t** frame);
void mosaic816_type1(uint32_t** frame, int slot);
void mosaic816_type2(uint32_t** frame, int slot);
void mosaic816_type3(uint32_t** frame);
void mosaic816_type4(uint32_t** frame, int slot);
void mosaic816_type5(uint32_t** frame, int slot);
