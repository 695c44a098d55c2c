// BLUR: every pixel the plain average of a fixed set of its neighbours (the
// pixel itself excluded), tap counts a power of two so the average is a
// shift; and the border mirror that fills what no average reached.
#include <immintrin.h>

#include <cstring>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

struct tap {
  int8_t dy, dx;
};

// The six neighbourhoods. 5x5 a: the eight neighbours, the four at distance
// two along the axes and the four at (+-1, +-2); 7x7 and 9x9 spread their
// taps over rings further out (9x9 below, as column sums).
constexpr tap TAPS_3A[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
constexpr tap TAPS_3B[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
constexpr tap TAPS_5B[] = {{0, -2}, {0, 2}, {-2, 0}, {2, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
constexpr tap TAPS_5A[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1},  {1, -1}, {1, 0},  {1, 1},
                           {0, -2},  {0, 2},  {-2, 0}, {2, 0},  {-1, -2}, {1, -2}, {-1, 2}, {1, 2}};
constexpr tap TAPS_7[] = {{0, -3}, {0, 3},  {-3, 0}, {3, 0},  {-3, -3}, {-3, 3}, {3, -3}, {3, 3},
                          {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {-2, -1}, {-2, 1}, {2, -1}, {2, 1}};

// The wider forms keep the even and the odd bytes of each pixel apart in
// 16-bit lanes (a mask and a shift instead of widening shuffles): the tap
// counts are powers of two and the shift their exponent, so every average
// fits back in its byte and the two halves join with a shift and an or.
// Each returns the first pixel it left.
template <size_t N>
__attribute__((target("avx2"))) int blur_taps_wide(const uint32_t* in, uint32_t* out, int x, int end,
                                                   const ptrdiff_t (&offset)[N], int shift) {
  const __m256i even = _mm256_set1_epi16(0x00FF);
  const __m128i sh = _mm_cvtsi32_si128(shift);
  for (; x + 8 <= end; x += 8) {
    __m256i lo = _mm256_setzero_si256(), hi = lo;
    for (size_t k = 0; k < N; k++) {
      const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x + offset[k]));
      lo = _mm256_add_epi16(lo, _mm256_and_si256(p, even));
      hi = _mm256_add_epi16(hi, _mm256_srli_epi16(p, 8));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        _mm256_or_si256(_mm256_srl_epi16(lo, sh), _mm256_slli_epi16(_mm256_srl_epi16(hi, sh), 8)));
  }
  return x;
}

template <size_t N>
__attribute__((target("avx512f,avx512bw,avx512vl"))) int blur_taps_widest(const uint32_t* in, uint32_t* out, int x,
                                                                          int end, const ptrdiff_t (&offset)[N],
                                                                          int shift) {
  const __m512i even = _mm512_set1_epi16(0x00FF);
  const __m128i sh = _mm_cvtsi32_si128(shift);
  for (; x + 16 <= end; x += 16) {
    __m512i lo = _mm512_setzero_si512(), hi = lo;
    for (size_t k = 0; k < N; k++) {
      const __m512i p = _mm512_loadu_si512(in + x + offset[k]);
      lo = _mm512_add_epi16(lo, _mm512_and_si512(p, even));
      hi = _mm512_add_epi16(hi, _mm512_srli_epi16(p, 8));
    }
    _mm512_storeu_si512(out + x, _mm512_or_si512(_mm512_srl_epi16(lo, sh), _mm512_slli_epi16(_mm512_srl_epi16(hi, sh), 8)));
  }
  return x;
}

template <size_t N>
void blur_taps(uint32_t** frame, uint8_t slot, const tap (&taps)[N], int radius, int shift) {
  if (!frame || !*frame || slot >= SLOT_COUNT || !slot_spare_frame[slot] || *frame == slot_spare_frame[slot]) return;
  const int w = frame_width, h = frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  ptrdiff_t offset[N];
  for (size_t k = 0; k < N; k++) offset[k] = ptrdiff_t(taps[k].dy) * w + taps[k].dx;
  const __m128i z = _mm_setzero_si128(), sh = _mm_cvtsi32_si128(shift);
  const int lanes = cpu_lane_bytes();
  for (int y = radius; y < h - radius; y++) {
    const uint32_t* in = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    int x = radius;
    if (lanes >= 64) x = blur_taps_widest(in, out, x, w - radius, offset, shift);
    if (lanes >= 32) x = blur_taps_wide(in, out, x, w - radius, offset, shift);
    for (; x + 4 <= w - radius; x += 4) {
      __m128i lo = z, hi = z;
      for (size_t k = 0; k < N; k++) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + offset[k]));
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(p, z));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(p, z));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(_mm_srl_epi16(lo, sh), _mm_srl_epi16(hi, sh)));
    }
    for (; x < w - radius; x++) {
      __m128i sum = z;
      for (size_t k = 0; k < N; k++) sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(in[x + offset[k]])), z));
      out[x] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_srl_epi16(sum, sh), z)));
    }
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

