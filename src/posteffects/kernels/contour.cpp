// COUNTOUR: a pixel (or channel byte) lies on a contour when its neighbours
// are not all on one side of some level of a ladder. The contour picture is
// drawn on black in the slot's spare frame, which keeps it after the call
// (later effects read that frame's bytes); mode 0 then exchanges it with the
// frame, modes 1 and 2 add it to the frame or take it away, in the same pass.
//
// Rather than one sweep per level, each value is first turned into its band:
// the number of ladder levels below it, floor((v - 1) / step) (0 for 0).
// Some level L has min <= L < max over the neighbours exactly when the
// largest neighbour lies in a higher band than the smallest, that is when the
// neighbours' bands are not all equal. The copies are the same.
//
// Neighbours are taken in the frame's pixel order (p - 1, p + 1, p - W,
// p + W), so a row's end meets the next row's start; the pixels p from W + 1
// to N - W - 2 are the ones whose four neighbours all lie in the frame.
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

// floor(max(v - 1, 0) / step) in 16-bit lanes for v <= 767 and step 1..765:
// a multiply by floor(65535 / step) falls short of the quotient by at most
// one, which the remainder then corrects.
struct bander {
  int step;
  __m128i m, d, d_less_1;
  explicit bander(int s)
      : step(s), m(_mm_set1_epi16(short(uint16_t(65535 / s)))), d(_mm_set1_epi16(short(s))),
        d_less_1(_mm_set1_epi16(short(s - 1))) {}
  __m128i lanes(__m128i v) const {
    const __m128i x = _mm_subs_epu16(v, _mm_set1_epi16(1));
    const __m128i q = _mm_mulhi_epu16(x, m);
    const __m128i r = _mm_sub_epi16(x, _mm_mullo_epi16(q, d));
    return _mm_sub_epi16(q, _mm_cmpgt_epi16(r, d_less_1));
  }
  int one(int v) const { return v > 0 ? (v - 1) / step : 0; }
};

// The same bands 32 lanes at once.
struct bander_widest {
  __m512i m, d, d_less_1;
  __attribute__((target("avx512f,avx512bw"))) explicit bander_widest(int s)
      : m(_mm512_set1_epi16(short(uint16_t(65535 / s)))), d(_mm512_set1_epi16(short(s))),
        d_less_1(_mm512_set1_epi16(short(s - 1))) {}
  __attribute__((target("avx512f,avx512bw"))) __m512i lanes(__m512i v) const {
    const __m512i x = _mm512_subs_epu16(v, _mm512_set1_epi16(1));
    const __m512i q = _mm512_mulhi_epu16(x, m);
    const __m512i r = _mm512_sub_epi16(x, _mm512_mullo_epi16(q, d));
    return _mm512_mask_add_epi16(q, _mm512_cmpgt_epi16_mask(r, d_less_1), q, _mm512_set1_epi16(1));
  }
};

__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i combine_widest(__m512i pixel, __m512i contour,
                                                                                   uint8_t mode) {
  return mode == 1 ? _mm512_adds_epu8(pixel, contour) : _mm512_subs_epu8(pixel, contour);
}

// Modes 1 and 2 write the frame as well as the spare frame.
inline bool combines(uint8_t mode) { return mode == 1 || mode == 2; }

// The contour c of the 16 pixels at s: into the spare frame at c_out (whole
// cache lines written around the cache when stream), and in modes 1 and 2
// combined with the pixels into the frame at o (o may be s).
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void put_widest(
    const uint32_t* s, uint32_t* c_out, uint32_t* o, __m512i c, uint8_t mode, bool stream) {
  if (stream)
    _mm512_stream_si512(reinterpret_cast<__m512i*>(c_out), c);
  else
    _mm512_storeu_si512(c_out, c);
  if (combines(mode)) _mm512_storeu_si512(o, combine_widest(_mm512_loadu_si512(s), c, mode));
}

