#include "sources/text/about_passes.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/cpu_ident.h"
#include "draw/frame_blends.h"
#include "picture/scaling.h"
#include "sources/text/about_screen.h"

namespace {

constexpr uint32_t COLOUR = 0x00FFFFFFu;
// The text layer's outline and copy threshold on the colour sum: 765 - 3 x 250.
constexpr int32_t canvas_threshold = 15;

inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

inline uint32_t colour_sum(uint32_t p) { return (p & 255) + (p >> 8 & 255) + (p >> 16 & 255); }
// (p >> 3) & 0x1F1F1F keeps each colour byte's top five bits: eight of them
// sum to at most 248, so the bytes never carry into each other.
inline uint32_t eighths(uint32_t p) { return (p >> 3) & 0x1F1F1Fu; }

// The crossfade add of one byte: s + (d x k >> 7), held at 255.
inline uint32_t fade_add(uint32_t d, uint32_t s, uint32_t k) {
  uint32_t r = 0;
  for (int b = 0; b < 32; b += 8) r |= std::min(255u, (s >> b & 255) + ((d >> b & 255) * k >> 7)) << b;
  return r;
}

// Every byte of c times k over 256.
inline uint32_t scale_bytes(uint32_t c, uint32_t k) {
  uint32_t r = 0;
  for (int b = 0; b < 32; b += 8) r |= ((c >> b & 255) * k >> 8) << b;
  return r;
}

// The same crossfade add on 16-bit lanes.
inline __m128i fade_lanes(__m128i d, __m128i s, __m128i k) {
  return _mm_min_epi16(_mm_add_epi16(s, _mm_srli_epi16(_mm_mullo_epi16(d, k), 7)), _mm_set1_epi16(255));
}

// The crossfade add at 127 on sixteen bytes at once: d x 127 >> 7 is
// d - ceil(d / 128), i.e. d less one for d in 1..128 and two above 128, and
// the byte add saturates at 255 as the sum is held there.
inline __m128i fade127_bytes(__m128i d, __m128i s) {
  const __m128i one = _mm_set1_epi8(1), half = _mm_set1_epi8(char(128));
  return _mm_adds_epu8(s, _mm_sub_epi8(_mm_subs_epu8(d, one), _mm_min_epu8(_mm_subs_epu8(d, half), one)));
}

// colour_run sixteen pixels at a time on machines with the widest lanes;
// returns where it stopped.
__attribute__((target("avx512f"))) int32_t colour_copy_widest(const uint32_t* src, uint32_t* dst, int32_t count) {
  const __m512i top = _mm512_set1_epi32(int32_t(0xFF000000u)), colour = _mm512_set1_epi32(int32_t(COLOUR));
  int32_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m512i keep = _mm512_and_si512(_mm512_loadu_si512(static_cast<const void*>(dst + k)), top);
    const __m512i take =
        src ? _mm512_and_si512(_mm512_loadu_si512(static_cast<const void*>(src + k)), colour) : _mm512_setzero_si512();
    _mm512_storeu_si512(static_cast<void*>(dst + k), _mm512_or_si512(keep, take));
  }
  return k;
}

// dst[k] takes src[k]'s colour bytes for count pixels, its own fourth byte
// kept; or, with src null, its colour bytes cleared.
void colour_run(const uint32_t* src, uint32_t* dst, int32_t count) {
  const __m128i top = _mm_set1_epi32(int32_t(0xFF000000u));
  int32_t k = cpu_lane_bytes() >= 64 ? colour_copy_widest(src, dst, count) : 0;
  for (; k + 4 <= count; k += 4) {
    const __m128i keep = _mm_and_si128(load(dst + k), top);
    const __m128i take = src ? _mm_andnot_si128(top, load(src + k)) : _mm_setzero_si128();
    store(dst + k, _mm_or_si128(keep, take));
  }
  for (; k < count; ++k) dst[k] = (dst[k] & 0xFF000000u) | (src ? src[k] & COLOUR : 0u);
}

// The trail before its rise: T faded by 125/128 with D added.
uint32_t faded_trail(const about_compose_in& in, int32_t x, int32_t y) {
  const size_t at = size_t(y) * in.w + x;
  return fade_add(in.trail[at], in.dots[at], 125);
}

// The trail after its rise and border clear.
uint32_t risen_trail(const about_compose_in& in, int32_t x, int32_t y) {
  const int32_t w = in.w, h = in.h;
  if (y == 0 || y == h - 1 || x == 0 || x == w - 1) return 0;
  if (y + 2 >= h) return faded_trail(in, x, y);
  const uint32_t a = faded_trail(in, x - 1, y + 1), b = faded_trail(in, x + 1, y + 1);
  const uint32_t c = faded_trail(in, x, y + 2), d = faded_trail(in, x - 1, y + 2), e = faded_trail(in, x + 1, y + 2);
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) {
    auto at = [s](uint32_t v) { return v >> s & 255; };
    r |= ((at(a) + at(b) + 2 * (at(c) + at(d) + at(e))) >> 3) << s;
  }
  return r;
}

// The composite's pixel before the text layer from its parts.
uint32_t composite(uint32_t risen, uint32_t glow, uint32_t blur, uint32_t logo) {
  uint32_t p = fade_add(risen, glow, 127);
  p = fade_add(p, glow, 127);
  p = fade_add(p, blur | (glow & 0xFF000000u), 127);
  return fade_add(p, logo, 127);
}

// Scratch of the calling thread.
template <typename T>
T* scratch(std::vector<T>& v, size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

}  // namespace

namespace {

// The composite's busy stretch (the trail, glow, blur and logo added, no
// text layer) eight pixels at a time, with the same byte steps as the
// sixteen-byte form; x and to in whole steps of eight from an aligned out
// when streamed. Returns where it stopped.
__attribute__((target("avx2"))) int32_t busy_run_wide(uint32_t* out, const uint32_t* t, const uint32_t* glow,
                                                      const uint32_t* blur, const uint32_t* l, int32_t x, int32_t to,
                                                      bool stream) {
  const __m256i one = _mm256_set1_epi8(1), half = _mm256_set1_epi8(char(128));
  const __m256i top = _mm256_set1_epi32(int32_t(0xFF000000u));
#define WIDE_LOAD(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
#define WIDE_FADE127(d, s) \
  _mm256_adds_epu8(s, _mm256_sub_epi8(_mm256_subs_epu8(d, one), _mm256_min_epu8(_mm256_subs_epu8(d, half), one)))
  for (; x + 8 <= to; x += 8) {
    const __m256i g = WIDE_LOAD(glow + x);
    const __m256i b = _mm256_or_si256(WIDE_LOAD(blur + x), _mm256_and_si256(g, top));
    const __m256i p0 = WIDE_FADE127(WIDE_LOAD(t + x), g);
    const __m256i p1 = WIDE_FADE127(p0, g);
    const __m256i p2 = WIDE_FADE127(p1, b);
    const __m256i p = WIDE_FADE127(p2, WIDE_LOAD(l + x));
    if (stream) _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), p);
    else _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), p);
  }
#undef WIDE_FADE127
#undef WIDE_LOAD
  return x;
}

// The sixteen-pixel steps the widest forms below share: one fade of d's
// bytes over s, as the four-at-a-time form steps them, and the busy
// composite at x (the trail, glow, blur and logo added).
[[gnu::always_inline]] __attribute__((target("avx512f,avx512bw"))) inline __m512i fade127_widest(__m512i d, __m512i s) {
  const __m512i one = _mm512_set1_epi8(1), half = _mm512_set1_epi8(char(128));
  return _mm512_adds_epu8(s, _mm512_sub_epi8(_mm512_subs_epu8(d, one), _mm512_min_epu8(_mm512_subs_epu8(d, half), one)));
}

