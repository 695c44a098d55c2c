#include <emmintrin.h>

#include <algorithm>
#include <vector>

#include "core/frames.h"
#include "draw/triangles.h"
#include "picture/colour_tables.h"

namespace {

constexpr int32_t EMPTY_MIN = 777777;
constexpr int32_t EMPTY_MAX = -777777;

// Per-slot edge tables, grown to the frame height the first time a slot
// fills a frame that tall, so no accepted render height overruns them.
std::vector<int32_t> edge_min_x[FILL_SLOTS];
std::vector<int32_t> edge_max_x[FILL_SLOTS];

bool in_range(const vertex3d* v, int64_t range) {
  int64_t w = int64_t(frame_width) * range, h = int64_t(frame_height) * range;
  return v->sx >= -w && v->sx < w && v->sy >= -h && v->sy < h;
}

// minor * 65536 / major for 0 <= minor <= major, major > 0. The many short
// edges of small faces take it as a multiply by a rounded-up reciprocal,
// exact while major < 256: with m = ceil(2^32 / d) = (2^32 + e) / d, e < d,
// n * m / 2^32 = n / d + n * e / (d * 2^32), and n * e < 65536 * d * d < 2^32
// keeps the error below 1 / d, short of the next whole number.
struct reciprocals {
  uint64_t m[256];
  constexpr reciprocals() : m() {
    for (uint64_t d = 1; d < 256; d++) m[d] = ((uint64_t(1) << 32) + d - 1) / d;
  }
};
constexpr reciprocals step_reciprocals;

inline int64_t edge_step(int64_t minor, int64_t major) {
  if (major < 256) return int64_t((uint64_t(minor) * 65536 * step_reciprocals.m[major]) >> 32);
  return minor * 65536 / major;
}

// One edge into the row tables, recording exactly what edge_walk records:
// the minor axis in 16.16 from the start + 0.5, both ends visited, rows
// outside 0..rows-1 dropped. The small faces of a subdivided mesh make tens
// of thousands of edges a frame, and long slivers cross the frame in a few
// rows, so neither kind of edge steps through more than the rows the table
// holds.
inline void edge_rows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* mins, int32_t* maxs, int32_t rows) {
  const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  if (adx > ady) {
    // Several steps to a row. Step k lies in row (P + k * step) >> 16 with
    // P = y0 * 65536 + 32768; the steps of one row are consecutive, so each
    // row takes the columns of its first and last step. Row j along the
    // edge (0 at y0) ends at step floor((j * 65536 + c) / s), s = |step|,
    // c = 32767 going down and 32768 going up; the quotient is carried from
    // row to row instead of divided again. |step| < 65536, so every row
    // between the ends holds at least one step.
    const int64_t s = edge_step(ady, adx);
    const int32_t dir = dx < 0 ? -1 : 1;
    const int64_t ydir = dy < 0 ? -1 : 1;
    if (adx < 32) {
      // A short edge: its few steps cost less than the row set-up.
      const int64_t step = s * ydir;
      int64_t pos = int64_t(y0) * 65536 + 32768;
      int32_t x = x0;
      for (int64_t k = 0; k <= adx; k++, x += dir, pos += step) {
        const int64_t y = pos >> 16;
        if (y < 0 || y >= rows) continue;
        if (x < mins[y]) mins[y] = x;
        if (x > maxs[y]) maxs[y] = x;
      }
      return;
    }
    if (s == 0) {
      if (y0 < 0 || y0 >= rows) return;
      const int32_t lo = std::min(x0, x1), hi = std::max(x0, x1);
      if (lo < mins[y0]) mins[y0] = lo;
      if (hi > maxs[y0]) maxs[y0] = hi;
      return;
    }
    const int64_t last_row = (int64_t(y0) * 65536 + 32768 + adx * s * ydir) >> 16;
    const int64_t rows_along = last_row > y0 ? last_row - y0 : y0 - last_row;
    const int64_t first = ydir > 0 ? std::max<int64_t>(0, -int64_t(y0)) : std::max<int64_t>(0, int64_t(y0) - (rows - 1));
    const int64_t last = std::min(rows_along, ydir > 0 ? int64_t(rows) - 1 - y0 : int64_t(y0));
    if (first > last) return;
    const int64_t c = ydir > 0 ? 32767 : 32768;
    // The step before row `first` ends, and row `first`'s last step.
    int64_t k_start = first == 0 ? 0 : ((first - 1) * 65536 + c) / s + 1;
    int64_t numerator = first * 65536 + c;
    int64_t k_end = numerator / s, rem = numerator % s;
    const int64_t whole = 65536 / s, part = 65536 % s;
    int64_t y = y0 + ydir * first;
    for (int64_t j = first; j <= last; j++, y += ydir) {
      const int64_t end = std::min(k_end, adx);
      const int32_t a = int32_t(x0 + dir * k_start), b = int32_t(x0 + dir * end);
      const int32_t lo = dir > 0 ? a : b, hi = dir > 0 ? b : a;
      if (lo < mins[y]) mins[y] = lo;
      if (hi > maxs[y]) maxs[y] = hi;
      k_start = k_end + 1;
      k_end += whole;
      rem += part;
      if (rem >= s) rem -= s, k_end++;
    }
    return;
  }
  // One step to a row: only the steps whose row lies in the table.
  int64_t step = ady ? edge_step(adx, ady) : 0;
  if (dx < 0) step = -step;
  int64_t first, last, y, dir;
  if (dy >= 0) {
    dir = 1, first = std::max<int64_t>(0, -int64_t(y0)), last = std::min<int64_t>(ady, int64_t(rows) - 1 - y0);
  } else {
    dir = -1, first = std::max<int64_t>(0, int64_t(y0) - (rows - 1)), last = std::min<int64_t>(ady, y0);
  }
  if (first > last) return;
  int64_t pos = int64_t(x0) * 65536 + 32768 + first * step;
  y = y0 + dir * first;
  for (int64_t k = first; k <= last; k++, y += dir, pos += step) {
    int32_t x = int32_t(pos >> 16);
    if (x < mins[y]) mins[y] = x;
    if (x > maxs[y]) maxs[y] = x;
  }
}

