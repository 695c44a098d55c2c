// MOSAIC's block kernels: the repeat kernel and the six MOSAIC 8/16 kernels
// with their shared corner weights.
#include "posteffects/kernels/mosaic.h"

#include <immintrin.h>

#include <algorithm>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/memory.h"
#include "core/simd_lanes.h"

uint8_t mosaic_weights[4][256];

namespace {

// The four weights of two neighbouring pixels of a block row as 16-bit
// lanes (B, G, R, 0 of the first pixel, then of the second): [8 or 16][row
// j][pair][corner]. Built with the weights.
__m128i pair_weights[2][16][8][4];
// The same weights a whole block row at a time for the 64-byte lanes:
// [8 or 16][row j][corner][pixel x][B, G, R, 0].
alignas(64) uint16_t row_weights[2][16][4][16 * 4];

}  // namespace

void mosaic_weights_init() {
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int i = 16 * y + x;
      mosaic_weights[0][i] = uint8_t(255 * (16 - x) * (16 - y) / 256);
      mosaic_weights[1][i] = uint8_t(255 * x * (16 - y) / 256);
      mosaic_weights[2][i] = uint8_t(255 * (16 - x) * y / 256);
      mosaic_weights[3][i] = uint8_t(255 * x * y / 256);
    }
  for (int big = 0; big < 2; ++big) {
    const int n = big ? 16 : 8, step = 16 / n;
    for (int j = 0; j < n; ++j)
      for (int p = 0; p < n / 2; ++p)
        for (int k = 0; k < 4; ++k) {
          const short w0 = mosaic_weights[k][16 * step * j + step * 2 * p];
          const short w1 = mosaic_weights[k][16 * step * j + step * (2 * p + 1)];
          pair_weights[big][j][p][k] = _mm_set_epi16(0, w1, w1, w1, 0, w0, w0, w0);
        }
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < 4; ++k)
        for (int x = 0; x < n; ++x)
          for (int c = 0; c < 4; ++c)
            row_weights[big][j][k][4 * x + c] = c == 3 ? 0 : mosaic_weights[k][16 * step * j + step * x];
  }
}

namespace {

// Each n-pixel run of row (the last one cut by the frame's edge) takes the
// first pixel of the same run of src; src may be row itself, as each run's
// first pixel is read before the run is written.
void fill_runs(const uint32_t* src, uint32_t* row, int64_t w, int64_t n) {
  for (int64_t x = 0; x < w; x += n) simd::fill_words(row + x, std::min(w, x + n) - x, src[x]);
}

}  // namespace

void mosaic_repeat(uint32_t** frame, int type, int n) {
  if (!frame || !*frame || n < 1 || type < 0 || type > 2 || frame_width < 1 || frame_height < 1) return;
  if (n == 1) return;
  uint32_t* f = *frame;
  const int64_t w = frame_width, h = frame_height;
  for (int64_t y = 0; y < h; ++y) {
    uint32_t* row = f + y * w;
    if (type == 1) {
      fill_runs(row, row, w, n);
      continue;
    }
    // Every row of a band becomes its first row, filled in runs (type 0)
    // or as it is (type 2): the first row is filled once and copied down.
    const uint32_t* top = f + (y - y % n) * w;
    if (top == row) {
      if (type == 0) fill_runs(row, row, w, n);
    } else {
      std::copy(top, top + w, row);
    }
  }
}

