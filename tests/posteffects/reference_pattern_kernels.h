// The pattern kernels in their plain form (one pixel, one channel at a time),
// kept word for word so the tests can hold the fast forms to the same bytes.
// Header-only.
#pragma once
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/mosaic.h"

namespace reference {

// ---- COUNTOUR ---------------------------------------------------------------

struct ladder {
  int first[768];
  ladder(int step, int limit) {
    for (int v = 0; v < 768; v++) {
      int k = (v + step - 1) / step;
      if (k < 1) k = 1;
      const int64_t level = int64_t(k) * step;
      first[v] = level < limit ? int(level) : limit;
    }
  }
  bool crosses(int lo, int hi) const { return first[lo] < hi; }
};

inline int sum3(uint32_t p) { return int((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)); }

inline void contour_finish(uint32_t** frame, uint8_t slot, uint8_t mode) {
  const int64_t n = int64_t(frame_width) * frame_height;
  uint32_t* f = *frame;
  const uint32_t* s = slot_spare_frame[slot];
  if (mode == 0) {
    swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
    return;
  }
  if (mode > 2) return;
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(f + i), mode == 1 ? _mm_adds_epu8(a, b) : _mm_subs_epu8(a, b));
  }
  for (; i < n; i++) {
    const __m128i a = _mm_cvtsi32_si128(int(f[i])), b = _mm_cvtsi32_si128(int(s[i]));
    f[i] = uint32_t(_mm_cvtsi128_si32(mode == 1 ? _mm_adds_epu8(a, b) : _mm_subs_epu8(a, b)));
  }
}

inline bool spare_ready(uint32_t** frame, int slot) {
  return frame && *frame && slot >= 0 && slot < SLOT_COUNT && slot_spare_frame[slot] && slot_spare_frame[slot] != *frame;
}

inline void contour_edges(uint32_t** frame, uint8_t slot, uint8_t step, uint8_t mode) {
  if (!spare_ready(frame, slot)) return;
  const int64_t w = frame_width, n = w * frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  std::memset(t, 0, size_t(n) * 4);
  const ladder levels(3 * (step ? step : 1), 768);
  for (int64_t p = w + 1; p <= n - w - 2; p++) {
    const int r = sum3(s[p + 1]), u = sum3(s[p - w]), d = sum3(s[p + w]);
    const int lo = r < u ? (r < d ? r : d) : (u < d ? u : d);
    const int hi = r > u ? (r > d ? r : d) : (u > d ? u : d);
    if (levels.crosses(lo, hi)) t[p] = s[p];
  }
  contour_finish(frame, slot, mode);
}

inline void contour_levels(uint32_t** frame, uint8_t slot, uint8_t step, uint8_t mode) {
  if (!spare_ready(frame, slot)) return;
  const int64_t w = frame_width, n = w * frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  std::memset(t, 0, size_t(n) * 4);
  const ladder levels(step ? step : 1, 256);
  for (int64_t p = w + 1; p <= n - w - 2; p++) {
    const uint32_t l = s[p - 1], r = s[p + 1], u = s[p - w], d = s[p + w];
    uint32_t out = 0;
    for (int c = 0; c < 24; c += 8) {
      const int a = l >> c & 255, b = r >> c & 255, e = u >> c & 255, f = d >> c & 255;
      const int lo1 = a < b ? a : b, lo2 = e < f ? e : f, hi1 = a > b ? a : b, hi2 = e > f ? e : f;
      if (levels.crosses(lo1 < lo2 ? lo1 : lo2, hi1 > hi2 ? hi1 : hi2)) out |= s[p] & (0xFFu << c);
    }
    t[p] = out;
  }
  contour_finish(frame, slot, mode);
}


// ---- ANAGLYPH ---------------------------------------------------------------

struct anaglyph_row_scratch {
  std::vector<int> grey, left, right, line;
  void size(int w) {
    grey.resize(size_t(w)), left.resize(size_t(w)), right.resize(size_t(w)), line.resize(size_t(w) + 1);
  }
};


