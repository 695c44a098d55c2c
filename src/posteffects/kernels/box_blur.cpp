// Box blurs with running sums: along rows, along columns, or both. The
// averages go into the slot's spare frame, which then takes the input's
// place; the borders that no full window covers mirror the nearest averages.
#include <immintrin.h>

#include <cstring>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/memory.h"
#include "draw/warps.h"
#include "posteffects/kernels/kernels.h"

namespace {

// Exact floor(s / n) in 16-bit lanes for every window sum s (0 .. 255 n).
// Most n have a 16-bit magic number m = ceil(2^(16 + k) / n) that is exact
// over that range, a multiply-high and a shift; the others (and n = 1) take
// the 17-bit form, exact for every 16-bit s: m split as the multiply-high
// plus a halving step.
struct lane_divider {
  __m128i m{}, sh1{}, sh2{};
  bool short_form = false;
  explicit lane_divider(int n) {
    // m x n - 2^K = e: floor(s m / 2^K) = floor(s / n) while s e < 2^K.
    const uint64_t largest = 255 * uint64_t(n);
    for (int k = 0; k <= 8 && !short_form; k++) {
      const uint64_t K = uint64_t(1) << (16 + k), mul = (K + uint64_t(n) - 1) / uint64_t(n);
      if (mul > 65535 || largest * (mul * uint64_t(n) - K) >= K) continue;
      m = _mm_set1_epi16(int16_t(uint16_t(mul)));
      sh1 = _mm_cvtsi32_si128(k);
      short_form = true;
    }
    if (short_form) return;
    int l = 0;
    while ((1 << l) < n) l++;
    const uint32_t mul = uint32_t((uint64_t(65536) * ((uint64_t(1) << l) - n)) / n + 1);
    m = _mm_set1_epi16(int16_t(uint16_t(mul)));
    sh1 = _mm_cvtsi32_si128(l < 1 ? l : 1);
    sh2 = _mm_cvtsi32_si128(l > 1 ? l - 1 : 0);
  }
  __m128i operator()(__m128i s) const {
    __m128i t = _mm_mulhi_epu16(s, m);
    if (short_form) return _mm_srl_epi16(t, sh1);
    return _mm_srl_epi16(_mm_add_epi16(t, _mm_srl_epi16(_mm_sub_epi16(s, t), sh1)), sh2);
  }
};

// The same division over sixteen lanes, on machines with the wider lanes.
__attribute__((target("avx2"))) inline __m256i divide_wide(const lane_divider& d, __m256i s) {
  const __m256i m = _mm256_broadcastsi128_si256(d.m);
  const __m256i t = _mm256_mulhi_epu16(s, m);
  if (d.short_form) return _mm256_srl_epi16(t, d.sh1);
  return _mm256_srl_epi16(_mm256_add_epi16(t, _mm256_srl_epi16(_mm256_sub_epi16(s, t), d.sh1)), d.sh2);
}

inline __m128i widen1(const uint32_t* p) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(*p)), _mm_setzero_si128());
}

// Colour bytes of avg over the alpha byte already in dst.
inline uint32_t keep_alpha(uint32_t dst, uint32_t avg) { return (dst & 0xFF000000u) | (avg & 0x00FFFFFFu); }

// Eight pixels' averages from their sums (pixels 0..3 in lo, 4..7 in hi)
// stored over the alpha bytes already in out. The packing works within each
// half of the register, so the quarters are put back in pixel order.
__attribute__((target("avx2"))) inline void store_averages_wide(uint32_t* out, __m256i lo, __m256i hi,
                                                                const lane_divider& d) {
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  const __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi16(divide_wide(d, lo), divide_wide(d, hi)), 0xD8);
  __m256i* o = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(o, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(o), alpha), _mm256_andnot_si256(alpha, v)));
}

