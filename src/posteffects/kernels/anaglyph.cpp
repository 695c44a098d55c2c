// ANAGLYPH: the frame in grey, each pixel spreading its grey sideways, into
// the blue bytes on its left and the red bytes on its right, over a distance
// that grows with its brightness; later pixels of a row win.
//
// The literal spread writes up to 640 bytes per pixel; here each byte takes
// its last writer directly. With d the distance of pixel x, a blue byte q
// (left of the row's last column) is written by the pixels x >= q with
// d >= max(x - q, 1), the last being the largest such x; a red byte q (not
// the last column) by the pixels x < q with d >= q - x + 1, the last being
// the nearest. The last column receives nothing: its own pixel stops left of
// itself and no pixel's right end passes it.
//
// The distance grows with the grey, so "d >= k" is "grey >= the least grey
// whose distance reaches k". Short distances are settled sixteen bytes at a
// time, one offset k after another from the winners' side, until every
// byte of the block has met its winner.
// Long ones sweep the row: blue takes a running maximum of the pixels listed
// at their left ends, red a stack of the pixels still reaching on.
#include <emmintrin.h>
#include <immintrin.h>

#include <cstring>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

// The offsets one pass of lanes settles; longer reaches sweep.
constexpr int LANE_REACH_MAX = 32;
// Zero bytes around a row of greys: reads at any offset up to the reach and
// a whole 64-byte block past the row's end land on them.
constexpr int PAD = LANE_REACH_MAX + 16;
constexpr int TAIL = LANE_REACH_MAX + 64;
// The far form's words around a row: a window of 64 read at any column of
// the row, and the grey left of column 0, land on them.
constexpr int FAR_PAD = 64;
// A left end no column reaches (the far form's 16-bit words).
constexpr int16_t NEVER = 0x7FFF;

struct row_scratch {
  std::vector<uint8_t> grey;   // PAD zeros, the row's greys, TAIL zeros
  std::vector<uint32_t> last;  // sweep: the largest pixel listed at each left end
  std::vector<int32_t> place;  // sweep: each pixel's listing place
  std::vector<uint32_t> listed;  // sweep: each pixel's listing
  std::vector<uint32_t> line;  // sweep: the red candidates still reaching on
  std::vector<uint8_t> red;
  std::vector<int16_t> ends;   // far form: FAR_PAD words, the row's suffix minima, FAR_PAD + 32 words
  std::vector<int16_t> greys;  // far form: the same places, the row's greys as words
  void size(int w) {
    grey.assign(size_t(PAD) + size_t(w) + TAIL, 0);
    const size_t words = size_t(FAR_PAD) + (size_t(w) + 31) / 32 * 32 + FAR_PAD + 32;
    ends.assign(words, NEVER), greys.assign(words, 0);
    // Lanes read whole blocks of 16 places and columns.
    const size_t blocks = (size_t(w) + 16) / 16 * 16;
    last.resize(blocks), place.resize(size_t(w)), listed.resize(size_t(w)), line.resize(size_t(w) + 1);
    red.resize(blocks);
  }
};

// The greys (B + G + R) / 3 of one row, as bytes and, when asked, as 32-bit
// words.
void grey_row(const uint32_t* in, int w, uint8_t* g8, int32_t* g32) {
  const __m128i low = _mm_set1_epi32(0xFF), pairs = _mm_set1_epi32(0x00FF00FF), ones = _mm_set1_epi16(1);
  // s / 3 = (s x 43691) >> 17 for every sum up to 765.
  const __m128i third = _mm_set1_epi32(43691);
  auto four = [&](const uint32_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i s = _mm_add_epi32(_mm_madd_epi16(_mm_and_si128(v, pairs), ones), _mm_and_si128(_mm_srli_epi32(v, 8), low));
    return _mm_srli_epi32(_mm_mulhi_epu16(s, third), 1);
  };
  const bool streamed = g32 && (reinterpret_cast<uintptr_t>(g32) & 15) == 0;
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m128i a = four(in + x), b = four(in + x + 4), c = four(in + x + 8), d = four(in + x + 12);
    if (streamed) {
      // No one reads the grey plane within the frame: its lines skip the
      // caches rather than be fetched only to be overwritten.
      _mm_stream_si128(reinterpret_cast<__m128i*>(g32 + x), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(g32 + x + 4), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(g32 + x + 8), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(g32 + x + 12), d);
    } else if (g32) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(g32 + x), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(g32 + x + 4), b);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(g32 + x + 8), c);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(g32 + x + 12), d);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g8 + x),
                     _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
  }
  for (; x < w; x++) {
    const uint32_t p = in[x];
    const int g = int(((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)) / 3);
    g8[x] = uint8_t(g);
    if (g32) g32[x] = g;
  }
}

