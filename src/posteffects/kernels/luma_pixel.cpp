// LUMA PIXEL: a pixelation whose cell size each pixel (or each colour byte)
// chooses from its own brightness, every cell grid anchored at the top left.
#include <immintrin.h>

#include <cstring>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

// The sums of the colour bytes of a row's pixels, four pixels a step in
// SIMD lanes, so the per-pixel loop that follows only looks up and gathers.
void row_byte_sums(const uint32_t* in, int32_t* sum, int w) {
  const __m128i z = _mm_setzero_si128(), colour = _mm_set_epi16(0, 1, 1, 1, 0, 1, 1, 1),
                ones = _mm_set1_epi16(1);
  int x = 0;
  for (; x + 3 < w; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    // B+G and R of each pixel in 32-bit lanes (at most 510), packed back to
    // 16 bits and added in pairs.
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(v, z), colour);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(v, z), colour);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + x), _mm_madd_epi16(_mm_packs_epi32(lo, hi), ones));
  }
  for (; x < w; x++) {
    const uint32_t p = in[x];
    sum[x] = int32_t((p & 255) + (p >> 8 & 255) + (p >> 16 & 255));
  }
}

// Whole-pixel cells eight pixels a step where the machine has 256-bit lanes.
// band[v] holds the first row of the band of value v's cell size, shifted
// left 9, over the size k itself (1..257). A cell's first column is
// floor(x / k) * k in single floats: x / k is either whole, which the
// division gives exactly, or at least 1/k short of the next whole number,
// and the rounding moves it by less than that while x < 2^24, so the floor
// is exact at every frame width.
// Returns the first pixel not written.
__attribute__((target("avx2"))) int luma_pixel_row_wide(const uint32_t* in, uint32_t* out, const uint32_t* s, int w,
                                                        const int32_t* band) {
  const __m256i colour = _mm256_set1_epi32(0x00010101), ones = _mm256_set1_epi16(1), size_bits = _mm256_set1_epi32(511);
  const __m256i width = _mm256_set1_epi32(w);
  const __m256 step = _mm256_set1_ps(8.0f);
  __m256 xf = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
  const int* base = reinterpret_cast<const int*>(s);
  int x = 0;
  for (; x + 8 <= w; x += 8, xf = _mm256_add_ps(xf, step)) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
    // B + G and R + 0 in 16-bit lanes, then their sum per pixel.
    const __m256i v = _mm256_madd_epi16(_mm256_maddubs_epi16(p, colour), ones);
    const __m256i b = _mm256_i32gather_epi32(reinterpret_cast<const int*>(band), v, 4);
    const __m256i k = _mm256_and_si256(b, size_bits);
    const __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(xf, _mm256_cvtepi32_ps(k)));
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(b, 9), width), _mm256_mullo_epi32(q, k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_i32gather_epi32(base, at, 4));
  }
  return x;
}

