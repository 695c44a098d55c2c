// RASTER: rearranges the pixels inside small square blocks by a fixed
// pattern or by a permutation drawn afresh every frame, into the slot's
// spare frame, which then becomes the chain's frame.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "core/cpu_ident.h"
#include "core/crand.h"
#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/pfx_effect_support.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"

namespace {

// Type 5's source cell (x, y) for each output cell, row by row.
const uint8_t SCRAMBLE[16][2] = {{2, 0}, {2, 3}, {0, 0}, {3, 2}, {0, 3}, {2, 2}, {1, 2}, {0, 2},
                                 {3, 1}, {2, 1}, {1, 1}, {3, 0}, {0, 1}, {3, 3}, {1, 0}, {1, 3}};

// Block side of each type.
int side_of(int type) { return type <= 2 ? 2 : type == 7 ? 8 : 4; }

// The source cell (x, y) of output cell (x, y) for the fixed types.
void source_cell(int type, int x, int y, int* sx, int* sy) {
  *sx = x;
  *sy = y;
  switch (type) {
    case 0:
      if (x == y) *sx = *sy = 1 - x;
      break;
    case 1: *sy = 1 - y; break;
    case 2: *sx = 1 - x; break;
    case 3:
      *sx = x ^ 1;
      *sy = y ^ 1;
      break;
    case 4:
      *sx = (x + 2) % 4;
      *sy = (y + 2) % 4;
      break;
    case 5:
      *sx = SCRAMBLE[4 * y + x][0];
      *sy = SCRAMBLE[4 * y + x][1];
      break;
    default: break;
  }
}

// c distinct cell numbers, drawn until each has come up once.
void draw_permutation(int* perm, int c) {
  bool taken[64] = {};
  for (int i = 0; i < c;) {
    const int r = crand() % c;
    if (taken[r]) continue;
    taken[r] = true;
    perm[i++] = r;
  }
}

// 8-pixel blocks, two side by side a step (A on the left, B on the right).
// Each block is held as four registers of two rows apiece, so any output row
// pair of a block draws from its 64 pixels through two two-table permutes
// and a blend, with one index table for both; a pair of 128-bit lane
// shuffles then puts A's and B's rows back side by side. That is four
// shuffles for 16 pixels where the row-by-row form spends eight, and each
// source row is read once rather than once per output row.
struct block8_sources {
  alignas(64) uint32_t index[4][16];  // source pixel within its half block
  uint16_t upper[4];                  // lanes drawn from rows 4 to 7
};

void block8_sources_of(block8_sources* s, const int* perm) {
  for (int m = 0; m < 4; ++m) {
    s->upper[m] = 0;
    for (int l = 0; l < 16; ++l) {
      const int p = perm[16 * m + l];
      s->index[m][l] = uint32_t(p & 31);
      if (p >= 32) s->upper[m] = uint16_t(s->upper[m] | 1u << l);
    }
  }
}

// Output rows [y0, y0 + 8) up to end, 16 pixels a step; returns the first
// column it left. Joined, every row starts lead pixels (0 to 15) short of a
// cache line: each step's rows then go out one step late, joined with the
// step before's into whole lines, and the first step's lead and the last
// step's rest by masked stores. Eight rows of stores that each straddle two
// lines cost about twice the whole-line ones.
template <bool Joined>
__attribute__((target("avx512f"))) int64_t raster8_rows_widest(uint32_t* out, const uint32_t* in, int64_t w,
                                                               int64_t y0, int64_t end, const block8_sources* s,
                                                               int lead) {
  __m512i index[4];
  for (int m = 0; m < 4; ++m) index[m] = _mm512_load_si512(s->index[m]);
  const __m512i join = _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                        _mm512_set1_epi32(lead));
  const __mmask16 head = __mmask16((1u << lead) - 1);
  __m512i held[8];
  const uint32_t* row = in + y0 * w;
  uint32_t* o = out + y0 * w;
  int64_t x = 0;
  for (; x + 16 <= end; x += 16) {
    __m512i a[4], b[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const __m512i top = _mm512_loadu_si512(row + 2 * k * w + x), bottom = _mm512_loadu_si512(row + (2 * k + 1) * w + x);
      a[k] = _mm512_maskz_shuffle_i64x2(0xFF, top, bottom, 0x44);
      b[k] = _mm512_maskz_shuffle_i64x2(0xFF, top, bottom, 0xEE);
    }
#pragma GCC unroll 4
    for (int m = 0; m < 4; ++m) {
      const __mmask16 upper = __mmask16(s->upper[m]);
      const __m512i pa = _mm512_mask_blend_epi32(upper, _mm512_permutex2var_epi32(a[0], index[m], a[1]),
                                                 _mm512_permutex2var_epi32(a[2], index[m], a[3]));
      const __m512i pb = _mm512_mask_blend_epi32(upper, _mm512_permutex2var_epi32(b[0], index[m], b[1]),
                                                 _mm512_permutex2var_epi32(b[2], index[m], b[3]));
      const __m512i r0 = _mm512_maskz_shuffle_i64x2(0xFF, pa, pb, 0x44);
      const __m512i r1 = _mm512_maskz_shuffle_i64x2(0xFF, pa, pb, 0xEE);
      if (!Joined) {
        _mm512_storeu_si512(o + 2 * m * w + x, r0);
        _mm512_storeu_si512(o + (2 * m + 1) * w + x, r1);
        continue;
      }
#pragma GCC unroll 2
      for (int k = 0; k < 2; ++k) {
        const __m512i r = k ? r1 : r0;
        uint32_t* line = o + (2 * m + k) * w + x;
        if (x == 0)
          _mm512_mask_storeu_epi32(line, head, r);
        else
          _mm512_store_si512(reinterpret_cast<__m512i*>(line - 16 + lead),
                             _mm512_permutex2var_epi32(held[2 * m + k], join, r));
        held[2 * m + k] = r;
      }
    }
  }
  if (Joined && x > 0)
    for (int k = 0; k < 8; ++k) _mm512_mask_storeu_epi32(o + k * w + x - 16, __mmask16(~head), held[k]);
  return x;
}