[[gnu::always_inline]] __attribute__((target("avx512f,avx512bw"))) inline __m512i busy_widest(
    const uint32_t* t, const uint32_t* glow, const uint32_t* blur, const uint32_t* l, int32_t x) {
  const __m512i top = _mm512_set1_epi32(int32_t(0xFF000000u));
  const __m512i g = _mm512_loadu_si512(static_cast<const void*>(glow + x));
  const __m512i b = _mm512_or_si512(_mm512_loadu_si512(static_cast<const void*>(blur + x)), _mm512_and_si512(g, top));
  const __m512i p0 = fade127_widest(_mm512_loadu_si512(static_cast<const void*>(t + x)), g);
  const __m512i p1 = fade127_widest(p0, g);
  const __m512i p2 = fade127_widest(p1, b);
  return fade127_widest(p2, _mm512_loadu_si512(static_cast<const void*>(l + x)));
}

// The busy stretch sixteen pixels at a time on machines with the widest
// lanes, the same byte steps again; x and to in whole steps of sixteen from
// a 64-byte aligned out when streamed. Returns where it stopped.
__attribute__((target("avx512f,avx512bw"))) int32_t busy_run_widest(uint32_t* out, const uint32_t* t,
                                                                    const uint32_t* glow, const uint32_t* blur,
                                                                    const uint32_t* l, int32_t x, int32_t to,
                                                                    bool stream) {
  for (; x + 16 <= to; x += 16) {
    const __m512i p = busy_widest(t, glow, blur, l, x);
    if (stream) _mm512_stream_si512(reinterpret_cast<__m512i*>(out + x), p);
    else _mm512_storeu_si512(static_cast<void*>(out + x), p);
  }
  return x;
}

// The rows the text layer's stretches read: the stretched canvas row, the
// above-threshold masks of rows y, y - 1 and y + 1 (each with a word before
// and after), and whether row y is outlined.
struct text_rows {
  const uint32_t* canvas;
  const int32_t *hits, *above, *below;
  bool outlined;
};

// The text layer's stretches sixteen pixels at a time on machines with the
// widest lanes, over the composite (busy: the trail, glow, blur and logo
// added; else the glow-only row plain): a pixel beside a hit goes black, a
// hit takes the canvas's pixel whole. The same byte steps as four at a time;
// x and to in whole steps of sixteen from a 64-byte aligned out when
// streamed. Returns where it stopped.
template <bool busy>
__attribute__((target("avx512f,avx512bw"))) int32_t text_run_widest(uint32_t* out, const uint32_t* t,
                                                                    const uint32_t* glow, const uint32_t* blur,
                                                                    const uint32_t* l, const uint32_t* plain,
                                                                    const text_rows& tx, int32_t x, int32_t to,
                                                                    bool stream) {
  const __m512i on = tx.outlined ? _mm512_set1_epi32(-1) : _mm512_setzero_si512();
#define WIDEST_LOAD(p) _mm512_loadu_si512(static_cast<const void*>(p))
  for (; x + 16 <= to; x += 16) {
    __m512i p;
    if constexpr (busy) {
      p = busy_widest(t, glow, blur, l, x);
    } else {
      p = WIDEST_LOAD(plain + x);
    }
    const __m512i near = _mm512_and_si512(
        on, _mm512_or_si512(_mm512_or_si512(WIDEST_LOAD(tx.hits + x - 1), WIDEST_LOAD(tx.hits + x + 1)),
                            _mm512_or_si512(WIDEST_LOAD(tx.above + x), WIDEST_LOAD(tx.below + x))));
    const __m512i self = WIDEST_LOAD(tx.hits + x);
    // (The and-nots with a mask of every lane leave the compiler no
    // undefined operand to warn about.)
    const __m512i r = _mm512_or_si512(_mm512_and_si512(self, WIDEST_LOAD(tx.canvas + x)),
                                      _mm512_maskz_andnot_epi32(__mmask16(0xFFFF), self,
                                                                _mm512_maskz_andnot_epi32(__mmask16(0xFFFF), near, p)));
    if (stream) _mm512_stream_si512(reinterpret_cast<__m512i*>(out + x), r);
    else _mm512_storeu_si512(static_cast<void*>(out + x), r);
  }
#undef WIDEST_LOAD
  return x;
}

// The glow's row at ramp factor k and the composite where only the glow is
// added, sixteen pixels at a time on machines with the widest lanes: the
// same byte steps as four at a time. Returns where it stopped.
__attribute__((target("avx512f,avx512bw"))) int32_t glow_rows_widest(const uint32_t* mid, uint32_t* glow,
                                                                     uint32_t* plain, uint32_t k, int32_t x,
                                                                     int32_t to) {
  const __m512i z = _mm512_setzero_si512(), kg = _mm512_set1_epi16(int16_t(k));
  const __m512i top = _mm512_set1_epi32(int32_t(0xFF000000u));
  for (; x + 16 <= to; x += 16) {
    const __m512i m = _mm512_loadu_si512(static_cast<const void*>(mid + x));
    const __m512i g = _mm512_packus_epi16(_mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(m, z), kg), 8),
                                          _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(m, z), kg), 8));
    _mm512_storeu_si512(static_cast<void*>(glow + x), g);
    const __m512i p0 = fade127_widest(g, g);
    const __m512i p1 = fade127_widest(p0, _mm512_and_si512(g, top));
    _mm512_storeu_si512(static_cast<void*>(plain + x), fade127_widest(p1, z));
  }
  return x;
}

// count pixels of src (or zeros, src null) streamed past the cache to a
// 64-byte aligned out, sixteen at a time; count in whole steps of sixteen.
__attribute__((target("avx512f"))) void stream_run_widest(uint32_t* out, const uint32_t* src, int32_t count) {
  for (int32_t x = 0; x < count; x += 16)
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out + x),
                        src ? _mm512_loadu_si512(static_cast<const void*>(src + x)) : _mm512_setzero_si512());
}

// The trail's fade at 125/128 (no dots added) sixteen pixels at a time on
// machines with the widest lanes, the same bytes as the sixteen-byte form;
// each step also fetches the line of next at x while x lies in [pa, pb).
// Returns where it stopped.
__attribute__((target("avx512f,avx512bw"))) int32_t fade_run_widest(uint32_t* tr, const uint32_t* next, int32_t x,
                                                                    int32_t to, int32_t pa, int32_t pb) {
  const __m512i z = _mm512_setzero_si512(), k = _mm512_set1_epi16(125);
  for (; x + 16 <= to; x += 16) {
    if (x >= pa && x < pb) _mm_prefetch(reinterpret_cast<const char*>(next + x), _MM_HINT_T0);
    const __m512i v = _mm512_loadu_si512(static_cast<const void*>(tr + x));
    const __m512i lo = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(v, z), k), 7);
    const __m512i hi = _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(v, z), k), 7);
    _mm512_storeu_si512(static_cast<void*>(tr + x), _mm512_packus_epi16(lo, hi));
  }
  return x;
}

