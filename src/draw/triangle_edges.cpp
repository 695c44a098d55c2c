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

// min and max of four 32-bit lanes, which SSE2 lacks.
inline __m128i lanes_min(__m128i a, __m128i b) {
  const __m128i gt = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(gt, b), _mm_andnot_si128(gt, a));
}
inline __m128i lanes_max(__m128i a, __m128i b) {
  const __m128i gt = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
}

// count >= 1 steps of a steep edge (one step a row) four rows at a time:
// step k has the 16.16 column pos + k * step and lies on row r + k (down)
// or r - k, so four steps fill four neighbouring rows of the tables at once.
// Lanes past the last step take the empty values and leave their rows as
// they were; the tables must reach three rows past either end of the rows
// walked, and every column must fit 32 bits.
__attribute__((always_inline)) inline void steep_lanes(int32_t* lo, int32_t* hi, int64_t r, bool down, int32_t count,
                                                       int32_t pos, int32_t step) {
  __m128i at = _mm_add_epi32(_mm_set1_epi32(pos), _mm_setr_epi32(0, step, 2 * step, 3 * step));
  const __m128i step4 = _mm_set1_epi32(4 * step), four = _mm_set1_epi32(4), last = _mm_set1_epi32(count - 1);
  const __m128i empty_min = _mm_set1_epi32(EMPTY_MIN), empty_max = _mm_set1_epi32(EMPTY_MAX);
  __m128i k = _mm_setr_epi32(0, 1, 2, 3);
  if (!down) r -= 3;
  for (int32_t i = 0; i < count; i += 4, r += down ? 4 : -4) {
    const __m128i x = _mm_srai_epi32(at, 16), past = _mm_cmpgt_epi32(k, last);
    __m128i x_lo = _mm_or_si128(_mm_and_si128(past, empty_min), _mm_andnot_si128(past, x));
    __m128i x_hi = _mm_or_si128(_mm_and_si128(past, empty_max), _mm_andnot_si128(past, x));
    if (!down) x_lo = _mm_shuffle_epi32(x_lo, 0x1B), x_hi = _mm_shuffle_epi32(x_hi, 0x1B);
    __m128i* l = reinterpret_cast<__m128i*>(lo + r);
    __m128i* h = reinterpret_cast<__m128i*>(hi + r);
    _mm_storeu_si128(l, lanes_min(_mm_loadu_si128(l), x_lo));
    _mm_storeu_si128(h, lanes_max(_mm_loadu_si128(h), x_hi));
    at = _mm_add_epi32(at, step4);
    k = _mm_add_epi32(k, four);
  }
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
  const int64_t pos_last = pos + (last - first) * step;
  if (pos > -(int64_t(1) << 30) && pos < (int64_t(1) << 30) && pos_last > -(int64_t(1) << 30) &&
      pos_last < (int64_t(1) << 30)) {
    // Every column of the walk fits 32 bits (it runs straight between these
    // two): the long steep edges of slivers four rows at a time.
    steep_lanes(mins, maxs, y, dir > 0, int32_t(last - first + 1), int32_t(pos), int32_t(step));
    return;
  }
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
// the random edges of a mesh would mispredict. Small triangles take it only
// where a column in 16.16 would not fit 32 bits (frames over 8191 wide).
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

// A steep edge of a small triangle (one step a row), four rows at a time.
// Row tables reach three rows past either end of the triangle's rows, and
// every 16.16 column fits 32 bits (columns under 2^14 either way).
__attribute__((always_inline)) inline void small_steep(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* lo,
                                                       int32_t* hi, int32_t top) {
  const int32_t dx = x1 - x0, dy = y1 - y0;
  const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  int32_t step = int32_t((uint64_t(uint32_t(adx)) * 65536 * step_reciprocals.m[ady]) >> 32);  // m[0] is 0
  if (dx < 0) step = -step;
  steep_lanes(lo, hi, y0 - top, dy >= 0, ady + 1, x0 * 65536 + 32768, step);
}

// A shallow edge of a small triangle (several steps a row) row by row, as
// edge_rows walks long ones: each row takes the columns of its first and
// last step, the last found from a quotient carried from row to row, so the
// tables are touched once a row instead of once a step.
__attribute__((always_inline)) inline void small_shallow(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* lo,
                                                         int32_t* hi, int32_t top) {
  const int32_t dx = x1 - x0, dy = y1 - y0;
  const int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const uint32_t s = uint32_t((uint64_t(uint32_t(ady)) * 65536 * step_reciprocals.m[adx]) >> 32);
  const int32_t dir = dx < 0 ? -1 : 1, ydir = dy < 0 ? -1 : 1;
  int32_t r = y0 - top;
  if (s == 0) {
    lo[r] = std::min(lo[r], std::min(x0, x1));
    hi[r] = std::max(hi[r], std::max(x0, x1));
    return;
  }
  const int64_t last_row = (int64_t(y0) * 65536 + 32768 + int64_t(adx) * s * ydir) >> 16;
  const int32_t rows_along = int32_t(last_row > y0 ? last_row - y0 : y0 - last_row);
  const uint32_t c = ydir > 0 ? 32767 : 32768, whole = 65536 / s, part = 65536 % s;
  uint32_t k_end = c / s, rem = c % s;
  int32_t k_start = 0;
  for (int32_t j = 0; j <= rows_along; j++, r += ydir) {
    const int32_t end = std::min(int32_t(k_end), adx);
    const int32_t a = x0 + dir * k_start, b = x0 + dir * end;
    lo[r] = std::min(lo[r], dir > 0 ? a : b);
    hi[r] = std::max(hi[r], dir > 0 ? b : a);
    k_start = int32_t(k_end) + 1;
    k_end += whole;
    rem += part;
    if (rem >= s) rem -= s, k_end++;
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
      // The tables start four rows early and end eight late: the steep
      // walk's groups of four reach three rows past either end.
      alignas(16) int32_t lo_rows[SMALL_ROWS + 12], hi_rows[SMALL_ROWS + 12];
      int32_t *lo = lo_rows + 4, *hi = hi_rows + 4;
      const int32_t rows = y_max - y_min + 1;
      const __m128i empty_min = _mm_set1_epi32(EMPTY_MIN), empty_max = _mm_set1_epi32(EMPTY_MAX);
      for (int32_t r = 0; r < rows + 8; r += 4) {
        _mm_store_si128(reinterpret_cast<__m128i*>(lo_rows + r), empty_min);
        _mm_store_si128(reinterpret_cast<__m128i*>(hi_rows + r), empty_max);
      }
      const vertex3d* ends[3][2] = {{a, b}, {a, c}, {b, c}};
      const bool narrow = x_min > -16384 && x_max < 16384;
      for (const auto& e : ends) {
        const int32_t x0 = e[0]->sx, y0 = e[0]->sy, x1 = e[1]->sx, y1 = e[1]->sy;
        if (!narrow)
          small_edge(x0, y0, x1, y1, lo, hi, y_min);
        else if (std::abs(x1 - x0) > std::abs(y1 - y0))
          small_shallow(x0, y0, x1, y1, lo, hi, y_min);
        else
          small_steep(x0, y0, x1, y1, lo, hi, y_min);
      }
      uint32_t* row = target + int64_t(y_min) * fw;
      for (int32_t y = y_min; y <= y_max; y++, row += fw) {
        const int32_t mn = lo[y - y_min], mx = hi[y - y_min];
        if (mn == EMPTY_MIN || mx == EMPTY_MAX || mn > mx || mx < 0 || mn >= fw) continue;
        span(row, y, std::max(mn, 0), std::min(mx, fw - 1));
      }
      return true;
    }
  }
  // The tables hold four rows before the frame's and four after, which the
  // steep walk's groups of four may reach.
  std::vector<int32_t>& mins = edge_min_x[slot];
  std::vector<int32_t>& maxs = edge_max_x[slot];
  if (int64_t(mins.size()) < int64_t(fh) + 8) {
    mins.assign(size_t(fh) + 8, EMPTY_MIN);
    maxs.assign(size_t(fh) + 8, EMPTY_MAX);
  }
  // Edges only reach rows between the smallest and largest vertex row, so
  // only those rows are cleared and scanned.
  int32_t top = std::max(0, std::min({tri->a->sy, tri->b->sy, tri->c->sy}));
  int32_t bottom = std::min(fh - 1, std::max({tri->a->sy, tri->b->sy, tri->c->sy}));
  if (top > bottom) return true;
  int32_t* mn_row = mins.data() + 4;
  int32_t* mx_row = maxs.data() + 4;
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
  if (n <= 16) {
    // Four to sixteen words in four overlapping stores: the spans of small
    // faces vary in length from row to row, and a loop's exit at a different
    // count each row is mispredicted more often than not.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + std::min<int64_t>(4, n - 4)), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + std::min<int64_t>(8, n - 4)), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 4), v);
    return;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  uint32_t* q = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(p + 4)) & ~uintptr_t(15));
  for (uint32_t* end = p + n - 4; q < end; q += 4) _mm_store_si128(reinterpret_cast<__m128i*>(q), v);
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