// The same for the pixels of mask alone: a chunk's first pixels, up to the
// spare frame's next cache line. Each pixel is written once, as the frame's
// may be the pixel read.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void put_head_widest(
    const uint32_t* s, uint32_t* c_out, uint32_t* o, __m512i c, uint8_t mode, __mmask16 mask) {
  _mm512_mask_storeu_epi32(c_out, mask, c);
  if (combines(mode)) _mm512_mask_storeu_epi32(o, mask, combine_widest(_mm512_loadu_si512(s), c, mode));
}

// The spare frame's pixels before its next cache line.
inline int64_t to_line(const uint32_t* p) { return int64_t(-(reinterpret_cast<uintptr_t>(p) >> 2) & 15); }

// Pixel byte sums' bands 32 pixels a step, a byte each (a step of at least 3
// leaves no band above 254); returns the first pixel left.
// (The compiler's 512-bit shifts and narrowing start from a register left
// undefined on purpose, which its flow analysis reports as unset.)
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw,avx512vl"))) int64_t edge_bands_widest(const uint32_t* p, uint8_t* q,
                                                                               int64_t count, int step) {
  const bander_widest band(step);
  const __m512i lo = _mm512_set1_epi32(0xFF);
  int64_t i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i sums[2];
    for (int k = 0; k < 2; k++) {
      const __m512i v = _mm512_loadu_si512(p + i + 16 * k);
      const __m512i s = _mm512_add_epi32(
          _mm512_add_epi32(_mm512_and_si512(v, lo), _mm512_and_si512(_mm512_srli_epi32(v, 8), lo)),
          _mm512_and_si512(_mm512_srli_epi32(v, 16), lo));
      sums[k] = _mm512_cvtepi32_epi16(s);
    }
    const __m512i both = _mm512_inserti64x4(_mm512_castsi256_si512(sums[0]), sums[1], 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + i), _mm512_cvtepi16_epi8(band.lanes(both)));
  }
  return i;
}
#pragma GCC diagnostic pop

// The contour of 16 edge pixels from p on: a pixel is kept where its right,
// upper and lower bands are not all equal.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline __m512i edge_step_widest(
    const uint32_t* s, const uint8_t* q, int64_t w) {
  const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
  const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - w));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + w));
  const __mmask16 flat = _mm_cmpeq_epi8_mask(r, u) & _mm_cmpeq_epi8_mask(r, d);
  return _mm512_maskz_mov_epi32(__mmask16(~flat), _mm512_loadu_si512(s));
}

// The contour picture goes to the spare frame, apart from the frame read:
// its whole cache lines are written around the cache, so no store has to
// read the line first; a first masked step brings it to a line's start. In
// mode 0 those steps also fetch the ahead_count pixels from ahead on, the
// next chunk's, so its bands find them near; where the frame is written as
// well that measured slower. Returns the first pixel left.
__attribute__((target("avx512f,avx512bw,avx512vl"))) int64_t edge_emit_widest(const uint32_t* s, uint32_t* c_out,
                                                                              uint32_t* o, const uint8_t* q, int64_t w,
                                                                              int64_t count, uint8_t mode,
                                                                              const uint32_t* ahead, int64_t ahead_count) {
  int64_t i = 0;
  if (count >= 32) {
    const int64_t head = to_line(c_out);
    put_head_widest(s, c_out, o, edge_step_widest(s, q, w), mode, __mmask16((1u << head) - 1));
    for (i = head; i + 16 <= count; i += 16) {
      if (mode == 0 && i < ahead_count) _mm_prefetch(reinterpret_cast<const char*>(ahead + i), _MM_HINT_T1);
      put_widest(s + i, c_out + i, o + i, edge_step_widest(s + i, q + i, w), mode, true);
    }
    _mm_sfence();
    return i;
  }
  for (; i + 16 <= count; i += 16) put_widest(s + i, c_out + i, o + i, edge_step_widest(s + i, q + i, w), mode, false);
  return i;
}

// Per-byte bands 16 pixels a step.
__attribute__((target("avx512f,avx512bw,avx512vl"))) int64_t level_bands_widest(const uint32_t* p, uint32_t* q,
                                                                                int64_t count, int step) {
  const bander_widest band(step);
  const __m512i z = _mm512_setzero_si512();
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i v = _mm512_loadu_si512(p + i);
    const __m512i lo = band.lanes(_mm512_unpacklo_epi8(v, z)), hi = band.lanes(_mm512_unpackhi_epi8(v, z));
    _mm512_storeu_si512(q + i, _mm512_packus_epi16(lo, hi));
  }
  return i;
}

