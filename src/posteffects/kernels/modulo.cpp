// MODULO: every colour byte replaced by a position ramp modulo the byte.
#include <immintrin.h>

#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

namespace {

// The remainders r mod v for every ramp value r (0..510) and byte v (1..255),
// row r, so a pixel's three bytes index rows that hold for a whole frame row
// (blue), or for a run of columns (green, red); column 0 is all 0 so that a
// zero byte stays 0.
// The wide form reads four bytes at an entry and keeps the first: the
// furthest entry it reads is in row 510, so the three after it are still in
// the table.
struct remainder_table {
  uint8_t rows[512][256];
  remainder_table() {
    for (int r = 0; r < 512; r++)
      for (int v = 0; v < 256; v++) rows[r][v] = uint8_t(v ? r % v : 0);
  }
};

const remainder_table& remainders() {
  static const remainder_table table;
  return table;
}

// 0 at both ends rising to 255 in the middle (both middle entries, or the
// single middle entry of an odd length).
void tent(std::vector<uint8_t>& ramp, int n) {
  ramp.assign(size_t(n), 255);
  const int half = n / 2, divisor = half - 1 > 0 ? half - 1 : 1;
  for (int i = 0; i < half; i++) ramp[size_t(i)] = ramp[size_t(n - 1 - i)] = uint8_t(i * 255 / divisor > 255 ? 255 : i * 255 / divisor);
}

void falling(std::vector<uint8_t>& ramp, int n) {
  ramp.assign(size_t(n), 0);
  const int divisor = n - 1 > 0 ? n - 1 : 1;
  for (int i = 0; i < n; i++) ramp[size_t(i)] = uint8_t(255 * (n - 1 - i) / divisor);
}

// One frame row eight pixels a step, the table's three bytes read by
// gathers: row offset r256 (blue), the columns' offsets (green) and both
// (red); the fourth byte stays. Returns the first pixel it left.
__attribute__((target("avx2"))) int modulo_row_wide(uint32_t* p, const uint32_t* cols, int w, const uint8_t* t,
                                                    uint32_t r256) {
  const __m256i low = _mm256_set1_epi32(255), alpha = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i row = _mm256_set1_epi32(int(r256));
  const int* base = reinterpret_cast<const int*>(t);
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    __m256i* q = reinterpret_cast<__m256i*>(p + x);
    const __m256i px = _mm256_loadu_si256(q);
    const __m256i col = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + x));
    const __m256i b = _mm256_and_si256(px, low);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(px, 8), low);
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(px, 16), low);
    const __m256i tb = _mm256_i32gather_epi32(base, _mm256_add_epi32(row, b), 1);
    const __m256i tg = _mm256_i32gather_epi32(base, _mm256_add_epi32(col, g), 1);
    const __m256i tr = _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_add_epi32(row, col), r), 1);
    __m256i out = _mm256_or_si256(_mm256_and_si256(px, alpha), _mm256_and_si256(tb, low));
    out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_and_si256(tg, low), 8));
    out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_and_si256(tr, low), 16));
    _mm256_storeu_si256(q, out);
  }
  return x;
}

// floor(65535 / v) for every byte v (0 for 0), split into its low and high
// bytes, each as four 64-byte quarters of a byte-indexed table.
struct reciprocal_table {
  alignas(64) uint8_t low[256], high[256];
  reciprocal_table() {
    for (int v = 0; v < 256; v++) {
      const int m = v ? 65535 / v : 0;
      low[v] = uint8_t(m & 255);
      high[v] = uint8_t(m >> 8);
    }
  }
};

const reciprocal_table& reciprocals() {
  static const reciprocal_table table;
  return table;
}

