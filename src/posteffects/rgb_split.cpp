// RGB SPLIT: the blue, green and red channels moved by three offsets, each
// wrapping round the frame, optionally rotated among the channels as the
// level rises. The fourth byte comes along unmoved from the source, so the
// result never shows what the spare frame held before.
#include <emmintrin.h>
#include <immintrin.h>

#include "core/cpu_ident.h"
#include "core/memory.h"
#include "core/generators.h"
#include "posteffects/pfx_call.h"
#include "posteffects/pfx_effects.h"

namespace {

struct offset_pair {
  int32_t x, y;
};

// P + (Q - P) x t / 127 per coordinate, truncating toward zero.
offset_pair toward(offset_pair p, offset_pair q, int32_t t) {
  return {p.x + (q.x - p.x) * t / 127, p.y + (q.y - p.y) * t / 127};
}

int32_t reduce(int64_t v, int32_t n) {
  int64_t m = v % n;
  return int32_t(m < 0 ? m + n : m);
}

// One run of a row: pixel x (from x up to end) puts together the fourth
// byte of fourth[x] and channel k of rows[k][x + shift[k]]. Each form takes
// as many whole blocks of its width as fit and gives back where it stopped.
int run_128(uint32_t* t, const uint32_t* fourth, const uint32_t* const rows[3], const int shift[3], int x, int end) {
  const __m128i lane[3] = {_mm_set1_epi32(0xFF), _mm_set1_epi32(0xFF00), _mm_set1_epi32(0xFF0000)};
  const __m128i top = _mm_set1_epi32(int(0xFF000000u));
  const int x0 = x;
  const uint32_t* const from[3] = {rows[0] + (x0 + shift[0]), rows[1] + (x0 + shift[1]), rows[2] + (x0 + shift[2])};
  for (; x + 4 <= end; x += 4) {
    __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fourth + x)), top);
    for (int k = 0; k < 3; k++)
      v = _mm_or_si128(v, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from[k] + (x - x0))), lane[k]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + x), v);
  }
  return x;
}

__attribute__((target("avx2"))) int run_256(uint32_t* t, const uint32_t* fourth, const uint32_t* const rows[3],
                                            const int shift[3], int x, int end) {
  const __m256i lane[3] = {_mm256_set1_epi32(0xFF), _mm256_set1_epi32(0xFF00), _mm256_set1_epi32(0xFF0000)};
  const __m256i top = _mm256_set1_epi32(int(0xFF000000u));
  const int x0 = x;
  const uint32_t* const from[3] = {rows[0] + (x0 + shift[0]), rows[1] + (x0 + shift[1]), rows[2] + (x0 + shift[2])};
  for (; x + 8 <= end; x += 8) {
    __m256i v = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(fourth + x)), top);
    for (int k = 0; k < 3; k++)
      v = _mm256_or_si256(v, _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from[k] + (x - x0))), lane[k]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + x), v);
  }
  return x;
}

// A bitwise select per channel puts the four sources together (a masked
// load in its place costs more where all three sources are one row). This
// form finishes the run.
__attribute__((target("avx512f,avx512bw"))) int run_512(uint32_t* t, const uint32_t* fourth, const uint32_t* const rows[3],
                                                         const int shift[3], int x, int end) {
  // The three sources as plain pointers: the stores could otherwise be
  // taken to change them, and each step would fetch them again.
  const int x0 = x;
  const uint32_t *b = rows[0] + (x0 + shift[0]), *g = rows[1] + (x0 + shift[1]), *r = rows[2] + (x0 + shift[2]);
  const __m512i bm = _mm512_set1_epi32(0xFF), gm = _mm512_set1_epi32(0xFF00), rm = _mm512_set1_epi32(0xFF0000);
  for (; x + 16 <= end; x += 16) {
    __m512i v = _mm512_loadu_si512(fourth + x);
    v = _mm512_ternarylogic_epi32(bm, _mm512_loadu_si512(b + (x - x0)), v, 0xCA);
    v = _mm512_ternarylogic_epi32(gm, _mm512_loadu_si512(g + (x - x0)), v, 0xCA);
    v = _mm512_ternarylogic_epi32(rm, _mm512_loadu_si512(r + (x - x0)), v, 0xCA);
    _mm512_storeu_si512(t + x, v);
  }
  // The run's last pixels in one more step through a mask, which reads and
  // writes only them: one pixel at a time they cost as much as the rest of
  // the run.
  if (x < end) {
    const __mmask16 m = __mmask16((1u << (end - x)) - 1);
    __m512i v = _mm512_maskz_loadu_epi32(m, fourth + x);
    v = _mm512_ternarylogic_epi32(bm, _mm512_maskz_loadu_epi32(m, b + (x - x0)), v, 0xCA);
    v = _mm512_ternarylogic_epi32(gm, _mm512_maskz_loadu_epi32(m, g + (x - x0)), v, 0xCA);
    v = _mm512_ternarylogic_epi32(rm, _mm512_maskz_loadu_epi32(m, r + (x - x0)), v, 0xCA);
    _mm512_mask_storeu_epi32(t + x, m, v);
    x = end;
  }
  return x;
}

}  // namespace