// One step of 16 pixels' level contour bytes: a colour byte is kept where
// its four neighbours' bands of that byte are not all equal.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline __m512i level_step_widest(
    const uint32_t* s, const uint32_t* q, int64_t w) {
  const __mmask64 colour = 0x7777777777777777ull;
  const __m512i l = _mm512_loadu_si512(q - 1), r = _mm512_loadu_si512(q + 1);
  const __m512i u = _mm512_loadu_si512(q - w), d = _mm512_loadu_si512(q + w);
  const __mmask64 flat = _mm512_cmpeq_epi8_mask(l, r) & _mm512_cmpeq_epi8_mask(l, u) & _mm512_cmpeq_epi8_mask(l, d);
  return _mm512_maskz_mov_epi8(~flat & colour, _mm512_loadu_si512(s));
}

// Level contour pixels, written as the edges' are.
__attribute__((target("avx512f,avx512bw,avx512vl"))) int64_t level_emit_widest(const uint32_t* s, uint32_t* c_out,
                                                                               uint32_t* o, const uint32_t* q,
                                                                               int64_t w, int64_t count, uint8_t mode) {
  int64_t i = 0;
  if (count >= 32) {
    const int64_t head = to_line(c_out);
    put_head_widest(s, c_out, o, level_step_widest(s, q, w), mode, __mmask16((1u << head) - 1));
    for (i = head; i + 16 <= count; i += 16)
      put_widest(s + i, c_out + i, o + i, level_step_widest(s + i, q + i, w), mode, true);
    _mm_sfence();
    return i;
  }
  for (; i + 16 <= count; i += 16) put_widest(s + i, c_out + i, o + i, level_step_widest(s + i, q + i, w), mode, false);
  return i;
}

// With a step of 16 or more no band exceeds 15, so a pixel's three bands fit
// one 16-bit word as nibbles (blue in bits 0-3, red in 4-7, green in 8-11):
// the band plane is half as big, which keeps a chunk's bands near the core.
inline uint16_t nibble_word(uint32_t bands) { return uint16_t((bands | bands >> 12) & 0xFFF); }

// The band pass waits on the frame's lines more than on its arithmetic: it
// asks for the line 16 KB ahead (4096 pixels, a quarter of a chunk), which
// measured faster than leaving the stream to the hardware alone. Near the
// frame's end the address lies past it, which a fetch hint may name.
constexpr uintptr_t nibble_fetch_ahead = 4096 * 4;

__attribute__((target("avx512f,avx512bw,avx512vl"))) int64_t level_nibbles_widest(const uint32_t* p, uint16_t* q,
                                                                                  int64_t count, int step) {
  const bander_widest band(step);
  const __m512i z = _mm512_setzero_si512(), low12 = _mm512_set1_epi32(0xFFF);
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p + i) + nibble_fetch_ahead), _MM_HINT_T0);
    const __m512i v = _mm512_loadu_si512(p + i);
    const __m512i lo = band.lanes(_mm512_unpacklo_epi8(v, z)), hi = band.lanes(_mm512_unpackhi_epi8(v, z));
    const __m512i b = _mm512_packus_epi16(lo, hi);
    // (b | b >> 12) & 0xFFF
    const __m512i word = _mm512_ternarylogic_epi32(b, _mm512_maskz_srli_epi32(0xFFFF, b, 12), low12, 0xA8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + i), _mm512_maskz_cvtepi32_epi16(0xFFFF, word));
  }
  return i;
}

