#include "picture/alpha_blits.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/simd_lanes.h"
#include "picture/colour_tables.h"

namespace {

struct blit_rect {
  int x, y, w, h, sx, sy;
};

// Moves a start below 0 up to 0, shortening the run and moving the matching
// corner of the other side with it.
void clip_start(int& start, int& length, int& partner) {
  if (start >= 0) return;
  length += start;
  partner -= start;
  start = 0;
}

// Clips the rectangle to the frame and to the picture; false when nothing is
// left to draw.
bool clip_rect(blit_rect& r, const picture* pic) {
  if (!pic || !pic->pixels) return false;
  if (r.w == -1) r.w = pic->width;
  if (r.h == -1) r.h = pic->height;
  if (r.x + r.w < 0 || r.x >= frame_width || r.y + r.h < 0 || r.y >= frame_height || r.w <= 0 || r.h <= 0)
    return false;
  // A negative source corner would read before the picture: start where the
  // picture starts, as a negative frame corner does.
  clip_start(r.sx, r.w, r.x);
  clip_start(r.sy, r.h, r.y);
  clip_start(r.x, r.w, r.sx);
  clip_start(r.y, r.h, r.sy);
  if (r.sx > pic->width || r.sy > pic->height) return false;
  if (r.w > pic->width - r.sx) r.w = pic->width - r.sx;
  if (r.h > pic->height - r.sy) r.h = pic->height - r.sy;
  if (r.w <= 0 || r.h <= 0) return false;
  if (r.x + r.w > frame_width) r.w = frame_width - r.x;
  if (r.y + r.h > frame_height) r.h = frame_height - r.y;
  return r.w > 0 && r.h > 0;
}

inline const uint8_t* row_of(int k) { return coltab + k * 256; }

// d_c = C[k][s_c] + C[127 - k][d_c] for B, G, R, stored as bytes.
inline void blend3(uint8_t* d, const uint8_t* s, int k) {
  const uint8_t* cs = row_of(k);
  const uint8_t* cd = row_of(127 - k);
  d[0] = static_cast<uint8_t>(cs[s[0]] + cd[d[0]]);
  d[1] = static_cast<uint8_t>(cs[s[1]] + cd[d[1]]);
  d[2] = static_cast<uint8_t>(cs[s[2]] + cd[d[2]]);
}

// The same with each source byte first multiplied by the tint's byte / 256.
inline void blend3_tint(uint8_t* d, const uint8_t* s, int k, const int* t) {
  const uint8_t* cs = row_of(k);
  const uint8_t* cd = row_of(127 - k);
  for (int c = 0; c < 3; c++) d[c] = static_cast<uint8_t>(cs[(s[c] * t[c]) >> 8] + cd[d[c]]);
}

// blend3 of four pixels through computed weight rows: k holds each pixel's
// row in its 32-bit lane. The two weighted bytes sum to at most 255, so the
// pack is exact; the frame's fourth bytes are kept.
inline __m128i blend4_computed(__m128i d, __m128i s, __m128i k) {
  const __m128i z = _mm_setzero_si128(), k127 = _mm_set1_epi16(127), a = _mm_set1_epi32(int32_t(0xFF000000u));
  __m128i kk = _mm_or_si128(k, _mm_slli_epi32(k, 16));
  auto half = [&](__m128i dv, __m128i sv, __m128i kv) {
    return _mm_add_epi16(simd::div127_lanes(_mm_mullo_epi16(sv, kv)),
                         simd::div127_lanes(_mm_mullo_epi16(dv, _mm_sub_epi16(k127, kv))));
  };
  __m128i lo = half(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), _mm_unpacklo_epi32(kk, kk));
  __m128i hi = half(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), _mm_unpackhi_epi32(kk, kk));
  return _mm_or_si128(_mm_andnot_si128(a, _mm_packus_epi16(lo, hi)), _mm_and_si128(d, a));
}

// Large untinted blends compute their weights when the loaded table holds
// the computed rows; below this many pixels the table check costs more than
// it saves.
constexpr int64_t COMPUTED_BLEND_MIN_PIXELS = 64;

// Small blits land anywhere in the frame: the frame's and the picture's rows
// ROWS_BELOW below are asked for (both ends of the w pixels) while this one
// blends, and before the first row the rows up to there.
constexpr int ROWS_BELOW = 4;