// The 9x9 neighbourhood again, as column sums: its taps fall in five
// columns sets, one per horizontal offset,
//   dx = +-4: dy in {-4, -2, 0, 2, 4}      (a)
//   dx = +-2: dy in {-4, -1, 0, 1, 4}      (b)
//   dx = +-1: dy in {-1, 0, 1}             (c)
//   dx =   0: dy in {-4, -2, -1, 1, 2, 4}  (d)
// so each pixel of a row is loaded seven times instead of thirty-two, and
// the sums are the same integers added in another order. The column sums
// of two pixels (eight 16-bit lanes) at q are made once and go straight into
// the running totals of the pairs they reach: a into q - 4 and q + 4, b into
// q - 2 and q + 2, d into q, and c, one pixel on (the pair q - 1, q), into
// q - 2 and q. The pair at q - 4 is then whole.
struct column_sums {
  __m128i a, b, c, d;
};

inline __m128i widen_pair(const uint32_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
inline __m128i widen_low(const uint32_t* p) {
  return _mm_unpacklo_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
inline __m128i widen_high(const uint32_t* p) {
  return _mm_unpackhi_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
inline __m128i widen_one(const uint32_t* p) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(*p)), _mm_setzero_si128());
}

template <__m128i (*Widen)(const uint32_t*)>
inline column_sums columns_at(const uint32_t* p, ptrdiff_t w) {
  const __m128i m4 = Widen(p - 4 * w), m2 = Widen(p - 2 * w), m1 = Widen(p - w);
  const __m128i p0 = Widen(p), p1 = Widen(p + w), p2 = Widen(p + 2 * w), p4 = Widen(p + 4 * w);
  const __m128i q4 = _mm_add_epi16(m4, p4), q2 = _mm_add_epi16(m2, p2), q1 = _mm_add_epi16(m1, p1);
  const __m128i base = _mm_add_epi16(q4, p0);
  return {_mm_add_epi16(base, q2), _mm_add_epi16(base, q1), _mm_add_epi16(q1, p0),
          _mm_add_epi16(_mm_add_epi16(q4, q2), q1)};
}

// The high pixel of lo and the low pixel of hi: the pair one pixel on.
inline __m128i middle(__m128i lo, __m128i hi) {
  return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(lo), _mm_castsi128_pd(hi), 1));
}

// Pairs of a row from x on, while the taps of two pixels stay inside it;
// returns the first pixel not written.
int blur9x9_row_pairs(const uint32_t* r0, uint32_t* out, ptrdiff_t W, int w) {
  const __m128i z = _mm_setzero_si128();
  int x = 4;
  if (w < 10) return x;
  // Running totals of the pairs at q - 4, q - 2, q and q + 2; c of q - 2.
  __m128i t4 = z, t2 = z, t0 = z, u2 = z, c_before = z;
  auto step = [&](const column_sums& p, int q) {
    t4 = _mm_add_epi16(t4, p.a);
    if (q >= 8) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + q - 4), _mm_packus_epi16(_mm_srli_epi16(t4, 5), z));
      x = q - 2;
    }
    const __m128i e = middle(c_before, p.c);
    t4 = _mm_add_epi16(t2, _mm_add_epi16(p.b, e));
    t2 = _mm_add_epi16(t0, _mm_add_epi16(p.d, e));
    t0 = _mm_add_epi16(u2, p.b);
    u2 = p.a;
    c_before = p.c;
  };
  // Four pixels a load: the low and the high pair of each row.
  int q = 0;
  for (; q + 4 <= w; q += 4) {
    const column_sums p[2] = {columns_at<widen_low>(r0 + q, W), columns_at<widen_high>(r0 + q, W)};
    step(p[0], q);
    step(p[1], q + 2);
  }
  if (q + 2 <= w) step(columns_at<widen_pair>(r0 + q, W), q);
  return x;
}

