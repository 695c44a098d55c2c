// ZOOM's Lanczos kernel: the crop arithmetic, then a resampler that gives the
// bytes of the platform's bit-exact Lanczos resize. That resize takes every
// pixel through a 14-bit Y, U, V and alpha (fixed coefficients), scales each
// of the four across into 15 bits (14-bit taps) and then down (12-bit taps),
// and turns the sums back into R, G, B and A with fixed 13-bit factors. Here
// the same integers are summed in the same order of rounding: the taps and
// their positions are made once per size, each source row is converted and
// scaled across once, and each output row is summed from a ring of the rows
// it needs straight into pixels, all in 32- or 64-byte lanes; every product
// and sum fits 32 bits as in the library's plain code, so the bytes match.
#include "posteffects/kernels/zoom_lanczos.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "platform/image_resize.h"

zoom_resample_fn zoom_resampler = zoom_lanczos_scale;

namespace {

constexpr int SLOTS = 4;
constexpr int WIDE = 8;  // taps the lane forms take (zero past the filter's own)

// Colour factors of the conversion into Y, U, V (15-bit) and back (13-bit).
constexpr int32_t RY = 8414, GY = 16519, BY = 3208;
constexpr int32_t RU = -4865, GU = -9528, BU = 14392;
constexpr int32_t RV = 14392, GV = -12061, BV = -2332;
constexpr int32_t Y_ROUND = 0x801 << 8, C_ROUND = 0x4001 << 8;
constexpr int32_t Y_OFFSET = 8192, Y_COEFF = 9539, V2R = 13075, V2G = -6660, U2G = -3209, U2B = 16525;

// The taps of one direction: out[i] sums taps[i][j] * in[pos[i] + j].
struct axis {
  int32_t taps = 0;
  std::vector<int32_t> pos;
  std::vector<int16_t> coef;  // dst x taps
};

int64_t rounded_div(int64_t a, int64_t b) { return (a >= 0 ? a + b / 2 : a - b / 2) / b; }

int floor_log2(uint32_t v) {
  int n = 0;
  while (v >>= 1) n++;
  return n;
}

// The 3-lobe filter from src to dst samples with centres aligned: taps made
// in 54-bit fixed point, near-zero ends dropped, widths rounded up to align,
// the frame's ends folded in, then each row normalised to `one` with its
// rounding error carried to the next tap.
void build_axis(axis& a, int32_t src, int32_t dst, int align, int64_t one) {
  const int64_t inc = ((int64_t(src) << 16) + (dst >> 1)) / dst;
  const int64_t fone = int64_t(1) << (54 - std::min(floor_log2(uint32_t(src / dst)), 8));
  int32_t size;
  std::vector<int64_t> f;
  std::vector<int32_t> pos(static_cast<size_t>(dst));
  if (std::llabs(inc - 0x10000) < 10) {
    size = 1;
    f.assign(size_t(dst), fone);
    for (int32_t i = 0; i < dst; i++) pos[size_t(i)] = i;
  } else {
    const int32_t factor = 6;
    size = inc <= 1 << 16 ? 1 + factor : int32_t(1 + (int64_t(factor) * src + dst - 1) / dst);
    size = std::max(std::min(size, src - 2), 1);
    f.assign(size_t(dst) * size_t(size), 0);
    int64_t centre = inc - 0x10000;  // 17-bit fraction
    for (int32_t i = 0; i < dst; i++) {
      int64_t xx = (centre - (size - 2) * (int64_t(1) << 16)) / (1 << 17);
      pos[size_t(i)] = int32_t(xx);
      for (int32_t j = 0; j < size; j++, xx++) {
        int64_t d = std::llabs(xx * (1 << 17) - centre) << 13;
        if (inc > 1 << 16) d = d * dst / src;
        const double fd = double(d) * (1.0 / (1 << 30));
        int64_t c = int64_t((d ? std::sin(fd * M_PI) * std::sin(fd * M_PI / 3) / (fd * fd * M_PI * M_PI / 3) : 1.0) *
                            double(fone));
        if (fd > 3) c = 0;
        f[size_t(i) * size_t(size) + size_t(j)] = c;
      }
      centre += 2 * inc;
    }
  }
  // Shift near-zero taps off the left, count those on the right.
  int32_t min_size = 0;
  const double cut = 0.002 * double(fone);
  for (int32_t i = dst - 1; i >= 0; i--) {
    int64_t* row = &f[size_t(i) * size_t(size)];
    int32_t m = size;
    int64_t acc = 0;
    for (int32_t j = 0; j < size; j++) {
      acc += std::llabs(row[0]);
      if (double(acc) > cut) break;
      if (i < dst - 1 && pos[size_t(i)] >= pos[size_t(i) + 1]) break;
      for (int32_t k = 1; k < size; k++) row[k - 1] = row[k];
      row[size - 1] = 0;
      pos[size_t(i)]++;
    }
    acc = 0;
    for (int32_t j = size - 1; j > 0; j--) {
      acc += std::llabs(row[j]);
      if (double(acc) > cut) break;
      m--;
    }
    min_size = std::max(min_size, m);
  }
  if (min_size == 1 && align == 2) align = 1;
  const int32_t taps = (min_size + align - 1) & ~(align - 1);
  std::vector<int64_t> g(size_t(dst) * size_t(taps), 0);
  for (int32_t i = 0; i < dst; i++)
    for (int32_t j = 0; j < std::min(taps, min_size); j++)
      g[size_t(i) * size_t(taps) + size_t(j)] = j < size ? f[size_t(i) * size_t(size) + size_t(j)] : 0;
  // Taps before the first sample or past the last fold onto the end ones.
  for (int32_t i = 0; i < dst; i++) {
    int64_t* row = &g[size_t(i) * size_t(taps)];
    int32_t& p = pos[size_t(i)];
    if (p < 0) {
      for (int32_t j = 1; j < taps; j++) {
        const int32_t left = std::max(j + p, 0);
        row[left] += row[j];
        row[j] = 0;
      }
      p = 0;
    }
    if (p + taps > src) {
      const int32_t shift = p + std::min(taps - src, 0);
      int64_t acc = 0;
      for (int32_t j = taps - 1; j >= 0; j--)
        if (p + j >= src) acc += row[j], row[j] = 0;
      for (int32_t j = taps - 1; j >= 0; j--) row[j] = j < shift ? 0 : row[j - shift];
      p -= shift;
      row[src - 1 - p] += acc;
    }
  }
  a.taps = taps;
  a.pos = std::move(pos);
  a.coef.assign(size_t(dst) * size_t(taps), 0);
  for (int32_t i = 0; i < dst; i++) {
    const int64_t* row = &g[size_t(i) * size_t(taps)];
    int64_t sum = 0, err = 0;
    for (int32_t j = 0; j < taps; j++) sum += row[j];
    sum = (sum + one / 2) / one;
    if (!sum) sum = 1;
    for (int32_t j = 0; j < taps; j++) {
      const int64_t v = row[j] + err;
      const int64_t c = rounded_div(v, sum);
      a.coef[size_t(i) * size_t(taps) + size_t(j)] = int16_t(c);
      err = v - c * sum;
    }
  }
}

struct plan {
  int32_t sw = 0, sh = 0, dw = 0, dh = 0;
  int32_t dw_new = 0;  // the width being set up
  axis h, v;
  std::vector<int16_t> hwide;  // dw x WIDE taps, zero past h.taps (lane forms)
  int32_t in_stride = 0;       // int16 per converted plane row (room for WIDE reads)
  int32_t row_stride = 0;      // int16 per scaled plane row (a multiple of 32)
  std::vector<int16_t> in;     // Y, U, V, A of one source row
  std::vector<int16_t> ring;   // v.taps scaled rows, four planes each
  std::vector<int32_t> ring_row;  // which source row each ring entry holds
  bool wide = false;
  // The 64-byte form takes sixteen output columns at a time from one window
  // of 32 source values: per group its first position, and per pair of taps
  // the window index and weight of both taps of every column.
  bool windows = false;
  int32_t pairs = 0;
  std::vector<int32_t> group_base, group_pairs;  // the pairs with weight in each group
  std::vector<const int16_t*> rows;              // an output row's source rows, four planes each
  std::vector<int16_t> group_index, group_coef;  // groups x pairs x 32

