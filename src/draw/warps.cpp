#include "draw/warps.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/memory.h"
#include "core/simd_lanes.h"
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

// The rotozoom's walk over the frame. Every coordinate is a 16.16 value kept
// modulo the picture (w16 = width << 16), and every step is one addition of a
// step already taken modulo the picture followed by at most one wrap, so a
// pixel's coordinate depends only on its place: u(x, y) = u0 + x sux + y suy
// modulo w16. The walk may therefore visit the frame in any order.
struct roto_walk {
  int64_t w16, h16;
  int64_t u0, v0;      // frame pixel (0, 0)
  int64_t sux, svx;    // one pixel right
  int64_t suy, svy;    // one row down
  const uint32_t* src;
  int64_t pw;
};

int64_t wrap_add(int64_t a, int64_t step, int64_t m) {
  a += step;
  return a >= m ? a - m : a;
}

// The general walk: row by row, one pixel at a time. Frame row y is stored
// at row y - top of dst.
void roto_rows(uint32_t* dst, roto_walk r, int y0, int y1, int top) {
  r.u0 = floor_mod(r.u0 + y0 * r.suy, r.w16);
  r.v0 = floor_mod(r.v0 + y0 * r.svy, r.h16);
  for (int y = y0; y < y1; y++) {
    uint32_t* d = dst + static_cast<int64_t>(y - top) * frame_width;
    int64_t u = r.u0, v = r.v0;
    for (int x = 0; x < frame_width; x++) {
      d[x] = r.src[(v >> 16) * r.pw + (u >> 16)];
      u = wrap_add(u, r.sux, r.w16);
      v = wrap_add(v, r.svx, r.h16);
    }
    r.u0 = wrap_add(r.u0, r.suy, r.w16);
    r.v0 = wrap_add(r.v0, r.svy, r.h16);
  }
}

// The walk in square tiles of the frame, four pixels a step: a tile reads a
// compact patch of the picture whatever the angle, where a row of the frame
// read a column of the picture (one page per pixel) near angle 0. Inside a
// tile the pixels are visited along the frame direction that moves least in
// the picture's memory, so that neighbouring reads share cache lines rather
// than pages. For pictures below 16384 pixels a side, so that coordinates,
// their sum with a step and the column and row numbers fit the 32- and
// 16-bit lanes.
constexpr int ROTO_TILE_W = 32, ROTO_TILE_H = 32;
constexpr int64_t ROTO_AHEAD = 8;  // runs

// One coordinate's four lanes plus n steps of it modulo m (one wrap each).
struct roto_lanes {
  __m128i wrap, last, step4, lane;
  roto_lanes(int64_t step, int64_t m)
      : wrap(_mm_set1_epi32(int32_t(m))), last(_mm_set1_epi32(int32_t(m - 1))),
        step4(_mm_set1_epi32(int32_t(4 * step % m))),
        lane(_mm_set_epi32(int32_t(3 * step % m), int32_t(2 * step % m), int32_t(step), 0)) {}
  __m128i wrapped(__m128i v) const { return _mm_sub_epi32(v, _mm_and_si128(_mm_cmpgt_epi32(v, last), wrap)); }
  __m128i start(int64_t at) const { return wrapped(_mm_add_epi32(_mm_set1_epi32(int32_t(at)), lane)); }
  __m128i next(__m128i v) const { return wrapped(_mm_add_epi32(v, step4)); }
};

// Distance in the picture's memory of a step modulo m, either way round.
int64_t step_span(int64_t step, int64_t m) { return std::min(step, m - step); }

