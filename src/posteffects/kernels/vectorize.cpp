// VECTORIZE: a window of points from a fixed random pool, triangulated by
// incremental insertion with a sweep in y (Bowyer-Watson), each triangle
// coloured from the picture at its corners and split where they differ.
// The pool is read-only after set-up; every post-effect slot has its own
// vertex, triangle, flag and edge buffers, so slots triangulate at once.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/crand.h"
#include "core/log.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

constexpr int POOL_DRAWN = 2048, POOL_SIZE = 3072, SETS = 4;

struct vectorize_set {
  vectorize_vertex* vertices = nullptr;
  vectorize_triangle* triangles = nullptr;
  uint8_t* flags = nullptr;
  vectorize_edge* edges = nullptr;
  // One bit a triangle, set while its flag is clear: the sweep visits only
  // the open triangles without stepping over the completed ones.
  uint64_t* open = nullptr;
  // The picture's colour under each point of the window.
  uint32_t* colours = nullptr;
};

vectorize_vertex* point_pool = nullptr;
vectorize_set sets[SETS];
int32_t capacity = 0;
bool buffers_ready = false;
std::atomic<int32_t> window_position{0};
std::atomic<int32_t> point_count{0};
std::atomic<bool> overflow_logged{false};
vectorize_vertex enclosing[3];

void free_sets() {
  for (auto& s : sets) {
    free(s.vertices), free(s.triangles), free(s.flags), free(s.edges), free(s.open), free(s.colours);
    s = {};
  }
}

void report_overflow() {
  if (!overflow_logged.exchange(true)) log_line("VECTORIZE: the picture needs more room than the buffers hold; the mesh stops there");
}

}  // namespace

int vectorize_alloc(int32_t c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  buffers_ready = false;
  free_sets();
  if (c < 1 || x1 < x0 || y1 < y0) return 0;
  capacity = c;
  const float dx = float(x1 + 1) - float(x0 - 1), dy = float(y1 + 1) - float(y0 - 1), d = dx > dy ? dx : dy;
  const float xm = (float(x0 - 1) + float(x1 + 1)) * 0.5f, ym = (float(y0 - 1) + float(y1 + 1)) * 0.5f;
  enclosing[0] = {xm - 2 * d, ym - d};
  enclosing[1] = {xm, ym + d};
  enclosing[2] = {xm + 2 * d, ym - d};
  for (auto& s : sets) {
    if (!alloc_zeroed(&s.vertices, (73 * c + 3) * int32_t(sizeof(vectorize_vertex)))) return 0;
    if (!point_pool && !alloc_zeroed(&point_pool, POOL_SIZE * int32_t(sizeof(vectorize_vertex)))) return 0;
    if (!alloc_zeroed(&s.edges, 3 * c * int32_t(sizeof(vectorize_edge)))) return 0;
    if (!alloc_zeroed(&s.flags, 18 * c)) return 0;
    if (!alloc_zeroed(&s.triangles, 18 * c * int32_t(sizeof(vectorize_triangle)))) return 0;
    if (!alloc_zeroed(&s.open, (18 * c / 64 + 1) * int32_t(sizeof(uint64_t)))) return 0;
    if (!alloc_zeroed(&s.colours, c * int32_t(sizeof(uint32_t)))) return 0;
  }
  const int32_t span_x = x1 - x0 + 80, span_y = y1 - y0 + 80;
  for (int i = 0; i < POOL_DRAWN; i++) {
    int x, y;
    for (;;) {
      x = x0 - 40 + crand() % span_x;
      y = y0 - 40 + crand() % span_y;
      bool repeat = false;
      for (int k = 0; k + 1 < i && !repeat; k++) repeat = point_pool[k].x == float(x) && point_pool[k].y == float(y);
      if (!repeat) break;
    }
    if (x < x0) x = 0;
    if (x > x1) x = x1;
    if (y < y0) y = 0;
    if (y > y1) y = y1;
    point_pool[i] = {float(x), float(y)};
  }
  for (int i = 0; i < POOL_SIZE - POOL_DRAWN; i++) point_pool[POOL_DRAWN + i] = point_pool[i];
  window_position = 0;
  buffers_ready = true;
  return 1;
}