// Blocks of side 2 or 4, 16 pixels of each of the block row's rows in a
// register: output row y takes its pixels from rows 0 and 1 through one
// two-table permute and, where some come from rows 2 and 3, a second and a
// blend; one permute per pair of source rows rather than one per row.
struct pair_sources {
  alignas(64) uint32_t index[4][16];  // 16 x (source row & 1) + source column
  uint16_t upper[4];                  // lanes drawn from rows 2 and 3
};

void pair_sources_of(pair_sources* s, int n, const int* sx, const int* sy) {
  for (int y = 0; y < n; ++y) {
    s->upper[y] = 0;
    for (int i = 0; i < 16; ++i) {
      const int j = y * n + i % n;
      s->index[y][i] = uint32_t(16 * (sy[j] & 1) + i - i % n + sx[j]);
      if (sy[j] >= 2) s->upper[y] = uint16_t(s->upper[y] | 1u << i);
    }
  }
}

// Output rows [y0, y0 + N) from column x on, up to end; returns the first
// column it left.
template <int N>
__attribute__((target("avx512f"))) int64_t raster_pairs_widest(uint32_t* out, const uint32_t* in, int64_t w,
                                                               int64_t y0, int64_t x, int64_t end,
                                                               const pair_sources* s) {
  __m512i index[N];
#pragma GCC unroll 4
  for (int y = 0; y < N; ++y) index[y] = _mm512_load_si512(s->index[y]);
  const uint32_t* row = in + y0 * w;
  uint32_t* o = out + y0 * w;
  for (; x + 16 <= end; x += 16) {
    __m512i r[N];
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) r[k] = _mm512_loadu_si512(row + k * w + x);
#pragma GCC unroll 4
    for (int y = 0; y < N; ++y) {
      __m512i v = _mm512_permutex2var_epi32(r[0], index[y], r[1]);
      if (N == 4) v = _mm512_mask_blend_epi32(__mmask16(s->upper[y]), v, _mm512_permutex2var_epi32(r[2 % N], index[y], r[3 % N]));
      _mm512_storeu_si512(o + y * w + x, v);
    }
  }
  return x;
}

}  // namespace