  bool fit(int32_t w0, int32_t h0, int32_t w1, int32_t h1) {
    if (w0 == sw && h0 == sh && w1 == dw && h1 == dh) return true;
    sw = sh = dw = dh = 0;
    dw_new = w1;
    try {
      build_axis(h, w0, w1, 4, 1 << 14);
      build_axis(v, h0, h1, 2, 1 << 12);
      in_stride = w0 + 48;
      row_stride = (w1 + 31) & ~31;
      in.assign(size_t(in_stride) * 4, 0);
      ring.assign(size_t(v.taps) * 4 * size_t(row_stride), 0);
      ring_row.assign(size_t(v.taps), -1);
      rows.assign(size_t(v.taps) * 4, nullptr);
      wide = h.taps <= WIDE && v.taps <= WIDE;
      hwide.assign(wide ? size_t(w1) * WIDE : 0, 0);
      if (wide)
        for (int32_t i = 0; i < w1; i++)
          for (int32_t j = 0; j < h.taps; j++)
            hwide[size_t(i) * WIDE + size_t(j)] = h.coef[size_t(i) * size_t(h.taps) + size_t(j)];
      build_windows();
    } catch (const std::bad_alloc&) {
      return false;
    }
    sw = w0, sh = h0, dw = w1, dh = h1;
    return true;
  }
  void build_windows() {
    const int32_t groups = (dw_new + 15) / 16;
    windows = wide;
    pairs = (h.taps + 1) / 2;
    group_base.assign(windows ? size_t(groups) : 0, 0);
    group_pairs.assign(group_base.size(), 0);
    group_index.assign(windows ? size_t(groups) * size_t(pairs) * 32 : 0, 0);
    group_coef.assign(group_index.size(), 0);
    for (int32_t g = 0; windows && g < groups; g++) {
      const int32_t base = h.pos[size_t(g) * 16];
      group_base[size_t(g)] = base;
      for (int32_t m = 0; m < 16; m++) {
        const int32_t i = std::min(g * 16 + m, dw_new - 1);
        const int32_t at = h.pos[size_t(i)] - base;
        if (at < 0 || at + 2 * pairs > 32) {
          windows = false;
          break;
        }
        for (int32_t t = 0; t < pairs; t++)
          for (int32_t q = 0; q < 2; q++) {
            const int32_t j = 2 * t + q;
            const size_t lane = (size_t(g) * size_t(pairs) + size_t(t)) * 32 + size_t(2 * m + q);
            group_index[lane] = int16_t(at + j);
            // Columns past the last repeat it with no weight.
            group_coef[lane] = g * 16 + m < dw_new ? hwide[size_t(i) * WIDE + size_t(j)] : 0;
            if (group_coef[lane]) group_pairs[size_t(g)] = std::max(group_pairs[size_t(g)], t + 1);
          }
      }
    }
  }
  int16_t* plane_in(int k) { return in.data() + size_t(k) * size_t(in_stride); }
  int16_t* ring_plane(int32_t entry, int k) {
    return ring.data() + (size_t(entry) * 4 + size_t(k)) * size_t(row_stride);
  }
};

plan* plans[SLOTS];
// Processors without 32-byte lanes, and filters wider than eight taps (a
// shrink, which the zoom never asks for), keep the platform resize: the same
// bytes in the scaling library's own 16-byte code.
lanczos_resizer* platform[SLOTS];

// ---- plain form (row tails) ----

void convert_row(const uint32_t* s, int32_t n, int16_t* y, int16_t* u, int16_t* v, int16_t* a) {
  for (int32_t x = 0; x < n; x++) {
    const int32_t b = int32_t(s[x] & 255), g = int32_t(s[x] >> 8 & 255), r = int32_t(s[x] >> 16 & 255);
    y[x] = int16_t((RY * r + GY * g + BY * b + Y_ROUND) >> 9);
    u[x] = int16_t((RU * r + GU * g + BU * b + C_ROUND) >> 9);
    v[x] = int16_t((RV * r + GV * g + BV * b + C_ROUND) >> 9);
    a[x] = int16_t((s[x] >> 24) << 6);
  }
}

// ---- 32-byte forms ----

__attribute__((target("avx2"))) inline __m256i convert8_avx2(__m256i rg, __m256i b, int32_t cr, int32_t cg, int32_t cb,
                                                             int32_t round) {
  const __m256i wrg = _mm256_set1_epi32(int32_t(uint32_t(uint16_t(cg)) | uint32_t(uint16_t(cr)) << 16));
  const __m256i wb = _mm256_set1_epi32(int32_t(uint16_t(cb)));
  const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(rg, wrg), _mm256_madd_epi16(b, wb));
  return _mm256_srai_epi32(_mm256_add_epi32(s, _mm256_set1_epi32(round)), 9);
}