// The same sums four pixels a register where the machine has 256-bit lanes:
// a, b, c and d of the group at q (pixels q .. q + 3) are made once; the
// group's total is a of the groups either side, b two pixels either side
// (the middle of two groups), c one pixel either side (half of a middle
// again) and its own d. Groups are loaded while all four pixels are inside
// the row and a group is whole once the next one is loaded; returns the
// first pixel not written.
// (Macros: a lambda would not take this function's wider target.)
__attribute__((target("avx2"))) int blur9x9_row_wide(const uint32_t* r0, uint32_t* out, ptrdiff_t W, int w) {
#define WIDE_AT(p) _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))
#define WIDE_COLUMNS(p, a, b, c, d)                                                                  \
  do {                                                                                               \
    const __m256i m4 = WIDE_AT((p) - 4 * W), m2 = WIDE_AT((p) - 2 * W), m1 = WIDE_AT((p) - W);      \
    const __m256i p0 = WIDE_AT(p), p1 = WIDE_AT((p) + W), p2 = WIDE_AT((p) + 2 * W);                \
    const __m256i p4 = WIDE_AT((p) + 4 * W);                                                         \
    const __m256i q4 = _mm256_add_epi16(m4, p4), q2 = _mm256_add_epi16(m2, p2);                      \
    const __m256i q1 = _mm256_add_epi16(m1, p1), base = _mm256_add_epi16(q4, p0);                    \
    a = _mm256_add_epi16(base, q2);                                                                  \
    b = _mm256_add_epi16(base, q1);                                                                  \
    c = _mm256_add_epi16(q1, p0);                                                                    \
    d = _mm256_add_epi16(_mm256_add_epi16(q4, q2), q1);                                              \
  } while (0)
  const int groups = w / 4;
  if (groups < 3) return 4;
  __m256i a0, b0, c0, d0, a1, b1, c1, d1;
  WIDE_COLUMNS(r0, a0, b0, c0, d0);
  (void)d0;  // the first group is only ever a neighbour
  WIDE_COLUMNS(r0 + 4, a1, b1, c1, d1);
  // The group at 4 (pixels 4 .. 7), all but what the group after it adds.
  __m256i mid_b = _mm256_permute2x128_si256(b0, b1, 0x21), mid_c = _mm256_permute2x128_si256(c0, c1, 0x21);
  __m256i part = _mm256_add_epi16(_mm256_add_epi16(a0, mid_b),
                                  _mm256_add_epi16(_mm256_alignr_epi8(c1, mid_c, 8), d1));
  __m256i a_before = a1, c_before = c1;
  int g = 2;
  for (; g < groups; g++) {
    __m256i a, b, c, d;
    WIDE_COLUMNS(r0 + 4 * g, a, b, c, d);
    mid_b = _mm256_permute2x128_si256(b1, b, 0x21);
    mid_c = _mm256_permute2x128_si256(c_before, c, 0x21);
    const __m256i total = _mm256_add_epi16(_mm256_add_epi16(part, a),
                                           _mm256_add_epi16(mid_b, _mm256_alignr_epi8(mid_c, c_before, 8)));
    const __m256i px = _mm256_packus_epi16(_mm256_srli_epi16(total, 5), _mm256_setzero_si256());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * g - 4),
                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(px, 0x08)));
    part = _mm256_add_epi16(_mm256_add_epi16(a_before, mid_b), _mm256_add_epi16(_mm256_alignr_epi8(c, mid_c, 8), d));
    a_before = a, b1 = b, c_before = c;
  }
#undef WIDE_COLUMNS
#undef WIDE_AT
  return 4 * g - 4;
}

// Sixteen pixels a group where the machine has 512-bit lanes. The odd bytes
// of each pixel are shifted into 16-bit lanes of their own; the even ones are
// summed in the pixel's 16-bit lanes as they are and freed of the odd bytes
// at the end (no widening shuffles). A pixel is one 32-bit lane of each half,
// so a tap's horizontal offset is one lane shift across two neighbouring
// groups, six a half for sixteen pixels (widened to a 64-bit lane a pixel,
// eight pixels needed as many shifts, and shuffles to widen besides). A
// group's total is finished when the group after it is loaded: part holds
// what the group before and the group itself give, the next group adds the
// rest. Masked loads and stores keep the groups at the row's ends inside it;
// only pixels 4 .. w - 5 are stored. Two rows at a time share the rows they
// both read (ten rows for two instead of seven for one).
struct split_columns {
  __m512i a, b, c, d;
};

#define BLUR9_SPLIT __attribute__((target("avx512f,avx512bw,avx512vl,prfchw"), always_inline)) inline

BLUR9_SPLIT split_columns split_sums(__m512i m4, __m512i m2, __m512i m1, __m512i p0, __m512i p1, __m512i p2,
                                     __m512i p4) {
  const __m512i q4 = _mm512_add_epi16(m4, p4), q2 = _mm512_add_epi16(m2, p2);
  const __m512i q1 = _mm512_add_epi16(m1, p1), base = _mm512_add_epi16(q4, p0);
  return {_mm512_add_epi16(base, q2), _mm512_add_epi16(base, q1), _mm512_add_epi16(q1, p0),
          _mm512_add_epi16(_mm512_add_epi16(q4, q2), q1)};
}