// One step of 16 pixels from the nibble plane: a word's nibbles that differ
// from a neighbour's are spread back to the colour byte they stand for.
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline __m512i level_nibble_step_widest(
    const uint32_t* s, const uint16_t* q, int64_t w) {
  const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - 1));
  const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1));
  const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - w));
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + w));
  // (l ^ r) | (l ^ u) | (l ^ d) in two steps
  const __m256i diff = _mm256_or_si256(_mm256_ternarylogic_epi32(l, r, u, 0x7E), _mm256_xor_si256(l, d));
  // Per pixel: byte 0 and 2 from the word's low byte, byte 1 from its high.
  const __m128i order = _mm_set_epi32(int(0x800C0D0Cu), int(0x80080908u), int(0x80040504u), int(0x80000100u));
  const __m512i spread = _mm512_shuffle_epi8(_mm512_maskz_cvtepu16_epi32(0xFFFF, diff),
                                             _mm512_maskz_broadcast_i32x4(0xFFFF, order));
  const __mmask64 keep = _mm512_test_epi8_mask(spread, _mm512_set1_epi32(0x00F00F0F));
  return _mm512_maskz_mov_epi8(keep, _mm512_loadu_si512(s));
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) int64_t level_nibble_emit_widest(const uint32_t* s,
                                                                                      uint32_t* c_out, uint32_t* o,
                                                                                      const uint16_t* q, int64_t w,
                                                                                      int64_t count, uint8_t mode) {
  int64_t i = 0;
  if (count >= 32) {
    const int64_t head = to_line(c_out);
    put_head_widest(s, c_out, o, level_nibble_step_widest(s, q, w), mode, __mmask16((1u << head) - 1));
    for (i = head; i + 16 <= count; i += 16)
      put_widest(s + i, c_out + i, o + i, level_nibble_step_widest(s + i, q + i, w), mode, true);
    _mm_sfence();
    return i;
  }
  for (; i + 16 <= count; i += 16)
    put_widest(s + i, c_out + i, o + i, level_nibble_step_widest(s + i, q + i, w), mode, false);
  return i;
}

inline int sum3(uint32_t p) { return int((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)); }

// The contour pixels p in [first, end) of the frame's pixel order, held in
// chunks: bands[i] is the band of pixel base + i, with the W + 1 pixels on
// either side of the chunk carried from the chunk before. A chunk's new bands
// are read before any of its pixels is written, and no later chunk reads a
// written pixel, so emit may write the frame it reads.
template <typename Band, typename Quantise, typename Emit>
void sweep(const uint32_t* s, int64_t w, int64_t n, Quantise quantise, Emit emit) {
  const int64_t first = w + 1, end = n - w - 1;
  if (end <= first) return;
  const int64_t chunk = std::max<int64_t>(8 * w, 4096), carry = 2 * w + 1;
  thread_local std::vector<Band> held;
  held.resize(size_t(chunk + carry));
  Band* const bands = held.data();
  quantise(s + first - w, bands, carry);
  for (int64_t a = first; a < end;) {
    const int64_t b = std::min(a + chunk, end);
    quantise(s + a + w + 1, bands + carry, b - a);
    emit(a, b - a, bands + w);
    std::memmove(bands, bands + (b - a), size_t(carry) * sizeof(Band));
    a = b;
  }
}

// Writes the spare frame outside [first, end): black.
void clear_outside(uint32_t* t, int64_t w, int64_t n) {
  const int64_t first = w + 1, end = n - w - 1;
  if (end <= first) {
    std::memset(t, 0, size_t(n) * 4);
    return;
  }
  std::memset(t, 0, size_t(first) * 4);
  std::memset(t + end, 0, size_t(n - end) * 4);
}

// The contour value c of a pixel combined by mode 1 (added) or 2 (taken
// away), saturated per byte.
inline __m128i combine(__m128i pixel, __m128i contour, uint8_t mode) {
  return mode == 1 ? _mm_adds_epu8(pixel, contour) : _mm_subs_epu8(pixel, contour);
}

// Pixel i's contour c into the spare frame, and in modes 1 and 2 the pixel
// combined with it into the frame.
inline void put1(const uint32_t* s, uint32_t* c_out, uint32_t* o, int64_t i, uint32_t c, uint8_t mode) {
  c_out[i] = c;
  if (combines(mode)) {
    const __m128i v = combine(_mm_cvtsi32_si128(int(s[i])), _mm_cvtsi32_si128(int(c)), mode);
    o[i] = uint32_t(_mm_cvtsi128_si32(v));
  }
}