// Sixteen pixels from their blue and red bytes (green and the fourth byte
// 0) at out[at ..], the row's last block cut at w. Whole blocks go straight
// to the row, not through a copy.
inline void weave16(uint32_t* out, int at, int w, __m128i blue, __m128i red) {
  const __m128i z = _mm_setzero_si128();
  const __m128i b0 = _mm_unpacklo_epi8(blue, z), b1 = _mm_unpackhi_epi8(blue, z);
  const __m128i r0 = _mm_unpacklo_epi8(red, z), r1 = _mm_unpackhi_epi8(red, z);
  const __m128i p[4] = {_mm_unpacklo_epi16(b0, r0), _mm_unpackhi_epi16(b0, r0), _mm_unpacklo_epi16(b1, r1),
                        _mm_unpackhi_epi16(b1, r1)};
  if (at + 16 <= w) {
    for (int k = 0; k < 4; k++) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 4 * k), p[k]);
  } else {
    alignas(16) uint32_t px[16];
    for (int k = 0; k < 4; k++) _mm_store_si128(reinterpret_cast<__m128i*>(px + 4 * k), p[k]);
    std::memcpy(out + at, px, size_t(w - at) * 4);
  }
}

// Blue byte q takes the grey of the farthest pixel at or right of it
// that reaches it; red the nearest left of it. least[k]: the least grey
// reaching k, for k = 1 .. reach (1 to LANE_REACH_MAX; the caller clears a
// row nothing reaches).
// next: the row read after this one (or null), asked for a line per block.
void lanes_row(const uint8_t* g, int w, int reach, const uint8_t* least, uint32_t* out, const uint32_t* next) {
  __m128i at_least[LANE_REACH_MAX + 2];
  for (int k = 1; k <= reach; k++) at_least[k] = _mm_set1_epi8(char(least[k]));
  const __m128i z = _mm_setzero_si128();
  // The winning offset is the first one met from the winners' side: lanes
  // not yet settled where v >= t take v and are settled. A block stops once
  // all its lanes are: red's nearest neighbour mostly reaches, and blue's
  // far offsets settle the brighter lanes.
  auto first = [](__m128i& got, __m128i& settled, __m128i v, __m128i t) {
    const __m128i take = _mm_cmpeq_epi8(_mm_max_epu8(v, t), v);
    got = _mm_or_si128(got, _mm_and_si128(_mm_andnot_si128(settled, take), v));
    settled = _mm_or_si128(settled, take);
    return _mm_movemask_epi8(settled) == 0xFFFF;
  };
  for (int q = 0; q < w; q += 16) {
    if (next) _mm_prefetch(reinterpret_cast<const char*>(next + q), _MM_HINT_T0);
    __m128i blue = z, red = z, settled = z;
    // Blue: offsets right, the farthest first; offset 0 needs d >= 1.
    for (int k = reach; k >= 0; k--)
      if (first(blue, settled, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + q + k)), at_least[k > 0 ? k : 1]))
        break;
    // Red: offsets left, the nearest first; offset k needs d >= k + 1.
    settled = z;
    for (int k = 1; k < reach; k++)
      if (first(red, settled, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + q - k)), at_least[k + 1])) break;
    weave16(out, q, w, blue, red);
  }
  out[w - 1] = 0;
}

// Lanes of got where v >= t take v.
__attribute__((target("avx2"))) inline __m256i over(__m256i got, __m256i v, __m256i t) {
  return _mm256_blendv_epi8(got, v, _mm256_cmpeq_epi8(_mm256_max_epu8(v, t), v));
}

// lanes_row's bytes, thirty-two at a time on processors with 32-byte lanes.
// Wide blocks settle every offset instead of stopping once settled: with
// twice the bytes per step the early stop's mispredicted exits cost more than
// the few steps it saves. Offsets run from the losers' side, each reaching
// pixel overwriting the one before, so the winner is the one left.
__attribute__((target("avx2"))) void lanes_row_wide(const uint8_t* g, int w, int reach, const uint8_t* least,
                                                     uint32_t* out, const uint32_t* next) {
  __m256i at_least[LANE_REACH_MAX + 2];
  for (int k = 1; k <= reach; k++) at_least[k] = _mm256_set1_epi8(char(least[k]));
  const __m256i z = _mm256_setzero_si256();
  for (int q = 0; q < w; q += 32) {
    if (next) {
      _mm_prefetch(reinterpret_cast<const char*>(next + q), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(next + q + 16), _MM_HINT_T0);
    }
    // Blue: offsets right, the nearest first; offset 0 needs d >= 1.
    __m256i blue = over(z, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + q)), at_least[1]);
    for (int k = 1; k <= reach; k++)
      blue = over(blue, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + q + k)), at_least[k]);
    // Red: offsets left, the farthest first; offset k needs d >= k + 1.
    __m256i red = z;
    for (int k = reach - 1; k >= 1; k--)
      red = over(red, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g + q - k)), at_least[k + 1]);
    const __m256i b0 = _mm256_unpacklo_epi8(blue, z), b1 = _mm256_unpackhi_epi8(blue, z);
    const __m256i r0 = _mm256_unpacklo_epi8(red, z), r1 = _mm256_unpackhi_epi8(red, z);
    // Within each 16-byte half: pixels 0-3, 4-7, 8-11, 12-15 of that half.
    const __m256i p0 = _mm256_unpacklo_epi16(b0, r0), p1 = _mm256_unpackhi_epi16(b0, r0);
    const __m256i p2 = _mm256_unpacklo_epi16(b1, r1), p3 = _mm256_unpackhi_epi16(b1, r1);
    const __m256i px[4] = {_mm256_permute2x128_si256(p0, p1, 0x20), _mm256_permute2x128_si256(p2, p3, 0x20),
                           _mm256_permute2x128_si256(p0, p1, 0x31), _mm256_permute2x128_si256(p2, p3, 0x31)};
    if (q + 32 <= w) {
      for (int k = 0; k < 4; k++) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + q + 8 * k), px[k]);
    } else {
      alignas(32) uint32_t tail[32];
      for (int k = 0; k < 4; k++) _mm256_store_si256(reinterpret_cast<__m256i*>(tail + 8 * k), px[k]);
      std::memcpy(out + q, tail, size_t(w - q) * 4);
    }
  }
  out[w - 1] = 0;
}

