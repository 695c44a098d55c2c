// PIXEL SORT: every row sorted in place, as whole pixels read as signed
// 32-bit words or as its pooled bytes after the luma went into the fourth
// byte. Radix and counting sorts give the comparison sort's order (equal
// keys are equal elements) in a few linear passes.
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "draw/frame_convert.h"
#include "posteffects/kernels/kernels.h"

namespace {

// Ascending on unsigned words, LSD radix with 8-bit digits. A digit that
// every word shares (the fourth byte of a layer usually is) needs no pass.
// Neighbouring pixels often share a digit, and a counter bumped again at once
// waits for its own store: the row is cut into four quarters that count and
// move with counters of their own, interleaved, so four bumps are in flight.
// Quarter q's words of a digit value go after quarter q - 1's, which keeps
// the sort stable. The counters of one value lie side by side, so the
// offsets are made four quarters at a time.
void radix_sort_u32(uint32_t* a, uint32_t* tmp, int n) {
  uint32_t all_and = ~0u, all_or = 0;
  for (int i = 0; i < n; i++) all_and &= a[i], all_or |= a[i];
  const uint32_t vary = all_and ^ all_or;
  const int m = n / 4;
  alignas(16) uint32_t count[256 * 4];  // by value, then quarter; then offsets
  uint32_t* from = a;
  uint32_t* to = tmp;
  for (int shift = 0; shift < 32; shift += 8) {
    if (!(vary >> shift & 255)) continue;
    std::memset(count, 0, sizeof count);
    const uint32_t* f0 = from;
    const uint32_t* f1 = from + m;
    const uint32_t* f2 = from + 2 * m;
    const uint32_t* f3 = from + 3 * m;
    auto at = [shift](uint32_t v, int q) { return (v >> shift & 255) * 4 + uint32_t(q); };
    for (int i = 0; i < m; i++) {
      count[at(f0[i], 0)]++, count[at(f1[i], 1)]++;
      count[at(f2[i], 2)]++, count[at(f3[i], 3)]++;
    }
    for (int i = 4 * m; i < n; i++) count[at(from[i], 3)]++;
    // Each value's offsets: the words before it, then its earlier quarters'.
    __m128i total = _mm_setzero_si128();
    for (int k = 0; k < 256; k++) {
      const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(count + 4 * k));
      __m128i upto = _mm_add_epi32(c, _mm_slli_si128(c, 4));
      upto = _mm_add_epi32(upto, _mm_slli_si128(upto, 8));
      _mm_store_si128(reinterpret_cast<__m128i*>(count + 4 * k), _mm_add_epi32(_mm_sub_epi32(upto, c), total));
      total = _mm_add_epi32(total, _mm_shuffle_epi32(upto, 0xFF));
    }
    for (int i = 0; i < m; i++) {
      const uint32_t v0 = f0[i], v1 = f1[i], v2 = f2[i], v3 = f3[i];
      to[count[at(v0, 0)]++] = v0, to[count[at(v1, 1)]++] = v1;
      to[count[at(v2, 2)]++] = v2, to[count[at(v3, 3)]++] = v3;
    }
    for (int i = 4 * m; i < n; i++) to[count[at(from[i], 3)]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) memcpy(a, from, size_t(n) * 4);
}

// Exclusive prefix sums of the 16-bit counters c[0, values), eight at a
// time. With `from_end` set each counter becomes from_end - its sum instead:
// the slot counted down from for words placed from the row's end.
void prefix_counts(uint16_t* c, int values, int from_end) {
  const __m128i end = _mm_set1_epi16(int16_t(from_end));
  __m128i total = _mm_setzero_si128();
  for (int k = 0; k < values; k += 8) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(c + k));
    __m128i upto = _mm_add_epi16(x, _mm_slli_si128(x, 2));
    upto = _mm_add_epi16(upto, _mm_slli_si128(upto, 4));
    upto = _mm_add_epi16(upto, _mm_slli_si128(upto, 8));
    __m128i before = _mm_add_epi16(_mm_sub_epi16(upto, x), total);
    if (from_end >= 0) before = _mm_sub_epi16(end, before);
    _mm_store_si128(reinterpret_cast<__m128i*>(c + k), before);
    total = _mm_add_epi16(total, _mm_shuffle_epi32(_mm_shufflehi_epi16(upto, 0xFF), 0xFF));
  }
}

