// FONT: the frame cut into glyph-sized cells, each redrawn as the glyph the
// level-to-glyph table picks for the cell's average brightness, in the
// cell's average colour (mono) or one glyph per colour channel.
#include <immintrin.h>

#include "core/cpu_ident.h"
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

// Each glyph row byte with its bits reversed: bit i then stands for pixel i
// of the row, as a lane mask does.
struct reversed_bytes {
  uint8_t of[256];
  reversed_bytes() {
    for (int v = 0; v < 256; v++) {
      int r = 0;
      for (int b = 0; b < 8; b++) r |= (v >> b & 1) << (7 - b);
      of[v] = uint8_t(r);
    }
  }
};

const reversed_bytes& reversed() {
  static const reversed_bytes r;
  return r;
}

// A 64-byte register of lo in its low half and hi in its high half.
__attribute__((target("avx512f"))) inline __m512i halves(uint32_t lo, uint32_t hi) {
  // The zero-masked forms: gcc 12 warns of the plain forms' undefined merge source.
  return _mm512_maskz_inserti64x4(0xFF, _mm512_set1_epi32(int(lo)), _mm256_set1_epi32(int(hi)), 1);
}

// The lane masks of a pair of 8-pixel-wide cells' glyph rows, row y's in
// on[y]: the left glyph's byte reversed in the low half, the right one's in
// the high half. The bytes are reversed 16 at a time by nibble look-ups in
// registers rather than one by one through a table.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m128i reverse_bytes(__m128i x) {
  const __m128i low_up = _mm_setr_epi8(0x00, char(0x80), 0x40, char(0xC0), 0x20, char(0xA0), 0x60, char(0xE0), 0x10,
                                       char(0x90), 0x50, char(0xD0), 0x30, char(0xB0), 0x70, char(0xF0));
  const __m128i high_down = _mm_setr_epi8(0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15);
  const __m128i nibble = _mm_set1_epi8(0x0F);
  return _mm_or_si128(_mm_shuffle_epi8(low_up, _mm_and_si128(x, nibble)),
                      _mm_shuffle_epi8(high_down, _mm_and_si128(_mm_srli_epi16(x, 4), nibble)));
}

template <int CH>
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void pair_row_masks(const uint8_t* gl, const uint8_t* gh,
                                                                                uint16_t* on) {
  if (CH == 8) {
    const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(gl)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(gh)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(on), reverse_bytes(x));
  } else {
    const __m128i l = reverse_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(gl)));
    const __m128i r = reverse_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(gh)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(on), _mm_unpacklo_epi8(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(on + 8), _mm_unpackhi_epi8(l, r));
  }
}

