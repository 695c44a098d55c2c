// RGB SPLIT: the blue, green and red channels moved by three offsets, each
// wrapping round the frame, optionally rotated among the channels as the
// level rises. The fourth byte comes along unmoved from the source, so the
// result never shows what the spare frame held before.
#include <emmintrin.h>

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
  const __m128i lane[3] = {_mm_set1_epi32(0xFF), _mm_set1_epi32(0xFF00), _mm_set1_epi32(0xFF0000)};
  const __m128i fourth = _mm_set1_epi32(int(0xFF000000u));
  for (int y = 0; y < h; y++) {
    uint32_t* t = dst + size_t(y) * w;
    const uint32_t* sa = src + size_t(y) * w;
    // Channel k of pixel x comes from pixel x - dx[k] of row y + dy[k], both
    // wrapping; all four bytes are put together and written once.
    const uint32_t* rows[3];
    for (int k = 0; k < 3; k++) rows[k] = src + size_t(reduce(int64_t(y) + dy[k], h)) * w;
    auto one = [&](int x) {
      uint32_t v = sa[x] & 0xFF000000u;
      for (int k = 0; k < 3; k++) v |= rows[k][x >= dx[k] ? x - dx[k] : x - dx[k] + w] & (0xFFu << (8 * k));
      t[x] = v;
    };
    // The row falls into at most four runs between the channels' wrap
    // points; within a run each channel reads at a fixed distance, so four
    // pixels take four loads and one store, with no test for the wrap.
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
      for (; x + 4 <= end; x += 4) {
        __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sa + x)), fourth);
        for (int k = 0; k < 3; k++)
          v = _mm_or_si128(v, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + (x + shift[k]))), lane[k]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + x), v);
      }
      for (; x < end; x++) one(x);
    }
  }
  swap_buffer_ptrs(c.frame, c.spare());
}