void pfx_raster_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  const int type = job.r->raster_type;
  if (type > 7) return;
  uint32_t* out = slot_spare_frame[job.slot];
  if (pfx_missing(out, "spare frame") || out == *job.frame) return;
  const int n = side_of(type), cells = n * n;
  const int64_t w = frame_width, h = frame_height;
  int perm[64];
  if (type >= 6) draw_permutation(perm, cells);
  // Offsets of each output cell and of its source inside a block.
  int64_t to[64], from[64];
  int src_x[64], src_y[64];
  for (int j = 0; j < cells; ++j) {
    const int x = j % n, y = j / n;
    int sx, sy;
    if (type >= 6) {
      sx = perm[j] % n;
      sy = perm[j] / n;
    } else {
      source_cell(type, x, y, &sx, &sy);
    }
    to[j] = y * w + x;
    from[j] = sy * w + sx;
    src_x[j] = sx;
    src_y[j] = sy;
  }
  const uint32_t* in = *job.frame;
  const int64_t bw = w / n, bh = h / n;
  const bool widest = cpu_lane_bytes() >= 64;
  block8_sources block8;
  const bool block8_form = widest && n == 8;
  if (block8_form) {
    int cell_of[64];
    for (int j = 0; j < cells; ++j) cell_of[j] = src_y[j] * n + src_x[j];
    block8_sources_of(&block8, cell_of);
  }
  pair_sources pairs;
  if (widest && n < 8) pair_sources_of(&pairs, n, src_x, src_y);
  auto blocks = [&](int64_t by, int64_t bx, int64_t bx_end) {
    for (; bx < bx_end; ++bx) {
      const int64_t base = by * n * w + bx * n;
      for (int j = 0; j < cells; ++j) out[base + to[j]] = in[base + from[j]];
    }
  };
  for (int64_t by = 0; by < bh; ++by) {
    // Whole steps of 16 pixels in lanes, the blocks around them one by one.
    // The smaller blocks start their steps where the block row's first output
    // row meets a cache line, when a whole number of blocks gets there, so no
    // store of that row straddles two lines (nor any row's, with rows of
    // whole lines). Writing those lines around the cache measured no faster,
    // and would leave the next effect to read the frame from memory.
    int64_t bx0 = 0, bx1 = 0;
    if (block8_form) {
      // Two blocks a step seldom start on a cache line; with rows of whole
      // lines, every row starts the same way short of one.
      const int lead = int(-reinterpret_cast<uintptr_t>(out + by * n * w) & 63) / 4;
      bx1 = (w % 16 == 0 ? raster8_rows_widest<true>(out, in, w, by * n, bw * n, &block8, lead)
                         : raster8_rows_widest<false>(out, in, w, by * n, bw * n, &block8, 0)) / n;
    } else if (widest) {
      const int64_t lead = int64_t(-reinterpret_cast<uintptr_t>(out + by * n * w) & 63) / 4;
      if (lead % n == 0 && lead + 16 <= bw * n) bx0 = lead / n;
      bx1 = (n == 4 ? raster_pairs_widest<4>(out, in, w, by * n, bx0 * n, bw * n, &pairs)
                    : raster_pairs_widest<2>(out, in, w, by * n, bx0 * n, bw * n, &pairs)) / n;
    }
    blocks(by, 0, bx0);
    blocks(by, bx1, bw);
    // Columns past the last whole block keep their pixels.
    for (int64_t y = by * n; y < by * n + n; ++y)
      memcpy(out + y * w + bw * n, in + y * w + bw * n, size_t(w - bw * n) * 4);
  }
  // So do the rows past the last whole block row.
  memcpy(out + bh * n * w, in + bh * n * w, size_t((h - bh * n) * w) * 4);
  swap_buffer_ptrs(job.frame, &slot_spare_frame[job.slot]);
}