// Inlined by force: a function that only asks the cache for lines changes
// nothing the compiler can see, and a call to it is dropped.
[[gnu::always_inline]] inline void prefetch_row(const uint32_t* d, const uint32_t* s, int32_t w, int64_t below,
                                                int32_t pic_width) {
  _mm_prefetch(reinterpret_cast<const char*>(d + below * frame_width), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(d + below * frame_width + w - 1), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(s + below * pic_width), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(s + below * pic_width + w - 1), _MM_HINT_T0);
}

[[gnu::always_inline]] inline void prefetch_rows_below(const uint32_t* d, const uint32_t* s, int32_t w, int32_t pic_width,
                                                       int j, int h) {
  if (j == 0)
    for (int k = 1; k < ROWS_BELOW && k < h; k++) prefetch_row(d, s, w, k, pic_width);
  if (j + ROWS_BELOW < h) prefetch_row(d, s, w, ROWS_BELOW, pic_width);
}

constexpr int ROW_AHEAD = 128;  // pixels: eight cache lines

// Four pixels at a time through blend4(d, s), the rest of each row through
// the table (which holds the same rows) at row weight(source alpha).
template <bool Long, typename Blend4Fn, typename WeightFn>
void blend_rows_in(uint32_t* frame, const blit_rect& r, const picture* pic, Blend4Fn blend4, WeightFn weight) {
  for (int j = 0; j < r.h; j++) {
    uint32_t* d = frame + static_cast<int64_t>(r.y + j) * frame_width + r.x;
    const uint32_t* s = reinterpret_cast<const uint32_t*>(pic->pixels) + static_cast<int64_t>(r.sy + j) * pic->width + r.sx;
    prefetch_rows_below(d, s, r.w, pic->width, j, r.h);
    int i = 0;
    if (Long) {
      // Long rows: each cache line of both rows is asked for a few lines
      // ahead of its blend, as the rows' reads would otherwise each wait;
      // short rows would only ask for lines they never read.
      for (; i + 16 <= r.w; i += 16) {
        _mm_prefetch(reinterpret_cast<const char*>(d + i + ROW_AHEAD), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(s + i + ROW_AHEAD), _MM_HINT_T0);
        for (int q = 0; q < 16; q += 4)
          simd::store16(d + i + q, blend4(simd::load16(d + i + q), simd::load16(s + i + q)));
      }
    }
    for (; i + 4 <= r.w; i += 4) {
      simd::store16(d + i, blend4(simd::load16(d + i), simd::load16(s + i)));
    }
    for (; i < r.w; i++) {
      const uint8_t* sb = reinterpret_cast<const uint8_t*>(s + i);
      blend3(reinterpret_cast<uint8_t*>(d + i), sb, weight(sb[3]));
    }
  }
}

template <typename Blend4Fn, typename WeightFn>
void blend_rows_computed(uint32_t* frame, const blit_rect& r, const picture* pic, Blend4Fn blend4,
                         WeightFn weight) {
  if (r.w >= ROW_AHEAD)
    blend_rows_in<true>(frame, r, pic, blend4, weight);
  else
    blend_rows_in<false>(frame, r, pic, blend4, weight);
}

// blend4_computed of eight pixels: every unpack and the pack stay inside
// each sixteen-byte half, so each half takes the same steps, lane for lane,
// as four pixels do. k holds each pixel's weight row in its 32-bit lane.
__attribute__((target("avx2"))) inline __m256i blend8_computed(__m256i d, __m256i s, __m256i k) {
  const __m256i z = _mm256_setzero_si256(), k127 = _mm256_set1_epi16(127);
  const __m256i m127 = _mm256_set1_epi16(int16_t(33027)), a = _mm256_set1_epi32(int32_t(0xFF000000u));
  const __m256i kk = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));
  const __m256i klo = _mm256_unpacklo_epi32(kk, kk), khi = _mm256_unpackhi_epi32(kk, kk);
  // (Macros: a lambda would not take this function's wider target.)
#define DIV127(x) _mm256_srli_epi16(_mm256_mulhi_epu16(x, m127), 6)
#define HALF(dv, sv, kv) \
  _mm256_add_epi16(DIV127(_mm256_mullo_epi16(sv, kv)), DIV127(_mm256_mullo_epi16(dv, _mm256_sub_epi16(k127, kv))))
  const __m256i lo = HALF(_mm256_unpacklo_epi8(d, z), _mm256_unpacklo_epi8(s, z), klo);
  const __m256i hi = HALF(_mm256_unpackhi_epi8(d, z), _mm256_unpackhi_epi8(s, z), khi);