// A 256-byte table in four lanes, looked up 64 bytes at once.
struct byte_lookup {
  __m512i q[4];
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void lookup_load(byte_lookup& t, const uint8_t* bytes) {
  for (int k = 0; k < 4; k++) t.q[k] = _mm512_load_si512(bytes + 64 * k);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i lookup256(const byte_lookup& t, __m512i idx) {
  const __m512i a = _mm512_permutex2var_epi8(t.q[0], idx, t.q[1]);
  const __m512i b = _mm512_permutex2var_epi8(t.q[2], idx, t.q[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), a, b);
}

// Each column's ramp value at the 16-bit places the unpacked bytes of 16
// pixels take (green and red; blue and the fourth byte 0): per group of 16
// pixels the low unpacking's 32 words, then the high's.
void column_words(std::vector<uint16_t>& out, const uint32_t* cols, int groups) {
  out.assign(size_t(groups) * 64, 0);
  for (int g = 0; g < groups; g++)
    for (int half = 0; half < 2; half++)
      for (int k = 0; k < 32; k++) {
        const int lane = k / 8, pixel = 16 * g + 4 * lane + 2 * half + (k % 8) / 4, channel = k % 4;
        if (channel == 1 || channel == 2) out[size_t(g) * 64 + size_t(half) * 32 + size_t(k)] = uint16_t(cols[pixel] >> 8);
      }
}

// One frame row 16 pixels a step, each remainder worked out rather than
// looked up: q = (r x floor(65535 / v)) >> 16 falls short of floor(r / v) by
// at most one for r <= 510, and one conditional subtraction of v puts the
// remainder right. A zero byte keeps its 0, the fourth byte stays. Returns
// the first pixel it left.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int modulo_row_widest(uint32_t* p, const uint16_t* colw, int w,
                                                                               const reciprocal_table& rt,
                                                                               uint32_t ramp) {
  byte_lookup low, high;
  lookup_load(low, rt.low);
  lookup_load(high, rt.high);
  const __m512i zero = _mm512_setzero_si512(), colour = _mm512_set1_epi32(0x00FFFFFF);
  // Blue and red take the row's ramp value.
  const __m512i row = _mm512_set1_epi64(int64_t(uint64_t(ramp) | uint64_t(ramp) << 32));
  int x = 0;
  for (; x + 16 <= w; x += 16, colw += 64) {
    const __m512i px = _mm512_loadu_si512(p + x);
    const __m512i ml = lookup256(low, px), mh = lookup256(high, px);
    __m512i rem[2];
    for (int half = 0; half < 2; half++) {
      const __m512i v = half ? _mm512_unpackhi_epi8(px, zero) : _mm512_unpacklo_epi8(px, zero);
      const __m512i m = half ? _mm512_unpackhi_epi8(ml, mh) : _mm512_unpacklo_epi8(ml, mh);
      const __m512i r = _mm512_add_epi16(_mm512_loadu_si512(colw + 32 * half), row);
      const __m512i q = _mm512_mulhi_epu16(r, m);
      const __m512i left = _mm512_sub_epi16(r, _mm512_mullo_epi16(q, v));
      rem[half] = _mm512_min_epu16(left, _mm512_sub_epi16(left, v));
    }
    const __m512i out = _mm512_packus_epi16(rem[0], rem[1]);
    _mm512_storeu_si512(p + x, _mm512_mask_blend_epi8(_mm512_test_epi8_mask(px, colour), px, out));
  }
  return x;
}

}  // namespace

void modulo_kernel(uint32_t* frame, uint8_t mode) {
  const int w = frame_width, h = frame_height;
  if (!frame || mode > 2 || w < 1 || h < 1) return;
  std::vector<uint8_t> col, row;
  if (mode == 0) tent(col, w); else falling(col, w);
  if (mode == 2) falling(row, h); else tent(row, h);
  const uint8_t* t = &remainders().rows[0][0];
  // Each column's ramp value as the offset of its table row.
  std::vector<uint32_t> at(col.size());
  for (size_t x = 0; x < col.size(); x++) at[x] = uint32_t(col[x]) << 8;
  const uint32_t* cols = at.data();
  const bool widest = cpu_lane_bytes() >= 64 && cpu_has_byte_permutes();
  const bool wide = !widest && cpu_lane_bytes() >= 32;
  std::vector<uint16_t> colw;
  if (widest) column_words(colw, cols, w / 16);
  for (int y = 0; y < h; y++) {
    // Each pixel's three colour bytes read and written in place, the fourth
    // untouched: no unpacking of the word or joining it again.
    int x0 = 0;
    if (widest)
      x0 = modulo_row_widest(frame + size_t(y) * w, colw.data(), w, reciprocals(), row[size_t(y)]);
    else if (wide)
      x0 = modulo_row_wide(frame + size_t(y) * w, cols, w, t, uint32_t(row[size_t(y)]) << 8);
    uint8_t* p = reinterpret_cast<uint8_t*>(frame + size_t(y) * w + x0);
    // Row r (blue) and, a column's offset on, row r + c (red).
    const uint8_t* tr = t + (size_t(row[size_t(y)]) << 8);
    for (int x = x0; x < w; x++, p += 4) {
      const uint32_t c = cols[x], b = p[0], g = p[1], r = p[2];
      p[0] = tr[b];
      p[1] = t[c + g];
      p[2] = tr[c + r];
    }
  }
}
