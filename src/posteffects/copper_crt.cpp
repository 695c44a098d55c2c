// COPPER repeats the pixels at a margin's inner edge across the margin (flat
// or fading to black); CRT keeps one colour channel per pixel, row or column.
// Both work in place.
#include <immintrin.h>

#include <vector>

#include "core/cpu_ident.h"
#include "draw/glyphs.h"
#include "posteffects/pfx_call.h"
#include "posteffects/pfx_effects.h"

namespace {

// The ramp of a margin of count pixels or rows: 0 flat, 1 rising from black,
// 2 falling to black; entry i is the factor of item i, each of its pixel's
// four bytes becoming (byte x factor) >> 8. Four copies of each factor, one
// per byte lane.
bool ramp_of(std::vector<uint16_t>& lanes, int count, uint8_t mode) {
  if (mode != 1 && mode != 2) return false;
  const int32_t step = 65280 / count;
  lanes.resize(size_t(count) * 4 + 8);
  for (int32_t i = 0; i < count; i++) {
    const int32_t w = mode == 1 ? i * step : 65280 - i * step;
    for (int k = 0; k < 4; k++) lanes[size_t(i) * 4 + size_t(k)] = uint16_t(uint32_t(w) >> 8);
  }
  return true;
}

inline __m128i scaled(__m128i bytes16, const uint16_t* factors) {
  return _mm_srli_epi16(_mm_mullo_epi16(bytes16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(factors))), 8);
}

inline uint32_t scaled1(uint32_t c, const uint16_t* factors) {
  const __m128i z = _mm_setzero_si128();
  const __m128i v = scaled(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), z), factors);
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, z)));
}

// dst[i] = colour through factor i, i < count.
void fill_ramp(uint32_t* dst, uint32_t colour, int count, const uint16_t* ramp) {
  const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), _mm_setzero_si128());
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i lo = scaled(c16, ramp + 4 * i), hi = scaled(c16, ramp + 4 * i + 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < count; i++) dst[i] = scaled1(colour, ramp + 4 * i);
}

// Row i of dst = src through factor i, i < count.
void copy_ramp(uint32_t* dst, const uint32_t* src, int count, const uint16_t* ramp) {
  const int w = frame_width;
  const __m128i z = _mm_setzero_si128();
  for (int i = 0; i < count; i++) {
    uint32_t* out = dst + size_t(i) * w;
    const uint16_t* k = ramp + 4 * i;
    alignas(16) uint16_t both[8] = {k[0], k[1], k[2], k[3], k[0], k[1], k[2], k[3]};
    int x = 0;
    for (; x + 4 <= w; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
      const __m128i lo = scaled(_mm_unpacklo_epi8(v, z), both), hi = scaled(_mm_unpackhi_epi8(v, z), both);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
    for (; x < w; x++) out[x] = scaled1(src[x], k);
  }
}

// 0 left, 1 right, 2 top, 3 bottom: one side of the margin.
void copper_side(uint32_t* f, int side, int n, uint8_t m) {
  const int w = frame_width, h = frame_height;
  if (n < 1) return;
  thread_local std::vector<uint16_t> ramp_store;
  const bool ramped = ramp_of(ramp_store, n, side == 0 || side == 2 ? m : uint8_t(2 * m));
  const uint16_t* ramp = ramp_store.data();
  if (side == 0)
    for (int y = 0; y < h; y++) {
      uint32_t* row = f + size_t(y) * w;
      if (ramped)
        fill_ramp(row, row[n], n, ramp);
      else
        row_fill_gradient(row, row[n], n, m);
    }
  else if (side == 1)
    for (int y = 0; y < h; y++) {
      uint32_t* row = f + size_t(y) * w;
      if (ramped)
        fill_ramp(row + (w - n), row[w - n - 1], n, ramp);
      else
        row_fill_gradient(row + (w - n), row[w - n - 1], n, uint8_t(2 * m));
    }
  else if (side == 2)
    ramped ? copy_ramp(f, f + size_t(n) * w, n, ramp) : gradient_copy(f, f + size_t(n) * w, n, m);
  else
    ramped ? copy_ramp(f + size_t(h - n) * w, f + size_t(h - n - 1) * w, n, ramp)
           : gradient_copy(f + size_t(h - n) * w, f + size_t(h - n - 1) * w, n, uint8_t(2 * m));
}

constexpr uint32_t CRT_MASKS[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};

// Pixel i of p[0 .. n) keeps the bits of m[i % 3]. The pattern repeats every
// three lane-fuls, so each width holds three mask registers and steps over
// whole periods (48, 24 or 12 pixels); each width starts where the wider one
// stopped, on a period's start, and the last pixels go one at a time.
__attribute__((target("avx512f"))) int64_t and_thirds16(uint32_t* p, int64_t n, const uint32_t* m) {
  alignas(64) uint32_t pattern[48];
  for (int j = 0; j < 48; j++) pattern[j] = m[j % 3];
  const __m512i a = _mm512_load_si512(pattern), b = _mm512_load_si512(pattern + 16), c = _mm512_load_si512(pattern + 32);
  int64_t i = 0;
  for (; i + 48 <= n; i += 48) {
    _mm512_storeu_si512(p + i, _mm512_and_si512(_mm512_loadu_si512(p + i), a));
    _mm512_storeu_si512(p + i + 16, _mm512_and_si512(_mm512_loadu_si512(p + i + 16), b));
    _mm512_storeu_si512(p + i + 32, _mm512_and_si512(_mm512_loadu_si512(p + i + 32), c));
  }
  return i;
}

__attribute__((target("avx2"))) int64_t and_thirds8(uint32_t* p, int64_t n, const uint32_t* m) {
  alignas(32) uint32_t pattern[24];
  for (int j = 0; j < 24; j++) pattern[j] = m[j % 3];
  const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern));
  const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern + 8));
  const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(pattern + 16));
  int64_t i = 0;
  for (; i + 24 <= n; i += 24) {
    __m256i* q = reinterpret_cast<__m256i*>(p + i);
    _mm256_storeu_si256(q, _mm256_and_si256(_mm256_loadu_si256(q), a));
    _mm256_storeu_si256(q + 1, _mm256_and_si256(_mm256_loadu_si256(q + 1), b));
    _mm256_storeu_si256(q + 2, _mm256_and_si256(_mm256_loadu_si256(q + 2), c));
  }
  return i;
}