#undef HALF
#undef DIV127
  return _mm256_or_si256(_mm256_andnot_si256(a, _mm256_packus_epi16(lo, hi)), _mm256_and_si256(d, a));
}

// The picture-alpha blend of one row eight pixels at a time (row weight
// alpha / 2 at level 255, alpha x level / 512 below it); returns the first
// pixel not blended. The wider steps run through a row faster than the
// four-pixel ones: their lines are asked for further ahead.
constexpr int WIDE_AHEAD = 512;  // pixels: thirty-two cache lines
template <bool Full>
__attribute__((target("avx2"))) int blend_alpha_row_wide(uint32_t* d, const uint32_t* s, int w, uint8_t level) {
  const __m256i lv = _mm256_set1_epi32(level);
  const bool ahead = w >= ROW_AHEAD;
  int i = 0;
  for (; i + 8 <= w; i += 8) {
    if (ahead && (i & 15) == 0) {
      _mm_prefetch(reinterpret_cast<const char*>(d + i + WIDE_AHEAD), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(s + i + WIDE_AHEAD), _MM_HINT_T0);
    }
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i k = Full ? _mm256_srli_epi32(sv, 25)
                           : _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(sv, 24), lv), 9);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), blend8_computed(dv, sv, k));
  }
  return i;
}

// The same blend of sixteen pixels: the bytes split by parity instead of
// unpacked, so B and R of each pixel share its 32-bit lane's weight in both
// 16-bit halves and G sits alone in the odd lane's low half. Every weighted
// byte takes the same multiply and division as above, and the two weighted
// bytes of a channel sum to at most 255: no pack is needed.
__attribute__((target("avx512f,avx512bw"))) inline __m512i blend16_computed(__m512i d, __m512i s, __m512i k) {
  const __m512i k127 = _mm512_set1_epi16(127), m127 = _mm512_set1_epi16(int16_t(33027));
  const __m512i low = _mm512_set1_epi16(0x00FF), g = _mm512_set1_epi32(0x000000FF);
  const __m512i ks = _mm512_or_si512(k, _mm512_maskz_slli_epi32(0xFFFF, k, 16)), kd = _mm512_sub_epi16(k127, ks);
#define DIV127(x) _mm512_srli_epi16(_mm512_mulhi_epu16(x, m127), 6)
#define HALF(dv, sv) \
  _mm512_add_epi16(DIV127(_mm512_mullo_epi16(sv, ks)), DIV127(_mm512_mullo_epi16(dv, kd)))
  const __m512i even = HALF(_mm512_and_si512(d, low), _mm512_and_si512(s, low));
  const __m512i odd =
      HALF(_mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, d, 8), g), _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, s, 8), g));
#undef HALF
#undef DIV127
  // even | odd << 8 | the frame's fourth byte: bits of d where the mask's are
  // set, else of the weighted bytes.
  return _mm512_ternarylogic_epi32(_mm512_set1_epi32(int32_t(0xFF000000u)), d,
                                   _mm512_or_si512(even, _mm512_maskz_slli_epi32(0xFFFF, odd, 8)), 0xCA);
}

// blend_alpha_row_wide with sixteen-pixel steps first, for the 64-byte lanes.
template <bool Full>
__attribute__((target("avx512f,avx512bw"))) int blend_alpha_row_widest(uint32_t* d, const uint32_t* s, int w,
                                                                      uint8_t level) {
  const __m512i lv = _mm512_set1_epi32(level);
  const bool ahead = w >= ROW_AHEAD;
  int i = 0;
  for (; i + 16 <= w; i += 16) {
    if (ahead) {
      _mm_prefetch(reinterpret_cast<const char*>(d + i + WIDE_AHEAD), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(s + i + WIDE_AHEAD), _MM_HINT_T0);
    }
    const __m512i dv = _mm512_loadu_si512(d + i), sv = _mm512_loadu_si512(s + i);
    const __m512i a = _mm512_maskz_srli_epi32(0xFFFF, sv, 24);
    const __m512i k = Full ? _mm512_maskz_srli_epi32(0xFFFF, a, 1)
                           : _mm512_maskz_srli_epi32(0xFFFF, _mm512_mullo_epi16(a, lv), 9);
    _mm512_storeu_si512(d + i, blend16_computed(dv, sv, k));
  }
  return i + blend_alpha_row_wide<Full>(d + i, s + i, w - i, level);
}