void roto_tiles(uint32_t* dst, const roto_walk& r, int y0, int y1, int top) {
  // Inner: the direction walked four pixels a step; outer: the other one.
  const bool down = step_span(r.svy, r.h16) * r.pw + step_span(r.suy, r.w16) <
                    step_span(r.svx, r.h16) * r.pw + step_span(r.sux, r.w16);
  const int64_t in_u = down ? r.suy : r.sux, in_v = down ? r.svy : r.svx;
  const int64_t out_u = down ? r.sux : r.suy, out_v = down ? r.svx : r.svy;
  const int64_t in_stride = down ? frame_width : 1, out_stride = down ? 1 : frame_width;
  const roto_lanes lu(in_u, r.w16), lv(in_v, r.h16);
  const __m128i high = _mm_set1_epi32(int32_t(0xFFFF0000u));
  // (column, row) in the 16-bit halves of a lane, weighed (1, width) by madd.
  const __m128i weigh = _mm_set1_epi32(int32_t(1u | uint32_t(r.pw) << 16));
  const int64_t ahead_u = floor_mod(ROTO_AHEAD * out_u, r.w16), ahead_v = floor_mod(ROTO_AHEAD * out_v, r.h16);
  for (int by = y0; by < y1; by += ROTO_TILE_H) {
    for (int bx = 0; bx < frame_width; bx += ROTO_TILE_W) {
      const int cols = std::min(ROTO_TILE_W, frame_width - bx), rows = std::min(ROTO_TILE_H, y1 - by);
      const int inner = down ? rows : cols, outer = down ? cols : rows;
      int64_t u0 = floor_mod(r.u0 + bx * r.sux + by * r.suy, r.w16);
      int64_t v0 = floor_mod(r.v0 + bx * r.svx + by * r.svy, r.h16);
      uint32_t* tile = dst + int64_t(by - top) * frame_width + bx;
      // The picture pixels that start and end the run ROTO_AHEAD runs on,
      // asked for before their reads would each wait for them: a run reads
      // a fresh stretch of the picture, which rarely lies in the cache.
      int64_t pu = wrap_add(u0, ahead_u, r.w16), pv = wrap_add(v0, ahead_v, r.h16);
      const int64_t span_u = floor_mod(int64_t(inner - 1) * in_u, r.w16);
      const int64_t span_v = floor_mod(int64_t(inner - 1) * in_v, r.h16);
      for (int k = 0; k < outer; k++) {
        uint32_t* d = tile + k * out_stride;
        int64_t u = u0, v = v0;
        _mm_prefetch(reinterpret_cast<const char*>(r.src + (pv >> 16) * r.pw + (pu >> 16)), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(r.src + (wrap_add(pv, span_v, r.h16) >> 16) * r.pw +
                                                   (wrap_add(pu, span_u, r.w16) >> 16)),
                     _MM_HINT_T0);
        pu = wrap_add(pu, out_u, r.w16);
        pv = wrap_add(pv, out_v, r.h16);
        int i = 0;
        if (inner >= 4) {
          __m128i vu = lu.start(u), vv = lv.start(v);
          for (; i + 4 <= inner; i += 4) {
            __m128i at = _mm_madd_epi16(_mm_or_si128(_mm_srli_epi32(vu, 16), _mm_and_si128(vv, high)), weigh);
            const uint64_t at01 = uint64_t(_mm_cvtsi128_si64(at));
            const uint64_t at23 = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(at, at)));
            d[i * in_stride] = r.src[uint32_t(at01)];
            d[(i + 1) * in_stride] = r.src[at01 >> 32];
            d[(i + 2) * in_stride] = r.src[uint32_t(at23)];
            d[(i + 3) * in_stride] = r.src[at23 >> 32];
            vu = lu.next(vu), vv = lv.next(vv);
          }
          u = _mm_cvtsi128_si32(vu), v = _mm_cvtsi128_si32(vv);
        }
        for (; i < inner; i++) {
          d[i * in_stride] = r.src[(v >> 16) * r.pw + (u >> 16)];
          u = wrap_add(u, in_u, r.w16);
          v = wrap_add(v, in_v, r.h16);
        }
        u0 = wrap_add(u0, out_u, r.w16);
        v0 = wrap_add(v0, out_v, r.h16);
      }
    }
  }
}

// The picture shown still, at angle 0 and zoom 1: a step right in the frame
// is one picture row on, a step down one picture column on, so the frame is
// the picture transposed. Blocks of four by four pixels are read as four
// pixels of four picture rows and turned over in registers, then written as
// four pixels of four frame rows, where the tile walk gathers and scatters
// every pixel alone; blocks whose columns wrap in the picture and the ragged
// edges of the frame are read a pixel at a time.
bool roto_transposed(const roto_walk& r) { return r.sux == 0 && r.svy == 0 && r.svx == 65536 && r.suy == 65536; }