namespace {

// Whole blocks take their top-left pixel; the edge columns and rows that
// make no whole block keep theirs.
void fill_whole_blocks(uint32_t** frame, int n) {
  if (!frame || !*frame || frame_width < 1 || frame_height < 1) return;
  uint32_t* f = *frame;
  const int64_t w = frame_width, bw = frame_width / n, bh = frame_height / n;
  for (int64_t by = 0; by < bh; ++by) {
    uint32_t* top = f + by * n * w;
    for (int64_t bx = 0; bx < bw; ++bx) std::fill(top + bx * n, top + bx * n + n, top[bx * n]);
    for (int j = 1; j < n; ++j) std::copy(top, top + bw * n, top + j * w);
  }
}

struct samples {
  int32_t c[4][3];  // A, B, C, D; channels B, G, R
};

// Corner samples of block (bx, by): the top-left pixels of the block and
// its neighbours, each held inside the frame.
samples corner_samples(const uint32_t* f, int64_t x0, int64_t y0, int n) {
  const int64_t w = frame_width, h = frame_height;
  const int64_t x1 = std::min(x0 + n, w - 1), y1 = std::min(y0 + n, h - 1);
  const uint32_t px[4] = {f[y0 * w + x0], f[y0 * w + x1], f[y1 * w + x0], f[y1 * w + x1]};
  samples s;
  for (int k = 0; k < 4; ++k)
    for (int ch = 0; ch < 3; ++ch) s.c[k][ch] = int32_t((px[k] >> (8 * ch)) & 255);
  return s;
}

// Means of the block's four quarters; a quarter cut by the frame's edge
// averages the pixels it has (an empty one repeats its neighbour's).
samples quarter_means(const uint32_t* f, int64_t x0, int64_t y0, int n) {
  const int64_t w = frame_width, h = frame_height, q = n / 2;
  samples s;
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

// The corners of a block that lies wholly in the frame from its quarter
// means, straight into the 16-bit lanes the blend takes (B, G, R, 0 twice):
// the same sums and shifts as quarter_means, never leaving the lanes.
template <int n>
inline void whole_quarter_corners(const uint32_t* f, int64_t x0, int64_t y0, __m128i corner[4]) {
  constexpr int q = n / 2;
  const int64_t w = frame_width;
  const int shift = n == 8 ? 4 : 6;
  const __m128i z = _mm_setzero_si128(), colour = _mm_set_epi16(0, 0, 0, 0, 0, -1, -1, -1);
  for (int k = 0; k < 4; ++k) {
    const uint32_t* top = f + (y0 + (k >> 1) * q) * w + x0 + (k & 1) * q;
    __m128i acc = z;
    for (int64_t y = 0; y < q; ++y)
      for (int64_t x = 0; x < q; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + y * w + x));
        acc = _mm_add_epi16(acc, _mm_add_epi16(_mm_unpacklo_epi8(v, z), _mm_unpackhi_epi8(v, z)));
      }
    const __m128i sum = _mm_and_si128(_mm_srli_epi16(_mm_add_epi16(acc, _mm_srli_si128(acc, 8)), shift), colour);
    corner[k] = _mm_unpacklo_epi64(sum, sum);
  }
}

// corner_samples straight into the blend's lanes.
void corner_lanes(const uint32_t* f, int64_t x0, int64_t y0, int n, __m128i corner[4]) {
  const int64_t w = frame_width, h = frame_height;
  const int64_t x1 = std::min(x0 + n, w - 1), y1 = std::min(y0 + n, h - 1);
  const uint32_t px[4] = {f[y0 * w + x0], f[y0 * w + x1], f[y1 * w + x0], f[y1 * w + x1]};
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(px[k] & 0xFFFFFFu)), _mm_setzero_si128());
    corner[k] = _mm_unpacklo_epi64(v, v);
  }
}

// A block wholly inside the frame with 64-byte lanes: a block row of eight
// pixels is one register, weighed by its row of row_weights, and the
// colour bytes stored through a byte mask so the alpha already in out
// stays. The quarter means are the same integer sums as
// whole_quarter_corners, added across the register's pixels instead.
#define WIDEST __attribute__((target("avx512f,avx512bw,avx512vl")))

WIDEST inline __m512i widest_row(const uint32_t* p) {
  return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}