// True when the picture's pixels lie outside the frame: its blits then
// read nothing they write, and every pixel's blend is the same whatever
// steps the row is cut into.
bool picture_apart(const uint32_t* frame, const picture* pic) {
  const uintptr_t f0 = reinterpret_cast<uintptr_t>(frame), p0 = reinterpret_cast<uintptr_t>(pic->pixels);
  const uintptr_t f1 = f0 + uintptr_t(frame_width) * uintptr_t(frame_height) * 4;
  const uintptr_t p1 = p0 + uintptr_t(pic->width) * uintptr_t(pic->height) * 4;
  return p1 <= f0 || p0 >= f1;
}

// The picture-alpha blends of blend_computed with eight-pixel lanes (sixteen
// where the processor has them); each row's last pixels go as there. A
// sixteen-pixel store that straddles two cache lines costs about twice an
// eight-pixel one, so long rows of a frame not on a line boundary take
// their first pixels up to one in the narrower steps when the picture is
// apart from the frame; a picture inside the frame keeps the same steps
// from the row's start, as what it reads depends on them.
void blend_alpha_rows_wide(uint32_t* frame, const blit_rect& r, const picture* pic, uint8_t level) {
  const __m128i lv = _mm_set1_epi32(level);
  const bool widest = cpu_lane_bytes() >= 64;
  // Short rows (the blocks of a transition) pay more for the extra steps
  // than the few straddling stores cost them.
  const bool line_up = r.w >= ROW_AHEAD && picture_apart(frame, pic);
  // Pixels i .. end - 1 of a row in eight- (unless none are left), four-
  // and one-pixel steps.
  auto narrow = [&](uint32_t* d, const uint32_t* s, int i, int end) {
    if (end - i >= 8)
      i += level == 255 ? blend_alpha_row_wide<true>(d + i, s + i, end - i, level)
                        : blend_alpha_row_wide<false>(d + i, s + i, end - i, level);
    for (; i + 4 <= end; i += 4) {
      const __m128i sv = simd::load16(s + i);
      const __m128i k = level == 255 ? _mm_srli_epi32(sv, 25) : _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(sv, 24), lv), 9);
      simd::store16(d + i, blend4_computed(simd::load16(d + i), sv, k));
    }
    for (; i < end; i++) {
      const uint8_t* sb = reinterpret_cast<const uint8_t*>(s + i);
      blend3(reinterpret_cast<uint8_t*>(d + i), sb, level == 255 ? sb[3] >> 1 : (sb[3] * level) >> 9);
    }
  };
  for (int j = 0; j < r.h; j++) {
    uint32_t* d = frame + static_cast<int64_t>(r.y + j) * frame_width + r.x;
    const uint32_t* s = reinterpret_cast<const uint32_t*>(pic->pixels) + static_cast<int64_t>(r.sy + j) * pic->width + r.sx;
    prefetch_rows_below(d, s, r.w, pic->width, j, r.h);
    if (!widest) {
      narrow(d, s, 0, r.w);
      continue;
    }
    const int head = line_up ? int(((64 - (reinterpret_cast<uintptr_t>(d) & 63)) & 63) >> 2) : 0;
    if (head) narrow(d, s, 0, head);
    const int i = head + (level == 255 ? blend_alpha_row_widest<true>(d + head, s + head, r.w - head, level)
                                       : blend_alpha_row_widest<false>(d + head, s + head, r.w - head, level));
    narrow(d, s, i, r.w);
  }
}