// Sixteen 32-bit values of two halves back into order as 16-bit values.
__attribute__((target("avx2"))) inline void store16_avx2(int16_t* d, __m256i lo, __m256i hi) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8));
}

// next (or null) is the row to come, fetched meanwhile: the work between two
// source rows is long enough to hide its wait on memory.
__attribute__((target("avx2"))) void convert_row_avx2(const uint32_t* s, const uint32_t* next, int32_t n, int16_t* y,
                                                      int16_t* u, int16_t* v, int16_t* a) {
  const __m256i low = _mm256_set1_epi32(0xff), red = _mm256_set1_epi32(0x00ff0000);
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    if (next) _mm_prefetch(reinterpret_cast<const char*>(next + x), _MM_HINT_T0);
    const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
    const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + 8));
    // G in the low half of each word, R in the high half; B alone.
    const __m256i rg0 = _mm256_or_si256(_mm256_and_si256(p0, red), _mm256_and_si256(_mm256_srli_epi32(p0, 8), low));
    const __m256i rg1 = _mm256_or_si256(_mm256_and_si256(p1, red), _mm256_and_si256(_mm256_srli_epi32(p1, 8), low));
    const __m256i b0 = _mm256_and_si256(p0, low), b1 = _mm256_and_si256(p1, low);
    store16_avx2(y + x, convert8_avx2(rg0, b0, RY, GY, BY, Y_ROUND), convert8_avx2(rg1, b1, RY, GY, BY, Y_ROUND));
    store16_avx2(u + x, convert8_avx2(rg0, b0, RU, GU, BU, C_ROUND), convert8_avx2(rg1, b1, RU, GU, BU, C_ROUND));
    store16_avx2(v + x, convert8_avx2(rg0, b0, RV, GV, BV, C_ROUND), convert8_avx2(rg1, b1, RV, GV, BV, C_ROUND));
    store16_avx2(a + x, _mm256_slli_epi32(_mm256_srli_epi32(p0, 24), 6), _mm256_slli_epi32(_mm256_srli_epi32(p1, 24), 6));
  }
  convert_row(s + x, n - x, y + x, u + x, v + x, a + x);
}