__attribute__((target("avx2"))) inline __m256i lanes16(const uint16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The row pass's windows eight pixels a step, from x while x + 8 <= end;
// returns where it stopped.
__attribute__((target("avx2"))) int row_windows_wide(const uint16_t* q, uint32_t* out, int x, int end, int n,
                                                     const lane_divider& d) {
  for (; x + 8 <= end; x += 8) {
    const uint16_t* a = q + 4 * x;
    const __m256i lo = _mm256_sub_epi16(lanes16(a + 4 * n), lanes16(a));
    const __m256i hi = _mm256_sub_epi16(lanes16(a + 4 * n + 16), lanes16(a + 16));
    store_averages_wide(out + x, lo, hi, d);
  }
  return x;
}

// Four pixels' bytes, one to a 16-bit lane.
__attribute__((target("avx2"))) inline __m256i bytes4(const uint32_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// One row of the column pass eight pixels a step (lanes hold each pixel's
// four sums in pixel order); returns the first pixel it left. With both
// passes in one sweep, ahead is the frame row the row pass reads next (else
// null): it and the spare row after in come from memory, so they are asked
// for a line at a time while this row's sums are worked, instead of the row
// pass waiting for them.
__attribute__((target("avx2"))) int column_row_wide(uint16_t* lanes, const uint32_t* in, const uint32_t* gone,
                                                    uint32_t* out, int w, const lane_divider& d, const uint32_t* ahead) {
  const uint32_t* ahead2 = ahead ? in + w : nullptr;
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    __m256i* l = reinterpret_cast<__m256i*>(lanes + 4 * x);
    const __m256i lo = _mm256_loadu_si256(l), hi = _mm256_loadu_si256(l + 1);
    if (ahead) _mm_prefetch(reinterpret_cast<const char*>((x & 8 ? ahead2 : ahead) + (x & ~15)), _MM_HINT_T0);
    store_averages_wide(out + x, lo, hi, d);
    _mm256_storeu_si256(l, _mm256_sub_epi16(_mm256_add_epi16(lo, bytes4(in + x)), bytes4(gone + x)));
    _mm256_storeu_si256(l + 1, _mm256_sub_epi16(_mm256_add_epi16(hi, bytes4(in + x + 4)), bytes4(gone + x + 4)));
  }
  return x;
}

// The running totals of a row (q + 4 k holds the byte sums of pixels
// 0..k-1, k = 0..w) four pixels a step: the sums within the four are two
// shifted adds, and the carry from the steps before is one add, so steps
// do not wait on each other's shuffles.
__attribute__((target("avx2"))) void row_totals_wide(const uint32_t* in, uint16_t* q, int w) {
  const __m256i z = _mm256_setzero_si256();
  __m256i carry = z;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(q), _mm_setzero_si128());
  int k = 0;
  for (; k + 4 <= w; k += 4) {
    const __m256i v = bytes4(in + k);
    // [p0, p0 + p1, p1 + p2, p2 + p3], then [p0, p0 + p1, p0..p2, p0..p3].
    const __m256i s1 = _mm256_add_epi16(v, _mm256_blend_epi32(_mm256_permute4x64_epi64(v, 0x90), z, 0x03));
    const __m256i s2 = _mm256_add_epi16(s1, _mm256_permute2x128_si256(s1, s1, 0x08));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 4 * (k + 1)), _mm256_add_epi16(s2, carry));
    carry = _mm256_add_epi16(carry, _mm256_permute4x64_epi64(s2, 0xFF));
  }
  __m128i last = _mm256_castsi256_si128(carry);
  for (; k < w; k++) {
    last = _mm_add_epi16(last, _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(in[k])), _mm_setzero_si128()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(q + 4 * (k + 1)), last);
  }
}

// Adds a row's bytes to the column sums eight pixels a step; returns the
// first pixel it left.
__attribute__((target("avx2"))) int column_add_wide(uint16_t* lanes, const uint32_t* row, int w) {
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    __m256i* l = reinterpret_cast<__m256i*>(lanes + 4 * x);
    _mm256_storeu_si256(l, _mm256_add_epi16(_mm256_loadu_si256(l), bytes4(row + x)));
    _mm256_storeu_si256(l + 1, _mm256_add_epi16(_mm256_loadu_si256(l + 1), bytes4(row + x + 4)));
  }
  return x;
}