// A small triangle inside the frame's rows: fewer than SMALL_ROWS rows and
// SMALL_COLS columns across. A subdivided mesh draws a hundred thousand of
// these a frame, where the set-up of the general scan outweighs the pixels.
constexpr int32_t SMALL_ROWS = 64, SMALL_COLS = 128;

// One edge of a small triangle into row tables that start at row top: the
// old edge walk step by step (a short edge has a few steps), with the
// choices of axis and direction made as selects instead of branches, which
// the random edges of a mesh would mispredict.
__attribute__((always_inline)) inline void small_edge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* lo,
                                                      int32_t* hi, int32_t top) {
  const int32_t dx = x1 - x0, dy = y1 - y0;
  const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool xmajor = adx > ady;
  const int32_t major = xmajor ? adx : ady, minor = xmajor ? dy : dx;
  const int64_t size = uint32_t(xmajor ? ady : adx);
  int64_t step = int64_t((uint64_t(size) * 65536 * step_reciprocals.m[major]) >> 32);  // m[0] is 0
  if (minor < 0) step = -step;
  const int32_t dir = (xmajor ? dx : dy) < 0 ? -1 : 1;
  int64_t pos = int64_t(xmajor ? y0 : x0) * 65536 + 32768;
  int32_t m = xmajor ? x0 : y0;
  for (int32_t k = 0; k <= major; k++, m += dir, pos += step) {
    const int32_t v = int32_t(pos >> 16);
    const int32_t x = xmajor ? m : v, r = (xmajor ? v : m) - top;
    lo[r] = std::min(lo[r], x);
    hi[r] = std::max(hi[r], x);
  }
}