// Two LSD passes over keys below 2^(2 * kBits), one counter per digit value;
// descending is the ascending order read backwards (equal keys are equal
// words), so the second pass places each key from the row's end. The high
// digits are counted in the first placing pass, which reads every key anyway:
// one load and loop step less per key than a counting loop of their own. The
// loops are a handful of instructions per key, so their steps are unrolled.
template <int kBits, bool kDescending>
void two_passes(uint32_t* a, uint32_t* tmp, int n) {
  constexpr int values = 1 << kBits;
  constexpr uint32_t mask = values - 1;
  alignas(16) uint16_t low_count[values], high_count[values];
  std::memset(low_count, 0, sizeof low_count), std::memset(high_count, 0, sizeof high_count);
#pragma GCC unroll 8
  for (int i = 0; i < n; i++) low_count[a[i] & mask]++;
  prefix_counts(low_count, values, -1);
#pragma GCC unroll 8
  for (int i = 0; i < n; i++) {
    const uint32_t v = a[i];
    tmp[low_count[v & mask]++] = v;
    high_count[v >> kBits]++;
  }
  prefix_counts(high_count, values, kDescending ? n - 1 : -1);
  if (kDescending)
#pragma GCC unroll 8
    for (int i = 0; i < n; i++) a[high_count[tmp[i] >> kBits]--] = tmp[i];
  else
#pragma GCC unroll 8
    for (int i = 0; i < n; i++) a[high_count[tmp[i] >> kBits]++] = tmp[i];
}

// The passes over whole rows that make and undo keys, and the survey of a
// row, are plain lane work: where the machine has 512-bit lanes they take
// sixteen words a step and leave the rest to the 16-byte loops. Each returns
// the first word it did not touch.

// Keys of the varying bits: (word ^ sign) >> count, masked to the span.
__attribute__((target("avx512f,avx512bw"))) int shift_keys_widest(uint32_t* a, int n, uint32_t sign, int count,
                                                                 uint32_t key_mask, const uint32_t* next) {
  const __m512i s = _mm512_set1_epi32(int(sign)), m = _mm512_set1_epi32(int(key_mask));
  const __m128i c = _mm_cvtsi32_si128(count);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    if (next) _mm_prefetch(reinterpret_cast<const char*>(next + i), _MM_HINT_T0);
    const __m512i v = _mm512_xor_si512(_mm512_loadu_si512(a + i), s);
    _mm512_storeu_si512(a + i, _mm512_and_si512(_mm512_maskz_srl_epi32(0xFFFF, v, c), m));
  }
  return i;
}

// The words back from those keys: (key << count) ^ sign | kept.
__attribute__((target("avx512f,avx512bw"))) int unshift_keys_widest(uint32_t* a, int n, uint32_t sign, int count,
                                                                   uint32_t kept) {
  const __m512i s = _mm512_set1_epi32(int(sign)), k = _mm512_set1_epi32(int(kept));
  const __m128i c = _mm_cvtsi32_si128(count);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i v = _mm512_maskz_sll_epi32(0xFFFF, _mm512_loadu_si512(a + i), c);
    _mm512_storeu_si512(a + i, _mm512_or_si512(_mm512_xor_si512(v, s), k));
  }
  return i;
}