// The forms below take 64-byte lanes (AVX-512 F and BW): sixteen pixels'
// sums a step, the colour bytes stored through a byte mask so the alpha
// bytes already in the row stay without being read.
constexpr __mmask64 COLOUR_BYTES = 0x7777777777777777ull;

__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i divide_widest(const lane_divider& d, __m512i s) {
  const __m512i m = _mm512_maskz_broadcast_i32x4(0xFFFF, d.m);
  const __m512i t = _mm512_mulhi_epu16(s, m);
  if (d.short_form) return _mm512_srl_epi16(t, d.sh1);
  return _mm512_srl_epi16(_mm512_add_epi16(t, _mm512_srl_epi16(_mm512_sub_epi16(s, t), d.sh1)), d.sh2);
}

// Sixteen pixels' averages from their sums (pixels 0..7 in lo, 8..15 in
// hi): the packing works within each 128-bit quarter, so the pairs of
// pixels are put back in order.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void store_averages_widest(uint32_t* out, __m512i lo,
                                                                                     __m512i hi, const lane_divider& d) {
  const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  const __m512i v = _mm512_maskz_permutexvar_epi64(0xFF, order, _mm512_packus_epi16(divide_widest(d, lo), divide_widest(d, hi)));
  _mm512_mask_storeu_epi8(out, COLOUR_BYTES, v);
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i bytes8(const uint32_t* p) {
  return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// One row of the column pass sixteen pixels a step, as column_row_wide.
// The output row and the row leaving the sums lie far up the frames and are
// seldom in cache (with a wide box the row leaving lies beyond the second
// level): their lines are asked for 32 lines (2 KB) ahead, far enough for
// a line from memory to arrive before its step, so the masked stores and
// the sums do not wait on them. The entering row is asked for too, 64 lines
// (4 KB) ahead, running on into the next row: left to the processor's own
// fetching, the steps wait on it, most of all at each row's start (with
// both passes in one sweep the spare row after in is asked for instead; the
// entering row was just written there and is in cache).
__attribute__((target("avx512f,avx512bw,avx512vl"))) int column_row_widest(uint16_t* lanes, const uint32_t* in,
                                                                          const uint32_t* gone, uint32_t* out, int w,
                                                                          const lane_divider& shared,
                                                                          const uint32_t* ahead) {
  const lane_divider d = shared;  // a copy no store can reach: kept in registers, not reloaded each step
  const uint32_t* ahead2 = ahead ? in + w : nullptr;
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    uint16_t* l = lanes + 4 * x;
    const __m512i lo = _mm512_loadu_si512(l), hi = _mm512_loadu_si512(l + 32);
    _mm_prefetch(reinterpret_cast<const char*>(ahead ? ahead2 + x : in + x + 1024), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(out + x + 512), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(gone + x + 512), _MM_HINT_T0);
    store_averages_widest(out + x, lo, hi, d);
    _mm512_storeu_si512(l, _mm512_sub_epi16(_mm512_add_epi16(lo, bytes8(in + x)), bytes8(gone + x)));
    _mm512_storeu_si512(l + 32, _mm512_sub_epi16(_mm512_add_epi16(hi, bytes8(in + x + 8)), bytes8(gone + x + 8)));
  }
  return x;
}

// Eight pixels' sums along the step: pixel j's lanes take pixels 0..j.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i along8(__m512i e) {
  const __m512i z = _mm512_setzero_si512();
  e = _mm512_add_epi16(e, _mm512_maskz_alignr_epi64(0xFF, e, z, 7));
  e = _mm512_add_epi16(e, _mm512_maskz_alignr_epi64(0xFF, e, z, 6));
  return _mm512_add_epi16(e, _mm512_maskz_alignr_epi64(0xFF, e, z, 4));
}