// 128-bit quarters of a and b by the shuffle's picks. The unmasked
// shuffle's header form reads an undefined register (a false
// maybe-uninitialized warning); masking all lanes in is the same step.
#define gather4(a, b, picks) _mm512_maskz_shuffle_i64x2(0xFF, a, b, picks)

// lanes_row's bytes, sixty-four at a time where the processor has 64-byte
// lanes: a byte mask picks the reaching lanes, one step each.
__attribute__((target("avx512f,avx512bw"))) void lanes_row_widest(const uint8_t* g, int w, int reach,
                                                                  const uint8_t* least, uint32_t* out,
                                                                  const uint32_t* next) {
  __m512i at_least[LANE_REACH_MAX + 2];
  for (int k = 1; k <= reach; k++) at_least[k] = _mm512_set1_epi8(char(least[k]));
  const __m512i z = _mm512_setzero_si512();
  for (int q = 0; q < w; q += 64) {
    if (next)
      for (int k = 0; k < 64; k += 16) _mm_prefetch(reinterpret_cast<const char*>(next + q + k), _MM_HINT_T0);
    // Blue: offsets right, the nearest first; offset 0 needs d >= 1.
    __m512i v = _mm512_loadu_si512(g + q);
    __m512i blue = _mm512_maskz_mov_epi8(_mm512_cmpge_epu8_mask(v, at_least[1]), v);
    for (int k = 1; k <= reach; k++) {
      v = _mm512_loadu_si512(g + q + k);
      blue = _mm512_mask_mov_epi8(blue, _mm512_cmpge_epu8_mask(v, at_least[k]), v);
    }
    // Red: offsets left, the farthest first; offset k needs d >= k + 1.
    __m512i red = z;
    for (int k = reach - 1; k >= 1; k--) {
      v = _mm512_loadu_si512(g + q - k);
      red = _mm512_mask_mov_epi8(red, _mm512_cmpge_epu8_mask(v, at_least[k + 1]), v);
    }
    const __m512i b0 = _mm512_unpacklo_epi8(blue, z), b1 = _mm512_unpackhi_epi8(blue, z);
    const __m512i r0 = _mm512_unpacklo_epi8(red, z), r1 = _mm512_unpackhi_epi8(red, z);
    // Within each 16-byte quarter: pixels 0-3, 4-7, 8-11, 12-15 of that
    // quarter; the quarters then gathered in pixel order.
    const __m512i p0 = _mm512_unpacklo_epi16(b0, r0), p1 = _mm512_unpackhi_epi16(b0, r0);
    const __m512i p2 = _mm512_unpacklo_epi16(b1, r1), p3 = _mm512_unpackhi_epi16(b1, r1);
    const __m512i lo01 = gather4(p0, p1, 0x44), lo23 = gather4(p2, p3, 0x44);
    const __m512i hi01 = gather4(p0, p1, 0xEE), hi23 = gather4(p2, p3, 0xEE);
    const __m512i px[4] = {gather4(lo01, lo23, 0x88), gather4(lo01, lo23, 0xDD),
                           gather4(hi01, hi23, 0x88), gather4(hi01, hi23, 0xDD)};
    if (q + 64 <= w) {
      for (int k = 0; k < 4; k++) _mm512_storeu_si512(out + q + 16 * k, px[k]);
    } else {
      alignas(64) uint32_t tail[64];
      for (int k = 0; k < 4; k++) _mm512_store_si512(tail + 16 * k, px[k]);
      std::memcpy(out + q, tail, size_t(w - q) * 4);
    }
  }
  out[w - 1] = 0;
}
#undef gather4

// Listings are words below 2^31 with bit 23 set or 0, so they read as
// positive floats (none tiny, none infinite) in the words' order: the float
// maximum takes one step where a 32-bit one takes four on this instruction
// set.
constexpr uint32_t LISTED = 1u << 23;

// Each lane the largest of itself and the lanes before it.
inline __m128 running_max4(__m128 v) {
  v = _mm_max_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)));
  return _mm_max_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8)));
}