void vectorize_free() {
  buffers_ready = false;
  free_sets();
  point_count = 0;
}

const vectorize_vertex* vectorize_enclosing() { return enclosing; }
const vectorize_vertex* vectorize_pool() { return point_pool; }
int32_t vectorize_window_position() { return window_position.load(); }

namespace {

void corner_disc(vectorize_triangle& t, const vectorize_vertex* v) {
  const float x1 = v[t.p1].x, y1 = v[t.p1].y, x2 = v[t.p2].x, y2 = v[t.p2].y, x3 = v[t.p3].x, y3 = v[t.p3].y;
  const float bx = x2 - x1, by = y2 - y1, cx = x3 - x1, cy = y3 - y1;
  const float e = (x1 + x2) * bx + (y1 + y2) * by;
  const float f = (x1 + x3) * cx + (y1 + y3) * cy;
  const float g = 2 * ((y3 - y2) * bx - (x3 - x2) * by);
  t.xc = (cy * e - by * f) / g;
  t.yc = (bx * f - cx * e) / g;
  t.r2 = (x1 - t.xc) * (x1 - t.xc) + (y1 - t.yc) * (y1 - t.yc);
}

void set_bit(uint64_t* bits, int32_t i, bool on) {
  const uint64_t b = uint64_t(1) << (i & 63);
  bits[i >> 6] = on ? bits[i >> 6] | b : bits[i >> 6] & ~b;
}

}  // namespace