void pfx_rgb_split_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  pfx_params* r = c.r;
  const int w = frame_width, h = frame_height;
  // The generator step only: no touch pad for this level.
  int32_t level = c.generator_value(r->rgb_split_level, r->rgb_split_level_gen, 0, 127);
  offset_pair red{r->rgb_split_rx, r->rgb_split_ry}, green{r->rgb_split_gx, r->rgb_split_gy},
      blue{r->rgb_split_bx, r->rgb_split_by};
  const uint8_t type = r->rgb_split_level_type;
  if (type == 1 || type == 2) {
    const int32_t o = 3 * level, s = o / 128, t = o - 128 * s;
    offset_pair rr = red, gg = green, bb = blue;
    if (s == 0) {
      red = toward(rr, gg, t), green = toward(gg, bb, t), blue = toward(bb, rr, t);
    } else if (s == 1) {
      red = toward(gg, bb, t), green = toward(bb, rr, t), blue = toward(rr, gg, t);
    } else {
      red = toward(bb, rr, t), green = toward(rr, gg, t), blue = toward(gg, bb, t);
    }
  }
  generator_offset_wrap(r->rgb_split_r_gen, &red.x, &red.y, r->generators, -9999, 9999);
  generator_offset_wrap(r->rgb_split_g_gen, &green.x, &green.y, r->generators, -9999, 9999);
  generator_offset_wrap(r->rgb_split_b_gen, &blue.x, &blue.y, r->generators, -9999, 9999);
  const int32_t scale = type == 1 ? 127 : level;
  // Shifts per channel in byte order B, G, R.
  const offset_pair pairs[3] = {blue, green, red};
  int32_t dx[3], dy[3];
  for (int k = 0; k < 3; k++) {
    dx[k] = reduce(int64_t(pairs[k].x) * scale / 127, w);
    dy[k] = reduce(int64_t(pairs[k].y) * scale / 127, h);
  }
  const uint32_t* src = *c.frame;
  uint32_t* dst = *c.spare();
  const int lanes = cpu_lane_bytes();
  auto run = lanes >= 64 ? run_512 : lanes >= 32 ? run_256 : run_128;
  for (int y = 0; y < h; y++) {
    uint32_t* t = dst + size_t(y) * w;
    const uint32_t* sa = src + size_t(y) * w;
    // Channel k of pixel x comes from pixel x - dx[k] of row y + dy[k], both
    // wrapping; all four bytes are put together and written once.
    const uint32_t* rows[3];
    for (int k = 0; k < 3; k++) rows[k] = src + size_t(reduce(int64_t(y) + dy[k], h)) * w;
    // The row falls into at most four runs between the channels' wrap
    // points; within a run each channel reads at a fixed distance, so a
    // block of pixels takes four loads and one store, with no test for the
    // wrap.
    int x = 0;
    while (x < w) {
      int end = w;
      int shift[3];
      for (int k = 0; k < 3; k++) {
        if (x < dx[k]) {
          end = dx[k] < end ? dx[k] : end;
          shift[k] = w - dx[k];
        } else {
          shift[k] = -dx[k];
        }
      }
      x = run_128(t, sa, rows, shift, run(t, sa, rows, shift, x, end), end);
      for (; x < end; x++) {
        uint32_t v = sa[x] & 0xFF000000u;
        for (int k = 0; k < 3; k++) v |= rows[k][x + shift[k]] & (0xFFu << (8 * k));
        t[x] = v;
      }
    }
  }
  swap_buffer_ptrs(c.frame, c.spare());
}