// A whole row's windows sixteen pixels a step in one sweep, with no row of
// totals stored and read back: window x's sums are window x - 1's plus the
// pixel entering (x + n - 1) less the pixel leaving (x - 1), so a step's
// sums are those differences summed along the step (three shifted adds)
// plus the last window's sums, which a broadcast carries to the next step
// off the chain of adds. Sums are kept modulo 2^16, exact as every window
// sum is below it. Writes windows 0 .. w - n - 1 to out. The masked stores
// wait on their lines of out, seldom in cache, so each step asks for the
// line 512 pixels (2 KB) ahead, to be written: it arrives owned before its
// step comes. The pixels entering are asked for 1024 pixels (4 KB) ahead,
// on into the next row: the processor's own fetching left the steps
// waiting on them.
__attribute__((target("avx512f,avx512bw,avx512vl,prfchw"))) void row_windows_fused_widest(const uint32_t* in, uint32_t* out,
                                                                                  int w, int n,
                                                                                  const lane_divider& d) {
  const int count = w - n;
  const __m512i last = _mm512_set1_epi64(7);
  // The first window eight pixels a step, the eight sums then folded.
  __m512i eight = _mm512_setzero_si512();
  int k = 0;
  for (; k + 8 <= n; k += 8) eight = _mm512_add_epi16(eight, bytes8(in + k));
  const __m256i four = _mm256_add_epi16(_mm512_maskz_extracti64x4_epi64(0xF, eight, 0),
                                        _mm512_maskz_extracti64x4_epi64(0xF, eight, 1));
  __m128i first = _mm_add_epi16(_mm256_castsi256_si128(four), _mm256_extracti128_si256(four, 1));
  first = _mm_add_epi16(first, _mm_unpackhi_epi64(first, first));
  for (; k < n; k++) first = _mm_add_epi16(first, widen1(in + k));
  __m128i v = d(first);
  out[0] = keep_alpha(out[0], uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))));
  __m512i carry = _mm512_maskz_broadcastq_epi64(0xFF, first);  // the sums of the window before the step
  int x = 1;
  for (; x + 16 <= count; x += 16) {
    __builtin_prefetch(out + x + 512, 1);
    _mm_prefetch(reinterpret_cast<const char*>(in + x + n + 1024), _MM_HINT_T0);
    const __m512i lo = along8(_mm512_sub_epi16(bytes8(in + x + n - 1), bytes8(in + x - 1)));
    const __m512i hi = along8(_mm512_sub_epi16(bytes8(in + x + n + 7), bytes8(in + x + 7)));
    const __m512i lo_end = _mm512_maskz_permutexvar_epi64(0xFF, last, lo);
    const __m512i at_lo = _mm512_add_epi16(lo, carry);
    const __m512i mid = _mm512_add_epi16(carry, lo_end);
    store_averages_widest(out + x, at_lo, _mm512_add_epi16(hi, mid), d);
    carry = _mm512_add_epi16(mid, _mm512_maskz_permutexvar_epi64(0xFF, last, hi));
  }
  __m128i sums = _mm512_maskz_extracti32x4_epi32(0xF, carry, 0);
  for (; x < count; x++) {
    sums = _mm_sub_epi16(_mm_add_epi16(sums, widen1(in + x + n - 1)), widen1(in + x - 1));
    v = d(sums);
    out[x] = keep_alpha(out[x], uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))));
  }
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) int column_add_widest(uint16_t* lanes, const uint32_t* row, int w) {
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    uint16_t* l = lanes + 4 * x;
    _mm512_storeu_si512(l, _mm512_add_epi16(_mm512_loadu_si512(l), bytes8(row + x)));
  }
  return x;
}