// The same sixteen at a time on machines with the widest lanes, while
// sixteen in a row have no colour.
__attribute__((target("avx512f,avx512bw"))) int32_t bare_run_widest(uint32_t* out, const uint32_t* c,
                                                                    const uint32_t* u, const uint32_t* d, int32_t x,
                                                                    int32_t stop, int32_t r0) {
  const __m512i five = _mm512_set1_epi32(0x1F1F1F), colour = _mm512_set1_epi32(int32_t(COLOUR));
  const __mmask16 all = 0xFFFF;
#define WIDEST_LOAD(p) _mm512_loadu_si512(static_cast<const void*>(p))
  // (Shifts with a mask of every lane leave the compiler no undefined
  // operand to warn about.)
#define WIDEST_E(p) _mm512_and_si512(_mm512_maskz_srli_epi32(all, WIDEST_LOAD(p), 3), five)
  for (; x + 16 <= stop; x += 16) {
    if (_mm512_test_epi32_mask(WIDEST_LOAD(c + x), colour)) break;
    const __m512i near = _mm512_add_epi32(_mm512_add_epi32(WIDEST_E(c + x - r0), WIDEST_E(c + x + r0)),
                                          _mm512_add_epi32(WIDEST_E(u + x), WIDEST_E(d + x)));
    const __m512i far = _mm512_add_epi32(_mm512_add_epi32(WIDEST_E(u + x - r0), WIDEST_E(u + x + r0)),
                                         _mm512_add_epi32(WIDEST_E(d + x - r0), WIDEST_E(d + x + r0)));
    _mm512_storeu_si512(static_cast<void*>(out + x), _mm512_add_epi32(near, far));
  }
#undef WIDEST_E
#undef WIDEST_LOAD
  return x;
}

// The blur's pixels without colour, eight at a time while eight in a row
// have none: each takes the ring of radius r0 (c, u and d the rows y, y - r0
// and y + r0), the same sums as in four lanes. Goes on while x + 8 <= stop;
// returns where it stopped.
__attribute__((target("avx2"))) int32_t bare_run_wide(uint32_t* out, const uint32_t* c, const uint32_t* u,
                                                      const uint32_t* d, int32_t x, int32_t stop, int32_t r0) {
  const __m256i five = _mm256_set1_epi32(0x1F1F1F), colour = _mm256_set1_epi32(int32_t(COLOUR));
#define WIDE_LOAD(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
#define WIDE_E(p) _mm256_and_si256(_mm256_srli_epi32(WIDE_LOAD(p), 3), five)
  for (; x + 8 <= stop; x += 8) {
    if (!_mm256_testz_si256(WIDE_LOAD(c + x), colour)) break;
    const __m256i near = _mm256_add_epi32(_mm256_add_epi32(WIDE_E(c + x - r0), WIDE_E(c + x + r0)),
                                          _mm256_add_epi32(WIDE_E(u + x), WIDE_E(d + x)));
    const __m256i far = _mm256_add_epi32(_mm256_add_epi32(WIDE_E(u + x - r0), WIDE_E(u + x + r0)),
                                         _mm256_add_epi32(WIDE_E(d + x - r0), WIDE_E(d + x + r0)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_add_epi32(near, far));
  }
#undef WIDE_E
#undef WIDE_LOAD
  return x;
}

// The blur's pixels sixteen at a time on machines with the widest lanes,
// each on the radius its colour sum chooses, while all sixteen rings lie
// inside the frame and the sixteen hold some colour (a run without any is
// the ring of r0's, quicker from plain loads). c is row y; the samples are
// gathered and summed as in four lanes. Goes on while x + 16 <= stop;
// returns where it stopped.
__attribute__((target("avx512f,avx512bw"))) int32_t colour_run_widest(uint32_t* out, const uint32_t* c, int32_t w,
                                                                      int32_t h, int32_t y, const int* rad,
                                                                      int32_t x, int32_t stop) {
  const __m512i five = _mm512_set1_epi32(0x1F1F1F), byte = _mm512_set1_epi32(255);
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // Every lane, written with masks whose other lanes are zeros: the same
  // steps, and none left to an undefined operand.
  const __mmask16 all = 0xFFFF;
  const __m512i vw = _mm512_set1_epi32(w), right = _mm512_set1_epi32(w - 1);
  // How far a ring may reach up and down from row y.
  const __m512i updown = _mm512_set1_epi32(std::min(y, h - 1 - y));
  for (; x + 16 <= stop; x += 16) {
    const __m512i p = _mm512_loadu_si512(static_cast<const void*>(c + x));
    if (!_mm512_test_epi32_mask(p, _mm512_set1_epi32(int32_t(COLOUR)))) break;
    const __m512i sum = _mm512_add_epi32(_mm512_add_epi32(_mm512_and_si512(p, byte),
                                                          _mm512_and_si512(_mm512_maskz_srli_epi32(all, p, 8), byte)),
                                         _mm512_and_si512(_mm512_maskz_srli_epi32(all, p, 16), byte));
#define GATHER(at, base) _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), all, at, base, 4)
    const __m512i r = GATHER(sum, rad);
    const __m512i xk = _mm512_add_epi32(_mm512_set1_epi32(x), lane);
    const __m512i reach = _mm512_maskz_min_epi32(all, _mm512_maskz_min_epi32(all, xk, _mm512_sub_epi32(right, xk)), updown);
    if (_mm512_cmpgt_epi32_mask(r, reach)) break;
    const __m512i v = _mm512_mullo_epi32(r, vw);
    const __m512i up = _mm512_sub_epi32(xk, v), down = _mm512_add_epi32(xk, v);
#define RING_E(at) _mm512_and_si512(_mm512_maskz_srli_epi32(all, GATHER(at, c), 3), five)
    const __m512i near = _mm512_add_epi32(
        _mm512_add_epi32(RING_E(_mm512_sub_epi32(xk, r)), RING_E(_mm512_add_epi32(xk, r))),
        _mm512_add_epi32(RING_E(up), RING_E(down)));
    const __m512i far = _mm512_add_epi32(
        _mm512_add_epi32(RING_E(_mm512_sub_epi32(up, r)), RING_E(_mm512_add_epi32(up, r))),
        _mm512_add_epi32(RING_E(_mm512_sub_epi32(down, r)), RING_E(_mm512_add_epi32(down, r))));
#undef RING_E
#undef GATHER
    _mm512_storeu_si512(static_cast<void*>(out + x), _mm512_add_epi32(near, far));
  }
  return x;
}

}  // namespace


namespace {

// Sixteen pixels from p hold nothing under mask.
__attribute__((target("avx512f"))) bool empty16(const uint32_t* p, uint32_t mask) {
  return !_mm512_test_epi32_mask(_mm512_loadu_si512(static_cast<const void*>(p)), _mm512_set1_epi32(int32_t(mask)));
}

row_span span_of(const uint32_t* row, int32_t w, uint32_t mask) {
  const __m128i m = _mm_set1_epi32(int32_t(mask)), z = _mm_setzero_si128();
  auto empty4 = [&](const uint32_t* p) { return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(load(p), m), z)) == 0xFFFF; };
  // The widest lanes skip the empty ends sixteen pixels at a time first.
  const bool widest = cpu_lane_bytes() >= 64;
  int32_t lo = 0;
  if (widest)
    while (lo + 16 <= w && empty16(row + lo, mask)) lo += 16;
  while (lo + 4 <= w && empty4(row + lo)) lo += 4;
  while (lo < w && !(row[lo] & mask)) ++lo;
  if (lo == w) return {w, 0};
  int32_t hi = w;
  if (widest)
    while (hi - 16 > lo && empty16(row + hi - 16, mask)) hi -= 16;
  while (hi - 4 > lo && empty4(row + hi - 4)) hi -= 4;
  while (!(row[hi - 1] & mask)) --hi;
  return {lo, hi};
}

}  // namespace