// Whole-pixel cells where the machine has 512-bit lanes, sixteen pixels a
// step with no table: the cell size less one is level * (767 - v) / 767
// (mode 0) or level * v / 767 (mode 1) of the byte sum v, the band's first
// row floor(y / k) * k and the cell's first column floor(x / k) * k, each
// quotient in single floats (exact, as above: every dividend stays below
// 2^24). The sources' places go to a small buffer and each group's pixels
// are read one by one two groups later, once the buffer's stores are done
// (this processor's gathers are slower than plain loads), and written to the
// row in one store: sixteen narrow stores to a line not yet in the caches
// fill the store queue and stall the loop while memory is busy.
// Returns the first pixel not written.
__attribute__((target("avx512f,avx512bw,avx512vl"))) int luma_pixel_row_widest(const uint32_t* in, uint32_t* out,
                                                                               const uint32_t* s, int w, int y,
                                                                               uint8_t mode, uint8_t level) {
  alignas(64) int32_t at[64];
  const __m512i colour = _mm512_set1_epi32(0x00010101), ones = _mm512_set1_epi16(1), one = _mm512_set1_epi32(1);
  const __m512i lv = _mm512_set1_epi32(level), top = _mm512_set1_epi32(767), width = _mm512_set1_epi32(w);
  const __m512 n1 = _mm512_set1_ps(767.0f), yf = _mm512_set1_ps(float(y)), step = _mm512_set1_ps(16.0f);
  const __m512i yv = _mm512_set1_epi32(y);
  __m512 xf = _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  int x = 0;
  for (; x + 16 <= w; x += 16, xf = _mm512_add_ps(xf, step)) {
    const __m512i v = _mm512_madd_epi16(_mm512_maddubs_epi16(_mm512_loadu_si512(in + x), colour), ones);
    const __m512i n = _mm512_mullo_epi32(lv, mode == 0 ? _mm512_sub_epi32(top, v) : v);
    const __m512i k = _mm512_add_epi32(
        _mm512_maskz_cvttps_epi32(0xFFFF, _mm512_div_ps(_mm512_maskz_cvtepi32_ps(0xFFFF, n), n1)), one);
    const __m512 kf = _mm512_maskz_cvtepi32_ps(0xFFFF, k);
    const __m512i past = _mm512_sub_epi32(yv, _mm512_mullo_epi32(_mm512_maskz_cvttps_epi32(0xFFFF, _mm512_div_ps(yf, kf)), k));
    const __m512i col = _mm512_mullo_epi32(_mm512_maskz_cvttps_epi32(0xFFFF, _mm512_div_ps(xf, kf)), k);
    _mm512_store_si512(at + (x & 63), _mm512_add_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(yv, past), width), col));
    // The places of the group before last are read, their stores long done.
    if (x >= 32) {
      const int g = x - 32;
      alignas(64) uint32_t picked[16];
      for (int i = 0; i < 16; i++) picked[i] = s[at[(g & 63) + i]];
      _mm512_storeu_si512(out + g, _mm512_load_si512(picked));
    }
  }
  for (int g = x >= 32 ? x - 32 : 0; g < x; g += 16)
    for (int i = 0; i < 16; i++) out[g + i] = s[at[(g & 63) + i]];
  return x;
}

// Thirty-two pixels of the row take their colour bytes from picked (its
// fourth bytes 0) and keep their alpha.
__attribute__((target("avx512f"))) inline void keep_alpha_32(uint32_t* o, const uint32_t* picked) {
  const __m512i alpha = _mm512_set1_epi32(int(0xFF000000u));
  // (o & alpha) | picked.
  for (int i = 0; i < 32; i += 16)
    _mm512_storeu_si512(o + i, _mm512_ternarylogic_epi32(_mm512_loadu_si512(o + i), alpha, _mm512_loadu_si512(picked + i),
                                                         0xEA));
}