// Two side-by-side cells eight pixels wide, each with the sums, glyphs and
// colours the one-cell forms give it.
template <int CH, bool RGB>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void font_cell_pair(uint32_t* cell, const uint8_t* glyphs,
                                                                         const uint8_t* table, int w) {
  constexpr int SHIFT = CH == 8 ? 6 : 7;
  const __m512i z = _mm512_setzero_si512();
  __m512i a = z;
  // The rows of the pair four pairs on are fetched ahead: eight rows a frame
  // width apart are more streams than the hardware follows in time.
#pragma GCC unroll 16
  for (int r = 0; r < CH; r++) {
    _mm_prefetch(reinterpret_cast<const char*>(cell + size_t(r) * w + 64), _MM_HINT_T0);
    const __m512i v = _mm512_loadu_si512(cell + size_t(r) * w);
    a = _mm512_add_epi16(a, _mm512_add_epi16(_mm512_unpacklo_epi8(v, z), _mm512_unpackhi_epi8(v, z)));
  }
  const __m256i left = _mm512_maskz_extracti64x4_epi64(0xF, a, 0);
  const __m256i right = _mm512_maskz_extracti64x4_epi64(0xF, a, 1);
  alignas(16) uint16_t lane[2][8];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane[0]),
                  _mm_add_epi16(_mm256_castsi256_si128(left), _mm256_extracti128_si256(left, 1)));
  _mm_store_si128(reinterpret_cast<__m128i*>(lane[1]),
                  _mm_add_epi16(_mm256_castsi256_si128(right), _mm256_extracti128_si256(right, 1)));
  uint32_t b[2], g[2], r[2];
  for (int k = 0; k < 2; k++) {
    b[k] = (uint32_t(lane[k][0]) + lane[k][4]) >> SHIFT;
    g[k] = (uint32_t(lane[k][1]) + lane[k][5]) >> SHIFT;
    r[k] = (uint32_t(lane[k][2]) + lane[k][6]) >> SHIFT;
  }
  if (!RGB) {
    const uint8_t* gl = glyphs + size_t(table[(r[0] + g[0] + b[0]) / 3]) * CH;
    const uint8_t* gh = glyphs + size_t(table[(r[1] + g[1] + b[1]) / 3]) * CH;
    const __m512i colour = halves(r[0] << 16 | g[0] << 8 | b[0], r[1] << 16 | g[1] << 8 | b[1]);
    alignas(16) uint16_t on[CH];
    pair_row_masks<CH>(gl, gh, on);
    for (int y = 0; y < CH; y++)
      _mm512_storeu_si512(cell + size_t(y) * w, _mm512_maskz_mov_epi32(__mmask16(on[y]), colour));
    return;
  }
  const uint8_t* gb[2] = {glyphs + size_t(table[b[0]]) * CH, glyphs + size_t(table[b[1]]) * CH};
  const uint8_t* gg[2] = {glyphs + size_t(table[g[0]]) * CH, glyphs + size_t(table[g[1]]) * CH};
  const uint8_t* gr[2] = {glyphs + size_t(table[r[0]]) * CH, glyphs + size_t(table[r[1]]) * CH};
  const __m512i vb = halves(b[0], b[1]), vg = halves(g[0] << 8, g[1] << 8), vr = halves(r[0] << 16, r[1] << 16);
  const __m512i fourth = _mm512_set1_epi32(int(0xFF000000u));
  alignas(16) uint16_t on[3][CH];
  pair_row_masks<CH>(gb[0], gb[1], on[0]);
  pair_row_masks<CH>(gg[0], gg[1], on[1]);
  pair_row_masks<CH>(gr[0], gr[1], on[2]);
  for (int y = 0; y < CH; y++) {
    uint32_t* row = cell + size_t(y) * w;
    const uint32_t kb = on[0][y], kg = on[1][y], kr = on[2][y];
    __m512i v = _mm512_and_si512(_mm512_loadu_si512(row), fourth);
    v = _mm512_mask_or_epi32(v, __mmask16(kb), v, vb);
    v = _mm512_mask_or_epi32(v, __mmask16(kg), v, vg);
    v = _mm512_mask_or_epi32(v, __mmask16(kr), v, vr);
    _mm512_storeu_si512(row, v);
  }
}