// Signed order on words whose varying bits span 17 to 24 (the colours of an
// opaque layer): two LSD passes of half the span each. No quarters: the rows
// this serves seldom repeat a neighbour's word, and the caller keeps the
// others for the quartered passes. Counts fit 16 bits (rows under 65536
// words), so the offsets are made eight at a time. The passes sort keys: each
// word's varying bits brought down to bit 0 (sign bit flipped, so signed
// order is the keys' order), which spares a shift by a count held in a
// register per digit; the bits every word shares go back on at the end.
// False when the row is not one of these.
// next: the row sorted after this one (or null), asked for while the passes
// run in the caches.
bool radix_sort_two_passes(uint32_t* a, uint32_t* tmp, int n, uint32_t vary, uint32_t shared, bool descending,
                           const uint32_t* next) {
  const int lo_b = __builtin_ctz(vary), hi_b = 31 - __builtin_clz(vary), span = hi_b - lo_b + 1;
  if (span <= 16 || span > 24 || n > 65535) return false;
  const __m128i sign = _mm_set1_epi32(hi_b == 31 ? int(0x80000000u) : 0);
  const __m128i count = _mm_cvtsi32_si128(lo_b);
  const __m128i key_mask = _mm_set1_epi32(int((1u << span) - 1));
  const __m128i kept = _mm_set1_epi32(int(shared));
  const uint32_t sign_bit = hi_b == 31 ? 0x80000000u : 0u;
  auto key4 = [&](int at) {
    __m128i* p = reinterpret_cast<__m128i*>(a + at);
    _mm_storeu_si128(p, _mm_and_si128(_mm_srl_epi32(_mm_xor_si128(_mm_loadu_si128(p), sign), count), key_mask));
  };
  const bool widest = cpu_lane_bytes() >= 64;
  int i = widest ? shift_keys_widest(a, n, sign_bit, lo_b, (1u << span) - 1, next) : 0;
  for (; i + 16 <= n; i += 16) {
    if (next) _mm_prefetch(reinterpret_cast<const char*>(next + i), _MM_HINT_T0);
    key4(i), key4(i + 4), key4(i + 8), key4(i + 12);
  }
  for (; i + 4 <= n; i += 4) key4(i);
  for (; i < n; i++) a[i] = ((a[i] ^ sign_bit) >> lo_b) & ((1u << span) - 1);
  switch ((span + 1) / 2 * 2 + descending) {
    case 18: two_passes<9, false>(a, tmp, n); break;
    case 19: two_passes<9, true>(a, tmp, n); break;
    case 20: two_passes<10, false>(a, tmp, n); break;
    case 21: two_passes<10, true>(a, tmp, n); break;
    case 22: two_passes<11, false>(a, tmp, n); break;
    case 23: two_passes<11, true>(a, tmp, n); break;
    case 24: two_passes<12, false>(a, tmp, n); break;
    default: two_passes<12, true>(a, tmp, n); break;
  }
  for (i = widest ? unshift_keys_widest(a, n, sign_bit, lo_b, shared) : 0; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(a + i);
    _mm_storeu_si128(p, _mm_or_si128(_mm_xor_si128(_mm_sll_epi32(_mm_loadu_si128(p), count), sign), kept));
  }
  for (; i < n; i++) a[i] = ((a[i] << lo_b) ^ sign_bit) | shared;
  return true;
}

// Signed order on rows whose bytes each span a short range: each byte less
// the row's least value of it (the sign bit flipped first, so the top byte
// reads in signed order) needs only as many bits as its range, and those
// fields, packed from the low byte up, make keys in the words' order that
// span fewer bits than the bits that vary (a gradient's colour row takes
// 20 bits where 24 vary). Narrower digits mean fewer counters to clear and
// sum per row. Packing moves each field down by 8 x byte - its place; the
// moves never fall as the bytes rise, so fields moving alike go together:
// `groups` runs of fields, each one shift and one mask.
struct packed_fields {
  int span = 0;  // bits of the packed keys
  int groups = 0;
  __m128i least;  // each byte's least value (signed-order bytes)
  int shift[4];
  uint32_t mask[4];  // the group's fields in the packed key
};

packed_fields pack_fields(const uint8_t least[4], const uint8_t most[4]) {
  packed_fields f;
  f.least = _mm_set1_epi32(int(uint32_t(least[0]) | uint32_t(least[1]) << 8 | uint32_t(least[2]) << 16 |
                               uint32_t(least[3]) << 24));
  for (int j = 0; j < 4; j++) {
    const uint32_t range = uint32_t(most[j] - least[j]);
    if (!range) continue;
    const int bits = 32 - __builtin_clz(range), shift = 8 * j - f.span;
    const uint32_t mask = ((1u << bits) - 1) << f.span;
    if (f.groups && f.shift[f.groups - 1] == shift)
      f.mask[f.groups - 1] |= mask;
    else
      f.shift[f.groups] = shift, f.mask[f.groups] = mask, f.groups++;
    f.span += bits;
  }
  return f;
}

