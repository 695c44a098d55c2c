// Blits of a 32-bit picture rectangle into a frame, blended through the weight
// rows of coltab. Both clip to the frame; w or h of -1 mean the picture's.
#pragma once
#include <cstdint>

#include "picture/picture.h"

// Blends by a global level, by the picture's alpha, or by a tint
// (0x00RRGGBB, 0 = none); the frame's fourth byte is never written.
void blit_alpha_lut(uint32_t* frame, int x, int y, int w, int h, const picture* pic, int sx, int sy,
                    uint8_t alpha_mode, uint32_t tint, uint8_t level);
// As blit_alpha_lut, given whether coltab holds the computed weight rows
// (coltab_weights_computed(), asked once for the many blits of a frame; -1:
// ask here). Comparing the table costs more than a small blit.
void blit_alpha_lut_known(uint32_t* frame, int x, int y, int w, int h, const picture* pic, int sx, int sy,
                          uint8_t alpha_mode, uint32_t tint, uint8_t level, int weights_computed);
// The frame rows row0 .. row1 - 1 of what blit_alpha_lut_known draws, the
// same pixels: a frame drawn a band of rows at a time, while the band is in
// the cache.
void blit_alpha_lut_rows(uint32_t* frame, int x, int y, int w, int h, const picture* pic, int sx, int sy,
                         uint8_t alpha_mode, uint32_t tint, uint8_t level, int weights_computed, int row0,
                         int row1);
// blit_alpha_lut_known at alpha mode 0 without a tint, the same bytes: for
// the many small blits of a frame whose widths are not whole fours (a row's
// last pixels are blended in lanes instead of one by one).
void blit_level_known(uint32_t* frame, int x, int y, int w, int h, const picture* pic, int sx, int sy, uint8_t level,
                      int weights_computed);
// What blit_level_known works out once for every blit from one picture at
// one level into one frame; blit_level_planned then draws each blit with it,
// the same bytes, for the thousands of small blits of a frame.
struct level_blit_plan {
  const picture* pic;
  uint8_t level;
  int weights_computed;  // 0 or 1
  bool lanes;            // the lanes' weighing applies (else the general way)
  bool wide;             // eight-pixel steps
  int16_t ms16, md16;    // the picture's and the frame's weights
};
level_blit_plan blit_level_plan(const uint32_t* frame, const picture* pic, uint8_t level, int weights_computed);
void blit_level_planned(uint32_t* frame, const level_blit_plan& plan, int x, int y, int w, int h, int sx, int sy);
// Mode 0 copies whole pixel words; otherwise blends by the picture's alpha and
// accumulates alpha into the frame (not with a tint).
void blit_picture_alpha(uint32_t* frame, int x, int y, int w, int h, const picture* pic, int sx, int sy,
                        uint8_t alpha_mode, uint32_t tint, uint8_t level);
