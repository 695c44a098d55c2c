#include "draw/pixels.h"

#include <immintrin.h>

#include <cstring>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/simd_lanes.h"
#include "draw/warps.h"

int32_t frame_clip_x_min = 0;
int32_t frame_clip_y_min = 0;
int32_t gfx_row_table[GFX_ROW_TABLE_ROWS];

using simd::fill_words;

void put_pixel(uint32_t* target, int32_t x, int32_t y, uint32_t word) {
  if (in_clip(x, y, frame_width, frame_height)) target[int64_t(y) * frame_width + x] = word;
}

void put_pixel_alpha(uint32_t* target, int32_t x, int32_t y, uint32_t colour, int32_t alpha) {
  if (in_clip(x, y, frame_width, frame_height))
    blend_pixel_alpha(&target[int64_t(y) * frame_width + x], colour, uint32_t(alpha) & 255);
}

namespace {

// Words i .. n - 1 (from i on a 32-byte boundary) in 32-byte stores, as
// far as whole lines go; returns the first word not written.
__attribute__((target("avx2"))) int64_t fill_lines_wide(uint32_t* p, int64_t i, int64_t n, uint32_t word) {
  const __m256i v = _mm256_set1_epi32(int32_t(word));
  for (; i + 16 <= n; i += 16)
    for (int k = 0; k < 16; k += 8) _mm256_store_si256(reinterpret_cast<__m256i*>(p + i + k), v);
  return i;
}

}  // namespace

// Where the processor has the wider lanes a line goes in two 32-byte stores
// instead of four 16-byte ones: the frame is taken sooner by whatever the
// source draws over it next.
void frame_fill(uint32_t* target, const uint8_t* rgb) {
  const int64_t n = int64_t(frame_width) * frame_height;
  if (n <= 0) return;
  const uint32_t word = colour_word(rgb);
  if (cpu_lane_bytes() < 32) {
    fill_words(target, n, word);
    return;
  }
  int64_t i = 0;
  for (; i < n && (reinterpret_cast<uintptr_t>(target + i) & 31); i++) target[i] = word;
  i = fill_lines_wide(target, i, n, word);
  for (; i < n; i++) target[i] = word;
}

void gfx_clear_frame(uint32_t* target) { frame_clear(target); }

void gfx_rect_fill(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb) {
  uint32_t c = colour_word(rgb);
  if (y0 > y1 || x0 > x1) return;
  for (int32_t y = y0; y <= y1; y++) fill_words(target + int64_t(y) * frame_width + x0, int64_t(x1) - x0 + 1, c);
}

void rect_fill_xor(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb) {
  uint32_t c = colour_word(rgb);
  if (y0 > y1 || x0 > x1) return;
  for (int32_t y = y0; y <= y1; y++) {
    uint32_t* row = target + int64_t(y) * frame_width;
    for (int32_t x = x0; x <= x1; x++) row[x] ^= c;
  }
}

void frame_invert() {
  if (frame_work) frame_invert_rgb(frame_work);
}

void frame_sample80x60(uint32_t* dest, const uint32_t* source) {
  int32_t sx = frame_width / 80, sy = frame_height / 60;
  for (int r = 0; r < 60; r++)
    for (int c = 0; c < 80; c++) dest[r * 80 + c] = source[int64_t(r) * sy * frame_width + int64_t(c) * sx];
}

void map8_sample32x24(const uint8_t* source, uint8_t* dest) {
  int32_t sx = frame_width >> 5, sy = frame_height / 24;
  for (int r = 0; r < 24; r++)
    for (int c = 0; c < 32; c++) dest[r * 32 + c] = source[int64_t(r) * sy * frame_width + int64_t(c) * sx];
}

void gfx_build_row_table() {
  for (int32_t y = 0; y < GFX_ROW_TABLE_ROWS; y++) gfx_row_table[y] = y * frame_width;
}

// The table is static: there is nothing to release.
void gfx_free_row_table() {}
