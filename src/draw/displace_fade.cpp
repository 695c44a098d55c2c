#include "draw/displace_fade.h"

#include <algorithm>

#include "core/frames.h"
#include "core/simd_lanes.h"
#include "draw/frame_convert.h"

using namespace simd;

namespace {

// The cross-fade of one to four pixels as 16-bit lanes: for level below 127,
// d + (s * level >> 7); from it on, s + (d * (255 - level) >> 7); sums above
// 255 folded back down.
struct fade_terms {
  bool low;
  __m128i k;
  explicit fade_terms(int32_t level) {
    level &= 255;
    low = level < 127;
    k = _mm_set1_epi16(int16_t(low ? level : 255 - level));
  }
  __m128i operator()(__m128i d, __m128i s) const {
    const __m128i v = low ? _mm_add_epi16(d, _mm_srli_epi16(_mm_mullo_epi16(s, k), 7))
                          : _mm_add_epi16(s, _mm_srli_epi16(_mm_mullo_epi16(d, k), 7));
    return _mm_min_epi16(v, _mm_sub_epi16(_mm_set1_epi16(511), v));
  }
  uint32_t one(uint32_t d, uint32_t s) const {
    return uint32_t(_mm_cvtsi128_si32(per_byte(_mm_cvtsi32_si128(int32_t(d)), _mm_cvtsi32_si128(int32_t(s)), *this)));
  }
};

// The pass, zeroing what it read of map and art.
void pass(uint32_t* dst, const uint32_t* src, uint32_t* map, int32_t map_top, int32_t map_bottom, int32_t map_level,
          uint32_t* art, int32_t fade_level) {
  const uint32_t l = uint32_t(map_level) & 255;
  const int32_t w = frame_width, h = frame_height;
  if (w <= 0 || h <= 0) return;
  map_top = std::max(map_top, 0);
  map_bottom = std::min(map_bottom, h);
  const fade_terms fade(fade_level);
  const __m128i z = _mm_setzero_si128();
  const __m128i lv = _mm_set1_epi16(int16_t(l));
  // Lanes (dx, dy) of each pixel become dx + dy * w in 32 bits.
  const __m128i to_offset = _mm_set_epi16(0, 0, int16_t(w), 1, 0, 0, int16_t(w), 1);
  const __m128i x_step = _mm_set_epi16(0, 0, 0, 4, 0, 0, 0, 4), next_pair = _mm_set_epi16(0, 0, 0, 2, 0, 0, 0, 2);
  for (int32_t y = 0; y < h; y++) {
    const int64_t row = int64_t(y) * w;
    const uint32_t* srow = src + row;
    uint32_t* arow = art + row;
    uint32_t* drow = dst + row;
    uint32_t* mrow = y >= map_top && y < map_bottom ? map + row : nullptr;
    const int16_t below = int16_t(std::min(h - 1 - y, 32767));
    // A displaced read lands at most 127 rows below: that row is asked for
    // ahead of the reads where the map displaces.
    const char* ahead = mrow && y + 127 < h ? reinterpret_cast<const char*>(srow + 127 * int64_t(w)) : nullptr;
    int32_t x = 0;
    // Four pixels at a time while the clamp limits fit 16-bit lanes. A group
    // of zero map pixels is a plain copy; every read of src comes before the
    // group's write, and reads land at or after it, so dst may be src.
    __m128i limit_lo = _mm_set_epi16(0, 0, below, int16_t(w - 2), 0, 0, below, int16_t(w - 1));
    for (; x + 3 < w && w <= 32767; x += 4, limit_lo = _mm_sub_epi16(limit_lo, x_step)) {
      __m128i moved;
      const __m128i m = mrow ? load16(mrow + x) : z;
      if (mrow) store16(mrow + x, z);
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(m, z)) == 0xFFFF) {
        moved = load16(srow + x);
      } else {
        if (ahead && (x & 15) == 0) _mm_prefetch(ahead + int64_t(x) * 4, _MM_HINT_T1);
        auto half = [&](__m128i px, __m128i limit) {
          __m128i sums = _mm_add_epi16(px, _mm_srli_si128(px, 2));  // lanes 0, 1: B + G, G + R
          __m128i d = _mm_srli_epi16(_mm_mullo_epi16(sums, lv), 9);
          return _mm_madd_epi16(_mm_min_epi16(d, limit), to_offset);  // 32-bit lanes 0 and 2
        };
        const __m128i lo = half(_mm_unpacklo_epi8(m, z), limit_lo);
        const __m128i hi = half(_mm_unpackhi_epi8(m, z), _mm_sub_epi16(limit_lo, next_pair));
        const uint64_t o01 = uint64_t(_mm_cvtsi128_si64(_mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 3, 2, 0))));
        const uint64_t o23 = uint64_t(_mm_cvtsi128_si64(_mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 3, 2, 0))));
        const uint32_t* base = srow + x;
        moved = _mm_set_epi32(int32_t(base[3 + (o23 >> 32)]), int32_t(base[2 + uint32_t(o23)]),
                              int32_t(base[1 + (o01 >> 32)]), int32_t(base[uint32_t(o01)]));
      }
      store16(drow + x, per_byte(moved, load16(arow + x), fade));
      store16(arow + x, z);
    }
    for (; x + 1 < w; x += 2) {
      int32_t dx0 = 0, dy0 = 0, dx1 = 0, dy1 = 0;
      if (mrow) displace_offsets(mrow[x], l, dx0, dy0), displace_offsets(mrow[x + 1], l, dx1, dy1);
      const uint32_t p0 = srow[int64_t(std::min<int32_t>(dy0, below)) * w + x + std::min(dx0, w - 1 - x)];
      const uint32_t p1 = srow[int64_t(std::min<int32_t>(dy1, below)) * w + x + 1 + std::min(dx1, w - 2 - x)];
      drow[x] = fade.one(p0, arow[x]);
      drow[x + 1] = fade.one(p1, arow[x + 1]);
      arow[x] = arow[x + 1] = 0;
      if (mrow) mrow[x] = mrow[x + 1] = 0;
    }
    if (x < w) {
      drow[x] = fade.one(drow[x], arow[x]);
      // The map's pixel here, not read, is cleared with the rest of its row.
      arow[x] = 0;
      if (mrow) mrow[x] = 0;
    }
  }
}

}  // namespace

void displace_crossfade_clearing(uint32_t* dst, const uint32_t* src, uint32_t* map, int32_t map_top,
                                 int32_t map_bottom, int32_t map_level, uint32_t* art, int32_t fade_level) {
  pass(dst, src, map, map_top, map_bottom, map_level, art, fade_level);
}