void roto_transpose(uint32_t* dst, const roto_walk& r, int y0, int y1, int top) {
  const int64_t pw = r.pw, ph = r.h16 >> 16, w = frame_width;
  // The picture column that frame row y0 reads, and the row that column 0 reads.
  const int64_t c0 = ((r.u0 >> 16) + y0 % pw) % pw;
  int64_t row = r.v0 >> 16;
  const auto next = [](int64_t v, int64_t m) { return v + 1 == m ? 0 : v + 1; };
  int64_t x = 0;
  for (; x + 4 <= w; x += 4) {
    const uint32_t* s[4];
    for (const uint32_t*& line : s) {
      line = r.src + row * pw;
      row = next(row, ph);
    }
    int64_t c = c0;
    int y = y0;
    for (; y + 4 <= y1; y += 4) {
      uint32_t* d = dst + int64_t(y - top) * w + x;
      if (c + 4 <= pw) {
        const __m128i a0 = simd::load16(s[0] + c), a1 = simd::load16(s[1] + c);
        const __m128i a2 = simd::load16(s[2] + c), a3 = simd::load16(s[3] + c);
        const __m128i t0 = _mm_unpacklo_epi32(a0, a1), t1 = _mm_unpacklo_epi32(a2, a3);
        const __m128i t2 = _mm_unpackhi_epi32(a0, a1), t3 = _mm_unpackhi_epi32(a2, a3);
        simd::store16(d, _mm_unpacklo_epi64(t0, t1));
        simd::store16(d + w, _mm_unpackhi_epi64(t0, t1));
        simd::store16(d + 2 * w, _mm_unpacklo_epi64(t2, t3));
        simd::store16(d + 3 * w, _mm_unpackhi_epi64(t2, t3));
        c = c + 4 == pw ? 0 : c + 4;
        continue;
      }
      for (int k = 0; k < 4; k++, c = next(c, pw))
        for (int j = 0; j < 4; j++) d[k * w + j] = s[j][c];
    }
    for (; y < y1; y++, c = next(c, pw))
      for (int j = 0; j < 4; j++) dst[int64_t(y - top) * w + x + j] = s[j][c];
  }
  for (; x < w; x++) {
    const uint32_t* line = r.src + row * pw;
    row = next(row, ph);
    int64_t c = c0;
    for (int y = y0; y < y1; y++, c = next(c, pw)) dst[int64_t(y - top) * w + x] = line[c];
  }
}

// Rows y0 .. y1 - 1 of the blit, frame row y stored at row y - top of dst.
void roto_blit(uint32_t* dst, const picture* pic, int cx, int cy, float angle, float scale, int y0, int y1,
               int top) {
  y1 = std::min(y1, frame_height);
  if (!pic->pixels || pic->width < 1 || pic->height < 1 || y0 >= y1) return;
  const int64_t w16 = static_cast<int64_t>(pic->width) << 16;
  const int64_t h16 = static_cast<int64_t>(pic->height) << 16;
  const double a = angle, s = scale;
  const int64_t ux = step_of(std::sin(a) * 65536.0 * s), vx = step_of(std::cos(a) * 65536.0 * s);
  const int64_t uy = step_of(std::sin(a + 1.5707963265) * 65536.0 * s);
  const int64_t vy = step_of(std::cos(a + 1.5707963265) * 65536.0 * s);
  int64_t u0 = static_cast<int64_t>(pic->width & ~1) * 32768 - cx * ux - cx * uy;
  int64_t v0 = static_cast<int64_t>(pic->height & ~1) * 32768 - cy * vx - cy * vy;
  // Steps taken modulo the picture: one wrap per addition is then exact even
  // when a step is larger than the picture.
  roto_walk r{w16, h16, floor_mod(u0, w16), floor_mod(v0, h16), floor_mod(ux, w16), floor_mod(vx, h16),
              floor_mod(uy, w16), floor_mod(vy, h16), reinterpret_cast<const uint32_t*>(pic->pixels), pic->width};
  const bool transposed = roto_transposed(r);
  if (!transposed && (pic->width >= 16384 || pic->height >= 16384)) {
    roto_rows(dst, r, y0, y1, top);
    return;
  }
  const auto walk = transposed ? roto_transpose : roto_tiles;
  if (y1 - y0 <= ROTO_TILE_H) {
    walk(dst, r, y0, y1, top);
    return;
  }
  // Many rows: each band of tile rows is drawn in a band of this thread's
  // own, in the cache, and copied out row after row, so the frame is written
  // in order rather than down the tiles' columns.
  thread_local std::vector<uint32_t> band;
  band.resize(static_cast<size_t>(frame_width) * ROTO_TILE_H);
  for (int b0 = y0; b0 < y1; b0 += ROTO_TILE_H) {
    const int b1 = std::min(y1, b0 + ROTO_TILE_H);
    walk(band.data(), r, b0, b1, b0);
    memcpy(dst + int64_t(b0 - top) * frame_width, band.data(), size_t(b1 - b0) * size_t(frame_width) * 4);
  }
}

}  // namespace