// Red byte q takes the nearest pixel left of q still reaching it, from a
// stack of the pixels still reaching on; red[0 .. w) of the scratch.
void red_row(const uint8_t* g, int w, const int* reach, uint8_t reach_two, row_scratch& rs) {
  uint32_t* const line = rs.line.data();
  uint8_t* const red = rs.red.data();
  // A pixel's last red column << 8 | grey; a pixel reaching nothing red
  // ends at 0, before every column it could be asked about. The bottom of
  // the stack (x = w) reaches past every column and carries grey 0.
  auto entry = [&](uint32_t x) -> uint32_t {
    if (x >= uint32_t(w)) return 0xFFFFFF00u;
    const int right = int(x) + reach[g[x]], e = (right < w - 1 ? right : w - 1) - 1;
    return uint32_t(e > 0 ? e : 0) << 8 | g[x];
  };
  // The stack holds pixels; its top and the top's entry stay in registers,
  // so the loop never waits on its own stores. Pixel q - 1 joins when its
  // last red column is q or later; a pixel reaching 2 or more always does,
  // and is then the top: a block of 16 columns whose left neighbours all do
  // is taken whole.
  uint32_t top = uint32_t(w), top_entry = entry(top);
  int below = 0;
  const __m128i two = _mm_set1_epi8(char(reach_two));
  const __m128i step4 = _mm_set1_epi32(4);
  red[0] = 0;
  int q = 1;
  while (q < w - 1) {
    if (q + 16 <= w - 1) {
      const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + q - 1));
      if (reach_two && _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(left, two), left)) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(red + q), left);
        // The old top, then pixels q - 1 .. q + 13; q + 14 is the new top.
        line[below] = top;
        __m128i xs = _mm_add_epi32(_mm_set1_epi32(q - 1), _mm_setr_epi32(0, 1, 2, 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + below + 1), xs), xs = _mm_add_epi32(xs, step4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + below + 5), xs), xs = _mm_add_epi32(xs, step4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + below + 9), xs), xs = _mm_add_epi32(xs, step4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + below + 13), xs);
        top = uint32_t(q + 14), top_entry = entry(top);
        below += 16;
        q += 16;
        continue;
      }
    }
    const int end = q + 16 < w - 1 ? q + 16 : w - 1;
    for (; q < end; q++) {
      const uint32_t e = entry(uint32_t(q - 1));
      line[below] = top;
      if ((e >> 8) >= uint32_t(q)) below++, top = uint32_t(q - 1), top_entry = e;
      while ((top_entry >> 8) < uint32_t(q)) top = line[--below], top_entry = entry(top);
      red[q] = uint8_t(top_entry);
    }
  }
  red[w - 1] = 0;
}

