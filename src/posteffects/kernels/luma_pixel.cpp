// LUMA PIXEL: a pixelation whose cell size each pixel (or each colour byte)
// chooses from its own brightness, every cell grid anchored at the top left.
#include <emmintrin.h>

#include <vector>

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
  uint16_t by_size[N], first[258];
  uint16_t n = 0;
  for (uint32_t k = 1; k <= 257; k++) {
    first[k - 1] = n;
    for (int v = 0; v < N; v++)
      if (uint32_t(size[v] >> 32) == k) by_size[n++] = uint16_t(v);
  }
  first[257] = n;
  for (int y = 0; y < h; y++) {
    for (uint32_t k = 1; k <= largest; k++) {
      if (past[k] == 0)
        for (int i = first[k - 1]; i < first[k]; i++) row[by_size[i]] = s + size_t(y) * w;
      past[k] = past[k] + 1 == k ? 0 : past[k] + 1;
    }
    auto cell_pixel = [&](uint32_t v, uint32_t x) {
      const cell_size c = size[v];
      return row[v][uint32_t((uint64_t(x) * uint32_t(c)) >> 31) * uint32_t(c >> 32)];
    };
    const uint32_t* in = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    if constexpr (PerByte) {
      for (int x = 0; x < w; x++) {
        const uint32_t p = in[x];
        out[x] = (out[x] & 0xFF000000u) | (cell_pixel(p & 255, uint32_t(x)) & 0xFFu) |
                 (cell_pixel(p >> 8 & 255, uint32_t(x)) & 0xFF00u) | (cell_pixel(p >> 16 & 255, uint32_t(x)) & 0xFF0000u);
      }
    } else {
      row_byte_sums(in, sums.data(), w);
      for (int x = 0; x < w; x++) out[x] = cell_pixel(uint32_t(sums[size_t(x)]), uint32_t(x));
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