// The untinted blends of blit_alpha_lut with computed weights: a constant
// row (alpha_mode 0) or the picture's alpha at a level.
void blend_computed(uint32_t* frame, const blit_rect& r, const picture* pic, uint8_t alpha_mode, uint8_t level) {
  if (!alpha_mode) {
    const int k = (level * 255) >> 9;
    auto row_k = [&](int) { return k; };
    if (k == 0) return;  // row 0 keeps every byte of the frame
    const __m128i a = _mm_set1_epi32(int32_t(0xFF000000u));
    if (k == 127) {  // row 127 takes the picture's colour bytes
      blend_rows_computed(frame, r, pic, [&](__m128i d, __m128i s) {
        return _mm_or_si128(_mm_andnot_si128(a, s), _mm_and_si128(d, a));
      }, row_k);
      return;
    }
    // One row for every pixel: floor(v k / 127) is the high half of v times
    // ceil(65536 k / 127) for every byte v, one multiply instead of three
    // steps.
    const __m128i ms = _mm_set1_epi16(int16_t(uint16_t((k * 65536 + 126) / 127)));
    const __m128i md = _mm_set1_epi16(int16_t(uint16_t(((127 - k) * 65536 + 126) / 127)));
    const __m128i z = _mm_setzero_si128();
    blend_rows_computed(frame, r, pic, [&](__m128i d, __m128i s) {
      __m128i lo = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(s, z), ms), _mm_mulhi_epu16(_mm_unpacklo_epi8(d, z), md));
      __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(s, z), ms), _mm_mulhi_epu16(_mm_unpackhi_epi8(d, z), md));
      return _mm_or_si128(_mm_andnot_si128(a, _mm_packus_epi16(lo, hi)), _mm_and_si128(d, a));
    }, row_k);
  } else if (cpu_lane_bytes() >= 32) {
    blend_alpha_rows_wide(frame, r, pic, level);
  } else if (level == 255) {
    blend_rows_computed(frame, r, pic, [](__m128i d, __m128i s) {
      return blend4_computed(d, s, _mm_srli_epi32(s, 25));
    }, [](int a) { return a >> 1; });
  } else {
    // alpha x level stays below 65536, so a 16-bit multiply of the 32-bit
    // lanes (their high halves zero) is exact.
    const __m128i lv = _mm_set1_epi32(level);
    blend_rows_computed(frame, r, pic, [&](__m128i d, __m128i s) {
      return blend4_computed(d, s, _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(s, 24), lv), 9));
    }, [&](int a) { return (a * level) >> 9; });
  }
}

template <typename PixelFn>
void for_each_pixel(uint32_t* frame, const blit_rect& r, const picture* pic, PixelFn fn) {
  for (int j = 0; j < r.h; j++) {
    uint8_t* d = reinterpret_cast<uint8_t*>(frame + static_cast<int64_t>(r.y + j) * frame_width + r.x);
    const uint8_t* s = pic->pixels + (static_cast<int64_t>(r.sy + j) * pic->width + r.sx) * 4;
    for (int i = 0; i < r.w; i++, d += 4, s += 4) fn(d, s);
  }
}

}  // namespace


void blit_alpha_lut(uint32_t* frame, int x, int y, int w, int h, const picture* pic, int sx, int sy,
                    uint8_t alpha_mode, uint32_t tint, uint8_t level) {
  blit_alpha_lut_known(frame, x, y, w, h, pic, sx, sy, alpha_mode, tint, level, -1);
}

namespace {

void blit_clipped(uint32_t* frame, const blit_rect& r, const picture* pic, uint8_t alpha_mode, uint32_t tint,
                  uint8_t level, int weights_computed);

}  // namespace

void blit_alpha_lut_known(uint32_t* frame, int x, int y, int w, int h, const picture* pic, int sx, int sy,
                          uint8_t alpha_mode, uint32_t tint, uint8_t level, int weights_computed) {
  blit_rect r{x, y, w, h, sx, sy};
  if (!clip_rect(r, pic)) return;
  blit_clipped(frame, r, pic, alpha_mode, tint, level, weights_computed);
}

void blit_alpha_lut_rows(uint32_t* frame, int x, int y, int w, int h, const picture* pic, int sx, int sy,
                         uint8_t alpha_mode, uint32_t tint, uint8_t level, int weights_computed, int row0,
                         int row1) {
  blit_rect r{x, y, w, h, sx, sy};
  if (!clip_rect(r, pic)) return;
  // The clipped rectangle's rows inside the band, each reading the picture
  // row it read in the whole blit.
  const int top = std::max(r.y, row0), bottom = std::min(r.y + r.h, row1);
  if (top >= bottom) return;
  r.sy += top - r.y;
  r.y = top;
  r.h = bottom - top;
  blit_clipped(frame, r, pic, alpha_mode, tint, level, weights_computed);
}