void rotozoom_blit(uint32_t* dst, const picture* pic, int cx, int cy, float angle, float scale) {
  rotozoom_blit_rows(dst, pic, cx, cy, angle, scale, 0, frame_height);
}

void rotozoom_blit_rows(uint32_t* dst, const picture* pic, int cx, int cy, float angle, float scale, int y0,
                        int y1) {
  roto_blit(dst, pic, cx, cy, angle, scale, std::max(y0, 0), y1, 0);
}

void rotozoom_blit_band(uint32_t* band, const picture* pic, int cx, int cy, float angle, float scale, int y0,
                        int y1) {
  if (y0 < 0) return;  // the band's first row is row y0 of the frame
  roto_blit(band, pic, cx, cy, angle, scale, y0, y1, y0);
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

namespace {

// Pixels 0 .. n - 1 in 32- or 64-byte steps as far as whole steps go; the
// caller finishes the rest. Returns the first pixel not written.
__attribute__((target("avx2"))) int64_t invert_rgb8(uint32_t* frame, int64_t n) {
  const __m256i m = _mm256_set1_epi32(0x00FFFFFF);
  int64_t k = 0;
  for (; k + 16 <= n; k += 16) {
    __m256i* a = reinterpret_cast<__m256i*>(frame + k);
    _mm256_storeu_si256(a, _mm256_xor_si256(_mm256_loadu_si256(a), m));
    _mm256_storeu_si256(a + 1, _mm256_xor_si256(_mm256_loadu_si256(a + 1), m));
  }
  for (; k + 8 <= n; k += 8) {
    __m256i* a = reinterpret_cast<__m256i*>(frame + k);
    _mm256_storeu_si256(a, _mm256_xor_si256(_mm256_loadu_si256(a), m));
  }
  return k;
}

__attribute__((target("avx512f"))) int64_t invert_rgb16(uint32_t* frame, int64_t n) {
  const __m512i m = _mm512_set1_epi32(0x00FFFFFF);
  int64_t k = 0;
  for (; k + 32 <= n; k += 32) {
    _mm512_storeu_si512(frame + k, _mm512_xor_si512(_mm512_loadu_si512(frame + k), m));
    _mm512_storeu_si512(frame + k + 16, _mm512_xor_si512(_mm512_loadu_si512(frame + k + 16), m));
  }
  for (; k + 16 <= n; k += 16) _mm512_storeu_si512(frame + k, _mm512_xor_si512(_mm512_loadu_si512(frame + k), m));
  return k;
}

}  // namespace

// The colour bytes flip and alpha stays: a plain XOR, taken in the widest
// lanes the processor has (the build itself targets only the 16-byte ones).
void frame_invert_rgb(uint32_t* frame) {
  const int64_t n = static_cast<int64_t>(frame_width) * frame_height;
  if (n <= 0) return;
  const int lanes = cpu_lane_bytes();
  int64_t k = lanes >= 64 ? invert_rgb16(frame, n) : lanes >= 32 ? invert_rgb8(frame, n) : 0;
  const __m128i m = _mm_set1_epi32(0x00FFFFFF);
  for (; k + 4 <= n; k += 4) simd::store16(frame + k, _mm_xor_si128(simd::load16(frame + k), m));
  for (; k < n; k++) frame[k] ^= 0x00FFFFFFu;
}

void div_tables_init() {
  for (int i = 1; i <= 16; i++) {
    free(div_tables[i]);
    div_tables[i] = nullptr;
    uint8_t* table = nullptr;
    const int entries = i * i * 1024;
    if (!alloc_zeroed(&table, entries)) continue;
    // Entry j is j / (4 i^2): 256 runs of equal values.
    const int run = 4 * i * i;
    for (int v = 0; v < 256; v++) memset(table + v * run, v, static_cast<size_t>(run));
    div_tables[i] = table;
  }
}