// pack_row and unpack_row sixteen words a step (the lane work noted above).
template <int kGroups>
__attribute__((target("avx512f,avx512bw"))) int pack_row_widest(uint32_t* a, int n, const packed_fields& f,
                                                               const uint32_t* next) {
  const __m512i sign = _mm512_set1_epi32(int(0x80000000u)), least = _mm512_set1_epi32(_mm_cvtsi128_si32(f.least));
  __m128i count[4];
  __m512i mask[4];
  for (int g = 0; g < kGroups; g++)
    count[g] = _mm_cvtsi32_si128(f.shift[g]), mask[g] = _mm512_set1_epi32(int(f.mask[g]));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    if (next) _mm_prefetch(reinterpret_cast<const char*>(next + i), _MM_HINT_T0);
    const __m512i y = _mm512_sub_epi8(_mm512_xor_si512(_mm512_loadu_si512(a + i), sign), least);
    __m512i key = _mm512_and_si512(_mm512_maskz_srl_epi32(0xFFFF, y, count[0]), mask[0]);
    for (int g = 1; g < kGroups; g++)
      key = _mm512_or_si512(key, _mm512_and_si512(_mm512_maskz_srl_epi32(0xFFFF, y, count[g]), mask[g]));
    _mm512_storeu_si512(a + i, key);
  }
  return i;
}

template <int kGroups>
__attribute__((target("avx512f,avx512bw"))) int unpack_row_widest(uint32_t* a, int n, const packed_fields& f) {
  const __m512i sign = _mm512_set1_epi32(int(0x80000000u)), least = _mm512_set1_epi32(_mm_cvtsi128_si32(f.least));
  __m128i count[4];
  __m512i mask[4];
  for (int g = 0; g < kGroups; g++)
    count[g] = _mm_cvtsi32_si128(f.shift[g]), mask[g] = _mm512_set1_epi32(int(f.mask[g]));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i key = _mm512_loadu_si512(a + i);
    __m512i y = _mm512_maskz_sll_epi32(0xFFFF, _mm512_and_si512(key, mask[0]), count[0]);
    for (int g = 1; g < kGroups; g++)
      y = _mm512_or_si512(y, _mm512_maskz_sll_epi32(0xFFFF, _mm512_and_si512(key, mask[g]), count[g]));
    _mm512_storeu_si512(a + i, _mm512_xor_si512(_mm512_add_epi8(y, least), sign));
  }
  return i;
}

template <int kGroups>
void pack_row(uint32_t* a, int n, const packed_fields& f, const uint32_t* next) {
  const __m128i sign = _mm_set1_epi32(int(0x80000000u));
  __m128i count[4], mask[4];
  for (int g = 0; g < kGroups; g++) count[g] = _mm_cvtsi32_si128(f.shift[g]), mask[g] = _mm_set1_epi32(int(f.mask[g]));
  auto pack4 = [&](int at) {
    __m128i* p = reinterpret_cast<__m128i*>(a + at);
    const __m128i y = _mm_sub_epi8(_mm_xor_si128(_mm_loadu_si128(p), sign), f.least);
    __m128i key = _mm_and_si128(_mm_srl_epi32(y, count[0]), mask[0]);
    for (int g = 1; g < kGroups; g++) key = _mm_or_si128(key, _mm_and_si128(_mm_srl_epi32(y, count[g]), mask[g]));
    _mm_storeu_si128(p, key);
  };
  int i = cpu_lane_bytes() >= 64 ? pack_row_widest<kGroups>(a, n, f, next) : 0;
  for (; i + 16 <= n; i += 16) {
    if (next) _mm_prefetch(reinterpret_cast<const char*>(next + i), _MM_HINT_T0);
    pack4(i), pack4(i + 4), pack4(i + 8), pack4(i + 12);
  }
  for (; i + 4 <= n; i += 4) pack4(i);
  const uint32_t least = uint32_t(_mm_cvtsi128_si32(f.least));
  for (; i < n; i++) {
    uint32_t y = a[i] ^ 0x80000000u, key = 0;
    // Byte-wise subtraction: every byte is at least its least value.
    for (int j = 0; j < 32; j += 8) y = (y & ~(255u << j)) | (((y >> j & 255) - (least >> j & 255)) << j);
    for (int g = 0; g < kGroups; g++) key |= (y >> f.shift[g]) & f.mask[g];
    a[i] = key;
  }
}