namespace {

void blit_clipped(uint32_t* frame, const blit_rect& r, const picture* pic, uint8_t alpha_mode, uint32_t tint,
                  uint8_t level, int weights_computed) {
  // The table is compared only when a blend could use the computed rows.
  if (!tint && static_cast<int64_t>(r.w) * r.h >= COMPUTED_BLEND_MIN_PIXELS &&
      (weights_computed < 0 ? coltab_weights_computed() : weights_computed != 0)) {
    blend_computed(frame, r, pic, alpha_mode, level);
    return;
  }
  const int t[3] = {static_cast<int>(tint & 0xFF), static_cast<int>((tint >> 8) & 0xFF),
                    static_cast<int>((tint >> 16) & 0xFF)};
  if (!alpha_mode) {
    if (tint) {
      for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) { blend3_tint(d, s, 127, t); });
    } else {
      const int k = (level * 255) >> 9;
      for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) { blend3(d, s, k); });
    }
  } else if (tint) {
    for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) { blend3_tint(d, s, s[3] >> 1, t); });
  } else if (level == 255) {
    for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) { blend3(d, s, s[3] >> 1); });
  } else {
    for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) { blend3(d, s, (s[3] * level) >> 9); });
  }
}

// The SSE2 level blend of four pixels (ms, md: the source's and the frame's
// weights), as blit_level_known's four-pixel steps.
[[gnu::always_inline]] inline __m128i level_blend4(__m128i d, __m128i s, __m128i ms, __m128i md) {
  const __m128i z = _mm_setzero_si128(), a = _mm_set1_epi32(int32_t(0xFF000000u));
  __m128i lo = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(s, z), ms), _mm_mulhi_epu16(_mm_unpacklo_epi8(d, z), md));
  __m128i hi = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(s, z), ms), _mm_mulhi_epu16(_mm_unpackhi_epi8(d, z), md));
  return _mm_or_si128(_mm_andnot_si128(a, _mm_packus_epi16(lo, hi)), _mm_and_si128(d, a));
}

// Every row of a level blit (at least eight pixels wide) in one function of
// the wider target, so a row costs no call: eight pixels a step, the same
// steps lane for lane in each sixteen-byte half as four pixels take, then
// the four-pixel steps and the last four as blit_level_known takes them.
__attribute__((target("avx2"))) void level_rows_wide(uint32_t* frame, const blit_rect& r, const picture* pic,
                                                     int16_t ms16, int16_t md16) {
  const __m256i ms8 = _mm256_set1_epi16(ms16), md8 = _mm256_set1_epi16(md16), z = _mm256_setzero_si256();
  const __m256i a = _mm256_set1_epi32(int32_t(0xFF000000u));
  const __m128i ms = _mm_set1_epi16(ms16), md = _mm_set1_epi16(md16);
  const int last = r.w - 4;
  for (int j = 0; j < r.h; j++) {
    uint32_t* d = frame + static_cast<int64_t>(r.y + j) * frame_width + r.x;
    const uint32_t* s = reinterpret_cast<const uint32_t*>(pic->pixels) + static_cast<int64_t>(r.sy + j) * pic->width + r.sx;
    prefetch_rows_below(d, s, r.w, pic->width, j, r.h);
    const __m128i tail = level_blend4(simd::load16(d + last), simd::load16(s + last), ms, md);
    int i = 0;
    for (; i + 8 <= r.w; i += 8) {
      const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
      const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
      const __m256i lo = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(sv, z), ms8),
                                          _mm256_mulhi_epu16(_mm256_unpacklo_epi8(dv, z), md8));
      const __m256i hi = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_unpackhi_epi8(sv, z), ms8),
                                          _mm256_mulhi_epu16(_mm256_unpackhi_epi8(dv, z), md8));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                          _mm256_or_si256(_mm256_andnot_si256(a, _mm256_packus_epi16(lo, hi)), _mm256_and_si256(dv, a)));
    }
    for (; i + 4 <= r.w; i += 4) simd::store16(d + i, level_blend4(simd::load16(d + i), simd::load16(s + i), ms, md));
    simd::store16(d + last, tail);
  }
}

}  // namespace

level_blit_plan blit_level_plan(const uint32_t* frame, const picture* pic, uint8_t level, int weights_computed) {
  level_blit_plan plan{};
  plan.pic = pic;
  plan.level = level;
  if (!pic || !pic->pixels) return plan;
  plan.weights_computed = weights_computed < 0 ? coltab_weights_computed() : weights_computed != 0;
  const int k = (level * 255) >> 9;
  // A picture inside the frame could read pixels a row has just written:
  // that, rows 0 and 127 and a table of other rows go the general way.
  const uintptr_t f0 = reinterpret_cast<uintptr_t>(frame), p0 = reinterpret_cast<uintptr_t>(pic->pixels);
  const uintptr_t f1 = f0 + uintptr_t(frame_width) * uintptr_t(frame_height) * 4;
  const uintptr_t p1 = p0 + uintptr_t(pic->width) * uintptr_t(pic->height) * 4;
  const bool apart = p1 <= f0 || p0 >= f1;
  plan.lanes = k != 0 && k != 127 && apart && plan.weights_computed;
  plan.wide = cpu_lane_bytes() >= 32;
  // The weighing of blend_computed at one row for every pixel.
  plan.ms16 = int16_t(uint16_t((k * 65536 + 126) / 127));
  plan.md16 = int16_t(uint16_t(((127 - k) * 65536 + 126) / 127));
  return plan;
}

