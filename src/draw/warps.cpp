#include "draw/warps.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/frames.h"
#include "core/memory.h"
#include "draw/lines.h"
#include "draw/pixels.h"

uint8_t* div_tables[17];

namespace {

// A 16.16 step from a double, truncated; values far beyond any picture are
// held at a bound that keeps the arithmetic below defined.
int64_t step_of(double v) {
  if (!std::isfinite(v)) return 0;
  if (v > 4.0e15) return static_cast<int64_t>(4.0e15);
  if (v < -4.0e15) return static_cast<int64_t>(-4.0e15);
  return static_cast<int64_t>(v);
}

int64_t floor_mod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

void rotozoom_blit(uint32_t* dst, const picture* pic, int cx, int cy, float angle, float scale) {
  if (!pic->pixels || pic->width < 1 || pic->height < 1) return;
  const int64_t w16 = static_cast<int64_t>(pic->width) << 16;
  const int64_t h16 = static_cast<int64_t>(pic->height) << 16;
  const double a = angle, s = scale;
  const int64_t ux = step_of(std::sin(a) * 65536.0 * s), vx = step_of(std::cos(a) * 65536.0 * s);
  const int64_t uy = step_of(std::sin(a + 1.5707963265) * 65536.0 * s);
  const int64_t vy = step_of(std::cos(a + 1.5707963265) * 65536.0 * s);
  int64_t u0 = static_cast<int64_t>(pic->width & ~1) * 32768 - cx * ux - cx * uy;
  int64_t v0 = static_cast<int64_t>(pic->height & ~1) * 32768 - cy * vx - cy * vy;
  u0 = floor_mod(u0, w16);
  v0 = floor_mod(v0, h16);
  // Steps taken modulo the picture: one wrap per addition is then exact even
  // when a step is larger than the picture.
  const int64_t sux = floor_mod(ux, w16), svx = floor_mod(vx, h16);
  const int64_t suy = floor_mod(uy, w16), svy = floor_mod(vy, h16);
  const uint32_t* src = reinterpret_cast<const uint32_t*>(pic->pixels);
  const int64_t pw = pic->width;
  for (int y = 0; y < frame_height; y++) {
    uint32_t* d = dst + static_cast<int64_t>(y) * frame_width;
    int64_t u = u0, v = v0;
    for (int x = 0; x < frame_width; x++) {
      d[x] = src[(v >> 16) * pw + (u >> 16)];
      u += sux;
      if (u >= w16) u -= w16;
      v += svx;
      if (v >= h16) v -= h16;
    }
    u0 += suy;
    if (u0 >= w16) u0 -= w16;
    v0 += svy;
    if (v0 >= h16) v0 -= h16;
  }
}

void luma_grid_warp(uint32_t* frame, uint8_t clear, int ax, int ay, int adx, int ady, int bx, int by, int bdx,
                    int bdy, const uint8_t* colour, uint8_t alpha) {
  struct point {
    int32_t x, y;
  };
  // Scratch of this call: render workers running it on other slots keep theirs.
  point a[49][65], b[48][64];
  const int w = frame_width, h = frame_height;
  auto level = [&](int x, int y) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(frame + static_cast<int64_t>(y) * w + x);
    return (p[0] + p[1] + p[2]) / 20 - 19;
  };
  for (int i = 0; i < 49; i++)
    for (int j = 0; j < 65; j++) {
      int k = level(j * (w - 1) / 64, i * (h - 1) / 48);
      a[i][j] = {ax + (j * w - 1) / 64 + adx * k / 256, ay + (i * h - 1) / 48 + ady * k / 256};
    }
  for (int i = 0; i < 48; i++)
    for (int j = 0; j < 64; j++) {
      int k = level(j * (w - 1) / 64 + w / 128, i * (h - 1) / 48 + h / 96);
      b[i][j] = {bx + (j * w - 1) / 64 + bdx * k / 256, by + (i * h - 1) / 48 + bdy * k / 256};
    }
  if (clear) gfx_clear_frame(frame);
  auto line = [&](point p, point q) { gfx_line_aa(frame, p.x, p.y, q.x, q.y, colour, alpha, 0); };
  for (int i = 0; i < 48; i++)
    for (int j = 0; j < 63; j++) {
      line(a[i][j + 1], b[i][j]);
      line(b[i][j], a[i + 1][j + 1]);
      line(a[i][j + 1], b[i][j + 1]);
      line(b[i][j + 1], a[i + 1][j + 1]);
    }
}

void row_flip_squeeze(uint32_t* dst, const uint32_t* front, const uint32_t* back, int c) {
  const int w = frame_width;
  memset(dst, 0, static_cast<size_t>(w) * 4);
  if (c < 0) c = 0;
  if (c > w) c = w;
  const int n = w - 2 * c;
  if (n == 0 || n > w) return;
  // The whole row of the side that shows is squeezed into the centre band.
  const uint32_t* src = n > 0 ? front : back;
  const int m = n > 0 ? n : -n;
  const int first = n > 0 ? c : w - c;
  const int64_t step = (static_cast<int64_t>(w) << 16) / m;
  for (int k = 0; k < m; k++) dst[first + k] = src[(k * step) >> 16];
}

void frame_flip_twist(uint32_t* dst, const uint32_t* front, const uint32_t* back, int phase) {
  const int w = frame_width, h = frame_height;
  const int half_w = w / 2 > 0 ? w / 2 : 1;
  for (int r = 0; r < h; r++) {
    const int t = h - r;
    double x = std::fabs(static_cast<double>(phase / 2) * std::sin(t * 3.141592653 / (phase + 1)));
    if (!std::isfinite(x)) x = 0;
    int64_t c = static_cast<int64_t>(phase / 2 - x) + (static_cast<int64_t>(t) * phase / 2) / half_w;
    if (c < 0) c = 0;
    if (c > w) c = w;
    const int64_t row = static_cast<int64_t>(r) * w;
    row_flip_squeeze(dst + row, front + row, back + row, static_cast<int>(c));
  }
}

void frame_invert_rgb(uint32_t* frame) {
  const int64_t n = static_cast<int64_t>(frame_width) * frame_height;
  for (int64_t k = 0; k < n; k++) frame[k] ^= 0x00FFFFFFu;
}

void div_tables_init() {
  for (int i = 1; i <= 16; i++) {
    free(div_tables[i]);
    div_tables[i] = nullptr;
    uint8_t* table = nullptr;
    const int entries = i * i * 1024;
    if (!alloc_zeroed(&table, entries)) continue;
    for (int j = 0; j < entries; j++) table[j] = static_cast<uint8_t>(j / (4 * i * i));
    div_tables[i] = table;
  }
}