template <int kGroups>
void unpack_row(uint32_t* a, int n, const packed_fields& f) {
  const __m128i sign = _mm_set1_epi32(int(0x80000000u));
  __m128i count[4], mask[4];
  for (int g = 0; g < kGroups; g++) count[g] = _mm_cvtsi32_si128(f.shift[g]), mask[g] = _mm_set1_epi32(int(f.mask[g]));
  int i = cpu_lane_bytes() >= 64 ? unpack_row_widest<kGroups>(a, n, f) : 0;
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(a + i);
    const __m128i key = _mm_loadu_si128(p);
    __m128i y = _mm_sll_epi32(_mm_and_si128(key, mask[0]), count[0]);
    for (int g = 1; g < kGroups; g++) y = _mm_or_si128(y, _mm_sll_epi32(_mm_and_si128(key, mask[g]), count[g]));
    // Each field sits in its byte's low bits: adding the least values back
    // carries into no neighbour.
    _mm_storeu_si128(p, _mm_xor_si128(_mm_add_epi8(y, f.least), sign));
  }
  const uint32_t least = uint32_t(_mm_cvtsi128_si32(f.least));
  for (; i < n; i++) {
    uint32_t y = 0;
    for (int g = 0; g < kGroups; g++) y |= (a[i] & f.mask[g]) << f.shift[g];
    for (int j = 0; j < 32; j += 8) y = (y & ~(255u << j)) | (((y >> j & 255) + (least >> j & 255)) << j & 255u << j);
    a[i] = y ^ 0x80000000u;
  }
}

template <int kBits>
void two_passes_either(uint32_t* a, uint32_t* tmp, int n, bool descending) {
  if (descending)
    two_passes<kBits, true>(a, tmp, n);
  else
    two_passes<kBits, false>(a, tmp, n);
}

// Two LSD passes over the packed keys, digits of half the span (9 bits at
// the least: the passes' shortest form).
template <int kGroups>
void sort_packed(uint32_t* a, uint32_t* tmp, int n, const packed_fields& f, bool descending, const uint32_t* next) {
  pack_row<kGroups>(a, n, f, next);
  switch ((f.span + 1) / 2) {
    case 10: two_passes_either<10>(a, tmp, n, descending); break;
    case 11: two_passes_either<11>(a, tmp, n, descending); break;
    case 12: two_passes_either<12>(a, tmp, n, descending); break;
    default: two_passes_either<9>(a, tmp, n, descending); break;
  }
  unpack_row<kGroups>(a, n, f);
}

// Flips every word of the row (SSE2 lanes, then the rest).
void flip_row(uint32_t* row, int n, uint32_t flip) {
  const __m128i f = _mm_set1_epi32(int(flip));
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i),
                     _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), f));
  for (; i < n; i++) row[i] ^= flip;
}

// The row survey of sort_row_words over words 1.. sixteen a step, folded into
// its 16-byte accumulators: and, or, repeats of the left neighbour and the
// signed-order byte bounds. Returns the first word not read.
__attribute__((target("avx512f,avx512bw"))) int survey_row_widest(const uint32_t* row, int n, __m128i& all_and,
                                                                 __m128i& all_or, __m128i& same, __m128i& least,
                                                                 __m128i& most) {
  const __m512i sign = _mm512_set1_epi32(int(0x80000000u)), one = _mm512_set1_epi32(1);
  __m512i a = _mm512_set1_epi32(-1), o = _mm512_setzero_si512(), r = _mm512_setzero_si512();
  __m512i lo = _mm512_set1_epi8(-1), hi = _mm512_setzero_si512();
  int i = 1;
  for (; i + 16 <= n; i += 16) {
    const __m512i v = _mm512_loadu_si512(row + i);
    r = _mm512_mask_add_epi32(r, _mm512_cmpeq_epi32_mask(v, _mm512_loadu_si512(row + i - 1)), r, one);
    a = _mm512_and_si512(a, v), o = _mm512_or_si512(o, v);
    const __m512i s = _mm512_xor_si512(v, sign);
    lo = _mm512_min_epu8(lo, s), hi = _mm512_max_epu8(hi, s);
  }
  alignas(64) uint32_t lanes[5][16];
  _mm512_store_si512(lanes[0], a), _mm512_store_si512(lanes[1], o), _mm512_store_si512(lanes[2], r);
  _mm512_store_si512(lanes[3], lo), _mm512_store_si512(lanes[4], hi);
  for (int k = 0; k < 16; k += 4) {
    auto part = [&](int j) { return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[j] + k)); };
    all_and = _mm_and_si128(all_and, part(0)), all_or = _mm_or_si128(all_or, part(1));
    same = _mm_add_epi32(same, part(2));
    least = _mm_min_epu8(least, part(3)), most = _mm_max_epu8(most, part(4));
  }
  return i;
}