// The horizontal average of one row (no borders): per row the running
// totals of every byte, kept modulo 2^16: a window's sum (at most 255 x 255)
// is the difference of two totals, exact whatever the wrap, so every window
// is one subtraction and the totals one add a pixel. totals has room for
// (w + 2) x 4 lanes. The 64-byte form stores no totals: it sweeps the row's
// windows from the pixels entering and leaving them.
void row_average(const uint32_t* in, uint32_t* row_out, int w, int n, const lane_divider& div, uint16_t* q) {
  const int half = n / 2;
  const __m128i z = _mm_setzero_si128(), alpha = _mm_set1_epi32(int(0xFF000000u));
  auto two = [&](const uint32_t* p) { return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), z); };
  auto at = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 4 * k)); };
  uint32_t* out = row_out + half;
  // totals[4 k .. 4 k + 3] = the sums of the bytes of pixels 0..k-1; in
  // the narrow form two at a time: [Q(k), Q(k + 1)] = [Q(k - 2), Q(k - 1)] +
  // pixels [k - 2, k - 1] + pixels [k - 1, k].
  const int lanes = cpu_lane_bytes();
  if (lanes >= 64) {
    row_windows_fused_widest(in, out, w, n, div);
    return;
  }
  if (lanes >= 32) {
    row_totals_wide(in, q, w);
  } else {
    __m128i pair = _mm_slli_si128(widen1(in), 8);  // [Q(0) = 0, Q(1)]
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), pair);
    int k = 2;
    for (; k + 1 <= w; k += 2) {
      pair = _mm_add_epi16(pair, _mm_add_epi16(two(in + k - 2), two(in + k - 1)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 4 * k), pair);
    }
    if (k == w) _mm_storel_epi64(reinterpret_cast<__m128i*>(q + 4 * k),
                                 _mm_add_epi16(_mm_unpackhi_epi64(pair, pair), widen1(in + k - 1)));
  }
  int x = lanes >= 32 ? row_windows_wide(q, out, 0, w - n, n, div) : 0;
  for (; x + 4 <= w - n; x += 4) {
    const __m128i v = _mm_packus_epi16(div(_mm_sub_epi16(at(x + n), at(x))), div(_mm_sub_epi16(at(x + n + 2), at(x + 2))));
    __m128i* o = reinterpret_cast<__m128i*>(out + x);
    _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), alpha), _mm_andnot_si128(alpha, v)));
  }
  for (; x + 2 <= w - n; x += 2) {
    __m128i v = div(_mm_sub_epi16(at(x + n), at(x)));
    v = _mm_packus_epi16(v, v);
    __m128i* o = reinterpret_cast<__m128i*>(out + x);
    _mm_storel_epi64(o, _mm_or_si128(_mm_and_si128(_mm_loadl_epi64(o), alpha), _mm_andnot_si128(alpha, v)));
  }
  for (; x < w - n; x++) {
    const __m128i v = div(_mm_sub_epi16(at(x + n), at(x)));
    out[x] = keep_alpha(out[x], uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))));
  }
}

// The ends of one averaged row mirror the nearest averages.
// Four pixels at a time, turned round in the lanes: within each end the
// pixels read and the pixels written never overlap, and the left end is
// done before the right one reads, as one pixel at a time would.
void row_mirror(uint32_t* row, int w, int n) {
  const int half = n / 2;
  auto turned = [](const uint32_t* p) { return _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 0x1B); };
  int k = 0;
  for (; k + 4 <= half; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + half - 4 - k), turned(row + half + k));
  for (; k < half; k++) row[half - 1 - k] = row[half + k];
  int j = 0;
  for (; j + 4 <= half + 1; j += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + w - half - 1 + j), turned(row + w - half - 5 - j));
  for (; j <= half; j++) row[w - half - 1 + j] = row[w - half - 2 - j];
}

uint16_t* row_totals(int w) {
  thread_local std::vector<uint16_t> totals;
  totals.resize(size_t(w + 2) * 4);
  return totals.data();
}

// The horizontal pass over the rows of s into t, each row's ends mirrored
// while it is still in cache (no exchange).
void rows_average(const uint32_t* s, uint32_t* t, int n) {
  const int w = frame_width, h = frame_height;
  const lane_divider div(n);
  uint16_t* q = row_totals(w);
  for (int y = 0; y < h; y++) {
    row_average(s + size_t(y) * w, t + size_t(y) * w, w, n, div, q);
    row_mirror(t + size_t(y) * w, w, n);
  }
}