inline void anaglyph_kernel(uint32_t** frame, uint8_t slot, int level) {
  if (!frame || !*frame || slot >= SLOT_COUNT || !slot_spare_frame[slot] || slot_spare_frame[slot] == *frame) return;
  const int w = frame_width, h = frame_height;
  if (level < 0) level = 0;  // a negative level spreads nothing
  const uint32_t* s = *frame;
  int32_t* grey = reinterpret_cast<int32_t*>(slot_spare_frame2[slot]);
  uint32_t* t = slot_spare_frame[slot];
  if (grey == reinterpret_cast<int32_t*>(t) || grey == reinterpret_cast<const int32_t*>(s)) grey = nullptr;
  if (grey)
    for (int64_t i = 0; i < int64_t(w) * h; i++) grey[i] = int32_t(((s[i] & 255) + (s[i] >> 8 & 255) + (s[i] >> 16 & 255)) / 3);
  std::memset(t, 0, size_t(w) * h * 4);
  thread_local anaglyph_row_scratch scratch;
  scratch.size(w);
  // Plain pointers: every use of a thread-local goes through its wrapper.
  int* const gv = scratch.grey.data();
  int* const lo = scratch.left.data();
  int* const hi = scratch.right.data();
  int* const line = scratch.line.data();
  for (int y = 0; y < h; y++) {
    const uint32_t* in = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    for (int x = 0; x < w; x++) {
      const uint32_t p = in[x];
      const int g = grey ? grey[size_t(y) * w + x] : int(((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)) / 3);
      const int64_t d = int64_t(level) * g / 255;
      gv[x] = g;
      lo[x] = x - d <= 0 ? 0 : int(x - d);
      hi[x] = x + d > w - 1 ? w - 1 : int(x + d);
    }
    auto writes = [&](int x) { return lo[x] != hi[x]; };
    // Blue over left .. min(x, right - 1): x enters at min(x, right - 1).
    int head = 0, tail = 0;
    for (int q = w - 1; q >= 0; q--) {
      if (q == w - 2 && writes(w - 1)) line[tail++] = w - 1;  // the last pixel stops left of itself
      if (q < w - 1 && writes(q)) line[tail++] = q;
      while (head < tail && lo[line[head]] > q) head++;
      if (head < tail) out[q] |= uint32_t(gv[line[head]]);
    }
    // Red over x + 1 .. right - 1.
    int top = 0;
    for (int q = 1; q < w; q++) {
      const int x = q - 1;
      if (writes(x) && hi[x] - 1 >= q) line[top++] = x;
      while (top > 0 && hi[line[top - 1]] - 1 < q) top--;
      if (top > 0) out[q] |= uint32_t(gv[line[top - 1]]) << 16;
    }
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

// ---- PIX. INTERPOL ------------------------------------------------------------

// One block of pixels for the channels in mask (bit c for byte c): each is
// scanned in the same pass, then flattened, left, or cut into quarters on its
// own; the channels cut go down together since their quarters coincide.
inline void pixelate_block_channels(uint32_t* block, int w, int h, int level, unsigned mask) {
  if (!block || w < 1 || h < 1 || !mask) return;  // a block of no columns or rows stays
  const size_t pitch = size_t(frame_width);
  const __m128i z = _mm_setzero_si128();
  __m128i lo = _mm_set1_epi8(-1), hi = z, sb = z, sg = z, sr = z;
  int mn[3] = {255, 255, 255}, mx[3] = {0, 0, 0};
  uint32_t sum[3] = {0, 0, 0};
  for (int y = 0; y < h; y++) {
    const uint32_t* p = block + y * pitch;
    int x = 0;
    for (; x + 4 <= w; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      lo = _mm_min_epu8(lo, v);
      hi = _mm_max_epu8(hi, v);
      sb = _mm_add_epi64(sb, _mm_sad_epu8(_mm_and_si128(v, _mm_set1_epi32(0xFF)), z));
      sg = _mm_add_epi64(sg, _mm_sad_epu8(_mm_and_si128(v, _mm_set1_epi32(0xFF00)), z));
      sr = _mm_add_epi64(sr, _mm_sad_epu8(_mm_and_si128(v, _mm_set1_epi32(0xFF0000)), z));
    }
    for (; x < w; x++)
      for (int c = 0; c < 3; c++) {
        const int v = int(p[x] >> (8 * c) & 255);
        mn[c] = v < mn[c] ? v : mn[c];
        mx[c] = v > mx[c] ? v : mx[c];
        sum[c] += uint32_t(v);
      }
  }
  lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 8));
  lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 4));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 8));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 4));
  const uint32_t lo4 = uint32_t(_mm_cvtsi128_si32(lo)), hi4 = uint32_t(_mm_cvtsi128_si32(hi));
  auto total = [](__m128i v) { return uint32_t(_mm_cvtsi128_si32(v)) + uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 8))); };
  sum[0] += total(sb), sum[1] += total(sg), sum[2] += total(sr);
  unsigned split = 0;
  uint32_t flat_mask = 0, flat_value = 0;
  for (int c = 0; c < 3; c++) {
    if (!(mask >> c & 1)) continue;
    const int least = w >= 4 ? (int(lo4 >> (8 * c) & 255) < mn[c] ? int(lo4 >> (8 * c) & 255) : mn[c]) : mn[c];
    const int most = w >= 4 ? (int(hi4 >> (8 * c) & 255) > mx[c] ? int(hi4 >> (8 * c) & 255) : mx[c]) : mx[c];
    const int range = most - least;
    if (range > level && w >= 3) {
      split |= 1u << c;
    } else if (!(w == 2 && range > 64)) {
      flat_mask |= 0xFFu << (8 * c);
      flat_value |= (sum[c] / uint32_t(w * h)) << (8 * c);
    }
  }
  if (flat_mask)
    for (int y = 0; y < h; y++) {
      uint32_t* p = block + y * pitch;
      for (int x = 0; x < w; x++) p[x] = (p[x] & ~flat_mask) | flat_value;
    }
  if (split) {
    const int qw = w / 2, qh = h / 2;
    pixelate_block_channels(block, qw, qh, level, split);
    pixelate_block_channels(block + qw, qw, qh, level, split);
    pixelate_block_channels(block + qh * pitch, qw, qh, level, split);
    pixelate_block_channels(block + qh * pitch + qw, qw, qh, level, split);
  }
}

