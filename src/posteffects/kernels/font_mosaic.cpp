// FONT: the frame cut into glyph-sized cells, each redrawn as the glyph the
// level-to-glyph table picks for the cell's average brightness, in the
// cell's average colour (mono) or one glyph per colour channel.
#include <emmintrin.h>

#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

namespace {

// Each glyph row byte as eight whole-pixel masks, leftmost pixel from the
// most significant bit.
struct bit_masks {
  uint32_t of[256][8];
  bit_masks() {
    for (int v = 0; v < 256; v++)
      for (int c = 0; c < 8; c++) of[v][c] = (v >> (7 - c) & 1) ? 0xFFFFFFFFu : 0u;
  }
};

const bit_masks& masks() {
  static const bit_masks m;
  return m;
}

// The B, G and R sums of a cell, four pixels a step with byte sums.
template <int CW, int CH>
void cell_sums(const uint32_t* cell, int w, uint32_t& sb, uint32_t& sg, uint32_t& sr) {
  const __m128i mb = _mm_set1_epi32(0xFF), mg = _mm_set1_epi32(0xFF00), mr = _mm_set1_epi32(0xFF0000), z = _mm_setzero_si128();
  __m128i ab = z, ag = z, ar = z;
  for (int r = 0; r < CH; r++) {
    const uint32_t* row = cell + size_t(r) * w;
    for (int c = 0; c < CW; c += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
      ab = _mm_add_epi64(ab, _mm_sad_epu8(_mm_and_si128(v, mb), z));
      ag = _mm_add_epi64(ag, _mm_sad_epu8(_mm_and_si128(v, mg), z));
      ar = _mm_add_epi64(ar, _mm_sad_epu8(_mm_and_si128(v, mr), z));
    }
  }
  auto total = [](__m128i v) { return uint32_t(_mm_cvtsi128_si32(v)) + uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 8))); };
  sb = total(ab), sg = total(ag), sr = total(ar);
}

template <int CW, int CH, bool RGB>
void font_mosaic(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table) {
  if (!frame || !glyphs || !table) return;
  const int w = frame_width, h = frame_height;
  constexpr int ROW_BYTES = CW / 8, GLYPH_BYTES = ROW_BYTES * CH;
  constexpr int SHIFT = CW * CH == 64 ? 6 : CW * CH == 128 ? 7 : 8;
  const bit_masks& m = masks();
  // Columns right of the last whole cell and rows below the last whole cell
  // row keep their pixels.
  for (int cy = 0; cy + CH <= h; cy += CH)
    for (int cx = 0; cx + CW <= w; cx += CW) {
      uint32_t* cell = frame + size_t(cy) * w + cx;
      uint32_t sb = 0, sg = 0, sr = 0;
      cell_sums<CW, CH>(cell, w, sb, sg, sr);
      const uint32_t b = sb >> SHIFT, g = sg >> SHIFT, r = sr >> SHIFT;
      if (!RGB) {
        const uint8_t* glyph = glyphs + size_t(table[(r + g + b) / 3]) * GLYPH_BYTES;
        const uint32_t colour = r << 16 | g << 8 | b;
        for (int y = 0; y < CH; y++) {
          uint32_t* row = cell + size_t(y) * w;
          for (int c = 0; c < CW; c++) row[c] = colour & m.of[glyph[y * ROW_BYTES + c / 8]][c % 8];
        }
        continue;
      }
      const uint8_t* gb = glyphs + size_t(table[b]) * GLYPH_BYTES;
      const uint8_t* gg = glyphs + size_t(table[g]) * GLYPH_BYTES;
      const uint8_t* gr = glyphs + size_t(table[r]) * GLYPH_BYTES;
      for (int y = 0; y < CH; y++) {
        uint32_t* row = cell + size_t(y) * w;
        for (int c = 0; c < CW; c++) {
          const int byte = y * ROW_BYTES + c / 8, bit = c % 8;
          row[c] = (row[c] & 0xFF000000u) | (b & m.of[gb[byte]][bit]) | ((g << 8) & m.of[gg[byte]][bit]) |
                   ((r << 16) & m.of[gr[byte]][bit]);
        }
      }
    }
}

}  // namespace

void font_mosaic8(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table) { font_mosaic<8, 8, false>(frame, glyphs, table); }
void font_mosaic8_rgb(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table) { font_mosaic<8, 8, true>(frame, glyphs, table); }
void font_mosaic16(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table) { font_mosaic<16, 16, false>(frame, glyphs, table); }
void font_mosaic16_rgb(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table) { font_mosaic<16, 16, true>(frame, glyphs, table); }
void font_mosaic8x16(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table) { font_mosaic<8, 16, false>(frame, glyphs, table); }
void font_mosaic8x16_rgb(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table) { font_mosaic<8, 16, true>(frame, glyphs, table); }