// Products of output columns a (low lane) and b (high lane) with their taps.
__attribute__((target("avx2"))) inline __m256i across2_avx2(const int16_t* in, const int32_t* pos, const int16_t* c,
                                                            int32_t a, int32_t b) {
  const __m256i s = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos[a]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos[b])), 1);
  const __m256i k = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + size_t(a) * WIDE))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + size_t(b) * WIDE)), 1);
  return _mm256_madd_epi16(s, k);
}

__attribute__((target("avx2"))) void scale_across_avx2(const plan& p, const int16_t* in, int16_t* out) {
  const int32_t n = p.dw;
  const int32_t* pos = p.h.pos.data();
  const int16_t* c = p.hwide.data();
  const __m256i top = _mm256_set1_epi32(32767);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i a = across2_avx2(in, pos, c, i, i + 4), b = across2_avx2(in, pos, c, i + 1, i + 5);
    const __m256i cc = across2_avx2(in, pos, c, i + 2, i + 6), d = across2_avx2(in, pos, c, i + 3, i + 7);
    __m256i s = _mm256_hadd_epi32(_mm256_hadd_epi32(a, b), _mm256_hadd_epi32(cc, d));
    s = _mm256_min_epi32(_mm256_srai_epi32(s, 13), top);
    const __m256i packed = _mm256_packs_epi32(s, s);  // i..i+3 | i+4..i+7 in each lane's low half
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i + 4), _mm256_extracti128_si256(packed, 1));
  }
  for (; i < n; i++) {
    const int16_t* k = c + size_t(i) * WIDE;
    const int16_t* s = in + pos[i];
    int32_t val = 0;
    for (int32_t j = 0; j < WIDE; j++) val += s[j] * k[j];
    out[i] = int16_t(std::min(val >> 13, 32767));
  }
}

