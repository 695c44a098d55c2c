// Whole-frame picture effects: the tiled rotate-and-zoom, the card flip of two
// frames, the colour inversion, and the division tables of block averages.
#pragma once
#include <cstdint>

#include "picture/picture.h"

// Table i (1..16) has i x i x 1024 entries; entry j = j / (4 i i).
extern uint8_t* div_tables[17];

// Fills the whole frame with the picture, tiled, rotated by angle (radians)
// and zoomed by scale (source pixels per frame pixel) about (cx, cy).
void rotozoom_blit(uint32_t* dst, const picture* pic, int cx, int cy, float angle, float scale);
// Rows y0 .. y1 - 1 of the frame rotozoom_blit fills, with the same pixels.
void rotozoom_blit_rows(uint32_t* dst, const picture* pic, int cx, int cy, float angle, float scale, int y0, int y1);
// The same rows into a band of frame_width x (y1 - y0) pixels, frame row y at
// band row y - y0 (y0 >= 0): a band that stays in the cache.
void rotozoom_blit_band(uint32_t* band, const picture* pic, int cx, int cy, float angle, float scale, int y0,
                        int y1);
// Every row becomes a centred squeezed copy of the front or back frame's row.
// Nothing calls this yet; the show keeps it.
void frame_flip_twist(uint32_t* dst, const uint32_t* front, const uint32_t* back, int phase);
void row_flip_squeeze(uint32_t* dst, const uint32_t* front, const uint32_t* back, int c);
// Samples the frame's brightness on two point grids, optionally clears it,
// and draws the displaced grid as anti-aliased lines (colour R, G, B) into it.
void luma_grid_warp(uint32_t* frame, uint8_t clear, int ax, int ay, int adx, int ady, int bx, int by, int bdx,
                    int bdy, const uint8_t* colour, uint8_t alpha);
// B, G and R of every pixel become 255 minus their value; A stays.
void frame_invert_rgb(uint32_t* frame);
void div_tables_init();