// Lane i of the result is lane i + K of the pair of groups g, n.
template <int K>
BLUR9_SPLIT __m512i split_from(__m512i n, __m512i g) {
  return _mm512_maskz_alignr_epi32(0xFFFF, n, g, K);
}

// The total of the group g, given its part and the group n after it; part
// becomes n's, g becomes n.
BLUR9_SPLIT __m512i split_total(__m512i& part, split_columns& g, const split_columns& n) {
  const __m512i total = _mm512_add_epi16(_mm512_add_epi16(part, split_from<4>(n.a, g.a)),
                                         _mm512_add_epi16(split_from<2>(n.b, g.b), split_from<1>(n.c, g.c)));
  part = _mm512_add_epi16(_mm512_add_epi16(split_from<12>(n.a, g.a), split_from<14>(n.b, g.b)),
                          _mm512_add_epi16(split_from<15>(n.c, g.c), n.d));
  g = n;
  return total;
}

// The sums of the group at p (pixels inside m): s0 of the first row, s1 of
// the second, each even and odd half.
template <int Rows>
BLUR9_SPLIT void split_load(const uint32_t* p, ptrdiff_t W, __mmask16 m, split_columns& s0e, split_columns& s0o,
                            split_columns& s1e, split_columns& s1o) {
#define SPLIT_ROW(r)                                                       \
  const __m512i e##r = _mm512_maskz_loadu_epi32(m, p + ((r) - 4) * W); \
  const __m512i o##r = _mm512_srli_epi16(e##r, 8)
  SPLIT_ROW(0);
  SPLIT_ROW(2);
  SPLIT_ROW(3);
  SPLIT_ROW(4);
  SPLIT_ROW(5);
  SPLIT_ROW(6);
  SPLIT_ROW(8);
  s0e = split_sums(e0, e2, e3, e4, e5, e6, e8);
  s0o = split_sums(o0, o2, o3, o4, o5, o6, o8);
  if constexpr (Rows == 2) {
    SPLIT_ROW(1);
    SPLIT_ROW(7);
    SPLIT_ROW(9);
    s1e = split_sums(e1, e3, e4, e5, e6, e7, e9);
    s1o = split_sums(o1, o3, o4, o5, o6, o7, o9);
  }
#undef SPLIT_ROW
}

// Pixels of group k inside [from, to).
inline __mmask16 split_inside(int from, int to, int k) {
  int lo = from - 16 * k, hi = to - 16 * k;
  lo = lo < 0 ? 0 : lo > 16 ? 16 : lo;
  hi = hi < 0 ? 0 : hi > 16 ? 16 : hi;
  return __mmask16(hi > lo ? ((1u << hi) - 1) & ~((1u << lo) - 1) : 0);
}

// The bytes of sixteen pixels from their totals: the even half summed whole
// 16-bit lanes (the odd byte in) modulo 2^16, which is the even bytes' total
// plus 256 times the odd total, so taking the latter out leaves the even total
// exact (at most 32 x 255, as the odd one, so every average fits its byte).
BLUR9_SPLIT void split_store(uint32_t* out, __mmask16 m, __m512i whole_total, __m512i odd_total) {
  const __m512i odd = _mm512_set1_epi16(int16_t(0xFF00));
  const __m512i even_total = _mm512_sub_epi16(whole_total, _mm512_slli_epi16(odd_total, 8));
  _mm512_mask_storeu_epi32(out, m, _mm512_ternarylogic_epi32(_mm512_srli_epi16(even_total, 5),
                                                              _mm512_slli_epi16(odd_total, 3), odd, 0xF8));  // a | b & c
}

