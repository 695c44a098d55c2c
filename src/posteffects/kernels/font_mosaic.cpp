// FONT: the frame cut into glyph-sized cells, each redrawn as the glyph the
// level-to-glyph table picks for the cell's average brightness, in the
// cell's average colour (mono) or one glyph per colour channel.
#include <emmintrin.h>

#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

namespace {

// Each glyph row byte as two groups of four whole-pixel masks (all ones
// where the pixel's bit is set), the leftmost pixel from the most
// significant bit.
struct bit_masks {
  __m128i of[256][2];
  bit_masks() {
    for (int v = 0; v < 256; v++)
      for (int half = 0; half < 2; half++) {
        alignas(16) uint32_t m[4];
        for (int c = 0; c < 4; c++) m[c] = (v >> (7 - 4 * half - c) & 1) ? 0xFFFFFFFFu : 0u;
        of[v][half] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
      }
  }
};

const bit_masks& masks() {
  static const bit_masks m;
  return m;
}

// The B, G and R sums of a cell, four pixels a step in 16-bit lanes (each
// lane adds at most 128 bytes, so none overflows).
template <int CW, int CH>
void cell_sums(const uint32_t* cell, int w, uint32_t& sb, uint32_t& sg, uint32_t& sr) {
  static_assert(CW * CH <= 256, "a 16-bit lane holds the bytes of at most 257 pixels");
  const __m128i z = _mm_setzero_si128();
  __m128i acc = z;
  for (int r = 0; r < CH; r++) {
    const uint32_t* row = cell + size_t(r) * w;
    for (int c = 0; c < CW; c += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
      acc = _mm_add_epi16(acc, _mm_add_epi16(_mm_unpacklo_epi8(v, z), _mm_unpackhi_epi8(v, z)));
    }
  }
  alignas(16) uint16_t lane[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), acc);
  sb = uint32_t(lane[0]) + lane[4], sg = uint32_t(lane[1]) + lane[5], sr = uint32_t(lane[2]) + lane[6];
}

template <int CW, int CH, bool RGB>
void font_mosaic(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table) {
  if (!frame || !glyphs || !table) return;
  const int w = frame_width, h = frame_height;
  constexpr int ROW_BYTES = CW / 8, GLYPH_BYTES = ROW_BYTES * CH;
  constexpr int SHIFT = CW * CH == 64 ? 6 : CW * CH == 128 ? 7 : 8;
  const bit_masks& m = masks();
  const __m128i fourth = _mm_set1_epi32(int(0xFF000000u));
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
        const __m128i colour = _mm_set1_epi32(int(r << 16 | g << 8 | b));
        for (int y = 0; y < CH; y++) {
          uint32_t* row = cell + size_t(y) * w;
          for (int c = 0; c < CW; c += 4) {
            const __m128i on = m.of[glyph[y * ROW_BYTES + c / 8]][(c / 4) & 1];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + c), _mm_and_si128(colour, on));
          }
        }
        continue;
      }
      const uint8_t* gb = glyphs + size_t(table[b]) * GLYPH_BYTES;
      const uint8_t* gg = glyphs + size_t(table[g]) * GLYPH_BYTES;
      const uint8_t* gr = glyphs + size_t(table[r]) * GLYPH_BYTES;
      const __m128i vb = _mm_set1_epi32(int(b)), vg = _mm_set1_epi32(int(g << 8)), vr = _mm_set1_epi32(int(r << 16));
      for (int y = 0; y < CH; y++) {
        uint32_t* row = cell + size_t(y) * w;
        for (int c = 0; c < CW; c += 4) {
          const int byte = y * ROW_BYTES + c / 8;
          const int half = (c / 4) & 1;
          __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c)), fourth);
          v = _mm_or_si128(v, _mm_and_si128(vb, m.of[gb[byte]][half]));
          v = _mm_or_si128(v, _mm_and_si128(vg, m.of[gg[byte]][half]));
          v = _mm_or_si128(v, _mm_and_si128(vr, m.of[gr[byte]][half]));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(row + c), v);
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