void and_thirds(uint32_t* p, int64_t n, uint32_t m0, uint32_t m1, uint32_t m2) {
  const uint32_t m[3] = {m0, m1, m2};
  const int lanes = cpu_lane_bytes();
  int64_t i = lanes >= 64 ? and_thirds16(p, n, m) : lanes >= 32 ? and_thirds8(p, n, m) : 0;
  const __m128i a = _mm_setr_epi32(int(m0), int(m1), int(m2), int(m0));
  const __m128i b = _mm_setr_epi32(int(m1), int(m2), int(m0), int(m1));
  const __m128i c = _mm_setr_epi32(int(m2), int(m0), int(m1), int(m2));
  for (; i + 12 <= n; i += 12) {
    __m128i* q = reinterpret_cast<__m128i*>(p + i);
    _mm_storeu_si128(q, _mm_and_si128(_mm_loadu_si128(q), a));
    _mm_storeu_si128(q + 1, _mm_and_si128(_mm_loadu_si128(q + 1), b));
    _mm_storeu_si128(q + 2, _mm_and_si128(_mm_loadu_si128(q + 2), c));
  }
  for (int k = 0; i < n; i++, k = k == 2 ? 0 : k + 1) p[i] &= m[k];
}

}  // namespace

void pfx_copper_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t l = c.value(&c.r->copper_level, c.r->copper_level_gen, 0, 255);
  if (l <= 0) return;
  const int w = frame_width, h = frame_height;
  const uint8_t m = c.r->copper_shade ? 1 : 0;
  uint32_t* f = *c.frame;
  switch (c.r->copper_type) {
    case 0:
    case 1:
      copper_side(f, c.r->copper_type, (w - 1) * l / 255, m);
      break;
    case 2:
    case 3:
      copper_side(f, c.r->copper_type, (h - 1) * l / 255, m);
      break;
    case 5: {
      int n = (w / 2 - 1) * l / 255;
      copper_side(f, 0, n, m), copper_side(f, 1, n, m);
      break;
    }
    case 6: {
      int n = (h / 2 - 1) * l / 255;
      copper_side(f, 2, n, m), copper_side(f, 3, n, m);
      break;
    }
    default:  // 4 "all" draws nothing
      break;
  }
}

void pfx_crt_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  const int w = frame_width, h = frame_height;
  uint32_t* f = *c.frame;
  switch (c.r->crt_type) {
    case 0: {
      // Blue, green, red in packed order; the fourth byte stays. The pattern
      // runs on across rows; a last part-group of pixels stays as it was.
      const int64_t end = 3 * (int64_t(w) * h / 3);
      and_thirds(f, end, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u);
      break;
    }
    case 1:
      for (int y = 0; y < h; y++) {
        const uint32_t mask = CRT_MASKS[y % 3];
        and_thirds(f + size_t(y) * w, w, mask, mask, mask);
      }
      break;
    case 2:
      for (int y = 0; y < h; y++) and_thirds(f + size_t(y) * w, w, CRT_MASKS[0], CRT_MASKS[1], CRT_MASKS[2]);
      break;
    default:
      break;
  }
}