// The same bytes for any reach. Pixels are listed as x << 8 | grey, so the
// largest listed carries its grey along. Blue byte q takes the largest
// pixel listed at a left end at or before q when that pixel lies at or right
// of q: a running maximum, made sixteen columns at a time in lanes. Red byte
// q takes the nearest pixel left of q still reaching it, from a stack of the
// pixels still reaching on.
// level: the level the distances come from; next: the row read after this
// one (or null), asked for while this one spreads.
void sweep_row(const uint8_t* g, int w, int level, const int* reach, uint8_t reach_two, row_scratch& rs, uint32_t* out,
               const uint32_t* next) {
  uint32_t* const last = rs.last.data();
  const uint8_t* const red = rs.red.data();
  // Every pixel that writes is listed at its left end, the others at w,
  // where no column looks; an empty place holds 0, below every pixel but
  // the first. The places from w on are cleared too: the lanes read them.
  std::memset(last, 0, rs.last.size() * sizeof(uint32_t));
  int x = 0;
  if (level <= 32767) {
    // Places and listings made eight columns at a time, then stored one by
    // one (later pixels over earlier ones), the loop only moving words. With
    // level = 255a + b, level x g / 255 is a x g plus b x g / 255, and
    // b x g / 255 = (b x g + 1) x 257 >> 16 for every b x g up to 65790.
    int32_t* const place = rs.place.data();
    uint32_t* const listed = rs.listed.data();
    const __m128i listed_at = _mm_set1_epi32(int(LISTED));
    const __m128i a = _mm_set1_epi16(int16_t(level / 255)), b = _mm_set1_epi16(int16_t(level % 255));
    const __m128i one = _mm_set1_epi16(1), k257 = _mm_set1_epi16(257), z = _mm_setzero_si128();
    const __m128i widest = _mm_set1_epi16(int16_t(w < 32767 ? w : 32767)), past = _mm_set1_epi32(w);
    for (; x + 8 <= w; x += 8) {
      if (next && !(x & 15)) _mm_prefetch(reinterpret_cast<const char*>(next + x), _MM_HINT_T0);
      const __m128i grey = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(g + x)), z);
      __m128i d = _mm_add_epi16(_mm_mullo_epi16(grey, a), _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(grey, b), one), k257));
      d = _mm_min_epi16(d, widest);
      const __m128i cols = _mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3));
      auto places4 = [&](__m128i d4, __m128i c) {
        const __m128i left = _mm_sub_epi32(c, d4);
        const __m128i none = _mm_cmpeq_epi32(d4, z);
        const __m128i at = _mm_andnot_si128(_mm_srai_epi32(left, 31), left);
        return _mm_or_si128(_mm_andnot_si128(none, at), _mm_and_si128(none, past));
      };
      _mm_storeu_si128(reinterpret_cast<__m128i*>(place + x), places4(_mm_unpacklo_epi16(d, z), cols));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(place + x + 4),
                       places4(_mm_unpackhi_epi16(d, z), _mm_add_epi32(cols, _mm_set1_epi32(4))));
      auto listed4 = [&](__m128i grey4, __m128i c) {
        return _mm_add_epi32(_mm_or_si128(_mm_slli_epi32(c, 8), grey4), listed_at);
      };
      _mm_storeu_si128(reinterpret_cast<__m128i*>(listed + x), listed4(_mm_unpacklo_epi16(grey, z), cols));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(listed + x + 4),
                       listed4(_mm_unpackhi_epi16(grey, z), _mm_add_epi32(cols, _mm_set1_epi32(4))));
    }
    for (int k = 0; k < x; k++) last[place[k]] = listed[k];
  } else if (next) {
    for (int k = 0; k < w; k += 16) _mm_prefetch(reinterpret_cast<const char*>(next + k), _MM_HINT_T0);
  }
  for (; x < w; x++) {
    const int d = reach[g[x]], left = x - d;
    last[d > 0 ? (left > 0 ? left : 0) : w] = (uint32_t(x) << 8 | g[x]) + LISTED;
  }
  red_row(g, w, reach, reach_two, rs);
  // Blue from the running maximum, sixteen columns at a time, woven with
  // red into the row.
  const __m128i low = _mm_set1_epi32(0xFF);
  __m128 carry = _mm_setzero_ps();
  const __m128i lanes = _mm_setr_epi32(LISTED, LISTED + 256, LISTED + 512, LISTED + 768);
  // Lanes of columns x.. whose pixel lies left of the column take 0.
  auto blue4 = [&](__m128 m, int x) {
    const __m128i listed = _mm_castps_si128(m);
    const __m128i short_of = _mm_cmpgt_epi32(_mm_add_epi32(_mm_set1_epi32(x << 8), lanes), listed);
    return _mm_andnot_si128(short_of, _mm_and_si128(listed, low));
  };
  for (x = 0; x < w; x += 16) {
    const float* at = reinterpret_cast<const float*>(last + x);
    __m128 a = running_max4(_mm_loadu_ps(at)), b = running_max4(_mm_loadu_ps(at + 4));
    __m128 c = running_max4(_mm_loadu_ps(at + 8)), d = running_max4(_mm_loadu_ps(at + 12));
    b = _mm_max_ps(b, _mm_shuffle_ps(a, a, 0xFF));
    c = _mm_max_ps(c, _mm_shuffle_ps(b, b, 0xFF));
    d = _mm_max_ps(d, _mm_shuffle_ps(c, c, 0xFF));
    a = _mm_max_ps(a, carry), b = _mm_max_ps(b, carry), c = _mm_max_ps(c, carry), d = _mm_max_ps(d, carry);
    carry = _mm_shuffle_ps(d, d, 0xFF);
    const __m128i ab = _mm_packs_epi32(blue4(a, x), blue4(b, x + 4));
    const __m128i cd = _mm_packs_epi32(blue4(c, x + 8), blue4(d, x + 12));
    const __m128i bl = _mm_packus_epi16(ab, cd);
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + x));
    weave16(out, x, w, bl, r);
  }
  out[w - 1] = 0;  // the last column receives nothing
}

// The far reaches sixty-four bytes wide, 16-bit words thirty-two to a step.
// With left end L(x) = x - d for a pixel of d >= 1 (NEVER for d = 0) and S
// the minimum of L over x and every column right of it, S never falls along
// the row, and blue byte q takes the largest pixel with S <= q when that
// pixel lies at or right of q: a search in the sorted S instead of a listing
// per pixel.

// Lanes lo .. hi - 1 of 32 (either end may lie outside them).
inline __mmask32 lanes_within(int lo, int hi) {
  lo = lo < 0 ? 0 : lo > 32 ? 32 : lo, hi = hi < lo ? lo : hi > 32 ? 32 : hi;
  return __mmask32(((uint64_t(1) << hi) - 1) & ~((uint64_t(1) << lo) - 1));
}

// The greys (B + G + R) / 3 of sixteen pixels, as 32-bit words.
__attribute__((target("avx512f,avx512bw"))) inline __m512i grey16(__m512i p) {
  const __m512i s = _mm512_add_epi32(_mm512_madd_epi16(_mm512_and_si512(p, _mm512_set1_epi32(0x00FF00FF)), _mm512_set1_epi16(1)),
                                     _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, p, 8), _mm512_set1_epi32(0xFF)));
  // s / 3 = (s x 43691) >> 17 for every sum up to 765.
  return _mm512_maskz_srli_epi32(0xFFFF, _mm512_mulhi_epu16(s, _mm512_set1_epi32(43691)), 1);
}