void sort_row_words(uint32_t* row, uint32_t* tmp, int n, bool descending, const uint32_t* next) {
  // The bits that vary and how often a word repeats its left neighbour, in
  // one pass; flipping changes neither.
  // Also each byte's least and greatest value in signed order (the sign
  // bit flipped).
  const __m128i sign = _mm_set1_epi32(int(0x80000000u));
  __m128i all_and = _mm_set1_epi32(-1), all_or = _mm_setzero_si128(), same = _mm_setzero_si128();
  __m128i least = _mm_set1_epi8(-1), most = _mm_setzero_si128();
  int i = cpu_lane_bytes() >= 64 ? survey_row_widest(row, n, all_and, all_or, same, least, most) : 1;
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    same = _mm_sub_epi32(same, _mm_cmpeq_epi32(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - 1))));
    all_and = _mm_and_si128(all_and, v), all_or = _mm_or_si128(all_or, v);
    const __m128i s = _mm_xor_si128(v, sign);
    least = _mm_min_epu8(least, s), most = _mm_max_epu8(most, s);
  }
  alignas(16) uint32_t lanes[5][4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), all_and);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), all_or);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), same);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[3]), least);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes[4]), most);
  uint32_t and_bits = row[0], or_bits = row[0], repeats = 0;
  for (int k = 0; k < 4; k++) and_bits &= lanes[0][k], or_bits |= lanes[1][k], repeats += lanes[2][k];
  uint8_t lo[4], hi[4];
  for (int j = 0; j < 4; j++) lo[j] = hi[j] = uint8_t((row[0] ^ 0x80000000u) >> 8 * j);
  auto bytes_of = [&](uint32_t s) {
    for (int j = 0; j < 4; j++) {
      const uint8_t b = uint8_t(s >> 8 * j);
      lo[j] = b < lo[j] ? b : lo[j], hi[j] = b > hi[j] ? b : hi[j];
    }
  };
  if (n >= 5)
    for (int k = 0; k < 4; k++) bytes_of(lanes[3][k]), bytes_of(lanes[4][k]);
  for (; i < n; i++) {
    and_bits &= row[i], or_bits |= row[i], repeats += row[i] == row[i - 1];
    bytes_of(row[i] ^ 0x80000000u);
  }
  const uint32_t vary = and_bits ^ or_bits;
  if (!vary) return;  // one word throughout: sorted
  // Runs of one word (flat areas) bump one counter after another in the
  // two-pass form; more than one neighbour in 16 repeating takes the
  // quartered passes.
  if (repeats * 16 < uint32_t(n) && n <= 65535) {
    // Packed fields when their digits are narrower than the varying bits'.
    const packed_fields f = pack_fields(lo, hi);
    const int span = 32 - __builtin_clz(vary) - __builtin_ctz(vary);
    const int packed_digit = (f.span > 17 ? f.span + 1 : 18) / 2, plain_digit = span > 24 ? 99 : (span + 1) / 2;
    if (f.span <= 24 && packed_digit < plain_digit) {
      switch (f.groups) {
        case 1: sort_packed<1>(row, tmp, n, f, descending, next); break;
        case 2: sort_packed<2>(row, tmp, n, f, descending, next); break;
        case 3: sort_packed<3>(row, tmp, n, f, descending, next); break;
        default: sort_packed<4>(row, tmp, n, f, descending, next); break;
      }
      return;
    }
    if (radix_sort_two_passes(row, tmp, n, vary, and_bits, descending, next)) return;
  }
  // Signed order as unsigned: flip the sign bit; descending: flip every bit.
  const uint32_t flip = descending ? 0x7FFFFFFFu : 0x80000000u;
  flip_row(row, n, flip);
  radix_sort_u32(row, tmp, n);
  flip_row(row, n, flip);
}

