#include "draw/lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/frames.h"
#include "draw/pixels.h"
#include "picture/colour_tables.h"

namespace {

int outcode(int32_t x, int32_t y) {
  int c = 0;
  if (x < 0) c |= 8;
  if (x >= frame_width) c |= 4;
  if (y < 0) c |= 1;
  if (y >= frame_height) c |= 2;
  return c;
}

// Truncates a float toward zero after clamping it into [lo, hi].
int32_t clamp_trunc(float v, int32_t lo, int32_t hi) {
  if (!(v >= float(lo))) return lo;  // also catches NaN
  if (v > float(hi)) return hi;
  return std::clamp(int32_t(v), lo, hi);
}

// Moves one outside point onto the window by the four edge rules, each rule
// reading the point's current values but the outcode taken before any move.
void move_point(int32_t* x, int32_t* y, int code, float dx, float dy) {
  int32_t w1 = frame_width - 1, h1 = frame_height - 1;
  if (code & 4) {
    *y = clamp_trunc(float(int64_t(w1) - *x) / dx * dy + float(*y), 0, h1);
    *x = w1;
  }
  if (code & 8) {
    *y = clamp_trunc(float(-int64_t(*x)) / dx * dy + float(*y), 0, h1);
    *x = 0;
  }
  if (code & 1) {
    *x = clamp_trunc(float(-int64_t(*y)) / dy * dx + float(*x), 0, w1);
    *y = 0;
  }
  if (code & 2) {
    *x = clamp_trunc(float(int64_t(h1) - *y) / dy * dx + float(*x), 0, w1);
    *y = h1;
  }
}

// A clipped line ready to be stepped from its left (x-major) or top end.
struct line_walk {
  bool xmajor;
  int32_t major0, minor0;
  int32_t n;      // major distance
  int64_t slope;  // minor step per major step, 16.16
};

bool line_setup(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool pull_in, line_walk& w) {
  if (gfx_clip_line(&x0, &y0, &x1, &y1) < 0) return false;
  if (pull_in) {
    // Keeps the neighbour pixel of the anti-aliased step inside the frame.
    if (frame_width < 2 || frame_height < 2) return false;
    x0 = std::min(x0, frame_width - 2);
    x1 = std::min(x1, frame_width - 2);
    y0 = std::min(y0, frame_height - 2);
    y1 = std::min(y1, frame_height - 2);
  }
  w.xmajor = std::abs(x1 - x0) > std::abs(y1 - y0);
  if (w.xmajor) {
    if (x0 > x1) std::swap(x0, x1), std::swap(y0, y1);
    w.major0 = x0, w.minor0 = y0, w.n = x1 - x0;
    w.slope = w.n ? (int64_t(y1) * 65536 - int64_t(y0) * 65536) / w.n : 0;
  } else {
    if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
    w.major0 = y0, w.minor0 = x0, w.n = y1 - y0;
    w.slope = w.n ? (int64_t(x1) * 65536 - int64_t(x0) * 65536) / w.n : 0;
  }
  return true;
}

// Calls visit(x, y, fraction) for steps first, first + step, ... up to n.
template <typename Visit>
void walk_steps(const line_walk& w, int32_t first, int32_t step, Visit visit) {
  if (step < 1) step = 1;  // a zero step would never advance
  for (int64_t i = first; i <= w.n; i += step) {
    int64_t pos = int64_t(w.minor0) * 65536 + i * w.slope;
    int32_t m = int32_t(pos >> 16);
    uint32_t f = uint32_t(pos & 0xFFFF);
    int32_t major = w.major0 + int32_t(i);
    if (w.xmajor)
      visit(major, m, f);
    else
      visit(m, major, f);
  }
}

inline uint32_t wu_channel(uint32_t c, uint32_t a, uint32_t old, uint32_t o) {
  return ((c * a) >> 16) + ((old * o) >> 16);
}

// Blends colour word c into pixel p with colour weight a and old weight o
// (16-bit weights); the fourth byte stays.
inline void wu_blend(uint32_t* p, uint32_t c, uint32_t a, uint32_t o) {
  uint32_t old = *p;
  uint32_t b = wu_channel(c & 255, a, old & 255, o);
  uint32_t g = wu_channel((c >> 8) & 255, a, (old >> 8) & 255, o);
  uint32_t r = wu_channel((c >> 16) & 255, a, (old >> 16) & 255, o);
  *p = (old & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

void plain_line(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step,
                const uint8_t* rgb) {
  line_walk w;
  if (!line_setup(x0, y0, x1, y1, false, w)) return;
  uint32_t c = colour_word(rgb);
  int64_t fw = frame_width;
  walk_steps(w, 0, step, [&](int32_t x, int32_t y, uint32_t) { target[y * fw + x] = c; });
}

void wu_line(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step, const uint8_t* rgb,
             int32_t alpha, uint8_t skip_first) {
  line_walk w;
  if (!line_setup(x0, y0, x1, y1, true, w)) return;
  uint32_t c = colour_word(rgb);
  uint32_t t = 255 - (uint32_t(alpha) & 255);
  int64_t fw = frame_width;
  bool xmajor = w.xmajor;
  walk_steps(w, skip_first ? 1 : 0, step, [&](int32_t x, int32_t y, uint32_t f) {
    uint32_t g = 65535 - f;
    uint32_t o1 = f + ((t * g) >> 8);
    uint32_t o2 = g + ((t * f) >> 8);
    uint32_t* p = target + y * fw + x;
    wu_blend(p, c, 65535 - o1, o1);
    wu_blend(xmajor ? p + fw : p + 1, c, 65535 - o2, o2);
  });
}

void blend_line(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step,
                const uint8_t* rgb, int32_t level) {
  line_walk w;
  if (!line_setup(x0, y0, x1, y1, false, w)) return;
  // Rows level and 127 - level must both be weight rows.
  level = std::clamp(level, 0, 127);
  const uint8_t* keep = coltab + (127 - level) * 256;
  const uint8_t* row = coltab + level * 256;
  uint32_t cr = row[rgb[0]], cg = row[rgb[1]], cb = row[rgb[2]];
  int64_t fw = frame_width;
  walk_steps(w, 0, step, [&](int32_t x, int32_t y, uint32_t) {
    uint32_t* p = target + y * fw + x;
    uint32_t old = *p;
    uint32_t b = (cb + keep[old & 255]) & 255;
    uint32_t g = (cg + keep[(old >> 8) & 255]) & 255;
    uint32_t r = (cr + keep[(old >> 16) & 255]) & 255;
    *p = (old & 0xFF000000u) | (r << 16) | (g << 8) | b;
  });
}

}  // namespace

int gfx_clip_line(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  float dx = float(int64_t(*x1) - *x0);
  float dy = float(int64_t(*y1) - *y0);
  int c0 = outcode(*x0, *y0), c1 = outcode(*x1, *y1);
  if ((c0 | c1) == 0) return 0;
  if (c0 & c1) return -1;
  if (c0) {
    move_point(x0, y0, c0, dx, dy);
    c0 = outcode(*x0, *y0);
    c1 = outcode(*x1, *y1);
    if ((c0 | c1) == 0) return 0;
  }
  if (c1) move_point(x1, y1, c1, dx, dy);
  return 0;
}

void gfx_line(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb) {
  plain_line(target, x0, y0, x1, y1, 1, rgb);
}

void gfx_line_step(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step,
                   const uint8_t* rgb) {
  plain_line(target, x0, y0, x1, y1, step, rgb);
}

void gfx_line_aa(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb,
                 int32_t alpha, uint8_t skip_first) {
  wu_line(target, x0, y0, x1, y1, 1, rgb, alpha, skip_first);
}

void gfx_line_aa_alpha(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step,
                       const uint8_t* rgb, int32_t alpha, uint8_t skip_first) {
  wu_line(target, x0, y0, x1, y1, step, rgb, alpha, skip_first);
}

void gfx_line_callback(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, line_colour_fn callback,
                       void* context, int32_t level, uint8_t skip_first) {
  line_walk w;
  if (!line_setup(x0, y0, x1, y1, false, w)) return;
  int64_t fw = frame_width, fh = frame_height;
  bool xmajor = w.xmajor;
  walk_steps(w, skip_first ? 1 : 0, 1, [&](int32_t x, int32_t y, uint32_t f) {
    int64_t index = y * fw + x;
    uint32_t colour = callback(int32_t(index * 4), x, y, context, level);
    uint32_t ca = colour >> 24;
    uint32_t t = 255 - ca;
    uint32_t g = 65535 - f;
    uint32_t o1 = f + ((t * g) >> 8);
    uint32_t o2 = g + ((t * f) >> 8);
    uint32_t a1 = xmajor ? g - ((t * g + 255) >> 8) : 65535 - o1;
    uint32_t a2 = 65535 - o2;
    auto stroke = [&](uint32_t* p, uint32_t a, uint32_t o) {
      uint32_t old_a = *p >> 24;
      wu_blend(p, colour, a, o);
      uint32_t na = std::min<uint32_t>(255, old_a + ((a * ca) >> 16));
      *p = (*p & 0x00FFFFFFu) | (na << 24);
    };
    stroke(target + index, a1, o1);
    // The neighbour is kept inside the frame: it is left out on the last row
    // (x-major) or the last column (y-major).
    if (xmajor) {
      if (y + 1 < fh) stroke(target + index + fw, a2, o2);
    } else if (x + 1 < fw) {
      stroke(target + index + 1, a2, o2);
    }
  });
}

void gfx_line_blend(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb,
                    int32_t level) {
  blend_line(target, x0, y0, x1, y1, 1, rgb, level);
}

void gfx_rect(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb) {
  gfx_line(target, x0, y0, x1, y0, rgb);
  gfx_line(target, x1, y0, x1, y1, rgb);
  gfx_line(target, x1, y1, x0, y1, rgb);
  gfx_line(target, x0, y1, x0, y0, rgb);
}

void gfx_rect_aa(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb,
                 int32_t alpha) {
  gfx_line_aa(target, x0, y0, x1, y0, rgb, alpha, 0);
  gfx_line_aa(target, x1, y0, x1, y1, rgb, alpha, 0);
  gfx_line_aa(target, x1, y1, x0, y1, rgb, alpha, 0);
  gfx_line_aa(target, x0, y1, x0, y0, rgb, alpha, 0);
}

void gfx_triangle_outline(uint32_t* target, const poly3* tri, const uint8_t* rgb) {
  gfx_triangle_outline_alpha(target, tri, rgb, 255);
}

void gfx_triangle_outline_alpha(uint32_t* target, const poly3* tri, const uint8_t* rgb, int32_t alpha) {
  const vertex3d *a = tri->a, *b = tri->b, *c = tri->c;
  gfx_line_aa(target, a->sx, a->sy, b->sx, b->sy, rgb, alpha, 0);
  gfx_line_aa(target, a->sx, a->sy, c->sx, c->sy, rgb, alpha, 0);
  gfx_line_aa(target, c->sx, c->sy, b->sx, b->sy, rgb, alpha, 0);
}

void gfx_triangle_outline_blend(uint32_t* target, const poly3* tri, int32_t step, const uint8_t* rgb,
                                int32_t alpha) {
  const vertex3d *a = tri->a, *b = tri->b, *c = tri->c;
  gfx_line_aa_alpha(target, a->sx, a->sy, b->sx, b->sy, step, rgb, alpha, 0);
  gfx_line_aa_alpha(target, a->sx, a->sy, c->sx, c->sy, step, rgb, alpha, 0);
  gfx_line_aa_alpha(target, c->sx, c->sy, b->sx, b->sy, step, rgb, alpha, 0);
}

void gfx_line_step2_work(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb) {
  plain_line(frame_work, x0, y0, x1, y1, 2, rgb);
}

void gfx_line_step3_work(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb) {
  plain_line(frame_work, x0, y0, x1, y1, 3, rgb);
}

void gfx_line_blend_step2_work(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb,
                               int32_t level) {
  blend_line(frame_work, x0, y0, x1, y1, 2, rgb, level);
}

void edge_walk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* min_table, int32_t* max_table,
               int32_t rows) {
  int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  bool xmajor = std::llabs(dx) > std::llabs(dy);
  int64_t major = xmajor ? std::llabs(dx) : std::llabs(dy);
  int64_t minor = xmajor ? dy : dx;
  int64_t step = major ? std::llabs(minor) * 65536 / major : 0;
  if (minor < 0) step = -step;
  int64_t dir = (xmajor ? dx : dy) < 0 ? -1 : 1;
  int64_t pos = int64_t(xmajor ? y0 : x0) * 65536 + 32768;
  int64_t m = xmajor ? x0 : y0;
  for (int64_t k = 0; k <= major; k++, m += dir, pos += step) {
    int64_t mv = pos >> 16;
    int64_t x = xmajor ? m : mv, y = xmajor ? mv : m;
    if (y < 0 || y >= rows) continue;
    int32_t xi = int32_t(x);
    if (xi < min_table[y]) min_table[y] = xi;
    if (xi > max_table[y]) max_table[y] = xi;
  }
}

void line_scan_edges(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* min_table, int32_t* max_table) {
  if (gfx_clip_line(&x0, &y0, &x1, &y1) < 0) return;
  edge_walk(x0, y0, x1, y1, min_table, max_table, frame_height);
}