// Sixteen columns of one plane summed down: lo holds columns 0-3 and 8-11,
// hi 4-7 and 12-15 (the order the pairwise products leave them in).
__attribute__((target("avx2"))) inline void down16_avx2(const int16_t* const* rows, int k, int32_t taps,
                                                        const int16_t* c, int32_t x, int32_t start, __m256i& lo,
                                                        __m256i& hi) {
  lo = hi = _mm256_set1_epi32(start);
  int32_t j = 0;
  for (; j + 1 < taps; j += 2) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[size_t(j) * 4 + size_t(k)] + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[size_t(j + 1) * 4 + size_t(k)] + x));
    const __m256i w = _mm256_set1_epi32(int32_t(uint16_t(c[j])) | int32_t(uint32_t(uint16_t(c[j + 1])) << 16));
    lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
    hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
  }
  if (j < taps) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[size_t(j) * 4 + size_t(k)] + x));
    const __m256i w = _mm256_set1_epi32(int32_t(uint16_t(c[j])));
    const __m256i z = _mm256_setzero_si256();
    lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, z), w));
    hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, z), w));
  }
}

__attribute__((target("avx2"))) inline __m256i pixels_avx2(__m256i y, __m256i u, __m256i v, __m256i a) {
  const __m256i zero = _mm256_setzero_si256();
  y = _mm256_srai_epi32(y, 10), u = _mm256_srai_epi32(u, 10), v = _mm256_srai_epi32(v, 10);
  a = _mm256_min_epi32(_mm256_max_epi32(a, zero), _mm256_set1_epi32((1 << 27) - 1));
  const __m256i yy = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(y, _mm256_set1_epi32(Y_OFFSET)),
                                                         _mm256_set1_epi32(Y_COEFF)),
                                      _mm256_set1_epi32(1 << 21));
  __m256i r = _mm256_add_epi32(yy, _mm256_mullo_epi32(v, _mm256_set1_epi32(V2R)));
  __m256i g = _mm256_add_epi32(_mm256_add_epi32(yy, _mm256_mullo_epi32(v, _mm256_set1_epi32(V2G))),
                               _mm256_mullo_epi32(u, _mm256_set1_epi32(U2G)));
  __m256i b = _mm256_add_epi32(yy, _mm256_mullo_epi32(u, _mm256_set1_epi32(U2B)));
  const __m256i top = _mm256_set1_epi32((1 << 30) - 1);
  r = _mm256_srli_epi32(_mm256_min_epi32(_mm256_max_epi32(r, zero), top), 22);
  g = _mm256_srli_epi32(_mm256_min_epi32(_mm256_max_epi32(g, zero), top), 22);
  b = _mm256_srli_epi32(_mm256_min_epi32(_mm256_max_epi32(b, zero), top), 22);
  a = _mm256_srli_epi32(a, 19);
  return _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                         _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(a, 24)));
}

__attribute__((target("avx2"))) void down_row_avx2(const plan& p, const int16_t* const* rows, int32_t y,
                                                   uint32_t* out) {
  const int32_t n = p.dw, taps = p.v.taps;
  const int16_t* c = &p.v.coef[size_t(y) * size_t(taps)];
  const int32_t y0 = 1 << 9, c0 = (1 << 9) - (128 << 19), a0 = 1 << 18;
  for (int32_t x = 0; x < n; x += 16) {
    __m256i ylo, yhi, ulo, uhi, vlo, vhi, alo, ahi;
    down16_avx2(rows, 0, taps, c, x, y0, ylo, yhi);
    down16_avx2(rows, 1, taps, c, x, c0, ulo, uhi);
    down16_avx2(rows, 2, taps, c, x, c0, vlo, vhi);
    down16_avx2(rows, 3, taps, c, x, a0, alo, ahi);
    const __m256i lo = pixels_avx2(ylo, ulo, vlo, alo), hi = pixels_avx2(yhi, uhi, vhi, ahi);
    const __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20), second = _mm256_permute2x128_si256(lo, hi, 0x31);
    if (x + 16 <= n) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), first);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8), second);
    } else {
      alignas(32) uint32_t tail[16];
      _mm256_store_si256(reinterpret_cast<__m256i*>(tail), first);
      _mm256_store_si256(reinterpret_cast<__m256i*>(tail + 8), second);
      memcpy(out + x, tail, size_t(n - x) * 4);
    }
  }
}

