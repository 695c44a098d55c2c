// The image kernels behind the post-effects: each turns one slot's frame of
// the render size (frame_width x frame_height pixels, bytes B, G, R, A, plus
// one spare row) into the picture of one effect. Kernels take plain
// arguments (frames, slot, levels, the chain's history frame, light map,
// font) and keep no state between calls except per-slot buffers and the
// tables built once at start-up.
#pragma once
#include <cstdint>

// ---- Shifted copies ----------------------------------------------------
// dst[r][c] = src[(r + y) mod H][(c - x) mod W]: the picture moves right by x
// and up by y, wrapping. Any x, y is reduced into the frame; dst != src.
void frame_copy_shifted(uint32_t* dst, const uint32_t* src, int x, int y);
// One byte lane of a row (pixels 4 bytes apart): dst[k] = src[(k + n) mod W].
void row_rotate_copy(const uint8_t* src_lane, uint8_t* dst_lane, int n);
// One byte lane of a row shifted by n (-W <= n < 2W, reduced once), vacated
// pixels 0, no wrap; the other three bytes of each pixel stay.
void row_channel_shift(const uint8_t* src_lane, uint8_t* dst_lane, int n);

// ---- Box blur passes ---------------------------------------------------
// An n-pixel box along rows (1), columns (2) or both (3), averaged into the
// slot's spare frame, which is then exchanged with *frame; the borders no
// full window covers mirror the nearest averages. Alpha is never averaged.
void box_blur_pass1(uint32_t** frame, int n, int slot);
void box_blur_pass2(uint32_t** frame, int n, int slot);
void box_blur_pass3(uint32_t** frame, int n, int slot);
// The 2r x 2r block average of frame_work into the slot's spare frame (alpha
// 0), then the two are exchanged.
void box_blur_square(int slot, int r);