void blit_level_known(uint32_t* frame, int x, int y, int w, int h, const picture* pic, int sx, int sy, uint8_t level,
                      int weights_computed) {
  blit_level_planned(frame, blit_level_plan(frame, pic, level, weights_computed), x, y, w, h, sx, sy);
}

void blit_level_planned(uint32_t* frame, const level_blit_plan& plan, int x, int y, int w, int h, int sx, int sy) {
  const picture* pic = plan.pic;
  blit_rect r{x, y, w, h, sx, sy};
  if (!clip_rect(r, pic)) return;
  // Widths of whole fours blend here only for the wider steps: their last
  // four are blended twice from the same bytes.
  const bool wide = r.w >= 8 && plan.wide;
  if (!plan.lanes || r.w < 4 || r.w >= ROW_AHEAD || ((r.w & 3) == 0 && !wide) ||
      static_cast<int64_t>(r.w) * r.h < COMPUTED_BLEND_MIN_PIXELS) {
    blit_clipped(frame, r, pic, 0, 0, plan.level, plan.weights_computed);
    return;
  }
  const int16_t ms16 = plan.ms16, md16 = plan.md16;
  if (wide) {
    level_rows_wide(frame, r, pic, ms16, md16);
    return;
  }
  const __m128i ms = _mm_set1_epi16(ms16), md = _mm_set1_epi16(md16);
  auto blend4 = [&](__m128i d, __m128i s) { return level_blend4(d, s, ms, md); };
  const int last = r.w - 4;
  for (int j = 0; j < r.h; j++) {
    uint32_t* d = frame + static_cast<int64_t>(r.y + j) * frame_width + r.x;
    const uint32_t* s = reinterpret_cast<const uint32_t*>(pic->pixels) + static_cast<int64_t>(r.sy + j) * pic->width + r.sx;
    prefetch_rows_below(d, s, r.w, pic->width, j, r.h);
    // The last four pixels from the frame's bytes as they were, stored after
    // the whole fours: the pixels both cover get the same bytes twice.
    const __m128i tail = blend4(simd::load16(d + last), simd::load16(s + last));
    for (int i = 0; i + 4 <= r.w; i += 4) simd::store16(d + i, blend4(simd::load16(d + i), simd::load16(s + i)));
    simd::store16(d + last, tail);
  }
}

void blit_picture_alpha(uint32_t* frame, int x, int y, int w, int h, const picture* pic, int sx, int sy,
                        uint8_t alpha_mode, uint32_t tint, uint8_t level) {
  blit_rect r{x, y, w, h, sx, sy};
  if (!clip_rect(r, pic)) return;
  if (!alpha_mode) {
    for (int j = 0; j < r.h; j++)
      memcpy(frame + static_cast<int64_t>(r.y + j) * frame_width + r.x,
             pic->pixels + (static_cast<int64_t>(r.sy + j) * pic->width + r.sx) * 4, static_cast<size_t>(r.w) * 4);
    return;
  }
  const int t[3] = {static_cast<int>(tint & 0xFF), static_cast<int>((tint >> 8) & 0xFF),
                    static_cast<int>((tint >> 16) & 0xFF)};
  auto accumulate = [](uint8_t* d, int add) {
    int a = d[3] + add;
    d[3] = static_cast<uint8_t>(a > 255 ? 255 : a);
  };
  if (tint) {
    for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) { blend3_tint(d, s, s[3] >> 1, t); });
  } else if (level == 255) {
    for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) {
      blend3(d, s, s[3] >> 1);
      accumulate(d, (s[3] * 255) >> 8);
    });
  } else {
    for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) {
      blend3(d, s, (s[3] * level) >> 9);
      accumulate(d, (s[3] * level) >> 8);
    });
  }
}