// ---- 64-byte forms ----
// GCC's 512-bit shift and multiply intrinsics start from an undefined vector,
// which its flow analysis reports as maybe uninitialised.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i pixels_avx512(__m512i y, __m512i u, __m512i v,
                                                                                  __m512i a) {
  const __m512i zero = _mm512_setzero_si512();
  y = _mm512_srai_epi32(y, 10), u = _mm512_srai_epi32(u, 10), v = _mm512_srai_epi32(v, 10);
  a = _mm512_min_epi32(_mm512_max_epi32(a, zero), _mm512_set1_epi32((1 << 27) - 1));
  const __m512i yy = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(y, _mm512_set1_epi32(Y_OFFSET)),
                                                         _mm512_set1_epi32(Y_COEFF)),
                                      _mm512_set1_epi32(1 << 21));
  __m512i r = _mm512_add_epi32(yy, _mm512_mullo_epi32(v, _mm512_set1_epi32(V2R)));
  __m512i g = _mm512_add_epi32(_mm512_add_epi32(yy, _mm512_mullo_epi32(v, _mm512_set1_epi32(V2G))),
                               _mm512_mullo_epi32(u, _mm512_set1_epi32(U2G)));
  __m512i b = _mm512_add_epi32(yy, _mm512_mullo_epi32(u, _mm512_set1_epi32(U2B)));
  const __m512i top = _mm512_set1_epi32((1 << 30) - 1);
  r = _mm512_srli_epi32(_mm512_min_epi32(_mm512_max_epi32(r, zero), top), 22);
  g = _mm512_srli_epi32(_mm512_min_epi32(_mm512_max_epi32(g, zero), top), 22);
  b = _mm512_srli_epi32(_mm512_min_epi32(_mm512_max_epi32(b, zero), top), 22);
  a = _mm512_srli_epi32(a, 19);
  return _mm512_or_si512(_mm512_or_si512(b, _mm512_slli_epi32(g, 8)),
                         _mm512_or_si512(_mm512_slli_epi32(r, 16), _mm512_slli_epi32(a, 24)));
}

// ROWS output rows that start at the same source row, from PAIRS pairs of
// source rows (an odd last tap paired with itself at no weight), thirty-two
// pixels a step: the loads and pairings serve every row. The pairwise
// products leave columns 0-3, 8-11, 16-19 and 24-27 in lo, the four after
// each in hi.
template <int PAIRS, int ROWS>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void down_rows_avx512(const int16_t* const (*r)[8],
                                                                           const __m512i (*w)[4], int32_t n,
                                                                           uint32_t* const* out) {
  const __m512i first_idx = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i second_idx = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  const int32_t start[4] = {1 << 9, (1 << 9) - (128 << 19), (1 << 9) - (128 << 19), 1 << 18};
  for (int32_t x = 0; x < n; x += 32) {
    __m512i lo[ROWS][4], hi[ROWS][4];
    for (int k = 0; k < 4; k++) {
      for (int q = 0; q < ROWS; q++) lo[q][k] = hi[q][k] = _mm512_set1_epi32(start[k]);
      for (int t = 0; t < PAIRS; t++) {
        const __m512i a = _mm512_loadu_si512(r[k][2 * t] + x), b = _mm512_loadu_si512(r[k][2 * t + 1] + x);
        const __m512i pl = _mm512_unpacklo_epi16(a, b), ph = _mm512_unpackhi_epi16(a, b);
        for (int q = 0; q < ROWS; q++) {
          lo[q][k] = _mm512_add_epi32(lo[q][k], _mm512_madd_epi16(pl, w[q][t]));
          hi[q][k] = _mm512_add_epi32(hi[q][k], _mm512_madd_epi16(ph, w[q][t]));
        }
      }
    }
    const int32_t left = n - x;
    for (int q = 0; q < ROWS; q++) {
      const __m512i l = pixels_avx512(lo[q][0], lo[q][1], lo[q][2], lo[q][3]);
      const __m512i h = pixels_avx512(hi[q][0], hi[q][1], hi[q][2], hi[q][3]);
      const __m512i first = _mm512_permutex2var_epi64(l, first_idx, h);
      const __m512i second = _mm512_permutex2var_epi64(l, second_idx, h);
      if (left >= 32) {
        _mm512_storeu_si512(out[q] + x, first);
        _mm512_storeu_si512(out[q] + x + 16, second);
      } else {
        _mm512_mask_storeu_epi32(out[q] + x, __mmask16(left >= 16 ? 0xFFFF : (1u << left) - 1), first);
        if (left > 16) _mm512_mask_storeu_epi32(out[q] + x + 16, __mmask16((1u << (left - 16)) - 1), second);
      }
    }
  }
}