// The vertical pass: one 16-bit sum per byte of every column (at most
// 255 x 255, which fits), swept down the frame a row at a time, eight lanes
// (two pixels) per step, so every row is read and written in order.
// ready(y) is called before row y of s is first read; ahead(y) names the
// row of t that ready(y) will read, if any.
template <class Ready, class Ahead>
void columns_average(const uint32_t* s, uint32_t* t, int n, Ready ready, Ahead ahead) {
  const int w = frame_width, h = frame_height, half = n / 2;
  const lane_divider div(n);
  const __m128i z = _mm_setzero_si128(), alpha = _mm_set1_epi32(int(0xFF000000u));
  thread_local std::vector<uint16_t> sums;
  sums.assign(size_t(w + 1) / 2 * 8, 0);
  uint16_t* lanes = sums.data();
  const int widths = cpu_lane_bytes();
  auto get = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + i * 8)); };
  auto put = [&](int i, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + i * 8), v); };
  auto load2 = [&](const uint32_t* row, int x) {
    return x + 2 <= w ? _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)), z)
                      : _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(row[x])), z);
  };
  for (int y = 0; y < n; y++) {
    ready(y);
    const uint32_t* row = s + size_t(y) * w;
    const int x0 = widths >= 64 ? column_add_widest(lanes, row, w) : widths >= 32 ? column_add_wide(lanes, row, w) : 0;
    for (int x = x0, i = x0 / 2; x < w; x += 2, i++) put(i, _mm_add_epi16(get(i), load2(row, x)));
  }
  for (int y = 0; y < h - n; y++) {
    ready(y + n);
    const uint32_t* in = s + size_t(y + n) * w;
    const uint32_t* gone = s + size_t(y) * w;
    uint32_t* out = t + size_t(y + half) * w;
    const uint32_t* next = ahead(y + n + 1);
    int x = widths >= 64 ? column_row_widest(lanes, in, gone, out, w, div, next) : 0;
    // After the widest steps the few pixels left need no lines asked for.
    if (widths >= 32) x += column_row_wide(lanes + 4 * x, in + x, gone + x, out + x, w - x, div, x ? nullptr : next);
    int i = x / 2;
    for (; x + 4 <= w; x += 4, i += 2) {
      const __m128i lo = get(i), hi = get(i + 1);
      const __m128i q = _mm_packus_epi16(div(lo), div(hi));
      __m128i* o = reinterpret_cast<__m128i*>(out + x);
      _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), alpha), _mm_andnot_si128(alpha, q)));
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gone + x));
      put(i, _mm_sub_epi16(_mm_add_epi16(lo, _mm_unpacklo_epi8(a, z)), _mm_unpacklo_epi8(b, z)));
      put(i + 1, _mm_sub_epi16(_mm_add_epi16(hi, _mm_unpackhi_epi8(a, z)), _mm_unpackhi_epi8(b, z)));
    }
    for (; x + 2 <= w; x += 2, i++) {
      const __m128i sum = get(i);
      __m128i q = div(sum);
      q = _mm_packus_epi16(q, q);
      __m128i* o = reinterpret_cast<__m128i*>(out + x);
      const __m128i d = _mm_loadl_epi64(o);
      _mm_storel_epi64(o, _mm_or_si128(_mm_and_si128(d, alpha), _mm_andnot_si128(alpha, q)));
      put(i, _mm_sub_epi16(_mm_add_epi16(sum, load2(in, x)), load2(gone, x)));
    }
    if (x < w) {
      const __m128i sum = get(i);
      const __m128i q = div(sum);
      out[x] = keep_alpha(out[x], uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(q, q))));
      put(i, _mm_sub_epi16(_mm_add_epi16(sum, load2(in, x)), load2(gone, x)));
    }
    // A row the top border mirrors is copied there while it is in cache.
    const int top = n - 1 - (y + half);
    if (top >= 0 && top < half) std::memcpy(t + size_t(top) * w, out, size_t(w) * 4);
  }
}

// The borders after the column pass: the top rows whose mirror the sweep
// never wrote (it copies the others as it goes), then the bottom rows.
void columns_mirror(uint32_t* f, int n) {
  const int w = frame_width, h = frame_height, half = n / 2;
  const size_t row = size_t(w) * 4;
  for (int i = 0; i < half; i++)
    if (n - 1 - i >= h - n + half) std::memcpy(f + size_t(i) * w, f + size_t(n - 1 - i) * w, row);
  for (int i = 0; i <= half; i++) {
    const int to = h - 1 - i, from = h - n - 1 + i;
    if (to != from) std::memcpy(f + size_t(to) * w, f + size_t(from) * w, row);
  }
}

}  // namespace