// The same for the four pixels from i on. Where the frame is written as
// well (modes 1 and 2) the spare frame's lines are written around the cache
// (c_out + i on 16 bytes): no store then waits for the line to be read, and
// the extra frame written costs little.
inline void put4(const uint32_t* s, uint32_t* c_out, uint32_t* o, int64_t i, __m128i v, __m128i c, uint8_t mode) {
  if (combines(mode)) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(c_out + i), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), combine(v, c, mode));
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c_out + i), c);
  }
}

// Whether c_out + i lies on 16 bytes, as put4's streamed stores need.
inline bool on_lane(const uint32_t* c_out, int64_t i) { return (reinterpret_cast<uintptr_t>(c_out + i) & 15) == 0; }

}  // namespace

void contour_edges(uint32_t** frame, uint8_t slot, uint8_t step, uint8_t mode) {
  if (!spare_pass_ready(frame, slot)) return;
  const int64_t w = frame_width, n = w * frame_height;
  uint32_t* f = *frame;
  // The contour picture goes to the spare frame; modes 1 and 2 also change
  // the frame in place, mode 0 shows the spare frame.
  uint32_t* t = slot_spare_frame[slot];
  clear_outside(t, w, n);
  const bander band(3 * (step ? step : 1));  // a step of 0 would never end the ladder
  if (cpu_lane_bytes() >= 64) {
    // The widest lanes keep a byte a band, so the band plane is a quarter of
    // the frame's bytes.
    auto quantise = [&](const uint32_t* p, uint8_t* q, int64_t count) {
      for (int64_t i = edge_bands_widest(p, q, count, band.step); i < count; i++) q[i] = uint8_t(band.one(sum3(p[i])));
    };
    auto emit = [&](int64_t a, int64_t count, const uint8_t* q) {
      const uint32_t* s = f + a;
      uint32_t *c_out = t + a, *o = f + a;
      // The next chunk's pixels, fetched while this one's are drawn.
      const uint32_t* ahead = s + count + w + 1;
      const int64_t ahead_count = std::min(count, n - (a + count + w + 1));
      for (int64_t i = edge_emit_widest(s, c_out, o, q, w, count, mode, ahead, ahead_count); i < count; i++) {
        const bool flat = q[i + 1] == q[i - w] && q[i + 1] == q[i + w];
        put1(s, c_out, o, i, flat ? 0 : s[i], mode);
      }
    };
    sweep<uint8_t>(f, w, n, quantise, emit);
    if (mode == 0) swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
    return;
  }
  auto quantise = [&](const uint32_t* p, uint16_t* q, int64_t count) {
    const __m128i lo = _mm_set1_epi32(0xFF);
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
      __m128i sums[2];
      for (int k = 0; k < 2; k++) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 4 * k));
        sums[k] = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(v, lo), _mm_and_si128(_mm_srli_epi32(v, 8), lo)),
                                _mm_and_si128(_mm_srli_epi32(v, 16), lo));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), band.lanes(_mm_packs_epi32(sums[0], sums[1])));
    }
    for (; i < count; i++) q[i] = uint16_t(band.one(sum3(p[i])));
  };
  auto emit = [&](int64_t a, int64_t count, const uint16_t* q) {
    const uint32_t* s = f + a;
    uint32_t *c_out = t + a, *o = f + a;
    auto one = [&](int64_t i) {
      const bool flat = q[i + 1] == q[i - w] && q[i + 1] == q[i + w];
      put1(s, c_out, o, i, flat ? 0 : s[i], mode);
    };
    int64_t i = 0;
    for (; i < count && !on_lane(c_out, i); i++) one(i);
    for (; i + 8 <= count; i += 8) {
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i + 1));
      const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i - w));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i + w));
      const __m128i flat = _mm_and_si128(_mm_cmpeq_epi16(r, u), _mm_cmpeq_epi16(r, d));
      for (int k = 0; k < 2; k++) {
        const __m128i keep = k ? _mm_unpackhi_epi16(flat, flat) : _mm_unpacklo_epi16(flat, flat);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4 * k));
        put4(s, c_out, o, i + 4 * k, v, _mm_andnot_si128(keep, v), mode);
      }
    }
    _mm_sfence();
    for (; i < count; i++) one(i);
  };
  sweep<uint16_t>(f, w, n, quantise, emit);
  if (mode == 0) swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