// The scan stage with the span written in line (see triangle_scan).
template <typename Span>
bool scan_rows(uint32_t* target, int32_t slot, const poly3* tri, int32_t range, Span span) {
  if (slot < 0 || slot >= FILL_SLOTS || !tri) return false;
  int32_t fw = frame_width, fh = frame_height;
  if (fh <= 0 || fw <= 0) return false;
  if (!in_range(tri->a, range) || !in_range(tri->b, range) || !in_range(tri->c, range)) return false;
  const vertex3d *a = tri->a, *b = tri->b, *c = tri->c;
  {
    // Small triangles: row tables on the stack, no row clipping (every
    // edge stays between its ends' rows, all inside the frame).
    const int32_t y_min = std::min({a->sy, b->sy, c->sy}), y_max = std::max({a->sy, b->sy, c->sy});
    const int32_t x_min = std::min({a->sx, b->sx, c->sx}), x_max = std::max({a->sx, b->sx, c->sx});
    if (y_min >= 0 && y_max < fh && y_max - y_min < SMALL_ROWS && x_max - x_min < SMALL_COLS) {
      int32_t lo[SMALL_ROWS], hi[SMALL_ROWS];
      for (int32_t r = 0; r <= y_max - y_min; r++) lo[r] = EMPTY_MIN, hi[r] = EMPTY_MAX;
      small_edge(a->sx, a->sy, b->sx, b->sy, lo, hi, y_min);
      small_edge(a->sx, a->sy, c->sx, c->sy, lo, hi, y_min);
      small_edge(b->sx, b->sy, c->sx, c->sy, lo, hi, y_min);
      uint32_t* row = target + int64_t(y_min) * fw;
      for (int32_t y = y_min; y <= y_max; y++, row += fw) {
        const int32_t mn = lo[y - y_min], mx = hi[y - y_min];
        if (mn == EMPTY_MIN || mx == EMPTY_MAX || mn > mx || mx < 0 || mn >= fw) continue;
        span(row, y, std::max(mn, 0), std::min(mx, fw - 1));
      }
      return true;
    }
  }
  std::vector<int32_t>& mins = edge_min_x[slot];
  std::vector<int32_t>& maxs = edge_max_x[slot];
  if (int64_t(mins.size()) < fh) {
    mins.assign(size_t(fh), EMPTY_MIN);
    maxs.assign(size_t(fh), EMPTY_MAX);
  }
  // Edges only reach rows between the smallest and largest vertex row, so
  // only those rows are cleared and scanned.
  int32_t top = std::max(0, std::min({tri->a->sy, tri->b->sy, tri->c->sy}));
  int32_t bottom = std::min(fh - 1, std::max({tri->a->sy, tri->b->sy, tri->c->sy}));
  if (top > bottom) return true;
  int32_t* mn_row = mins.data();
  int32_t* mx_row = maxs.data();
  std::fill(mn_row + top, mn_row + bottom + 1, EMPTY_MIN);
  std::fill(mx_row + top, mx_row + bottom + 1, EMPTY_MAX);
  edge_rows(a->sx, a->sy, b->sx, b->sy, mn_row, mx_row, fh);
  edge_rows(a->sx, a->sy, c->sx, c->sy, mn_row, mx_row, fh);
  edge_rows(b->sx, b->sy, c->sx, c->sy, mn_row, mx_row, fh);
  uint32_t* row = target + int64_t(top) * fw;
  for (int32_t y = top; y <= bottom; y++, row += fw) {
    int32_t mn = mn_row[y], mx = mx_row[y];
    if (mn == EMPTY_MIN || mx == EMPTY_MAX || mn > mx || mx < 0 || mn >= fw) continue;
    span(row, y, std::max(mn, 0), std::min(mx, fw - 1));
  }
  return true;
}

}  // namespace

bool triangle_scan(uint32_t* target, int32_t slot, const poly3* tri, int32_t range, span_fn span,
                   const void* context) {
  return scan_rows(target, slot, tri, range, [span, context](uint32_t* row, int32_t y, int32_t left, int32_t right) {
    span(row, y, left, right, context);
  });
}