// Cells per colour byte where the machine has 512-bit lanes: the sources'
// places are worked out in lanes, 32 pixels a step, and the bytes then read
// one by one (this processor's gathers are slower than plain loads). A
// byte value's cell size less one and the row's distance past the start of
// that size's band (y mod k), one 16-bit word of table each, are looked up
// 64 words a permute; the first column floor(x / k) * k in single floats as
// the whole-pixel form does. Each pixel keeps its alpha from out. Returns
// the first pixel not written.
__attribute__((target("avx512f,avx512bw,avx512vl"))) int luma_pixel_bytes_row_widest(const uint32_t* in, uint32_t* out,
                                                                                     const uint32_t* s, int w, int y,
                                                                                     const uint16_t* table) {
  alignas(64) int32_t places[2][3 * 32];
  __m512i t[8];
  for (int i = 0; i < 8; i++) t[i] = _mm512_loadu_si512(table + 32 * i);
  const __m512i byte = _mm512_set1_epi32(255), one = _mm512_set1_epi32(1), z = _mm512_setzero_si512();
  const __m512i width = _mm512_set1_epi32(w), row = _mm512_set1_epi32(y * w);
  const __m512i bit6 = _mm512_set1_epi16(64), bit7 = _mm512_set1_epi16(128);
  const __m512 step = _mm512_set1_ps(32.0f);
  __m512 xf = _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512 half = _mm512_set1_ps(16.0f);
  int x = 0;
  // A step's bytes are read in the step after, their places' stores done.
  auto read = [&](int from) {
    const int32_t* at = places[(from >> 5) & 1];
    uint32_t* o = out + from;
    // Two places a load; the colour bytes go to the row in whole lines
    // (narrow stores to lines not yet cached stall the loop).
    alignas(64) uint32_t picked[32];
    for (int i = 0; i < 32; i += 2) {
      uint64_t b, g, r;
      std::memcpy(&b, at + i, 8), std::memcpy(&g, at + 32 + i, 8), std::memcpy(&r, at + 64 + i, 8);
      picked[i] = (s[uint32_t(b)] & 0xFFu) | (s[uint32_t(g)] & 0xFF00u) | (s[uint32_t(r)] & 0xFF0000u);
      picked[i + 1] = (s[b >> 32] & 0xFFu) | (s[g >> 32] & 0xFF00u) | (s[r >> 32] & 0xFF0000u);
    }
    keep_alpha_32(o, picked);
  };
  for (; x + 32 <= w; x += 32, xf = _mm512_add_ps(xf, step)) {
    const __m512i p0 = _mm512_loadu_si512(in + x), p1 = _mm512_loadu_si512(in + x + 16);
    int32_t* at = places[(x >> 5) & 1];
    for (int c = 0; c < 3; c++) {
      // The two groups' bytes in 16-bit lanes (packed within each 128-bit
      // lane, and unpacked back into order below).
      const __m512i v = _mm512_packus_epi32(_mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, p0, 8 * c), byte),
                                            _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, p1, 8 * c), byte));
      const __mmask32 m6 = _mm512_test_epi16_mask(v, bit6), m7 = _mm512_test_epi16_mask(v, bit7);
      const __m512i low = _mm512_mask_blend_epi16(m6, _mm512_permutex2var_epi16(t[0], v, t[1]),
                                                  _mm512_permutex2var_epi16(t[2], v, t[3]));
      const __m512i high = _mm512_mask_blend_epi16(m6, _mm512_permutex2var_epi16(t[4], v, t[5]),
                                                   _mm512_permutex2var_epi16(t[6], v, t[7]));
      const __m512i e = _mm512_mask_blend_epi16(m7, low, high);
      for (int g = 0; g < 2; g++) {
        const __m512i e32 = g ? _mm512_unpackhi_epi16(e, z) : _mm512_unpacklo_epi16(e, z);
        const __m512i k = _mm512_add_epi32(_mm512_and_si512(e32, byte), one);
        const __m512 xg = g ? _mm512_add_ps(xf, half) : xf;
        const __m512i q = _mm512_maskz_cvttps_epi32(0xFFFF, _mm512_div_ps(xg, _mm512_maskz_cvtepi32_ps(0xFFFF, k)));
        const __m512i first = _mm512_sub_epi32(row, _mm512_mullo_epi32(_mm512_maskz_srli_epi32(0xFFFF, e32, 8), width));
        _mm512_store_si512(at + 32 * c + 16 * g, _mm512_add_epi32(first, _mm512_mullo_epi32(q, k)));
      }
    }
    if (x >= 32) read(x - 32);
  }
  if (x >= 32) read(x - 32);
  return x;
}

// A cell size k (1..256) and inv = ceil(2^31 / k) in one word, k in the top
// half: floor(x / k) = (x * inv) >> 31 for every x below 2^23 (frame sides
// stop far below), so x - x mod k needs no division and one table read.
using cell_size = uint64_t;

