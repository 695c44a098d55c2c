/*
 * Fills pixel rows with flat or ramped colour and stamps 8x8 one-bit glyph cells into 32-bit
 * buffers. Both gradient routines take their per-item factor from one fixed-point ramp and scale
 * pixels with the same byte arithmetic, one along a row, the other down a band of rows. The glyph
 * routines share one byte-based row address and differ in what a clear bit leaves behind. Nothing
 * here clips, so callers must keep cells and bands inside their buffers.
 */
#include "draw/glyphs.h"

#include <emmintrin.h>

#include <cstring>

#include "core/frames.h"

namespace {

// Each of the four bytes of c becomes (byte * k) >> 8.
inline uint32_t scale_word(uint32_t c, uint32_t k) {
  // Two bytes are scaled per multiply: with k at most 255 a product stays below 65536, so it
  // cannot spill into its neighbour, and the mask drops the fraction shifted down from the upper
  // one.
  uint32_t rb = ((c & 0x00FF00FFu) * k >> 8) & 0x00FF00FFu;
  uint32_t ga = (((c >> 8) & 0x00FF00FFu) * k >> 8) & 0x00FF00FFu;
  return rb | (ga << 8);
}

// Ramp factor of item i for modes 1 and 2; step = 65280 / count.
inline uint32_t ramp_factor(uint8_t mode, int32_t i, int32_t step) {
  // With count 4 the step is 16320, so mode 1 gives 0, 63, 127, 191 and mode 2 gives 255, 191,
  // 127, 63: rising ramps never reach 255.
  int32_t w = mode == 1 ? i * step : 65280 - i * step;
  return uint32_t(w) >> 8;
}

inline uint32_t* row_at(void* dest, int32_t offset, int32_t pitch, int r) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dest) + offset + int64_t(r) * pitch);
}

}  // namespace

void row_fill_gradient(uint32_t* dst, uint32_t colour, int32_t count, uint8_t mode) {
  if (count < 1) return;
  if (mode == 0) {
    for (int32_t i = 0; i < count; i++) dst[i] = colour;
  } else if (mode == 1 || mode == 2) {
    int32_t step = 65280 / count;
    for (int32_t i = 0; i < count; i++) dst[i] = scale_word(colour, ramp_factor(mode, i, step));
  }
}

void gradient_copy(uint32_t* dst_row, const uint32_t* src_row, int32_t count, uint8_t mode) {
  if (count < 1 || mode > 2) return;
  int32_t step = 65280 / count;
  int64_t w = frame_width;
  for (int32_t i = 0; i < count; i++) {
    uint32_t* out = dst_row + i * w;
    if (mode == 0) {
      // Here src_row may itself be a row of the band; in the scaled modes, rows after it would
      // read already scaled pixels.
      std::memmove(out, src_row, size_t(w) * 4);
    } else {
      uint32_t k = ramp_factor(mode, i, step);
      // Four pixels at a time: byte x k (k <= 255) fits a 16-bit lane.
      const __m128i z = _mm_setzero_si128(), kk = _mm_set1_epi16(int16_t(k));
      int64_t x = 0;
      for (; x + 4 <= w; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src_row + x));
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, z), kk), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, z), kk), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
      }
      for (; x < w; x++) out[x] = scale_word(src_row[x], k);
    }
  }
}

void glyph8_draw_opaque(const uint8_t* glyphs, int32_t glyph_index, void* dest, int32_t pitch, int32_t dest_offset,
                        uint32_t fg, uint32_t bg) {
  for (int r = 0; r < 8; r++) {
    uint32_t g = glyphs[glyph_index + r];
    uint32_t* row = row_at(dest, dest_offset, pitch, r);
    for (int c = 0; c < 8; c++) row[c] = (g >> (7 - c)) & 1 ? fg : bg;
  }
}

void glyph8_draw_transparent(const uint8_t* glyphs, int32_t glyph_index, void* dest, int32_t pitch,
                             int32_t dest_offset, uint32_t fg) {
  for (int r = 0; r < 8; r++) {
    uint32_t g = glyphs[glyph_index + r];
    uint32_t* row = row_at(dest, dest_offset, pitch, r);
    for (int c = 0; c < 8; c++)
      if ((g >> (7 - c)) & 1) row[c] = fg;
  }
}

void glyph8_draw_shaded(const uint8_t* glyphs, int32_t glyph_index, void* dest, int32_t pitch, int32_t dest_offset,
                        int32_t src_offset, uint32_t fg, uint32_t shade) {
  for (int r = 0; r < 8; r++) {
    uint32_t g = glyphs[glyph_index + r];
    uint32_t* row = row_at(dest, dest_offset, pitch, r);
    const uint32_t* back = row_at(frame_out, src_offset, 4 * frame_width, r);
    for (int c = 0; c < 8; c++) {
      uint32_t p = back[c];
      // B, G and R each shifted right by 2, A kept, then shade added as a word.
      uint32_t dark = ((p >> 2) & 0x003F3F3Fu) | (p & 0xFF000000u);
      // Darkened colour bytes are at most 63, so shade bytes up to 192 add without carrying into
      // the next channel.
      row[c] = (g >> (7 - c)) & 1 ? fg : dark + shade;
    }
  }
}