template <int ROWS>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void down_rows_by_pairs(int32_t pairs,
                                                                             const int16_t* const (*r)[8],
                                                                             const __m512i (*w)[4], int32_t n,
                                                                             uint32_t* const* out) {
  switch (pairs) {
    case 1: down_rows_avx512<1, ROWS>(r, w, n, out); break;
    case 2: down_rows_avx512<2, ROWS>(r, w, n, out); break;
    case 3: down_rows_avx512<3, ROWS>(r, w, n, out); break;
    default: down_rows_avx512<4, ROWS>(r, w, n, out); break;
  }
}

// Output rows y .. y + count - 1 (count 1 or 2, all starting at the same
// source row) into out[].
__attribute__((target("avx512f,avx512bw,avx512vl"))) void down_row_avx512(const plan& p, const int16_t* const* rows,
                                                                          int32_t y, int count, uint32_t* const* out) {
  const int32_t taps = p.v.taps, pairs = (taps + 1) / 2;
  const int16_t* r[4][8];
  __m512i w[2][4];
  for (int q = 0; q < count; q++) {
    const int16_t* c = &p.v.coef[size_t(y + q) * size_t(taps)];
    for (int32_t t = 0; t < pairs; t++) {
      const int32_t j0 = 2 * t, j1 = std::min(2 * t + 1, taps - 1);
      const uint16_t c1 = j1 == j0 ? 0 : uint16_t(c[j1]);
      w[q][t] = _mm512_set1_epi32(int32_t(uint32_t(uint16_t(c[j0])) | uint32_t(c1) << 16));
    }
  }
  for (int32_t t = 0; t < pairs; t++) {
    const int32_t j0 = 2 * t, j1 = std::min(2 * t + 1, taps - 1);
    for (int k = 0; k < 4; k++) r[k][j0] = rows[size_t(j0) * 4 + size_t(k)], r[k][j0 + 1] = rows[size_t(j1) * 4 + size_t(k)];
  }
  if (count == 2)
    down_rows_by_pairs<2>(pairs, r, w, p.dw, out);
  else
    down_rows_by_pairs<1>(pairs, r, w, p.dw, out);
}

// All four planes of a row across, sixteen columns a step: each group's
// indices and weights serve the four windows.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void scale_across_avx512(const plan& p, const int16_t* in,
                                                                              int16_t* const* out) {
  const int32_t groups = (p.dw + 15) / 16, pairs = p.pairs, stride = p.in_stride;
  const int32_t* used = p.group_pairs.data();
  const int16_t* idx = p.group_index.data();
  const int16_t* w = p.group_coef.data();
  const __m512i top = _mm512_set1_epi32(32767);
  for (int32_t g = 0; g < groups; g++, idx += size_t(pairs) * 32, w += size_t(pairs) * 32) {
    const int16_t* at = in + p.group_base[size_t(g)];
    const __m512i win0 = _mm512_loadu_si512(at), win1 = _mm512_loadu_si512(at + stride);
    const __m512i win2 = _mm512_loadu_si512(at + 2 * size_t(stride)), win3 = _mm512_loadu_si512(at + 3 * size_t(stride));
    __m512i s0 = _mm512_setzero_si512(), s1 = s0, s2 = s0, s3 = s0;
    for (int32_t t = 0; t < used[g]; t++) {
      const __m512i i = _mm512_loadu_si512(idx + size_t(t) * 32), k = _mm512_loadu_si512(w + size_t(t) * 32);
      s0 = _mm512_add_epi32(s0, _mm512_madd_epi16(_mm512_permutexvar_epi16(i, win0), k));
      s1 = _mm512_add_epi32(s1, _mm512_madd_epi16(_mm512_permutexvar_epi16(i, win1), k));
      s2 = _mm512_add_epi32(s2, _mm512_madd_epi16(_mm512_permutexvar_epi16(i, win2), k));
      s3 = _mm512_add_epi32(s3, _mm512_madd_epi16(_mm512_permutexvar_epi16(i, win3), k));
    }
    const size_t o = size_t(g) * 16;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[0] + o), _mm512_cvtsepi32_epi16(_mm512_min_epi32(_mm512_srai_epi32(s0, 13), top)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[1] + o), _mm512_cvtsepi32_epi16(_mm512_min_epi32(_mm512_srai_epi32(s1, 13), top)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[2] + o), _mm512_cvtsepi32_epi16(_mm512_min_epi32(_mm512_srai_epi32(s2, 13), top)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[3] + o), _mm512_cvtsepi32_epi16(_mm512_min_epi32(_mm512_srai_epi32(s3, 13), top)));
  }
}

#pragma GCC diagnostic pop

}  // namespace