// One cell size per pixel (from the sum of its colour bytes) or per colour
// byte (from that byte): a cell of k pixels shows its top-left pixel's bytes.
// A cell of 1 is the pixel itself.
template <bool PerByte>
void luma_pixel(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  if (mode > 1 || !spare_pass_ready(frame, slot)) return;
  constexpr int N = PerByte ? 256 : 768;
  int cell[N];
  luma_level_table(cell, N, mode, level);
  cell_size size[N];
  uint32_t largest = 1;
  for (int i = 0; i < N; i++) {
    const uint32_t k = uint32_t(cell[i]) + 1;
    size[i] = (((uint64_t(1) << 31) + k - 1) / k) | uint64_t(k) << 32;
    largest = k > largest ? k : largest;
  }
  const int w = frame_width, h = frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  // Row y's distance past the start of its size-k band (y mod k), counted
  // along instead of divided out every row.
  uint32_t past[258] = {};
  std::vector<int32_t> sums(PerByte ? 0 : size_t(w));
  // Each value's band row (row[v] = the first row of the band of its cell
  // size), kept up as the bands start, so a sample's row is one load from
  // the value; the values of each cell size listed once.
  const uint32_t* row[N];
  // band[v]: that row's number as the wide form reads it, row << 9 | k.
  int32_t band[N];
  uint16_t by_size[N], first[258] = {};
  // Counted by size, then placed in value order within each size.
  for (int v = 0; v < N; v++) first[size[v] >> 32]++;
  for (int k = 1; k <= 257; k++) first[k] = uint16_t(first[k] + first[k - 1]);
  {
    uint16_t next[258];
    for (int k = 0; k < 258; k++) next[k] = first[k];
    for (int v = 0; v < N; v++) by_size[next[(size[v] >> 32) - 1]++] = uint16_t(v);
  }
  const int lanes = cpu_lane_bytes();
  // The per-byte form in lanes: each row's y mod k by size, its table by
  // value, and the three places of each pixel.
  uint8_t band_past[258] = {};
  uint16_t places_table[256] = {};
  for (int y = 0; y < h; y++) {
    for (uint32_t k = 1; k <= largest; k++) {
      band_past[k] = uint8_t(past[k]);
      if (past[k] == 0)
        for (int i = first[k - 1]; i < first[k]; i++) {
          row[by_size[i]] = s + size_t(y) * w;
          if constexpr (!PerByte) band[by_size[i]] = int32_t(uint32_t(y) << 9 | k);
        }
      past[k] = past[k] + 1 == k ? 0 : past[k] + 1;
    }
    auto cell_pixel = [&](uint32_t v, uint32_t x) {
      const cell_size c = size[v];
      return row[v][uint32_t((uint64_t(x) * uint32_t(c)) >> 31) * uint32_t(c >> 32)];
    };
    const uint32_t* in = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    if constexpr (PerByte) {
      int from = 0;
      if (lanes >= 64) {
        for (int v = 0; v < 256; v++) places_table[v] = uint16_t(cell[v] | int(band_past[cell[v] + 1]) << 8);
        from = luma_pixel_bytes_row_widest(in, out, s, w, y, places_table);
      }
      for (int x = from; x < w; x++) {
        const uint32_t p = in[x];
        out[x] = (out[x] & 0xFF000000u) | (cell_pixel(p & 255, uint32_t(x)) & 0xFFu) |
                 (cell_pixel(p >> 8 & 255, uint32_t(x)) & 0xFF00u) | (cell_pixel(p >> 16 & 255, uint32_t(x)) & 0xFF0000u);
      }
    } else {
      const int from = lanes >= 64   ? luma_pixel_row_widest(in, out, s, w, y, mode, level)
                       : lanes >= 32 ? luma_pixel_row_wide(in, out, s, w, band)
                                     : 0;
      row_byte_sums(in + from, sums.data() + from, w - from);
      for (int x = from; x < w; x++) out[x] = cell_pixel(uint32_t(sums[size_t(x)]), uint32_t(x));
    }
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

}  // namespace

void luma_pixel_kernel(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  luma_pixel<false>(frame, slot, mode, level);
}

void luma_pixel_kernel_b(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  luma_pixel<true>(frame, slot, mode, level);
}
