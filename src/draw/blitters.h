// Picture blitters: a rectangle of a picture (32-bit B,G,R,A or 8-bit grey,
// as each blitter expects; the type byte is not consulted) combined into a
// frame at a position. Shared clipping: a w or h of -1 means the picture's
// own; the rectangle is cut to the frame and to the picture.
#pragma once
#include <cstdint>

#include "picture/picture.h"

void blit_copy(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx, int32_t sy);
void blit_add(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx, int32_t sy);
void blit_add_level(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx,
                    int32_t sy, int32_t level);
void blit_coltab(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx,
                 int32_t sy);
// Draws into frame_work.
// Nothing calls this yet; the show keeps it.
void blit_add_fold(int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx, int32_t sy);
// Source pixels equal to key with its A set to 255 leave the frame.
// Nothing calls this yet; the show keeps it.
void blit_key(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx, int32_t sy,
              uint32_t key);
void blit_grey(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx, int32_t sy);
void blit_grey_key(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx,
                   int32_t sy, int32_t key);
void blit_grey_lut(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx,
                   int32_t sy, int32_t level);
// rgb may be null (the grey value added to all three channels).
void blit8_add_tinted(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx,
                      int32_t sy, int32_t level, const uint8_t* rgb);
void blit8_colourize(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx,
                     int32_t sy, const uint8_t* rgb);