inline void pixelate_interpol(uint32_t* frame, uint8_t level) {
  const int w = frame_width, h = frame_height, n = w / 4, m = h / 4;
  if (!frame || n < 1 || m < 1) return;
  // The top grid: n x m blocks, those past the frame's right or bottom edge
  // (sizes not a multiple of 4) cut to the frame. The top rule equals the
  // block rule: quarters of W / 8 x H / 8 are n / 2 x m / 2.
  for (int by = 0; by < h; by += m)
    for (int bx = 0; bx < w; bx += n) {
      const int bw = bx + n <= w ? n : w - bx, bh = by + m <= h ? m : h - by;
      pixelate_block_channels(frame + size_t(by) * w + bx, bw, bh, level, 7);
    }
}

// ---- MOSAIC 8/16 blends -------------------------------------------------------

struct mosaic_samples {
  int32_t c[4][3];  // A, B, C, D; channels B, G, R
};

// Corner mosaic_samples of block (bx, by): the top-left pixels of the block and
// its neighbours, each held inside the frame.
inline mosaic_samples corner_samples(const uint32_t* f, int64_t x0, int64_t y0, int n) {
  const int64_t w = frame_width, h = frame_height;
  const int64_t x1 = std::min(x0 + n, w - 1), y1 = std::min(y0 + n, h - 1);
  const uint32_t px[4] = {f[y0 * w + x0], f[y0 * w + x1], f[y1 * w + x0], f[y1 * w + x1]};
  mosaic_samples s;
  for (int k = 0; k < 4; ++k)
    for (int ch = 0; ch < 3; ++ch) s.c[k][ch] = int32_t((px[k] >> (8 * ch)) & 255);
  return s;
}