// The row's greys and S, right to left (a running minimum from the right),
// and the grey plane's row when asked. level = 255a + b, as in the sweep.
__attribute__((target("avx512f,avx512bw"))) void far_ends_row(const uint32_t* in, int w, int level, int32_t* g32,
                                                              int16_t* ends, int16_t* greys) {
  const __m512i iota = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                        12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i never = _mm512_set1_epi16(NEVER), zero = _mm512_setzero_si512();
  const __m512i ones = _mm512_set1_epi16(1), k257 = _mm512_set1_epi16(257);
  // Words 0, 2, .. 62 of two registers: the greys of 32 pixels in order.
  const __m512i even = _mm512_add_epi16(iota, iota);
  const __m512i a = _mm512_set1_epi16(int16_t(level / 255)), b = _mm512_set1_epi16(int16_t(level % 255));
  const __m512i widest = _mm512_set1_epi16(int16_t(w < 32767 ? w : 32767));
  __m512i next_to[5];  // lane i + 1, 2, 4, 8, 16, past lane 31 from the second source
  for (int k = 0; k < 5; k++) next_to[k] = _mm512_add_epi16(iota, _mm512_set1_epi16(int16_t(1 << k)));
  // Steps start on the 64-byte lines of the grey plane (of the row read
  // without one), so whole halves stream and reads split no line; columns
  // left of 0 and from w on are dead lanes.
  const int lead = int(reinterpret_cast<uintptr_t>(g32 ? static_cast<const void*>(g32) : in) >> 2 & 15);
  __m512i carry = never;
  for (int x0 = (w - 1 + lead) / 32 * 32 - lead; x0 > -32; x0 -= 32) {
    const __mmask32 live = lanes_within(-x0, w - x0);
    const __mmask16 live0 = __mmask16(live), live1 = __mmask16(live >> 16);
    const __m512i g0 = grey16(_mm512_maskz_loadu_epi32(live0, in + x0));
    const __m512i g1 = grey16(_mm512_maskz_loadu_epi32(live1, in + x0 + 16));
    if (g32) {
      // No one reads the grey plane within the frame: its whole lines skip
      // the caches rather than be fetched only to be overwritten.
      if (live0 == 0xFFFF) _mm512_stream_si512(reinterpret_cast<__m512i*>(g32 + x0), g0);
      else _mm512_mask_storeu_epi32(g32 + x0, live0, g0);
      if (live1 == 0xFFFF) _mm512_stream_si512(reinterpret_cast<__m512i*>(g32 + x0 + 16), g1);
      else _mm512_mask_storeu_epi32(g32 + x0 + 16, live1, g1);
    }
    const __m512i g = _mm512_permutex2var_epi16(g0, even, g1);
    _mm512_storeu_si512(greys + x0, g);
    __m512i d = _mm512_add_epi16(_mm512_mullo_epi16(g, a),
                                 _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(g, b), ones), k257));
    d = _mm512_min_epi16(d, widest);
    __m512i left = _mm512_sub_epi16(_mm512_add_epi16(_mm512_set1_epi16(int16_t(x0)), iota), d);
    left = _mm512_mask_mov_epi16(left, _mm512_testn_epi16_mask(d, d) | ~live, never);
    left = _mm512_min_epi16(left, _mm512_permutex2var_epi16(left, next_to[0], never));
    left = _mm512_min_epi16(left, _mm512_permutex2var_epi16(left, next_to[1], never));
    left = _mm512_min_epi16(left, _mm512_permutex2var_epi16(left, next_to[2], never));
    left = _mm512_min_epi16(left, _mm512_permutex2var_epi16(left, next_to[3], never));
    left = _mm512_min_epi16(left, _mm512_permutex2var_epi16(left, next_to[4], never));
    left = _mm512_min_epi16(left, carry);
    carry = _mm512_permutexvar_epi16(zero, left);
    _mm512_storeu_si512(ends + x0, left);
  }
}

// One step of the search: lanes whose count c is followed by `step` more S
// at or below q take them.
template <int step>
__attribute__((target("avx512f,avx512bw"))) inline __m512i halve(__m512i c, __m512i s0, __m512i s1, __m512i q) {
  const __m512i probe = _mm512_permutex2var_epi16(s0, _mm512_add_epi16(c, _mm512_set1_epi16(step - 1)), s1);
  return _mm512_mask_add_epi16(c, _mm512_cmple_epi16_mask(probe, q), c, _mm512_set1_epi16(step));
}