void about_colour_spans(const uint32_t* frame, int32_t w, int32_t h, row_span* spans, uint32_t mask) {
  for (int32_t y = 0; y < h; ++y) spans[y] = span_of(frame + size_t(y) * w, w, mask);
}

void about_blur_radii(int* rad, uint8_t level) {
  for (int i = 0; i < 768; i++) rad[i] = level * (767 - i) / 767;
}

namespace {

// The blur of one pixel (about_blur_pixel), written to be inlined into the
// row walk: a ring wholly inside the frame takes its eight samples without
// a check.
inline uint32_t blur_pixel(const uint32_t* frame, int32_t w, int32_t h, int32_t x, int32_t y, const int* rad) {
  const uint32_t* c = frame + size_t(y) * w + x;
  const int r = rad[colour_sum(*c)];
  if (!r) return *c & 0x00F8F8F8u;
  if (x >= r && x + r < w && y >= r && y + r < h) {
    const ptrdiff_t v = ptrdiff_t(r) * w;
    return (eighths(c[-r]) + eighths(c[r]) + eighths(c[-v]) + eighths(c[-v - r]) + eighths(c[-v + r]) + eighths(c[v]) +
            eighths(c[v - r]) + eighths(c[v + r])) &
           COLOUR;
  }
  return about_blur_pixel(frame, w, h, x, y, rad);
}

}  // namespace

uint32_t about_blur_pixel(const uint32_t* frame, int32_t w, int32_t h, int32_t x, int32_t y, const int* rad) {
  const uint32_t* c = frame + size_t(y) * w + x;
  const int r = rad[colour_sum(*c)];
  if (!r) return *c & 0x00F8F8F8u;
  const ptrdiff_t left = x - r >= 0 ? r : 0, right = x + r < w ? r : 0;
  const ptrdiff_t up = y - r >= 0 ? ptrdiff_t(r) * w : 0, down = y + r < h ? ptrdiff_t(r) * w : 0;
  return (eighths(c[-left]) + eighths(c[right]) + eighths(c[-up]) + eighths(c[-up - left]) + eighths(c[-up + right]) +
          eighths(c[down]) + eighths(c[down - left]) + eighths(c[down + right])) &
         COLOUR;
}

row_span about_blur_row(uint32_t* out, const uint32_t* frame, int32_t w, int32_t h, int32_t y, const int* rad,
                        const row_span* spans, bool zero_outside) {
  // Pixels without colour all take the radius of sum 0; their samples come
  // from rows y - r0, y and y + r0 (or y where those leave the frame), so
  // beyond r0 of those rows' spans they sum to 0.
  const int32_t r0 = rad[0];
  const int32_t yu = y - r0 >= 0 ? y - r0 : y, yd = y + r0 < h ? y + r0 : y;
  const int32_t lo = std::min({spans[yu].lo, spans[y].lo, spans[yd].lo});
  const int32_t hi = std::max({spans[yu].hi, spans[y].hi, spans[yd].hi});
  if (lo >= hi) {
    if (zero_outside) memset(out, 0, size_t(w) * 4);
    return {w, 0};
  }
  const int32_t a = std::max(0, lo - r0), b = std::min(w, hi + r0);
  if (zero_outside) {
    memset(out, 0, size_t(a) * 4);
    memset(out + b, 0, size_t(w - b) * 4);
  }
  const uint32_t* c = frame + size_t(y) * w;
  const uint32_t* u = frame + size_t(yu) * w;
  const uint32_t* d = frame + size_t(yd) * w;
  const __m128i five = _mm_set1_epi32(0x1F1F1F), colour = _mm_set1_epi32(int32_t(COLOUR)), z = _mm_setzero_si128();
  auto e4 = [&](const uint32_t* p) { return _mm_and_si128(_mm_srli_epi32(load(p), 3), five); };
  int32_t x = a;
  for (; x < b && x < r0; ++x) out[x] = about_blur_pixel(frame, w, h, x, y, rad);
  // Four pixels whose steps stay inside the frame sideways: the ring of r0
  // where none has colour; else each on its own radius (r0 for those
  // without colour), the samples gathered into lanes where every ring is
  // inside the frame, one pixel at a time where one is not.
  auto e = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi32(v, 3), five); };
  const bool wide = cpu_lane_bytes() >= 32, widest = cpu_lane_bytes() >= 64;
  for (; x + 4 <= b && x + 3 + r0 < w; x += 4) {
    if (widest) {
      const int32_t to = bare_run_widest(out, c, u, d, x, std::min(b, w - r0), r0);
      if (to != x) {
        x = to - 4;
        continue;
      }
    }
    if (wide) {
      const int32_t to = bare_run_wide(out, c, u, d, x, std::min(b, w - r0), r0);
      if (to != x) {
        x = to - 4;
        continue;
      }
    }
    if (widest) {
      const int32_t to = colour_run_widest(out, c, w, h, y, rad, x, b);
      if (to != x) {
        x = to - 4;
        continue;
      }
    }
    const int bare = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(load(c + x), colour), z));
    if (bare == 0xFFFF) {
      const __m128i s = _mm_add_epi32(
          _mm_add_epi32(_mm_add_epi32(e4(c + x - r0), e4(c + x + r0)), _mm_add_epi32(e4(u + x), e4(d + x))),
          _mm_add_epi32(_mm_add_epi32(e4(u + x - r0), e4(u + x + r0)), _mm_add_epi32(e4(d + x - r0), e4(d + x + r0))));
      store(out + x, s);
      continue;
    }
    const uint32_t* p = c + x;
    ptrdiff_t r[4], v[4];
    bool inside = true;
    for (int k = 0; k < 4; ++k) {
      r[k] = rad[colour_sum(p[k])];
      v[k] = r[k] * ptrdiff_t(w);
      inside = inside && x + k >= r[k] && x + k + r[k] < w && y >= r[k] && y + r[k] < h;
    }
    if (!inside) {
      for (int k = 0; k < 4; ++k) out[x + k] = blur_pixel(frame, w, h, x + k, y, rad);
      continue;
    }
    auto at = [&](int sx, int sy) {
      return e(_mm_set_epi32(int32_t(p[3 + sx * r[3] + sy * v[3]]), int32_t(p[2 + sx * r[2] + sy * v[2]]),
                             int32_t(p[1 + sx * r[1] + sy * v[1]]), int32_t(p[sx * r[0] + sy * v[0]])));
    };
    const __m128i s = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(at(-1, 0), at(1, 0)), _mm_add_epi32(at(0, -1), at(0, 1))),
                                    _mm_add_epi32(_mm_add_epi32(at(-1, -1), at(1, -1)), _mm_add_epi32(at(-1, 1), at(1, 1))));
    store(out + x, s);
  }
  for (; x < b; ++x) out[x] = about_blur_pixel(frame, w, h, x, y, rad);
  return {a, b};
}

uint32_t about_glow_factor(int32_t y, int32_t h) {
  const int32_t half = h / 2, step = 65280 / half;
  return y < half ? uint32_t(y * step) >> 8 : uint32_t(65280 - (y - half) * step) >> 8;
}

uint32_t about_composite_probe(const about_compose_in& in, const int* rad, int32_t x, int32_t y) {
  const int32_t w = in.w, h = in.h;
  const uint32_t glow = scale_bytes(in.logo[size_t(h / 2 - 1) * w + x], about_glow_factor(y, h));
  return composite(risen_trail(in, x, y), glow, about_blur_pixel(in.logo, w, h, x, y, rad),
                   in.logo[size_t(y) * w + x]);
}

