// RASTER: rearranges the pixels inside small square blocks by a fixed
// pattern or by a permutation drawn afresh every frame, into the slot's
// spare frame, which then becomes the chain's frame.
#include <immintrin.h>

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

// For output row y of a block and each block row it draws from: which of 16
// pixels come from that row and from which of the 16 beside them (the block
// side divides 16, so the pattern repeats within a step).
struct row_sources {
  int count;
  int row[8];
  uint16_t lanes[8];
  alignas(64) uint32_t from[8][16];
};

void row_sources_of(row_sources* rows, int n, const int* sx, const int* sy) {
  for (int y = 0; y < n; ++y) {
    row_sources& r = rows[y];
    r.count = 0;
    for (int src = 0; src < n; ++src) {
      uint16_t lanes = 0;
      for (int i = 0; i < 16; ++i) {
        const int j = y * n + i % n;
        if (sy[j] != src) continue;
        lanes = uint16_t(lanes | 1u << i);
        r.from[r.count][i] = uint32_t(i - i % n + sx[j]);
      }
      if (!lanes) continue;
      for (int i = 0; i < 16; ++i)
        if (!(lanes >> i & 1)) r.from[r.count][i] = 0;
      r.row[r.count] = src;
      r.lanes[r.count++] = lanes;
    }
  }
}

// Output rows [y0, y0 + n) of one block row, 16 pixels a step, each step
// gathered from the block row's source rows by lane permutes. Returns the
// first column it left.
__attribute__((target("avx512f"))) int64_t raster_rows_widest(uint32_t* out, const uint32_t* in, int64_t w,
                                                              int64_t y0, int n, int64_t end, const row_sources* rows) {
  int64_t x = 0;
  for (int y = 0; y < n; ++y) {
    const row_sources& r = rows[y];
    uint32_t* o = out + (y0 + y) * w;
    x = 0;
    for (; x + 16 <= end; x += 16) {
      __m512i v = _mm512_setzero_si512();
      for (int k = 0; k < r.count; ++k)
        v = _mm512_mask_permutexvar_epi32(v, __mmask16(r.lanes[k]), _mm512_load_si512(r.from[k]),
                                          _mm512_loadu_si512(in + (y0 + r.row[k]) * w + x));
      _mm512_storeu_si512(o + x, v);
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
  row_sources rows[8];
  if (widest) row_sources_of(rows, n, src_x, src_y);
  for (int64_t by = 0; by < bh; ++by) {
    // Whole steps of 16 pixels in lanes, the blocks after them one by one.
    const int64_t bx0 = widest ? raster_rows_widest(out, in, w, by * n, n, bw * n, rows) / n : 0;
    for (int64_t bx = bx0; bx < bw; ++bx) {
      const int64_t base = by * n * w + bx * n;
      for (int j = 0; j < cells; ++j) out[base + to[j]] = in[base + from[j]];
    }
    // Columns past the last whole block keep their pixels.
    for (int64_t y = by * n; y < by * n + n; ++y)
      memcpy(out + y * w + bw * n, in + y * w + bw * n, size_t(w - bw * n) * 4);
  }
  // So do the rows past the last whole block row.
  memcpy(out + bh * n * w, in + bh * n * w, size_t((h - bh * n) * w) * 4);
  swap_buffer_ptrs(job.frame, &slot_spare_frame[job.slot]);
}