template <int Rows>
__attribute__((target("avx512f,avx512bw,avx512vl,prfchw"))) void blur9x9_rows_split(const uint32_t* r0, uint32_t* out,
                                                                              ptrdiff_t W, int w) {
  const __m512i z = _mm512_setzero_si512();
  const split_columns zero = {z, z, z, z};
  const int groups = (w + 15) / 16;
  // Groups and parts of the first and second row, even and odd halves.
  split_columns g0e = zero, g0o = zero, g1e = zero, g1o = zero;
  __m512i p0e = z, p0o = z, p1e = z, p1o = z;
  // Step k loads group k (nothing past the last) and finishes group k - 1.
  for (int k = 0; k <= groups; k++) {
    split_columns n0e = zero, n0o = zero, n1e = zero, n1o = zero;
    if (k < groups) {
      split_load<Rows>(r0 + 16 * k, W, split_inside(0, w, k), n0e, n0o, n1e, n1o);
      // Of the rows read only the newest (below the window of the pair
      // before) come from memory, and the output rows are seldom in cache.
      // Their lines are asked for a pair of rows ahead, for the next pair
      // (its two new rows and its two output rows), 1 KB on from this
      // group: the whole sweep of a pair lies between asking and use, and
      // 2 KB ahead on the same rows left the loads waiting all the same.
      const uint32_t* ahead = r0 + 16 * k + 256 + 6 * W;
      uint32_t* out_ahead = out + 16 * k + 256 + 2 * W;
      _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
      __builtin_prefetch(out_ahead, 1);
      if constexpr (Rows == 2) {
        _mm_prefetch(reinterpret_cast<const char*>(ahead + W), _MM_HINT_T0);
        __builtin_prefetch(out_ahead + W, 1);
      }
    }
    const __mmask16 store = split_inside(4, w - 4, k - 1);
    const __m512i t0e = split_total(p0e, g0e, n0e), t0o = split_total(p0o, g0o, n0o);
    if (k) split_store(out + 16 * (k - 1), store, t0e, t0o);
    if constexpr (Rows == 2) {
      const __m512i t1e = split_total(p1e, g1e, n1e), t1o = split_total(p1o, g1o, n1o);
      if (k) split_store(out + W + 16 * (k - 1), store, t1e, t1o);
    }
  }
}
#undef BLUR9_SPLIT



void blur9x9_columns(uint32_t** frame, uint8_t slot) {
  if (!frame || !*frame || slot >= SLOT_COUNT || !slot_spare_frame[slot] || *frame == slot_spare_frame[slot]) return;
  const int w = frame_width, h = frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  const ptrdiff_t W = w;
  const __m128i z = _mm_setzero_si128();
  const int lanes = cpu_lane_bytes();
  int y = 4;
  if (lanes == 64 && w >= 9) {
    for (; y + 1 < h - 4; y += 2) blur9x9_rows_split<2>(s + size_t(y) * w, t + size_t(y) * w, W, w);
    if (y < h - 4) blur9x9_rows_split<1>(s + size_t(y) * w, t + size_t(y) * w, W, w);
    y = h;
  }
  for (; y < h - 4; y++) {
    const uint32_t* r0 = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    int x = lanes == 32 ? blur9x9_row_wide(r0, out, W, w) : blur9x9_row_pairs(r0, out, W, w);
    // A few pixels are left (or a frame too narrow for a pair).
    for (; x < w - 4; x++) {
      const uint32_t* c = r0 + x;
      const __m128i v = _mm_add_epi16(
          _mm_add_epi16(_mm_add_epi16(columns_at<widen_one>(c - 4, W).a, columns_at<widen_one>(c + 4, W).a),
                        _mm_add_epi16(columns_at<widen_one>(c - 2, W).b, columns_at<widen_one>(c + 2, W).b)),
          _mm_add_epi16(_mm_add_epi16(columns_at<widen_one>(c - 1, W).c, columns_at<widen_one>(c + 1, W).c),
                        columns_at<widen_one>(c, W).d));
      out[x] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(v, 5), z)));
    }
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

}  // namespace

void blur3x3_a(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_3A, 1, 2); }
void blur3x3_b(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_3B, 1, 3); }
void blur5x5_b(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_5B, 2, 3); }
void blur5x5_a(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_5A, 2, 4); }
void blur7x7(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_7, 3, 4); }
void blur9x9(uint32_t** frame, uint8_t slot) { blur9x9_columns(frame, slot); }


void frame_border_mirror(uint32_t* frame, int n) {
  const int w = frame_width, h = frame_height;
  if (!frame) return;
  // A border wider than half the frame would reflect rows from outside it.
  if (n > w / 2) n = w / 2;
  if (n > h / 2) n = h / 2;
  if (n <= 0) return;
  const size_t run = size_t(w - 2 * n) * 4;
  for (int i = 0; i < n; i++) {
    if (run) {
      std::memcpy(frame + size_t(i) * w + n, frame + size_t(2 * n - 1 - i) * w + n, run);
      std::memcpy(frame + size_t(h - 1 - i) * w + n, frame + size_t(h - 2 * n + i) * w + n, run);
    }
  }
  for (int y = 0; y < h; y++) {
    uint32_t* row = frame + size_t(y) * w;
    for (int i = 0; i < n; i++) {
      row[i] = row[2 * n - 1 - i];
      row[w - 1 - i] = row[w - 2 * n + i];
    }
  }
}