// A box wider than the frame is narrowed to the widest one whose mirrored
// border still lies inside the row (W - 2); too narrow a frame is left alone.
void box_blur_pass1(uint32_t** frame, int n, int slot) {
  if (!spare_pass_ready(frame, slot)) return;
  if (n > frame_width - 2) n = frame_width - 2;
  if (n < 1) return;
  rows_average(*frame, slot_spare_frame[slot], n);
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

void box_blur_pass2(uint32_t** frame, int n, int slot) {
  if (!spare_pass_ready(frame, slot)) return;
  if (n > frame_height - 1) n = frame_height - 1;
  if (n < 1) return;
  columns_average(*frame, slot_spare_frame[slot], n, [](int) {}, [](int) -> const uint32_t* { return nullptr; });
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
  columns_mirror(*frame, n);
}

// Both passes in one sweep down the frame, with the bytes of the two passes
// one after the other: each row is averaged along into the spare frame (and
// its ends mirrored) just before the column sums first read it, while it is
// still in cache. The column pass writes back into the input's rows, all of
// which the row pass has read by then (the output row lies at most n - 1
// rows above the newest averaged row). The spare frame ends up holding the
// row pass, as it would after two exchanges.
void box_blur_pass3(uint32_t** frame, int n, int slot) {
  const int n1 = n > frame_width - 2 ? frame_width - 2 : n, n2 = n > frame_height - 1 ? frame_height - 1 : n;
  if (!spare_pass_ready(frame, slot) || n1 < 1 || n2 < 1) {
    box_blur_pass1(frame, n, slot);
    box_blur_pass2(frame, n, slot);
    return;
  }
  const int w = frame_width;
  uint32_t* in = *frame;
  uint32_t* rows = slot_spare_frame[slot];
  const lane_divider div(n1);
  uint16_t* q = row_totals(w);
  columns_average(rows, in, n2, [&](int y) {
    uint32_t* row = rows + size_t(y) * w;
    row_average(in + size_t(y) * w, row, w, n1, div, q);
    row_mirror(row, w, n1);
  }, [&](int y) -> const uint32_t* { return y < frame_height ? in + size_t(y) * w : nullptr; });
  columns_mirror(in, n2);
}


void box_blur_square(int slot, int r) {
  const int w = frame_width, h = frame_height;
  if (slot < 0 || slot >= SLOT_COUNT || r < 1 || !frame_work || !slot_spare_frame[slot]) return;
  if (frame_work == slot_spare_frame[slot]) return;
  if (2 * r > w || 2 * r > h) return;  // no whole block fits
  const uint32_t* s = frame_work;
  uint32_t* t = slot_spare_frame[slot];
  const uint8_t* table = r <= 16 ? div_tables[r] : nullptr;
  const int area = 4 * r * r;
  auto average = [&](int sum) { return uint32_t(table ? table[sum] : sum / area); };
  for (int y = r; y <= h - r - 1; y++) {
    int sum[3] = {0, 0, 0};
    auto column = [&](int x, int sign) {
      for (int yy = y - r; yy < y + r; yy++) {
        const uint32_t p = s[size_t(yy) * w + x];
        sum[0] += sign * int(p & 255), sum[1] += sign * int(p >> 8 & 255), sum[2] += sign * int(p >> 16 & 255);
      }
    };
    for (int x = 0; x < 2 * r; x++) column(x, 1);
    for (int x = r; x <= w - r - 1; x++) {
      t[size_t(y) * w + x] = average(sum[0]) | average(sum[1]) << 8 | average(sum[2]) << 16;
      if (x + r < w) column(x + r, 1);
      column(x - r, -1);
    }
  }
  swap_buffer_ptrs(&frame_work, &slot_spare_frame[slot]);
}