// One step of 32 columns from q0: blue by the search in S from the pixel
// at, red from the left neighbour where it reaches 2 (it is then the
// nearest that reaches; short marks the columns where it does not), woven
// into the row. Returns the next step's at: the largest pixel with S <=
// q0 + 31, or at. edge: the step holds columns left of 1 or from w - 1 on.
template <bool edge>
__attribute__((target("avx512f,avx512bw"))) inline int far_step(const int16_t* ends, const int16_t* greys, int w,
                                                                 int q0, int at, __m512i two, uint32_t* out,
                                                                 __mmask32& short_of) {
  const __m512i iota = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                        12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // Pixel i of a step: blue word i and red word i; then the same for 16 + i.
  const __m512i weave0 = _mm512_set_epi16(47, 15, 46, 14, 45, 13, 44, 12, 43, 11, 42, 10, 41, 9, 40, 8, 39, 7, 38, 6,
                                          37, 5, 36, 4, 35, 3, 34, 2, 33, 1, 32, 0);
  const __m512i weave1 = _mm512_add_epi16(weave0, _mm512_set1_epi16(16));
  // Columns that can take a byte: 0 .. w - 2.
  const __mmask32 reached = edge ? lanes_within(-q0, w - 1 - q0) : ~__mmask32(0);
  const __m512i q = _mm512_add_epi16(_mm512_set1_epi16(int16_t(q0)), iota);
  __m512i blue = _mm512_setzero_si512();
  __mmask32 open = reached;
  for (;;) {
    const __m512i s0 = _mm512_loadu_si512(ends + at), s1 = _mm512_loadu_si512(ends + at + 32);
    // c: how many of the window's 64 S are <= q, by halves.
    __m512i c = _mm512_maskz_mov_epi16(_mm512_cmple_epi16_mask(_mm512_set1_epi16(ends[at + 31]), q),
                                       _mm512_set1_epi16(32));
    c = halve<16>(c, s0, s1, q), c = halve<8>(c, s0, s1, q), c = halve<4>(c, s0, s1, q);
    c = halve<2>(c, s0, s1, q), c = halve<1>(c, s0, s1, q);
    // Columns at or past the window's last S: their pixel lies further on.
    const __mmask32 further = _mm512_mask_cmple_epi16_mask(open, _mm512_set1_epi16(ends[at + 63]), q);
    // c - 1 from at: the pixel, when it lies at or right of the column.
    const __m512i pixel = _mm512_add_epi16(_mm512_set1_epi16(int16_t(at - 1)), c);
    const __mmask32 take = _mm512_mask_cmpge_epi16_mask(open & ~further, pixel, q);
    const __m512i g0 = _mm512_loadu_si512(greys + at), g1 = _mm512_loadu_si512(greys + at + 32);
    blue = _mm512_mask_mov_epi16(blue, take, _mm512_permutex2var_epi16(g0, _mm512_sub_epi16(c, _mm512_set1_epi16(1)), g1));
    if (!further) {
      const __m512i last = _mm512_set1_epi16(int16_t(q0 + 31));
      const int below = __builtin_popcount(_mm512_cmple_epi16_mask(s0, last)) +
                        __builtin_popcount(_mm512_cmple_epi16_mask(s1, last));
      at = below > 0 ? at + below - 1 : at;
      break;
    }
    open = further;
    at += 63;
  }
  const __m512i left = _mm512_loadu_si512(greys + q0 - 1);
  const __mmask32 red_from = edge ? reached & ~lanes_within(-q0, 1 - q0) : ~__mmask32(0);  // column 0 takes none
  const __mmask32 near = _mm512_mask_cmpge_epu16_mask(red_from, left, two);
  short_of |= red_from & ~near;
  const __m512i red = _mm512_maskz_mov_epi16(near, left);
  const __m512i p0 = _mm512_permutex2var_epi16(blue, weave0, red), p1 = _mm512_permutex2var_epi16(blue, weave1, red);
  if (edge) {
    const __mmask32 live = lanes_within(-q0, w - q0);
    _mm512_mask_storeu_epi32(out + q0, __mmask16(live), p0);
    _mm512_mask_storeu_epi32(out + q0 + 16, __mmask16(live >> 16), p1);
  } else {
    _mm512_storeu_si512(out + q0, p0);
    _mm512_storeu_si512(out + q0 + 16, p1);
  }
  return at;
}

// The far form's row from its S and greys. False when some column's left
// neighbour falls short of 2: the caller then takes red from the stack.
// reach_two: the least grey reaching 2 (some grey does when reaches are
// long).
__attribute__((target("avx512f,avx512bw"))) bool far_row(const int16_t* ends, const int16_t* greys, int w,
                                                         uint8_t reach_two, uint32_t* out, const uint32_t* next) {
  const __m512i two = _mm512_set1_epi16(reach_two);
  __mmask32 short_of = 0;
  // Steps start on the row's 64-byte lines: columns left of 0 and from w on
  // are dead lanes. Steps wholly within 1 .. w - 2 need no lane masks.
  const int lead = int(reinterpret_cast<uintptr_t>(out) >> 2 & 15);
  int at = 0;  // the largest pixel with S below the step's first column, or 0
  for (int q0 = -lead; q0 < w; q0 += 32) {
    if (next) {
      _mm_prefetch(reinterpret_cast<const char*>(next + q0), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(next + q0 + 16), _MM_HINT_T0);
    }
    if (q0 >= 1 && q0 + 32 <= w - 1)
      at = far_step<false>(ends, greys, w, q0, at, two, out, short_of);
    else
      at = far_step<true>(ends, greys, w, q0, at, two, out, short_of);
  }
  return !short_of;
}