// The row as runs of each byte value in order, from the counts of each value.
// A run is stored 64 bytes at a time, whole stores only: a store may run up
// to 63 bytes past its run, into the runs still to come, which overwrite it,
// so this stops at the first run whose stores would pass the row's end.
// Returns the first byte not written; k is the next value's place in order.
template <typename Count>
__attribute__((target("avx512f,avx512bw"))) uint8_t* fill_runs_widest(uint8_t* out, const uint8_t* end,
                                                                     const Count* count, int& k, bool descending) {
  for (; k < 256; k++) {
    const int v = descending ? 255 - k : k;
    const ptrdiff_t c = count[v];
    if (end - out < c + 64) break;
    const __m512i b = _mm512_set1_epi8(char(v));
    uint8_t* p = out;
    do {
      _mm512_storeu_si512(p, b);
      p += 64;
    } while (p < out + c);
    out += c;
  }
  return out;
}

// A byte histogram, then the runs. The row is counted as four quarters with
// counters of their own: a value met again a few bytes on (a pixel's
// neighbour often repeats its bytes) bumps another counter instead of waiting
// for its own last store. Runs are stored 16 bytes at a time the same way as
// the 64-byte form does (one short store per run instead of a call), and the
// last runs, whose stores would pass the row's end, are set exactly.
template <typename Count>
void sort_row_bytes_counted(uint8_t* row, int n, bool descending) {
  alignas(16) Count part[4][256];
  alignas(16) Count count[256];
  std::memset(part, 0, sizeof part);
  const int m = n / 4;
  const uint8_t *q0 = row, *q1 = row + m, *q2 = row + 2 * m, *q3 = row + 3 * m;
  for (int i = 0; i < m; i++) part[0][q0[i]]++, part[1][q1[i]]++, part[2][q2[i]]++, part[3][q3[i]]++;
  for (int i = 4 * m; i < n; i++) part[3][row[i]]++;
  for (int v = 0; v < 256; v++) count[v] = Count(part[0][v] + part[1][v] + part[2][v] + part[3][v]);
  uint8_t* out = row;
  const uint8_t* end = row + n;
  int k = 0;
  if (cpu_lane_bytes() >= 64) out = fill_runs_widest(out, end, count, k, descending);
  for (; k < 256; k++) {
    const int v = descending ? 255 - k : k;
    const ptrdiff_t c = count[v];
    if (end - out >= c + 16) {
      const __m128i b = _mm_set1_epi8(char(v));
      uint8_t* p = out;
      do {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b);
        p += 16;
      } while (p < out + c);
    } else if (c) {
      memset(out, v, size_t(c));
    }
    out += c;
  }
}

// 16-bit counters (half the cache lines to clear and sum) where the row's
// bytes fit them.
void sort_row_bytes(uint8_t* row, int n, bool descending) {
  if (n <= 65535)
    sort_row_bytes_counted<uint16_t>(row, n, descending);
  else
    sort_row_bytes_counted<uint32_t>(row, n, descending);
}

}  // namespace

void pfx_pixel_sort_rows(uint32_t* frame, int type) {
  const int w = frame_width, h = frame_height;
  if (!frame || type < 0 || type > 3 || w < 1) return;
  if (type >= 2) {
    mmx_luma_to_alpha(frame);
    for (int y = 0; y < h; y++)
      sort_row_bytes(reinterpret_cast<uint8_t*>(frame + size_t(y) * w), 4 * w, type == 3);
    return;
  }
  // One row of scratch per thread: chains of several slots sort at once.
  thread_local std::vector<uint32_t> tmp;
  if (tmp.size() < size_t(w)) tmp.resize(size_t(w));
  for (int y = 0; y < h; y++) {
    uint32_t* row = frame + size_t(y) * w;
    sort_row_words(row, tmp.data(), w, type == 1, y + 1 < h ? row + w : nullptr);
  }
}