bool vectorize_triangulate(int slot, const uint32_t* pixels, int32_t row_width, vectorize_triangle** triangles,
                           int32_t* triangle_count, vectorize_vertex** vertices, int32_t* vertex_count, int32_t n) {
  if (!buffers_ready || slot < 0 || slot >= SETS || !pixels || row_width < 1) return false;
  vectorize_set& set = sets[slot];
  if (n > capacity) n = capacity;
  if (n > POOL_SIZE - POOL_DRAWN) n = POOL_SIZE - POOL_DRAWN;
  if (n < 1) return false;
  const int32_t tri_room = 18 * capacity, edge_room = 3 * capacity, vertex_room = 73 * capacity + 3;
  // Take the window and move it on for the next call, whichever slot makes it.
  int32_t old = window_position.load(), start;
  do start = old % POOL_DRAWN;
  while (!window_position.compare_exchange_weak(old, start + n / 8));
  vectorize_vertex* v = set.vertices;
  vectorize_triangle* t = set.triangles;
  uint8_t* flag = set.flags;
  vectorize_edge* edge = set.edges;
  uint64_t* open = set.open;
  std::copy(point_pool + start, point_pool + start + n, v);
  std::stable_sort(v, v + n, [](const vectorize_vertex& a, const vectorize_vertex& b) { return a.y < b.y; });
  v[n] = enclosing[0], v[n + 1] = enclosing[1], v[n + 2] = enclosing[2];
  int32_t count = 1;
  t[0] = {n, n + 1, n + 2, 0, 0, -1.0f, 0};
  corner_disc(t[0], v);
  flag[0] = 0;
  std::fill(open, open + tri_room / 64 + 1, uint64_t(0));
  set_bit(open, 0, true);
  bool full = false;
  for (int32_t i = 0; i < n && !full; i++) {
    const float px = v[i].x, py = v[i].y;
    // A point equal to one already inserted (clamping puts several on the
    // same border pixel) would only add triangles of no area, which no later
    // point can remove and which hold the mesh around them fixed.
    bool repeat = false;
    for (int32_t k = i - 1; k >= 0 && v[k].y == py && !repeat; k--) repeat = v[k].x == px;
    if (repeat) continue;
    int32_t edges = 0;
    // The open triangles in index order; a removed one's place is taken by
    // the last triangle, which is looked at next in that place. Each word
    // of 64 is tested at once, branch-free, against the discs that stay in
    // place; only triangles that move into a freed place are tested again.
    for (int32_t w = 0; count > 0 && w <= (count - 1) >> 6 && !full; w++) {
      const uint64_t bits = open[w];
      if (!bits) continue;
      uint64_t done = 0, inside = 0;
      for (uint64_t b = bits; b; b &= b - 1) {
        const int k = __builtin_ctzll(b);
        const vectorize_triangle& tr = t[(w << 6) + k];
        // Completed: the disc lies wholly above the sweep line, so no later
        // point (none lies higher) can fall into it. The single-precision
        // disc of a thin triangle can be off by a few hundredths of a pixel,
        // and a disc whose top only seems to clear the line would be closed
        // while a later point on that same row still lies inside it,
        // corrupting the mesh; the disc must clear the line by half a pixel
        // (the points lie on whole rows), which only keeps a few more discs
        // open.
        const float gap = (py - tr.yc) - 0.5f;
        done |= uint64_t((gap > 0) & (gap * gap > tr.r2)) << k;
        const float ex = px - tr.xc, ey = py - tr.yc;
        inside |= uint64_t(ex * ex + ey * ey < tr.r2) << k;
      }
      open[w] &= ~done;
      for (uint64_t b = done; b; b &= b - 1) flag[(w << 6) + __builtin_ctzll(b)] = 1;
      while (inside && !full) {
        int32_t j = (w << 6) + __builtin_ctzll(inside);
        if (j >= count) break;
        inside &= inside - 1;
        for (;;) {
          if (edges + 3 > edge_room) {
            full = true;
            break;
          }
          edge[edges++] = {t[j].p1, t[j].p2};
          edge[edges++] = {t[j].p2, t[j].p3};
          edge[edges++] = {t[j].p3, t[j].p1};
          t[j] = t[count - 1];
          flag[j] = flag[count - 1];
          set_bit(open, j, !flag[j]);
          set_bit(open, count - 1, false);
          count--;
          if (j >= count || flag[j]) break;
          const float gap = (py - t[j].yc) - 0.5f;
          if (gap > 0 && gap * gap > t[j].r2) {
            flag[j] = 1, set_bit(open, j, false);
            break;
          }
          const float ex = px - t[j].xc, ey = py - t[j].yc;
          if (!(ex * ex + ey * ey < t[j].r2)) break;
        }
        // The tests of places at or past the end no longer hold.
        const int32_t left = count - (w << 6);
        if (left < 64) inside &= left > 0 ? (uint64_t(1) << left) - 1 : 0;
      }
    }
    // Edges shared by two removed triangles (once each way) cancel, each
    // edge compared as one word with the other turned end for end. An edge
    // pairs with the first later one that matches; once cancelled it can
    // pair with nothing else, so the search stops there and cancelled edges
    // start none.
    constexpr uint64_t cancelled = ~uint64_t(0);  // {-1, -1}: no corner is -1
    for (int32_t a = 0; a < edges; a++) {
      uint64_t ka;
      memcpy(&ka, &edge[a], 8);
      if (ka == cancelled) continue;
      const uint64_t ra = (ka << 32) | (ka >> 32);
      for (int32_t b = a + 1; b < edges; b++) {
        uint64_t kb;
        memcpy(&kb, &edge[b], 8);
        if (kb == ra) {
          edge[a] = edge[b] = {-1, -1};
          break;
        }
      }
    }
    for (int32_t a = 0; a < edges; a++) {
      if (edge[a].a == -1 && edge[a].b == -1) continue;
      if (count >= tri_room) {
        full = true;
        break;
      }
      t[count] = {edge[a].a, edge[a].b, i, 0, 0, -1.0f, 0};
      corner_disc(t[count], v);
      set_bit(open, count, true);
      flag[count++] = 0;
    }
  }
  if (full) report_overflow();
  for (int32_t j = 0; j < count; j++)
    if (t[j].p1 >= n || t[j].p2 >= n || t[j].p3 >= n) {
      t[j] = t[count - 1];
      flag[j] = flag[count - 1];
      count--;
      j--;
    }
  // Colours, splitting where the corners differ.
  const int32_t m = count;
  int32_t nv = n;
  auto sample = [&](const vectorize_vertex& p) {
    int64_t x = int64_t(p.x), y = int64_t(p.y);
    x = x < 0 ? 0 : x >= row_width ? row_width - 1 : x;
    y = y < 0 ? 0 : y;
    return pixels[x + y * row_width];
  };
  // Each point's colour read once, in the points' order down the picture,
  // instead of once for every triangle at the point.
  uint32_t* const colour_at = set.colours;
  for (int32_t k = 0; k < n; k++) colour_at[k] = sample(v[k]);
  auto mid = [&](int32_t a, int32_t b) { return vectorize_vertex{(v[a].x + v[b].x) * 0.5f, (v[a].y + v[b].y) * 0.5f}; };
  auto add = [&](int32_t a, int32_t b, int32_t c, uint32_t colour) { t[count++] = {a, b, c, 0, 0, -1.0f, colour}; };
  bool room_logged = false;
  for (int32_t j = 0; j < m; j++) {
    const int32_t p1 = t[j].p1, p2 = t[j].p2, p3 = t[j].p3;
    const uint32_t c1 = colour_at[p1], c2 = colour_at[p2], c3 = colour_at[p3];
    t[j].colour = c1;
    if (c1 == c2 && c2 == c3) continue;
    const bool all = c1 != c2 && c2 != c3 && c1 != c3;
    if (count + (all ? 5 : 2) > tri_room || nv + (all ? 4 : 2) > vertex_room) {
      if (!room_logged) report_overflow(), room_logged = true;
      continue;  // left whole in its first corner's colour
    }
    if (all) {
      const int32_t m12 = nv, m13 = nv + 1, m23 = nv + 2, g = nv + 3;
      v[m12] = mid(p1, p2), v[m13] = mid(p1, p3), v[m23] = mid(p2, p3);
      v[g] = {(v[p1].x + v[p2].x + v[p3].x) / 3, (v[p1].y + v[p2].y + v[p3].y) / 3};
      nv += 4;
      t[j] = {p1, m12, m13, 0, 0, -1.0f, c1};
      add(g, m12, m13, c1), add(p2, m23, m12, c2), add(g, m23, m12, c2), add(p3, m13, m23, c3), add(g, m13, m23, c3);
    } else if (c1 == c2) {
      const int32_t m13 = nv, m23 = nv + 1;
      v[m13] = mid(p1, p3), v[m23] = mid(p2, p3);
      nv += 2;
      t[j] = {p1, p2, m13, 0, 0, -1.0f, c1};
      add(m23, p2, m13, c1), add(m23, p3, m13, c3);
    } else if (c1 == c3) {
      const int32_t m12 = nv, m23 = nv + 1;
      v[m12] = mid(p1, p2), v[m23] = mid(p2, p3);
      nv += 2;
      t[j] = {p1, p3, m12, 0, 0, -1.0f, c1};
      add(m23, p3, m12, c1), add(m23, p2, m12, c2);
    } else {
      const int32_t m12 = nv, m13 = nv + 1;
      v[m12] = mid(p1, p2), v[m13] = mid(p1, p3);
      nv += 2;
      t[j] = {p2, p3, m12, 0, 0, -1.0f, c2};
      add(m13, p3, m12, c2), add(m13, p1, m12, c1);
    }
  }
  point_count = n;
  *triangles = t, *triangle_count = count, *vertices = v, *vertex_count = nv;
  return true;
}