// The sum of the pixels of each 128-bit quarter pair (0 + 1, 2 + 3) of v in
// every 64-bit lane of that half; with whole set, of all eight pixels.
template <bool whole>
WIDEST inline __m512i widest_pixel_sums(__m512i v) {
  v = _mm512_add_epi16(v, _mm512_maskz_shuffle_i64x2(0xFF, v, v, _MM_SHUFFLE(2, 3, 0, 1)));
  if (whole) v = _mm512_add_epi16(v, _mm512_maskz_shuffle_i64x2(0xFF, v, v, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm512_add_epi16(v, _mm512_maskz_shuffle_epi32(0xFFFF, v, _MM_PERM_BADC));
}

template <bool SMOOTH, int n>
WIDEST void whole_block_widest(const uint32_t* f, uint32_t* out, int64_t x0, int64_t y0) {
  const int64_t w = frame_width;
  const __m512i colour = _mm512_set1_epi64(0x0000FFFFFFFFFFFFll);
  __m512i corner[4];
  if (SMOOTH) {
    constexpr int q = n / 2, shift = n == 8 ? 4 : 6;
    const uint32_t* top = f + y0 * w + x0;
    if (n == 8) {
      __m512i upper = _mm512_setzero_si512(), lower = upper;
      for (int y = 0; y < q; ++y) {
        upper = _mm512_add_epi16(upper, widest_row(top + y * w));
        lower = _mm512_add_epi16(lower, widest_row(top + (y + q) * w));
      }
      upper = _mm512_and_si512(_mm512_srli_epi16(widest_pixel_sums<false>(upper), shift), colour);
      lower = _mm512_and_si512(_mm512_srli_epi16(widest_pixel_sums<false>(lower), shift), colour);
      corner[0] = _mm512_maskz_shuffle_i64x2(0xFF, upper, upper, 0x00);
      corner[1] = _mm512_maskz_shuffle_i64x2(0xFF, upper, upper, 0xAA);
      corner[2] = _mm512_maskz_shuffle_i64x2(0xFF, lower, lower, 0x00);
      corner[3] = _mm512_maskz_shuffle_i64x2(0xFF, lower, lower, 0xAA);
    } else {
      // One sum a quarter in its own register: the upper and lower
      // quarters of a block row come in the same step.
      __m512i s0 = _mm512_setzero_si512(), s1 = s0, s2 = s0, s3 = s0;
      for (int y = 0; y < q; ++y) {
        s0 = _mm512_add_epi16(s0, widest_row(top + y * w));
        s1 = _mm512_add_epi16(s1, widest_row(top + y * w + 8));
        s2 = _mm512_add_epi16(s2, widest_row(top + (y + q) * w));
        s3 = _mm512_add_epi16(s3, widest_row(top + (y + q) * w + 8));
      }
      corner[0] = _mm512_and_si512(_mm512_srli_epi16(widest_pixel_sums<true>(s0), shift), colour);
      corner[1] = _mm512_and_si512(_mm512_srli_epi16(widest_pixel_sums<true>(s1), shift), colour);
      corner[2] = _mm512_and_si512(_mm512_srli_epi16(widest_pixel_sums<true>(s2), shift), colour);
      corner[3] = _mm512_and_si512(_mm512_srli_epi16(widest_pixel_sums<true>(s3), shift), colour);
    }
  } else {
    const int64_t h = frame_height;
    const int64_t x1 = std::min(x0 + n, w - 1), y1 = std::min(y0 + n, h - 1);
    const uint32_t px[4] = {f[y0 * w + x0], f[y0 * w + x1], f[y1 * w + x0], f[y1 * w + x1]};
    for (int k = 0; k < 4; ++k)
      corner[k] = _mm512_cvtepu8_epi16(_mm256_set1_epi32(int(px[k] & 0xFFFFFFu)));
  }
  const uint16_t(*weights)[16 * 4] = row_weights[n == 16][0];
  for (int j = 0; j < n; ++j, weights += 4) {
    uint32_t* o = out + (y0 + j) * w + x0;
    for (int half = 0; half < n / 8; ++half) {
      __m512i acc = _mm512_mullo_epi16(corner[0], _mm512_load_si512(weights[0] + 32 * half));
      for (int k = 1; k < 4; ++k)
        acc = _mm512_add_epi16(acc, _mm512_mullo_epi16(corner[k], _mm512_load_si512(weights[k] + 32 * half)));
      _mm256_mask_storeu_epi8(o + 8 * half, 0x77777777u,
                              _mm512_maskz_cvtepi16_epi8(__mmask32(~0u), _mm512_srli_epi16(acc, 8)));
    }
  }
}

#undef WIDEST

// n is fixed at compile time, so a whole block's rows unroll into straight
// runs of four-pixel steps.
template <bool SMOOTH, int n>
void blend_blocks(uint32_t** frame, int slot) {
  constexpr int64_t AHEAD = 64;  // pixels
  if (!frame || !*frame || slot < 0 || slot >= SLOT_COUNT || frame_width < 1 || frame_height < 1) return;
  uint32_t* out = slot_spare_frame[slot];
  if (!out || out == *frame) return;
  const uint32_t* f = *frame;
  const int64_t w = frame_width, h = frame_height;
  const int step = 16 / n;
  const bool widest = cpu_lane_bytes() >= 64;
  for (int64_t y0 = 0; y0 < h; y0 += n) {
    for (int64_t x0 = 0; x0 < w; x0 += n) {
      const int64_t ex = std::min<int64_t>(n, w - x0), ey = std::min<int64_t>(n, h - y0);
      // A band of blocks reads and writes n rows side by side, more streams
      // than the hardware follows ahead: each row is asked for a few blocks on,
      // once per cache line (an 8-pixel block is half a line).
      if (x0 + AHEAD < w && (x0 & 15) == 0)
        for (int64_t j = 0; j < ey; ++j) {
          _mm_prefetch(reinterpret_cast<const char*>(f + (y0 + j) * w + x0 + AHEAD), _MM_HINT_T0);
          _mm_prefetch(reinterpret_cast<const char*>(out + (y0 + j) * w + x0 + AHEAD), _MM_HINT_T0);
        }
      if (widest && ex == n && ey == n) {
        whole_block_widest<SMOOTH, n>(f, out, x0, y0);
        continue;
      }
      __m128i corner[4];
      samples s{};  // read only by the one-pixel tail of a block cut by the frame's edge
      if (SMOOTH && ex == n && ey == n) {
        whole_quarter_corners<n>(f, x0, y0, corner);
      } else if (!SMOOTH && ex == n) {
        corner_lanes(f, x0, y0, n, corner);
      } else {
        s = SMOOTH ? quarter_means(f, x0, y0, n) : corner_samples(f, x0, y0, n);
        for (int k = 0; k < 4; ++k)
          corner[k] = _mm_set_epi16(0, short(s.c[k][2]), short(s.c[k][1]), short(s.c[k][0]), 0, short(s.c[k][2]),
                                    short(s.c[k][1]), short(s.c[k][0]));
      }
      for (int64_t j = 0; j < ey; ++j) {
        uint32_t* o = out + (y0 + j) * w + x0;
        const __m128i(*pairs)[4] = pair_weights[n == 16][j];
        int64_t i = 0;
        // The weights of a position add up to at most 255, so every sum of
        // products stays below 65536 in its 16-bit lane.
        auto pair = [&](const __m128i* wt) {
          __m128i acc = _mm_mullo_epi16(corner[0], wt[0]);
          acc = _mm_add_epi16(acc, _mm_mullo_epi16(corner[1], wt[1]));
          acc = _mm_add_epi16(acc, _mm_mullo_epi16(corner[2], wt[2]));
          acc = _mm_add_epi16(acc, _mm_mullo_epi16(corner[3], wt[3]));
          return _mm_srli_epi16(acc, 8);
        };
        // Four pixels a step: two pairs packed into one store.
        auto quad = [&](int64_t at) {
          const __m128i rgb = _mm_packus_epi16(pair(pairs[at / 2]), pair(pairs[at / 2 + 1]));
          const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + at));
          const __m128i alpha = _mm_and_si128(old, _mm_set1_epi32(int(0xFF000000u)));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o + at), _mm_or_si128(alpha, rgb));
        };
        if (ex == n) {
          for (int q = 0; q < n; q += 4) quad(q);
          continue;
        }
        for (; i + 3 < ex; i += 4) quad(i);
        for (; i + 1 < ex; i += 2) {
          const __m128i* wt = pairs[i / 2];
          __m128i acc = _mm_mullo_epi16(corner[0], wt[0]);
          acc = _mm_add_epi16(acc, _mm_mullo_epi16(corner[1], wt[1]));
          acc = _mm_add_epi16(acc, _mm_mullo_epi16(corner[2], wt[2]));
          acc = _mm_add_epi16(acc, _mm_mullo_epi16(corner[3], wt[3]));
          const __m128i rgb = _mm_packus_epi16(_mm_srli_epi16(acc, 8), _mm_setzero_si128());
          const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(o + i));
          const __m128i alpha = _mm_and_si128(old, _mm_set1_epi32(int(0xFF000000u)));
          _mm_storel_epi64(reinterpret_cast<__m128i*>(o + i), _mm_or_si128(alpha, rgb));
        }
        for (; i < ex; ++i) {
          const int k = 16 * step * int(j) + step * int(i);
          const int32_t a = mosaic_weights[0][k], b = mosaic_weights[1][k], c = mosaic_weights[2][k],
                        d = mosaic_weights[3][k];
          uint32_t v = o[i] & 0xFF000000u;
          for (int ch = 0; ch < 3; ++ch)
            v |= uint32_t((s.c[0][ch] * a + s.c[1][ch] * b + s.c[2][ch] * c + s.c[3][ch] * d) >> 8) << (8 * ch);
          o[i] = v;
        }
      }
    }
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

}  // namespace

void mosaic816_type0(uint32_t** frame) { fill_whole_blocks(frame, 8); }
void mosaic816_type1(uint32_t** frame, int slot) { blend_blocks<false, 8>(frame, slot); }
void mosaic816_type2(uint32_t** frame, int slot) { blend_blocks<true, 8>(frame, slot); }
void mosaic816_type3(uint32_t** frame) { fill_whole_blocks(frame, 16); }
void mosaic816_type4(uint32_t** frame, int slot) { blend_blocks<false, 16>(frame, slot); }
void mosaic816_type5(uint32_t** frame, int slot) { blend_blocks<true, 16>(frame, slot); }
