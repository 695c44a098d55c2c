// TILE: a frame made seamless by cross-fading each edge band with the band
// along the opposite edge, in 8.24 fixed point whose full weight is 255/256.
#include <emmintrin.h>

#include <vector>

#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

namespace {

constexpr uint32_t FULL = 255u * 65536u;

inline uint32_t mix(uint32_t p, uint32_t q, uint32_t a, uint32_t b) {
  uint32_t out = p & 0xFF000000u;
  for (int k = 0; k < 24; k += 8) out |= ((p >> k & 255) * a + (q >> k & 255) * b) >> 24 << k;
  return out;
}

// The same sums four pixels at a time. Each 16-bit lane pair (channel of p,
// channel of q) meets the weight pair (a, b) in a multiply-add, once with
// the weights' top 12 bits and once with their low 12 bits; the top sum
// shifted up 12 plus the low sum is p * a + q * b, below 2^32 as a + b is
// FULL. hi and lo hold (a >> 12, b >> 12) and (a & 4095, b & 4095) per lane
// pair, for the pixel the lane group holds.
struct weights {
  __m128i hi, lo;
};

weights weights_of(uint32_t a, uint32_t b) {
  const int16_t ah = int16_t(a >> 12), bh = int16_t(b >> 12), al = int16_t(a & 4095), bl = int16_t(b & 4095);
  return {_mm_setr_epi16(ah, bh, ah, bh, ah, bh, ah, bh), _mm_setr_epi16(al, bl, al, bl, al, bl, al, bl)};
}

// One pixel's channels of p and q mixed; 32-bit lanes B, G, R, A.
inline __m128i mix_one(__m128i pq, const weights& w) {
  const __m128i top = _mm_slli_epi32(_mm_madd_epi16(pq, w.hi), 12);
  return _mm_srli_epi32(_mm_add_epi32(top, _mm_madd_epi16(pq, w.lo)), 24);
}

// Four pixels of p and q mixed with the weights of each (w[0..3]); the
// colour bytes of the result over the fourth bytes of keep.
inline __m128i mix4(__m128i p, __m128i q, const weights* w, __m128i keep) {
  const __m128i z = _mm_setzero_si128();
  const __m128i p_lo = _mm_unpacklo_epi8(p, z), p_hi = _mm_unpackhi_epi8(p, z);
  const __m128i q_lo = _mm_unpacklo_epi8(q, z), q_hi = _mm_unpackhi_epi8(q, z);
  const __m128i m0 = mix_one(_mm_unpacklo_epi16(p_lo, q_lo), w[0]), m1 = mix_one(_mm_unpackhi_epi16(p_lo, q_lo), w[1]);
  const __m128i m2 = mix_one(_mm_unpacklo_epi16(p_hi, q_hi), w[2]), m3 = mix_one(_mm_unpackhi_epi16(p_hi, q_hi), w[3]);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(m0, m1), _mm_packs_epi32(m2, m3));
  const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
  return _mm_or_si128(_mm_and_si128(keep, alpha), _mm_andnot_si128(alpha, bytes));
}

inline __m128i load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i reversed(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)); }

}  // namespace

void tile_kernel(uint32_t* frame, int size) {
  const int w = frame_width, h = frame_height;
  if (!frame || size < 1) return;
  const uint32_t step = FULL / uint32_t(size);
  // Bands wider than the frame are cut to it; within it they may overlap,
  // and the later positions blend the overlap again.
  const int across = size < w ? size : w, down = size < h ? size : h;
  // Side bands that do not meet run four pixels at a time (the pixels of a
  // band are independent then); the top and bottom rows always do, column
  // by column.
  thread_local std::vector<weights> band;
  int quads = 0;
  if (2 * across <= w) {
    quads = across / 4;
    band.resize(size_t(quads) * 4);
    for (int i = 0; i < quads * 4; i++) band[size_t(i)] = weights_of(FULL - uint32_t(i) * step, uint32_t(i) * step);
  }
  for (int y = h - 1; y >= 0; y--) {
    uint32_t* row = frame + size_t(y) * w;
    int i = 0;
    for (; i < quads * 4; i += 4) {
      // left i .. i + 3 and right w - 1 - i .. w - 4 - i, turned to match
      uint32_t* r = row + (w - 4 - i);
      const __m128i left = load(row + i), right = reversed(load(r));
      const __m128i new_right = mix4(left, right, &band[size_t(i)], right);
      const __m128i new_left = mix4(new_right, left, &band[size_t(i)], left);
      store(r, reversed(new_right));
      store(row + i, new_left);
    }
    for (; i < across; i++) {
      const uint32_t a = FULL - uint32_t(i) * step, b = uint32_t(i) * step;
      uint32_t& left = row[i];
      uint32_t& right = row[w - 1 - i];
      // right from (left, right); keep the alpha of each pixel
      right = (right & 0xFF000000u) | (mix(left, right, a, b) & 0xFFFFFFu);
      left = (left & 0xFF000000u) | (mix(right, left, a, b) & 0xFFFFFFu);
    }
  }
  for (int j = 0; j < down; j++) {
    const uint32_t a = uint32_t(j) * step, b = FULL - uint32_t(j) * step;
    uint32_t* top = frame + size_t(j) * w;
    uint32_t* bottom = frame + size_t(h - 1 - j) * w;
    int x = 0;
    {
      const weights ab = weights_of(a, b), ba = weights_of(b, a);
      const weights wab[4] = {ab, ab, ab, ab}, wba[4] = {ba, ba, ba, ba};
      const bool same = top == bottom;  // the middle row of an odd frame
      for (; x + 4 <= w; x += 4) {
        const __m128i t = load(top + x), b4 = load(bottom + x);
        const __m128i new_top = mix4(t, b4, wab, t);
        const __m128i old_bottom = same ? new_top : b4;
        store(top + x, new_top);
        store(bottom + x, mix4(new_top, old_bottom, wba, old_bottom));
      }
    }
    for (; x < w; x++) {
      top[x] = (top[x] & 0xFF000000u) | (mix(top[x], bottom[x], a, b) & 0xFFFFFFu);
      bottom[x] = (bottom[x] & 0xFF000000u) | (mix(top[x], bottom[x], b, a) & 0xFFFFFFu);
    }
  }
}