// The far form's rows whose red comes from the stack: the row's greys as
// bytes for it, then its red bytes into the row's words, a step of lanes at
// a time rather than a byte at a time.
__attribute__((target("avx512f,avx512bw"))) void grey_bytes_of_words(const int16_t* greys, uint8_t* g8, int w) {
  int x = 0;
  for (; x + 32 <= w; x += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(g8 + x),
                        _mm512_maskz_cvtepi16_epi8(~__mmask32(0), _mm512_loadu_si512(greys + x)));
  for (; x < w; x++) g8[x] = uint8_t(greys[x]);
}

__attribute__((target("avx512f,avx512bw"))) void red_into_row(const uint8_t* red, uint32_t* out, int w) {
  const __m512i low = _mm512_set1_epi32(0xFFFF);
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m512i r = _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + x)));
    const __m512i o = _mm512_and_si512(_mm512_loadu_si512(out + x), low);
    _mm512_storeu_si512(out + x, _mm512_or_si512(o, _mm512_maskz_slli_epi32(0xFFFF, r, 16)));
  }
  for (; x < w; x++) out[x] = (out[x] & 0xFFFFu) | uint32_t(red[x]) << 16;
}

}  // namespace

void anaglyph_kernel(uint32_t** frame, uint8_t slot, int level) {
  if (!frame || !*frame || slot >= SLOT_COUNT || !slot_spare_frame[slot] || slot_spare_frame[slot] == *frame) return;
  const int w = frame_width, h = frame_height;
  if (w < 1 || h < 1) return;
  if (level < 0) level = 0;  // a negative level spreads nothing
  const uint32_t* s = *frame;
  int32_t* grey = reinterpret_cast<int32_t*>(slot_spare_frame2[slot]);
  uint32_t* t = slot_spare_frame[slot];
  if (grey == reinterpret_cast<int32_t*>(t) || grey == reinterpret_cast<const int32_t*>(s)) grey = nullptr;
  // The distance of every grey; one of W or more reaches both ends of any
  // row, as W does.
  int reach[256];
  for (int g = 0; g < 256; g++) {
    const int64_t d = int64_t(level) * g / 255;
    reach[g] = d < w ? int(d) : w;
  }
  const int longest = reach[255];
  const bool lanes = longest <= LANE_REACH_MAX;
  uint8_t least[LANE_REACH_MAX + 2] = {};
  if (lanes)
    for (int k = 1, g = 0; k <= longest; k++) {
      while (reach[g] < k) g++;
      least[k] = uint8_t(g);
    }
  // The least grey reaching 2 or more (0: none does).
  uint8_t reach_two = 0;
  for (int g = 255; g >= 1 && reach[g] >= 2; g--) reach_two = uint8_t(g);
  const int lane_bytes = cpu_lane_bytes();
  thread_local row_scratch scratch;
  scratch.size(w);
  // Plain pointers: every use of a thread-local goes through its wrapper.
  uint8_t* const g8 = scratch.grey.data() + PAD;
  int16_t* const ends = scratch.ends.data() + FAR_PAD;
  int16_t* const greys = scratch.greys.data() + FAR_PAD;
  // Long reaches in 64-byte lanes search the row's sorted left ends; their
  // distances are made in 16-bit words up to level 32767.
  const bool far = !lanes && lane_bytes >= 64 && level <= 32767;
  for (int y = 0; y < h; y++) {
    const uint32_t* in = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    // The next row is asked for while this one spreads in the caches, a
    // line at a time where the spread goes block by block.
    const uint32_t* next = y + 1 < h ? in + w : nullptr;
    if (far) {
      far_ends_row(in, w, level, grey ? grey + size_t(y) * w : nullptr, ends, greys);
      if (!far_row(ends, greys, w, reach_two, out, next)) {
        // Some column's left neighbour falls short: red from the stack.
        grey_bytes_of_words(greys, g8, w);
        red_row(g8, w, reach, reach_two, scratch);
        red_into_row(scratch.red.data(), out, w);
      }
      continue;
    }
    grey_row(in, w, g8, grey ? grey + size_t(y) * w : nullptr);
    if (lanes && longest < 1) {
      std::memset(out, 0, size_t(w) * 4);  // no pixel reaches another: no pixel writes
    } else if (lanes && lane_bytes >= 64) {
      lanes_row_widest(g8, w, longest, least, out, next);
    } else if (lanes && lane_bytes >= 32) {
      lanes_row_wide(g8, w, longest, least, out, next);
    } else if (lanes) {
      lanes_row(g8, w, longest, least, out, next);
    } else {
      sweep_row(g8, w, level, reach, reach_two, scratch, out, next);
    }
  }
  _mm_sfence();  // the streamed grey plane is complete before the frame is handed on
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}