// The cells of rows [0, h) a whole row of a cell at a time (16 pixels in
// 64-byte lanes, 8 in 32-byte lanes), the glyph bits turned into lane masks;
// the same sums and colours as the 4-pixel form.
template <int CW, int CH, bool RGB>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void font_mosaic_widest(uint32_t* frame, const uint8_t* glyphs,
                                                                             const uint8_t* table, int w, int h) {
  static_assert(CW == 8 || CW == 16, "a cell row is 8 or 16 pixels");
  constexpr int ROW_BYTES = CW / 8, GLYPH_BYTES = ROW_BYTES * CH;
  constexpr int SHIFT = CW * CH == 64 ? 6 : CW * CH == 128 ? 7 : 8;
  const uint8_t* rev = reversed().of;
  for (int cy = 0; cy + CH <= h; cy += CH)
    for (int cx = 0; cx + CW <= w; cx += CW) {
      uint32_t* cell = frame + size_t(cy) * w + cx;
      // Narrow cells go two at a time where two fit: one 64-byte line per
      // row for both, the left cell in the low half.
      if (CW == 8 && cx + 2 * CW <= w) {
        font_cell_pair<CH, RGB>(cell, glyphs, table, w);
        cx += CW;
        continue;
      }
      __m128i acc;
      if (CW == 16) {
        const __m512i z = _mm512_setzero_si512();
        __m512i a = z;
        for (int r = 0; r < CH; r++) {
          const __m512i v = _mm512_loadu_si512(cell + size_t(r) * w);
          a = _mm512_add_epi16(a, _mm512_add_epi16(_mm512_unpacklo_epi8(v, z), _mm512_unpackhi_epi8(v, z)));
        }
        const __m256i quarter =
            _mm256_add_epi16(_mm512_maskz_extracti64x4_epi64(0xF, a, 0), _mm512_maskz_extracti64x4_epi64(0xF, a, 1));
        acc = _mm_add_epi16(_mm256_castsi256_si128(quarter), _mm256_extracti128_si256(quarter, 1));
      } else {
        const __m256i z = _mm256_setzero_si256();
        __m256i a = z;
        for (int r = 0; r < CH; r++) {
          const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell + size_t(r) * w));
          a = _mm256_add_epi16(a, _mm256_add_epi16(_mm256_unpacklo_epi8(v, z), _mm256_unpackhi_epi8(v, z)));
        }
        acc = _mm_add_epi16(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
      }
      alignas(16) uint16_t lane[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(lane), acc);
      const uint32_t b = (uint32_t(lane[0]) + lane[4]) >> SHIFT, g = (uint32_t(lane[1]) + lane[5]) >> SHIFT,
                     r = (uint32_t(lane[2]) + lane[6]) >> SHIFT;
      // A glyph row's lane mask: its first byte for the left 8 pixels.
      auto row_mask = [rev](const uint8_t* glyph, int y) {
        return CW == 16 ? uint32_t(rev[glyph[2 * y]]) | uint32_t(rev[glyph[2 * y + 1]]) << 8
                        : uint32_t(rev[glyph[y]]);
      };
      if (!RGB) {
        const uint8_t* glyph = glyphs + size_t(table[(r + g + b) / 3]) * GLYPH_BYTES;
        const uint32_t colour = r << 16 | g << 8 | b;
        for (int y = 0; y < CH; y++) {
          uint32_t* row = cell + size_t(y) * w;
          const uint32_t on = row_mask(glyph, y);
          if (CW == 16)
            _mm512_storeu_si512(row, _mm512_maskz_mov_epi32(__mmask16(on), _mm512_set1_epi32(int(colour))));
          else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row),
                                _mm256_maskz_mov_epi32(__mmask8(on), _mm256_set1_epi32(int(colour))));
        }
        continue;
      }
      const uint8_t* gb = glyphs + size_t(table[b]) * GLYPH_BYTES;
      const uint8_t* gg = glyphs + size_t(table[g]) * GLYPH_BYTES;
      const uint8_t* gr = glyphs + size_t(table[r]) * GLYPH_BYTES;
      for (int y = 0; y < CH; y++) {
        uint32_t* row = cell + size_t(y) * w;
        const uint32_t kb = row_mask(gb, y), kg = row_mask(gg, y), kr = row_mask(gr, y);
        if (CW == 16) {
          __m512i v = _mm512_and_si512(_mm512_loadu_si512(row), _mm512_set1_epi32(int(0xFF000000u)));
          v = _mm512_mask_or_epi32(v, __mmask16(kb), v, _mm512_set1_epi32(int(b)));
          v = _mm512_mask_or_epi32(v, __mmask16(kg), v, _mm512_set1_epi32(int(g << 8)));
          v = _mm512_mask_or_epi32(v, __mmask16(kr), v, _mm512_set1_epi32(int(r << 16)));
          _mm512_storeu_si512(row, v);
        } else {
          __m256i v = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)),
                                       _mm256_set1_epi32(int(0xFF000000u)));
          v = _mm256_mask_or_epi32(v, __mmask8(kb), v, _mm256_set1_epi32(int(b)));
          v = _mm256_mask_or_epi32(v, __mmask8(kg), v, _mm256_set1_epi32(int(g << 8)));
          v = _mm256_mask_or_epi32(v, __mmask8(kr), v, _mm256_set1_epi32(int(r << 16)));
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), v);
        }
      }
    }
}

template <int CW, int CH, bool RGB>
void font_mosaic(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table) {
  if (!frame || !glyphs || !table) return;
  if (cpu_lane_bytes() >= 64) {
    font_mosaic_widest<CW, CH, RGB>(frame, glyphs, table, frame_width, frame_height);
    return;
  }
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