// Means of the block's four quarters; a quarter cut by the frame's edge
// averages the pixels it has (an empty one repeats its neighbour's).
inline mosaic_samples quarter_means(const uint32_t* f, int64_t x0, int64_t y0, int n) {
  const int64_t w = frame_width, h = frame_height, q = n / 2;
  mosaic_samples s;
  const int shift = n == 8 ? 4 : 6;
  for (int k = 0; k < 4; ++k) {
    const int64_t qx = x0 + (k & 1) * q, qy = y0 + (k >> 1) * q;
    const int64_t ex = std::min(qx + q, w), ey = std::min(qy + q, h);
    if (ex - qx == q && ey - qy == q) {
      // A whole quarter: four pixels a step in 16-bit lanes (at most 32
      // bytes a lane, so none overflows).
      const __m128i z = _mm_setzero_si128();
      __m128i acc = z;
      for (int64_t y = qy; y < ey; ++y)
        for (int64_t x = qx; x < ex; x += 4) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + y * w + x));
          acc = _mm_add_epi16(acc, _mm_add_epi16(_mm_unpacklo_epi8(v, z), _mm_unpackhi_epi8(v, z)));
        }
      alignas(16) uint16_t lane[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(lane), acc);
      for (int ch = 0; ch < 3; ++ch) s.c[k][ch] = (int32_t(lane[ch]) + lane[ch + 4]) >> shift;
      continue;
    }
    // B and R add up in the two halves of one word, G in another: a
    // quarter holds at most 64 pixels, so no half overflows.
    uint32_t rb = 0, gg = 0;
    int64_t count = 0;
    for (int64_t y = qy; y < ey; ++y) {
      const uint32_t* row = f + y * w;
      for (int64_t x = qx; x < ex; ++x) {
        rb += row[x] & 0x00FF00FFu;
        gg += (row[x] >> 8) & 0xFFu;
      }
      count += ex > qx ? ex - qx : 0;
    }
    const int64_t sum[3] = {rb & 0xFFFF, gg, rb >> 16};
    for (int ch = 0; ch < 3; ++ch) {
      if (count == q * q)
        s.c[k][ch] = int32_t(sum[ch] >> shift);
      else if (count > 0)
        s.c[k][ch] = int32_t(sum[ch] / count);
      else
        s.c[k][ch] = -1;  // filled below
    }
  }
  // A quarter past the right edge takes its left neighbour, one past the
  // bottom its upper neighbour.
  for (int k : {1, 3})
    if (s.c[k][0] < 0)
      for (int ch = 0; ch < 3; ++ch) s.c[k][ch] = s.c[k - 1][ch];
  for (int k : {2, 3})
    if (s.c[k][0] < 0)
      for (int ch = 0; ch < 3; ++ch) s.c[k][ch] = s.c[k - 2][ch];
  return s;
}

// Every pixel of every block from its corners and weights, one at a time.
template <bool SMOOTH>
void mosaic_blend_blocks(uint32_t** frame, int slot, int n) {
  if (!frame || !*frame || slot < 0 || slot >= SLOT_COUNT || frame_width < 1 || frame_height < 1) return;
  uint32_t* out = slot_spare_frame[slot];
  if (!out || out == *frame) return;
  const uint32_t* f = *frame;
  const int64_t w = frame_width, h = frame_height;
  const int step = 16 / n;
  for (int64_t y0 = 0; y0 < h; y0 += n)
    for (int64_t x0 = 0; x0 < w; x0 += n) {
      const mosaic_samples s = SMOOTH ? quarter_means(f, x0, y0, n) : corner_samples(f, x0, y0, n);
      const int64_t ex = std::min<int64_t>(n, w - x0), ey = std::min<int64_t>(n, h - y0);
      for (int64_t j = 0; j < ey; ++j)
        for (int64_t i = 0; i < ex; ++i) {
          uint32_t* o = out + (y0 + j) * w + x0 + i;
          const int k = 16 * step * int(j) + step * int(i);
          const int32_t a = mosaic_weights[0][k], b = mosaic_weights[1][k], c = mosaic_weights[2][k],
                        d = mosaic_weights[3][k];
          uint32_t v = *o & 0xFF000000u;
          for (int ch = 0; ch < 3; ++ch)
            v |= uint32_t((s.c[0][ch] * a + s.c[1][ch] * b + s.c[2][ch] * c + s.c[3][ch] * d) >> 8) << (8 * ch);
          *o = v;
        }
    }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

// ---- SHARPEN ----------------------------------------------------------------

// 5c less the four direct neighbours, saturated, for the inner pixels of a
// w x h frame s into t; the fourth byte comes from the centre. The outer
// ring of t is left as it is.
inline void sharpen_inner(const uint32_t* s, uint32_t* t, int w, int h) {
  for (int y = 1; y < h - 1; y++)
    for (int x = 1; x < w - 1; x++) {
      const size_t i = size_t(y) * w + size_t(x);
      uint32_t px = s[i] & 0xFF000000u;
      for (int k = 0; k < 24; k += 8) {
        auto b = [&](size_t j) { return int(s[j] >> k & 255); };
        const int v = 5 * b(i) - b(i - 1) - b(i + 1) - b(i - size_t(w)) - b(i + size_t(w));
        px |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << k;
      }
      t[i] = px;
    }
}

}  // namespace reference
