// FONT: the frame cut into glyph-sized cells, each redrawn as the glyph the
// level-to-glyph table picks for the cell's average brightness, in the
// cell's average colour (mono) or one glyph per colour channel.
#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

namespace {

template <int CW, int CH, bool RGB>
void font_mosaic(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table) {
  if (!frame || !glyphs || !table) return;
  const int w = frame_width, h = frame_height;
  constexpr int ROW_BYTES = CW / 8, GLYPH_BYTES = ROW_BYTES * CH;
  constexpr int SHIFT = CW * CH == 64 ? 6 : CW * CH == 128 ? 7 : 8;
  // Columns right of the last whole cell and rows below the last whole cell
  // row keep their pixels.
  for (int cy = 0; cy + CH <= h; cy += CH)
    for (int cx = 0; cx + CW <= w; cx += CW) {
      uint32_t* cell = frame + size_t(cy) * w + cx;
      uint32_t sb = 0, sg = 0, sr = 0;
      for (int r = 0; r < CH; r++) {
        const uint32_t* row = cell + size_t(r) * w;
        for (int c = 0; c < CW; c++) {
          const uint32_t p = row[c];
          sb += p & 255, sg += p >> 8 & 255, sr += p >> 16 & 255;
        }
      }
      const uint32_t b = sb >> SHIFT, g = sg >> SHIFT, r = sr >> SHIFT;
      if (!RGB) {
        const uint8_t* glyph = glyphs + size_t(table[(r + g + b) / 3]) * GLYPH_BYTES;
        const uint32_t colour = r << 16 | g << 8 | b;
        for (int y = 0; y < CH; y++) {
          uint32_t* row = cell + size_t(y) * w;
          for (int c = 0; c < CW; c++) row[c] = (glyph[y * ROW_BYTES + c / 8] >> (7 - c % 8) & 1) ? colour : 0;
        }
        continue;
      }
      const uint8_t* gb = glyphs + size_t(table[b]) * GLYPH_BYTES;
      const uint8_t* gg = glyphs + size_t(table[g]) * GLYPH_BYTES;
      const uint8_t* gr = glyphs + size_t(table[r]) * GLYPH_BYTES;
      for (int y = 0; y < CH; y++) {
        uint32_t* row = cell + size_t(y) * w;
        for (int c = 0; c < CW; c++) {
          const int byte = y * ROW_BYTES + c / 8, bit = 7 - c % 8;
          row[c] = (row[c] & 0xFF000000u) | ((gb[byte] >> bit & 1) ? b : 0) | ((gg[byte] >> bit & 1) ? g << 8 : 0) |
                   ((gr[byte] >> bit & 1) ? r << 16 : 0);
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