int zoom_lanczos_scale(int slot, const uint32_t* src, int32_t src_w, int32_t src_h, int32_t src_stride, uint32_t* dst,
                       int32_t dst_w, int32_t dst_h, int32_t dst_stride) {
  if (slot < 0 || slot >= SLOTS || !src || !dst || src_w < 1 || src_h < 1 || dst_w < 1 || dst_h < 1) return -1;
  if (!plans[slot]) {
    plans[slot] = new (std::nothrow) plan;
    if (!plans[slot]) return -1;
  }
  plan& p = *plans[slot];
  if (!p.fit(src_w, src_h, dst_w, dst_h)) return -1;
  const int lane_bytes = cpu_lane_bytes();
  if (!p.wide || lane_bytes < 32)
    return lanczos_resize(&platform[slot], src, src_w, src_h, src_stride, dst, dst_w, dst_h, dst_stride);
  std::fill(p.ring_row.begin(), p.ring_row.end(), -1);
  const int32_t taps = p.v.taps;
  const int16_t** rows = p.rows.data();
  for (int32_t y = 0; y < dst_h; y++) {
    const int32_t first = p.v.pos[size_t(y)];
    // The widest form makes two rows at once when both start at the same row.
    const int count = lane_bytes >= 64 && y + 1 < dst_h && p.v.pos[size_t(y) + 1] == first ? 2 : 1;
    for (int32_t j = 0; j < taps; j++) {
      // Taps past the last row carry no weight; any row will do for them.
      const int32_t sy = std::min(first + j, src_h - 1);
      const int32_t e = sy % taps;
      if (p.ring_row[size_t(e)] != sy) {
        const uint32_t* s =
            reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src) + size_t(sy) * size_t(src_stride));
        const uint32_t* next = sy + 1 < src_h ? reinterpret_cast<const uint32_t*>(
                                                    reinterpret_cast<const uint8_t*>(s) + size_t(src_stride))
                                              : nullptr;
        convert_row_avx2(s, next, src_w, p.plane_in(0), p.plane_in(1), p.plane_in(2), p.plane_in(3));
        if (lane_bytes >= 64 && p.windows) {
          int16_t* const out4[4] = {p.ring_plane(e, 0), p.ring_plane(e, 1), p.ring_plane(e, 2), p.ring_plane(e, 3)};
          scale_across_avx512(p, p.plane_in(0), out4);
        } else {
          for (int k = 0; k < 4; k++) scale_across_avx2(p, p.plane_in(k), p.ring_plane(e, k));
        }
        p.ring_row[size_t(e)] = sy;
      }
      for (int k = 0; k < 4; k++) rows[size_t(j) * 4 + size_t(k)] = p.ring_plane(e, k);
    }
    uint32_t* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + size_t(y) * size_t(dst_stride));
    if (lane_bytes >= 64) {
      uint32_t* const outs[2] = {
          out, reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + size_t(dst_stride) * size_t(count - 1))};
      down_row_avx512(p, rows, y, count, outs);
      y += count - 1;
    } else {
      down_row_avx2(p, rows, y, out);
    }
  }
  return 0;
}

zoom_crop zoom_lanczos_crop(int32_t b) {
  const int32_t w = frame_width, h = frame_height;
  if (w / 2 <= b + 5) b = w / 2 - 5;
  // Frames narrower than ten pixels keep the whole frame.
  b = std::max(b, 0);
  zoom_crop c;
  c.left = b;
  c.width = w - 2 * b;
  c.top = int32_t(int64_t(b) * h / w);
  c.height = int32_t(std::ceil(float(int64_t(h) * c.width) / float(w)));
  c.height = std::clamp(c.height, 1, h - c.top);
  return c;
}

int pfx_zoom_lanczos(uint32_t* dst, const uint32_t* src, int32_t b, int slot) {
  if (!dst || !src || dst == src || slot < 0 || slot >= SLOTS || frame_width < 1 || frame_height < 1) return -1;
  const zoom_crop c = zoom_lanczos_crop(b);
  const int32_t stride = frame_width * 4;
  const uint32_t* corner = src + size_t(c.top) * size_t(frame_width) + size_t(c.left);
  return zoom_resampler(slot, corner, c.width, c.height, stride, dst, frame_width, frame_height, stride);
}

void zoom_lanczos_free() {
  for (auto& p : plans) {
    delete p;
    p = nullptr;
  }
  for (auto& r : platform) lanczos_resizer_free(&r);
}