void contour_levels(uint32_t** frame, uint8_t slot, uint8_t step, uint8_t mode) {
  if (!spare_pass_ready(frame, slot)) return;
  const int64_t w = frame_width, n = w * frame_height;
  uint32_t* f = *frame;
  uint32_t* t = slot_spare_frame[slot];
  clear_outside(t, w, n);
  const bander band(step ? step : 1);
  const bool widest = cpu_lane_bytes() >= 64;
  auto bands_of = [&](uint32_t p) {
    uint32_t b = 0;
    for (int c = 0; c < 24; c += 8) b |= uint32_t(band.one(int(p >> c & 255))) << c;
    return b;
  };
  if (widest && band.step >= 16) {
    auto quantise = [&](const uint32_t* p, uint16_t* q, int64_t count) {
      for (int64_t i = level_nibbles_widest(p, q, count, band.step); i < count; i++) q[i] = nibble_word(bands_of(p[i]));
    };
    auto emit = [&](int64_t a, int64_t count, const uint16_t* q) {
      const uint32_t* s = f + a;
      uint32_t *c_out = t + a, *o = f + a;
      for (int64_t i = level_nibble_emit_widest(s, c_out, o, q, w, count, mode); i < count; i++) {
        const uint32_t diff = uint32_t((q[i - 1] ^ q[i + 1]) | (q[i - 1] ^ q[i - w]) | (q[i - 1] ^ q[i + w]));
        const uint32_t m = (diff & 0xF ? 0xFFu : 0) | (diff & 0xF00 ? 0xFF00u : 0) | (diff & 0xF0 ? 0xFF0000u : 0);
        put1(s, c_out, o, i, s[i] & m, mode);
      }
    };
    sweep<uint16_t>(f, w, n, quantise, emit);
    if (mode == 0) swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
    return;
  }
  // A pixel's band word holds the bands of its four bytes (the fourth unused).
  auto quantise = [&](const uint32_t* p, uint32_t* q, int64_t count) {
    const __m128i z = _mm_setzero_si128();
    int64_t i = widest ? level_bands_widest(p, q, count, band.step) : 0;
    for (; i + 4 <= count; i += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i lo = band.lanes(_mm_unpacklo_epi8(v, z)), hi = band.lanes(_mm_unpackhi_epi8(v, z));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < count; i++) {
      uint32_t b = 0;
      for (int c = 0; c < 24; c += 8) b |= uint32_t(band.one(int(p[i] >> c & 255))) << c;
      q[i] = b;
    }
  };
  auto emit = [&](int64_t a, int64_t count, const uint32_t* q) {
    const uint32_t* s = f + a;
    uint32_t *c_out = t + a, *o = f + a;
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    auto one = [&](int64_t i) {
      uint32_t out = 0;
      for (int c = 0; c < 24; c += 8) {
        const uint32_t m = 0xFFu << c, b = q[i - 1] & m;
        if (!(b == (q[i + 1] & m) && b == (q[i - w] & m) && b == (q[i + w] & m))) out |= s[i] & m;
      }
      put1(s, c_out, o, i, out, mode);
    };
    int64_t i = widest ? level_emit_widest(s, c_out, o, q, w, count, mode) : 0;
    for (; i < count && !on_lane(c_out, i); i++) one(i);
    for (; i + 4 <= count; i += 4) {
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i - 1));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i + 1));
      const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i - w));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i + w));
      const __m128i flat =
          _mm_and_si128(_mm_cmpeq_epi8(l, r), _mm_and_si128(_mm_cmpeq_epi8(l, u), _mm_cmpeq_epi8(l, d)));
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      put4(s, c_out, o, i, v, _mm_and_si128(_mm_andnot_si128(flat, v), colour), mode);
    }
    _mm_sfence();
    for (; i < count; i++) one(i);
  };
  sweep<uint32_t>(f, w, n, quantise, emit);
  if (mode == 0) swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}