void about_wave_rows(const about_compose_in& in, int32_t wave_column, double glow_phase) {
  const int32_t w = in.w, h = in.h;
  const int32_t amp = 256 - std::abs(int32_t(256.0 * std::sin(glow_phase)));
  const uint32_t* mid = in.logo + size_t(h / 2 - 1) * w;
  int rad[768];
  about_blur_radii(rad, in.blur_level);
  const int32_t cw = std::min(in.canvas_w, w);
  int32_t v = 0;
  for (int32_t y = 0; y < in.canvas_h && y < h; ++y) {
    const int32_t lum = int32_t(colour_sum(about_composite_probe(in, rad, wave_column, y))) >> 4;
    v = (v - lum + 24) / 2;
    int32_t s = (amp * v) >> 10;
    if (s >= w || s <= -w) s = 0;
    // The canvas's fourth byte is the glow's (the blur keeps it); only its
    // first canvas_w columns are stretched.
    uint32_t* out = in.canvas + size_t(y) * w;
    const uint32_t k = about_glow_factor(y, h);
    const __m128i kk = _mm_set1_epi32(int32_t(k));
    int32_t x = 0;
    for (; x + 4 <= cw; x += 4)
      store(out + x, _mm_slli_epi32(_mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(load(mid + x), 24), kk), 8), 24));
    for (; x < cw; ++x) out[x] = scale_bytes(mid[x], k) & 0xFF000000u;
    // The row shifted as about_shift_colour_row shifts it, the columns
    // past the canvas left out.
    const uint32_t* src = in.logo + size_t(y) * w;
    int32_t n = s % w;
    if (n < 0) n += w;
    const int32_t m = std::min(cw, w - n);
    if (w - n > n) {
      colour_run(src + n, out, m);
      colour_run(nullptr, out + m, cw - m);
    } else {
      colour_run(nullptr, out, m);
      colour_run(src, out + m, cw - m);
    }
  }
}

void about_shift_colour_row(const uint32_t* src, uint32_t* dst, int32_t shift, int32_t w) {
  int32_t n = shift % w;
  if (n < 0) n += w;
  if (w - n > n) {
    colour_run(src + n, dst, w - n);
    colour_run(nullptr, dst + (w - n), n);
  } else {
    colour_run(nullptr, dst, w - n);
    colour_run(src, dst + (w - n), n);
  }
}