namespace {

// n >= 1 copies of word from p: the first four and the last four in
// unaligned stores that overlap what lies between, the rest in aligned groups
// of four, none of which splits a cache line. A subdivided face's spans are a
// few pixels, where a pixel-by-pixel lead-in and tail would cost more than the
// stores themselves.
inline void fill_span(uint32_t* p, int64_t n, uint32_t word) {
  if (n < 4) {
    // One to three words in three stores, without a loop to mispredict.
    p[0] = word;
    p[n >> 1] = word;
    p[n - 1] = word;
    return;
  }
  const __m128i v = _mm_set1_epi32(int32_t(word));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  if (n > 8) {
    uint32_t* q = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(p + 4)) & ~uintptr_t(15));
    for (uint32_t* end = p + n - 4; q < end; q += 4) _mm_store_si128(reinterpret_cast<__m128i*>(q), v);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 4), v);
}

}  // namespace

void poly_fill_flat(uint32_t* target, int32_t slot, const poly3* tri, const uint8_t* rgb) {
  const uint32_t colour = (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
  scan_rows(target, slot, tri, 2, [colour](uint32_t* row, int32_t, int32_t left, int32_t right) {
    fill_span(row + left, int64_t(right) - left + 1, colour);
  });
}

namespace {

struct blend_terms {
  const uint8_t* keep;
  uint32_t cb, cg, cr;
};

struct frame_terms {
  const uint8_t* take;
  const uint8_t* keep;
  const uint32_t* other;
  const uint32_t* target;
};

}  // namespace

void poly_fill_blend(uint32_t* target, int32_t slot, const poly3* tri, const uint8_t* rgb, int32_t level) {
  uint32_t w = (uint32_t(level) & 255) >> 1;
  const uint8_t* row = coltab + w * 256;
  blend_terms t{coltab + (127 - w) * 256, row[rgb[2]], row[rgb[1]], row[rgb[0]]};
  triangle_scan(target, slot, tri, 2,
                [](uint32_t* px, int32_t, int32_t left, int32_t right, const void* ctx) {
                  const blend_terms& t = *static_cast<const blend_terms*>(ctx);
                  for (int32_t x = left; x <= right; x++) {
                    uint32_t o = px[x];
                    uint32_t b = (t.cb + t.keep[o & 255]) & 255;
                    uint32_t g = (t.cg + t.keep[(o >> 8) & 255]) & 255;
                    uint32_t r = (t.cr + t.keep[(o >> 16) & 255]) & 255;
                    px[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
                  }
                },
                &t);
}

void poly_fill_frame_blend(uint32_t* target, int32_t slot, const poly3* tri, const uint32_t* other, int32_t level) {
  uint32_t w = (uint32_t(level) & 255) >> 1;
  frame_terms t{coltab + w * 256, coltab + (127 - w) * 256, other, target};
  triangle_scan(target, slot, tri, 2,
                [](uint32_t* px, int32_t y, int32_t left, int32_t right, const void* ctx) {
                  const frame_terms& t = *static_cast<const frame_terms*>(ctx);
                  const uint32_t* src = t.other + (px - t.target);
                  for (int32_t x = left; x <= right; x++) {
                    uint32_t o = px[x], s = src[x];
                    uint32_t b = (t.take[s & 255] + t.keep[o & 255]) & 255;
                    uint32_t g = (t.take[(s >> 8) & 255] + t.keep[(o >> 8) & 255]) & 255;
                    uint32_t r = (t.take[(s >> 16) & 255] + t.keep[(o >> 16) & 255]) & 255;
                    px[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
                  }
                },
                &t);
}

void poly_fill_tint(uint32_t* target, int32_t slot, const poly3* tri, const uint8_t* rgb) {
  // Rows for blue, green and red: half of each colour channel.
  const uint8_t* rows[3] = {coltab + (rgb[2] >> 1) * 256, coltab + (rgb[1] >> 1) * 256, coltab + (rgb[0] >> 1) * 256};
  triangle_scan(target, slot, tri, 8,
                [](uint32_t* px, int32_t, int32_t left, int32_t right, const void* ctx) {
                  const uint8_t* const* rows = static_cast<const uint8_t* const*>(ctx);
                  for (int32_t x = left; x <= right; x++) {
                    uint32_t o = px[x];
                    uint32_t b = rows[0][o & 255], g = rows[1][(o >> 8) & 255], r = rows[2][(o >> 16) & 255];
                    px[x] = (r << 16) | (g << 8) | b;
                  }
                },
                rows);
}
