// The picture layer's own scalers (bilinear through bilinear_weight_table,
// stepping by two source pixels; 2x2 box), fits to the frame, the 320x240
// doubler and the 36x27 thumbnails.
#pragma once
#include <cstdint>

#include "picture/picture.h"

// Bilinear scale of sw x sh pixels (rows `row` pixels apart, 0 = sw) into
// dw x dh pixels (rows `pitch` pixels apart, 0 = dw). B, G, R written.
void scale_bilinear(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row, int pitch);
// Rows first..end-1 of what scale_bilinear writes, byte for byte: the same
// picture in bands, each band by its own thread.
void scale_bilinear_rows(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row, int pitch,
                         int first, int end);
// Row j of what scale_bilinear writes, byte for byte, into out (dw pixels,
// out's fourth bytes kept): a row made just before it is used. Only columns
// col0 .. col1 - 1 are written (col1 -1: to the row's end).
void scale_bilinear_row(uint32_t* out, int dw, int dh, const uint32_t* src, int sw, int sh, int row, int j, int col0 = 0,
                        int col1 = -1);
// As scale_bilinear_row, byte for byte, four pixels a step in the machine's
// wider lanes where it has them.
void scale_bilinear_row_wide(uint32_t* out, int dw, int dh, const uint32_t* src, int sw, int sh, int row, int j,
                             int col0 = 0, int col1 = -1);
// The source index (first) and its neighbour (last, the same index on a side
// of one pixel) that destination index i of the bilinear scalers reads, on a
// side of d pixels scaled from s.
void scale_bilinear_reach(int s, int d, int i, int* first, int* last);
// Columns left..right-1 of those rows, byte for byte.
void scale_bilinear_block(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row, int pitch,
                          int first, int end, int left, int right);
// As scale_bilinear, the fourth byte interpolated too.
void scale_bilinear_stride(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row, int pitch);
// 8-bit to 8-bit; row and pitch in bytes.
void scale_bilinear8(uint8_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh, int row, int pitch);

// 2x2 box scalers over packed source rows; the destination's fourth byte stays.
void scale_box_rgb(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh);
void scale_box_grey8(uint32_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh);

// Rescales the picture in place to the frame width, centred vertically on
// black when it is lower than the frame.
void picture_fit_frame(picture* pic);
// Crops or pads the picture, centred and unscaled, to the frame size (32-bit).
// Nothing calls this yet; the show keeps it.
void picture_fit640480(picture* pic);

// Doubles a 320x240 picture stored bottom row first into an upright 640x480.
void scale2x_320x240_flipped(uint32_t* dst, const uint32_t* src);

// Makes pic a 36x27 32-bit thumbnail of the source (alpha 255), upside down
// when flip is set.
void picture_thumb36x27(const uint32_t* src, int width, int height, picture* pic, int flip);
// Fills a 36x27 thumbnail from an 80x60 picture through thumb_sample_grid.
void thumb36x27_sample(picture* thumb, const picture* src);
// The sample offsets of a 36x27 thumbnail of a w x h picture.
void thumb36x27_offsets(int32_t* table, int w, int h, int flip);
void thumb36x27_offsets80x60(int32_t* table);