void about_compose(const about_compose_in& in) {
  const int32_t w = in.w, h = in.h;
  const size_t row = size_t(w);
  thread_local std::vector<row_span> span_store;
  thread_local std::vector<uint32_t> blur_store, text_store;
  thread_local std::vector<int32_t> hit_store;
  row_span* spans = scratch(span_store, size_t(h));
  uint32_t* blur = scratch(blur_store, row);
  // Never written: all 0.
  thread_local std::vector<uint32_t> zero_store;
  const uint32_t* zeros = scratch(zero_store, row);
  // Three rows of the stretched canvas (y - 1, y, y + 1) and their
  // above-threshold masks, each with a word before and after for the
  // neighbours across the row ends.
  uint32_t* text = scratch(text_store, 3 * row);
  int32_t* hits = scratch(hit_store, 3 * (row + 2) + (row + 2));
  int32_t* no_hits = hits + 3 * (row + 2);
  std::fill(hits, hits + 4 * (row + 2), 0);
  // Spans of the logo's rows (every byte, so they also say what to clear),
  // each found as the blur first reaches its row.
  // Only the logo's box is read: outside it L is 0.
  const int32_t lx0 = std::clamp(in.logo_x0, 0, w), lx1 = std::clamp(in.logo_x1, lx0, w);
  const int32_t ly0 = lx0 < lx1 ? std::clamp(in.logo_y0, 0, h) : h, ly1 = std::clamp(in.logo_y1, ly0, h);
  int32_t spans_made = 0;
  auto spans_to = [&](int32_t y) {
    for (; spans_made <= y; ++spans_made) {
      row_span& sp = spans[spans_made];
      sp = {w, 0};
      if (spans_made < ly0 || spans_made >= ly1) continue;
      const row_span got = span_of(in.logo + size_t(spans_made) * w + lx0, lx1 - lx0, 0xFFFFFFFFu);
      if (got.lo < got.hi) sp = {lx0 + got.lo, lx0 + got.hi};
    }
    // The row the next call reads is fetched meanwhile.
    if (spans_made >= ly0 && spans_made < ly1) {
      const char* next = reinterpret_cast<const char*>(in.logo + size_t(spans_made) * w + lx0);
      for (size_t b = 0; b < size_t(lx1 - lx0) * 4; b += 64) _mm_prefetch(next + b, _MM_HINT_T0);
    }
  };
  int rad[768];
  about_blur_radii(rad, in.blur_level);
  const int32_t mid_row = h / 2 - 1;
  const uint32_t* mid = in.logo + size_t(mid_row) * w;
  // Clears the logo's row y where it holds anything, for the next frame.
  auto clear_logo = [&](int32_t y) {
    if (spans[y].lo < spans[y].hi) memset(in.logo + y * row + spans[y].lo, 0, size_t(spans[y].hi - spans[y].lo) * 4);
  };

  const __m128i z = _mm_setzero_si128(), top = _mm_set1_epi32(int32_t(0xFF000000u));
  const __m128i threshold = _mm_set1_epi32(canvas_threshold);
  auto text_row = [&](int32_t j) { return text + size_t(j % 3) * row; };
  auto hit_row = [&](int32_t j) { return j < 0 || j >= h ? no_hits + 1 : hits + size_t(j % 3) * (row + 2) + 1; };
  // Canvas row j stretched to the frame over the logo's fourth byte, and
  // which of its pixels pass the threshold.
  // Spans of the canvas rows the stretch reads: past them its pixels have no
  // colour, fall below the threshold and are neither copied nor outlined.
  const int32_t cw = in.canvas_w, ch = in.canvas_h;
  thread_local std::vector<row_span> canvas_store;
  row_span* canvas_spans = scratch(canvas_store, size_t(ch));
  for (int32_t r = 0; r < ch; ++r) canvas_spans[r] = span_of(in.canvas + size_t(r) * w, cw, COLOUR);
  // The first destination column for which reaches(column) holds (w if none).
  auto first_column = [&](auto reaches) {
    int32_t a = 0, b = w;
    while (a < b) {
      const int32_t m = (a + b) / 2;
      int f, l;
      scale_bilinear_reach(cw, w, m, &f, &l);
      if (reaches(f, l)) b = m;
      else a = m + 1;
    }
    return a;
  };
  row_span text_spans[3];
  // Columns of each mask row that may hold a hit from the canvas row it held
  // before (the rows start all 0).
  row_span hit_spans[3] = {{w, 0}, {w, 0}, {w, 0}};
  // Canvas row j stretched to the frame over the logo's fourth byte, and
  // which of its pixels pass the threshold; only the columns reading canvas
  // pixels with colour are made.
  auto make_text = [&](int32_t j) {
    int r0, r1;
    scale_bilinear_reach(ch, h, j, &r0, &r1);
    const int32_t lo = std::min(canvas_spans[r0].lo, canvas_spans[r1].lo);
    const int32_t hi = std::max(canvas_spans[r0].hi, canvas_spans[r1].hi);
    int32_t c0 = 0, c1 = 0;
    if (lo < hi) {
      c0 = first_column([&](int, int l) { return l >= lo; });
      c1 = std::max(c0, first_column([&](int f, int) { return f >= hi; }));
    }
    text_spans[j % 3] = {c0, c1};
    uint32_t* t = text_row(j);
    int32_t* m = hit_row(j);
    // Only what the row's last canvas row made needs clearing.
    row_span& old = hit_spans[j % 3];
    if (old.lo < old.hi) {
      if (c0 >= c1) {
        std::fill(m + old.lo, m + old.hi, 0);
      } else {
        if (old.lo < c0) std::fill(m + old.lo, m + std::min(old.hi, c0), 0);
        if (old.hi > c1) std::fill(m + std::max(old.lo, c1), m + old.hi, 0);
      }
    }
    old = {c0, c1};
    if (c0 >= c1) return;
    // The fourth bytes come from the logo's row, which is all 0 outside its
    // span: only that stretch is read from the frame.
    spans_to(j);
    const int32_t m0 = std::clamp(spans[j].lo, c0, c1), m1 = std::clamp(spans[j].hi, m0, c1);
    if (m0 < m1) {
      memset(t + c0, 0, size_t(m0 - c0) * 4);
      memcpy(t + m0, in.logo + size_t(j) * w + m0, size_t(m1 - m0) * 4);
      memset(t + m1, 0, size_t(c1 - m1) * 4);
    } else {
      memset(t + c0, 0, size_t(c1 - c0) * 4);
    }
    scale_bilinear_row_wide(t, w, h, in.canvas, cw, ch, w, j, c0, c1);
    int32_t x = c0;
    for (; x + 4 <= c1; x += 4) {
      const __m128i p = load(t + x);
      const __m128i even = _mm_and_si128(p, _mm_set1_epi16(0x00FF));
      const __m128i g = _mm_and_si128(_mm_srli_epi16(p, 8), _mm_set1_epi32(0xFF));
      store(m + x, _mm_cmpgt_epi32(_mm_madd_epi16(_mm_add_epi16(even, g), _mm_set1_epi16(1)), threshold));
    }
    for (; x < c1; ++x) m[x] = int32_t(colour_sum(t[x])) > canvas_threshold ? -1 : 0;
  };
  // T = D + 125/128 T for one row, D's row cleared where it drew.
  const __m128i k125 = _mm_set1_epi16(125);
  const bool widest = cpu_lane_bytes() >= 64;
  // Columns of D's box in whole steps of four.
  const int32_t whole = w & ~3;
  const int32_t dots_a = std::clamp(in.dots_x0 & ~3, 0, whole);
  const int32_t dots_b = std::clamp((in.dots_x1 + 3) & ~3, dots_a, whole);
  // The trail is 0 outside ts[y] of each row; faded[y] is where row y can
  // hold something once faded (its span and the dots' box).
  row_span* ts = in.trail_spans;
  thread_local std::vector<row_span> faded_store;
  row_span* faded = scratch(faded_store, size_t(h));
  auto unite = [](row_span a, row_span b) {
    if (a.lo >= a.hi) return b;
    if (b.lo >= b.hi) return a;
    return row_span{std::min(a.lo, b.lo), std::max(a.hi, b.hi)};
  };
  // D's listed pixels by row: the columns of row y are dot_x[dot_at[y - 1]
  // .. dot_at[y] - 1] (from 0 for row 0), dot_rows[y] their span.
  const bool listed = in.dot_pixels != nullptr;
  thread_local std::vector<int32_t> dot_at_store, dot_x_store;
  thread_local std::vector<row_span> dot_rows_store;
  int32_t* dot_at = nullptr;
  int32_t* dot_x = nullptr;
  row_span* dot_rows = nullptr;
  if (listed) {
    dot_at = scratch(dot_at_store, size_t(h));
    dot_rows = scratch(dot_rows_store, size_t(h));
    std::fill(dot_at, dot_at + h, 0);
    std::fill(dot_rows, dot_rows + h, row_span{w, 0});
    auto on_frame = [&](const line_point& q) { return q.x >= 0 && q.x < w && q.y >= 0 && q.y < h; };
    int32_t count = 0;
    for (int32_t i = 0; i < in.dot_count; ++i)
      if (on_frame(in.dot_pixels[i])) ++dot_at[in.dot_pixels[i].y], ++count;
    dot_x = scratch(dot_x_store, size_t(std::max(count, 1)));
    // Each row's start, then advanced past its columns as they are placed.
    for (int32_t y = 0, sum = 0; y < h; ++y) {
      const int32_t n = dot_at[y];
      dot_at[y] = sum;
      sum += n;
    }
    for (int32_t i = 0; i < in.dot_count; ++i) {
      const line_point q = in.dot_pixels[i];
      if (!on_frame(q)) continue;
      dot_x[dot_at[q.y]++] = q.x;
      row_span& sp = dot_rows[q.y];
      sp = {std::min(sp.lo, q.x), std::max(sp.hi, q.x + 1)};
    }
  }
  auto fade_in = [&](int32_t y) {
    uint32_t* tr = in.trail + y * row;
    uint32_t* d = in.dots + y * row;
    const bool dotted = !listed && y >= in.dots_y0 && y < in.dots_y1 && dots_a < dots_b;
    const row_span dot = listed   ? dot_rows[y]
                         : dotted ? row_span{dots_a, in.dots_x1 > whole ? w : dots_b}
                                  : row_span{w, 0};
    const row_span f = unite(ts[y], dot);
    faded[y] = f;
    // The next row's trail (and dots) are on their way while this one is
    // worked.
    // With the dots listed, the fade's own stretch of the row fetches the
    // next row's lines there as it goes, one per sixteen pixels, so the
    // fetches overlap the work instead of queueing up ahead of it.
    const row_span t = ts[y];
    const int32_t fa = listed && t.lo < t.hi ? std::min(t.lo & ~3, whole) : w;
    const int32_t fb = listed && t.lo < t.hi ? std::min((t.hi + 3) & ~3, whole) : w;
    const row_span next = y + 1 < h ? ts[y + 1] : row_span{w, 0};
    if (y + 1 < h) {
      for (int32_t x = next.lo & ~15; x < next.hi; x += 16)
        if (x + 16 <= fa || x >= fb) _mm_prefetch(reinterpret_cast<const char*>(tr + row + x), _MM_HINT_T0);
      if (!listed && y + 1 < in.dots_y1 && y + 1 >= in.dots_y0)
        for (int32_t x = dots_a; x < dots_b; x += 16) _mm_prefetch(reinterpret_cast<const char*>(d + row + x), _MM_HINT_T0);
      // The listed dots lie scattered over the frame, each on a line of its
      // own: the next row's are fetched now so they are not waited for one
      // by one.
      if (listed)
        for (int32_t i = dot_at[y]; i < dot_at[y + 1]; ++i)
          _mm_prefetch(reinterpret_cast<const char*>(d + row + dot_x[i]), _MM_HINT_T0);
    }
    if (f.lo >= f.hi) return;
    // Where D is 0 the trail only fades.
    auto fade = [&](int32_t x) {
      const __m128i tv = load(tr + x);
      store(tr + x, _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(tv, z), k125), 7),
                                     _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(tv, z), k125), 7)));
    };
    if (listed) {
      // The trail fades where it holds anything, then each listed pixel of
      // D is added, saturating, and cleared: a pixel listed twice adds 0 the
      // second time.
      if (t.lo < t.hi) {
        // The next row's lines this stretch fetches: those its span holds.
        const int32_t pa = next.lo - 15, pb = next.hi;
        int32_t x = fa;
        if (widest) x = fade_run_widest(tr, tr + row, x, fb, pa, pb);
        for (; x < fb; x += 4) {
          if (((x - fa) & 15) == 0 && x >= pa && x < pb)
            _mm_prefetch(reinterpret_cast<const char*>(tr + row + x), _MM_HINT_T0);
          fade(x);
        }
        if (t.hi > whole)
          for (int32_t x = whole; x < w; ++x) tr[x] = fade_add(tr[x], 0, 125);
      }
      for (int32_t i = y > 0 ? dot_at[y - 1] : 0; i < dot_at[y]; ++i) {
        const int32_t x = dot_x[i];
        if (!d[x]) continue;
        const __m128i sum = _mm_adds_epu8(_mm_cvtsi32_si128(int32_t(d[x])), _mm_cvtsi32_si128(int32_t(tr[x])));
        tr[x] = uint32_t(_mm_cvtsi128_si32(sum));
        d[x] = 0;
      }
      return;
    }
    const int32_t lo = std::min(f.lo & ~3, whole), hi = std::min((f.hi + 3) & ~3, whole);
    const int32_t a = dotted ? std::clamp(dots_a, lo, hi) : hi, b = dotted ? std::clamp(dots_b, a, hi) : hi;
    int32_t x = lo;
    for (; x < a; x += 4) fade(x);
    for (; x < b; x += 4) {
      const __m128i dv = load(d + x), tv = load(tr + x);
      store(tr + x, _mm_packus_epi16(fade_lanes(_mm_unpacklo_epi8(tv, z), _mm_unpacklo_epi8(dv, z), k125),
                                     fade_lanes(_mm_unpackhi_epi8(tv, z), _mm_unpackhi_epi8(dv, z), k125)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(dv, z)) != 0xFFFF) store(d + x, z);
    }
    for (; x < hi; x += 4) fade(x);
    if (f.hi > whole || dotted)
      for (x = whole; x < w; ++x) {
        tr[x] = fade_add(tr[x], d[x], 125);
        d[x] = 0;
      }
  };
  // Clears row y's pixels in faded[y] outside keep.
  auto clear_outside = [&](uint32_t* t, int32_t y, row_span keep) {
    const row_span f = faded[y];
    if (f.lo >= f.hi) return;
    if (keep.lo >= keep.hi) {
      memset(t + f.lo, 0, size_t(f.hi - f.lo) * 4);
      return;
    }
    if (f.lo < keep.lo) memset(t + f.lo, 0, size_t(std::min(f.hi, keep.lo) - f.lo) * 4);
    if (f.hi > keep.hi) {
      const int32_t from = std::max(f.lo, keep.hi);
      memset(t + from, 0, size_t(f.hi - from) * 4);
    }
  };

  // The glow's row is 0 outside these columns (whole steps of four).
  const row_span glow_span = span_of(mid, w, 0xFFFFFFFFu);
  const int32_t glow_a = glow_span.lo < glow_span.hi ? std::clamp(glow_span.lo & ~3, 0, whole) : 0;
  const int32_t glow_b = glow_span.lo < glow_span.hi ? std::clamp((glow_span.hi + 3) & ~3, glow_a, whole) : 0;
  // The glow's row at the ramp factor of the rows being composed, and the
  // composite where only the glow is added; consecutive rows often share a
  // factor, so each is worked out once per factor. Both are 0 outside the
  // glow's columns.
  thread_local std::vector<uint32_t> glow_store;
  uint32_t* glow_row = scratch(glow_store, 2 * row);
  uint32_t* plain_row = glow_row + row;
  std::fill(glow_row, glow_row + 2 * row, 0u);
  uint32_t glow_k = 256;  // no factor yet
  // Nothing here reads the composite back, and the next stage takes it from
  // memory anyway: with aligned rows it is written past the cache, which
  // spares reading each of its lines in before it is overwritten.
  const bool stream = ((reinterpret_cast<uintptr_t>(in.out) | (row * 4)) & 15) == 0;
  const bool wide = cpu_lane_bytes() >= 32;
  auto put = [&](uint32_t* p, __m128i v) {
    if (stream) _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    else store(p, v);
  };
  // count pixels of src, or zeros with src null, into p (both in whole
  // steps of four), sixteen at a time from the first 64-byte line where the
  // lanes allow.
  auto put_run = [&](uint32_t* p, const uint32_t* src, int32_t count) {
    if (!stream) {
      if (src) memcpy(p, src, size_t(count) * 4);
      else memset(p, 0, size_t(count) * 4);
      return;
    }
    int32_t x = 0;
    if (widest) {
      for (; x < count && (reinterpret_cast<uintptr_t>(p + x) & 63); x += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + x), src ? load(src + x) : z);
      const int32_t n = (count - x) & ~15;
      stream_run_widest(p + x, src ? src + x : nullptr, n);
      x += n;
    }
    for (; x < count; x += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(p + x), src ? load(src + x) : z);
  };
  auto put_zeros = [&](uint32_t* p, int32_t count) { put_run(p, nullptr, count); };
  make_text(0);
  fade_in(0);
  if (h > 1) fade_in(1);
  for (int32_t y = 0; y < h; ++y) {
    // The trail: row y risen from the two below it (faded in just before),
    // its border cleared.
    // Only the columns the two rows below can reach are risen; the rest of
    // the row becomes 0.
    uint32_t* t = in.trail + y * row;
    if (y + 2 < h) fade_in(y + 2);
    if (y == 0 || y == h - 1) {
      clear_outside(t, y, row_span{w, 0});
      ts[y] = {w, 0};
    } else if (y + 2 < h) {
      const row_span below = unite(faded[y + 1], faded[y + 2]);
      row_span r{w, 0};
      if (below.lo < below.hi) r = {std::max(1, below.lo - 1), std::min(w - 1, below.hi + 1)};
      if (r.lo < r.hi)
        velmor_rise_row(reinterpret_cast<uint8_t*>(t + r.lo - 1), reinterpret_cast<const uint8_t*>(t + row + r.lo - 1),
                        reinterpret_cast<const uint8_t*>(t + 2 * row + r.lo - 1), size_t(r.hi - r.lo + 2) * 4);
      clear_outside(t, y, r);
      // Much of what the rise reaches stays 0: the row's own span, found
      // while it is in the cache, keeps the next frame's steps off it.
      if (r.lo < r.hi) {
        const row_span held = span_of(t + r.lo, r.hi - r.lo, 0xFFFFFFFFu);
        r = held.lo < held.hi ? row_span{r.lo + held.lo, r.lo + held.hi} : row_span{w, 0};
      }
      ts[y] = r;
      t[0] = 0;
      t[w - 1] = 0;
    } else {
      ts[y] = faded[y];
      t[0] = 0;
      t[w - 1] = 0;
    }
    spans_to(std::min(h - 1, y + rad[0]));
    const row_span blurred = about_blur_row(blur, in.logo, w, h, y, rad, spans, false);
    // The blur's row holds what earlier rows left outside blurred: the
    // stretches the composite reads there are cleared below.
    auto blur_zeros = [&](int32_t from, int32_t to) {
      if (from >= to) return;
      if (blurred.lo >= blurred.hi) {
        memset(blur + from, 0, size_t(to - from) * 4);
        return;
      }
      if (from < blurred.lo) memset(blur + from, 0, size_t(std::min(to, blurred.lo) - from) * 4);
      if (to > blurred.hi) {
        const int32_t b0 = std::max(from, blurred.hi);
        memset(blur + b0, 0, size_t(to - b0) * 4);
      }
    };
    if (y + 1 < h) make_text(y + 1);

    // The composite: trail + glow + glow + blur + logo, each a crossfade
    // add.
    // A logo row with nothing in it is read from a row of zeros in the
    // cache instead of from the frame.
    const uint32_t* l = spans[y].lo < spans[y].hi ? in.logo + y * row : zeros;
    uint32_t* out = in.out + y * row;
    const uint32_t k = about_glow_factor(y, h);
    if (k != glow_k) {
      glow_k = k;
      const __m128i kg = _mm_set1_epi16(int16_t(k));
      for (int32_t x = widest ? glow_rows_widest(mid, glow_row, plain_row, k, glow_a, glow_b) : glow_a; x < glow_b;
           x += 4) {
        const __m128i m = load(mid + x);
        const __m128i g = _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(m, z), kg), 8),
                                           _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(m, z), kg), 8));
        store(glow_row + x, g);
        store(plain_row + x, fade127_bytes(fade127_bytes(fade127_bytes(g, g), _mm_and_si128(g, top)), z));
      }
    }
    const uint32_t* yt = text_row(y);
    const int32_t* hc = hit_row(y);
    const int32_t* hu = hit_row(y - 1);
    const int32_t* hd = hit_row(y + 1);
    // Across the row ends the outline's neighbours are the rows' last and
    // first pixels.
    int32_t* pads = hit_row(y);
    pads[-1] = y > 0 ? hu[w - 1] : 0;
    pads[w] = y + 1 < h ? hd[0] : 0;
    const bool outlined = y >= 1 && y <= h - 2;
    const __m128i outline_on = outlined ? _mm_set1_epi32(-1) : z;
    // busy: the trail, blur or logo may hold something here; elsewhere all
    // three are 0 and only the glow is added.
    auto group = [&](int32_t x, auto busy, auto text) {
      __m128i p;
      if constexpr (decltype(busy)::value) {
        const __m128i g = load(glow_row + x);
        const __m128i b = _mm_or_si128(load(blur + x), _mm_and_si128(g, top));
        p = fade127_bytes(fade127_bytes(fade127_bytes(fade127_bytes(load(t + x), g), g), b), load(l + x));
      } else {
        p = load(plain_row + x);
      }
      if constexpr (!decltype(text)::value) {
        put(out + x, p);
        return;
      }
      // The text layer: a pixel beside one above the threshold goes black,
      // one above it is copied whole.
      const __m128i near = _mm_and_si128(
          outline_on, _mm_or_si128(_mm_or_si128(load(hc + x - 1), load(hc + x + 1)), _mm_or_si128(load(hu + x), load(hd + x))));
      const __m128i self = load(hc + x);
      const __m128i under = _mm_andnot_si128(near, p);
      put(out + x, _mm_or_si128(_mm_and_si128(self, load(yt + x)), _mm_andnot_si128(self, under)));
    };
    // The columns the text layer can reach in this row: those its three rows
    // made, one more each side (the outline's neighbours).
    int32_t ta = w, tb = 0;
    for (int32_t j = y - 1; j <= y + 1; ++j)
      if (j >= 0 && j < h && text_spans[j % 3].lo < text_spans[j % 3].hi) {
        ta = std::min(ta, text_spans[j % 3].lo - 1);
        tb = std::max(tb, text_spans[j % 3].hi + 1);
      }
    // Across the row ends: a hit at the end of the row above reaches the
    // first pixel, one at the start of the row below the last.
    if (pads[-1]) ta = 0;
    if (pads[w]) tb = w;
    ta = std::clamp(ta & ~3, 0, whole);
    tb = std::clamp((tb + 3) & ~3, ta, whole);
    const row_span busy = unite(unite(ts[y], blurred), spans[y]);
    const int32_t ba = busy.lo < busy.hi ? std::clamp(busy.lo & ~3, 0, whole) : whole;
    const int32_t bb = busy.lo < busy.hi ? std::clamp((busy.hi + 3) & ~3, ba, whole) : whole;
    blur_zeros(ba, bb);
    // The row's last odd pixels and its two ends are composed one by one.
    blur_zeros(whole, w);
    blur_zeros(0, 1);
    blur_zeros(w - 1, w);
    // The row in stretches, each wholly inside or outside each range.
    int32_t cuts[6] = {0, ta, tb, ba, bb, whole};
    std::sort(cuts, cuts + 6);
    for (int c = 0; c < 5; ++c) {
      const int32_t from = cuts[c], to = cuts[c + 1];
      const bool in_text = from >= ta && to <= tb, in_busy = from >= ba && to <= bb;
      auto run = [&](auto is_busy, auto is_text) {
        int32_t x = from;
        if constexpr (decltype(is_busy)::value && !decltype(is_text)::value) {
          if (widest) {
            // A streamed store of sixteen pixels wants them on a 64-byte
            // line.
            for (; x < to && stream && (reinterpret_cast<uintptr_t>(out + x) & 63); x += 4) group(x, is_busy, is_text);
            x = busy_run_widest(out, t, glow_row, blur, l, x, to, stream);
          }
          if (wide) {
            // A streamed store of eight pixels wants them on a 32-byte line.
            if (x < to && stream && (reinterpret_cast<uintptr_t>(out + x) & 31)) {
              group(x, is_busy, is_text);
              x += 4;
            }
            x = busy_run_wide(out, t, glow_row, blur, l, x, to, stream);
          }
        }
        if constexpr (decltype(is_text)::value) {
          if (widest) {
            for (; x < to && stream && (reinterpret_cast<uintptr_t>(out + x) & 63); x += 4) group(x, is_busy, is_text);
            x = text_run_widest<decltype(is_busy)::value>(out, t, glow_row, blur, l, plain_row,
                                                          text_rows{yt, hc, hu, hd, outlined}, x, to, stream);
          }
        }
        for (; x < to; x += 4) group(x, is_busy, is_text);
      };
      if (in_busy && in_text) run(std::true_type{}, std::true_type{});
      else if (in_busy) run(std::true_type{}, std::false_type{});
      else if (in_text) run(std::false_type{}, std::true_type{});
      else {
        // Where the glow's row is 0 as well the composite is 0.
        const int32_t a = std::clamp(glow_a, from, to), b = std::clamp(glow_b, a, to);
        put_zeros(out + from, a - from);
        // The glow-only composite is its row as worked out above.
        put_run(out + a, plain_row + a, b - a);
        put_zeros(out + b, to - b);
      }
    }
    int32_t x = whole;
    for (; x < w; ++x) {
      const uint32_t glow = scale_bytes(mid[x], k);
      const uint32_t p = composite(t[x], glow, blur[x], l[x]);
      const bool near = outlined && (hc[x - 1] | hc[x + 1] | hu[x] | hd[x]);
      out[x] = hc[x] ? yt[x] : near ? 0u : p;
    }
    // The outline's run starts after the first pixel of row 1 and ends
    // before the last of row h - 2: those two are only copied over.
    auto unoutlined = [&](int32_t x0) {
      if (hc[x0]) return;
      const uint32_t glow = scale_bytes(mid[x0], k);
      out[x0] = composite(t[x0], glow, blur[x0], l[x0]);
    };
    if (y == 1) unoutlined(0);
    if (y == h - 2) unoutlined(w - 1);
    // No later row reads row y - r0 of the logo (the blur reaches r0 rows
    // back at most; the glow's middle row is read to the end): it is cleared
    // now, while it is still in the cache.
    if (y - rad[0] >= 0 && y - rad[0] != mid_row) clear_logo(y - rad[0]);
  }
  // The streamed rows are in memory before the frame is handed on.
  if (stream) _mm_sfence();
  for (int32_t y = std::max(0, h - rad[0]); y < h; ++y) clear_logo(y);
  if (mid_row < h - rad[0]) clear_logo(mid_row);
}
