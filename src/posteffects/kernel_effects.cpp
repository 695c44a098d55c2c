// MEDIAN, SHARPEN, ANAGLYPH, BLOCK SWAP and PIXEL SORT: the settings turned
// into a kernel's arguments; a kernel that writes into the spare frame has
// its result made the layer.
#include <immintrin.h>

#include <cstring>

#include "core/cpu_ident.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/pfx_call.h"
#include "posteffects/pfx_effects.h"

namespace {

// The low (half 0) or high bytes of each 16-byte lane as 16-bit words.
__attribute__((target("avx512f,avx512bw"))) inline __m512i words_of(__m512i v, int half) {
  const __m512i zero = _mm512_setzero_si512();
  return half ? _mm512_unpackhi_epi8(v, zero) : _mm512_unpacklo_epi8(v, zero);
}

// One inner row of SHARPEN 16 pixels a step, from pixel 1 while a whole step
// stays clear of the row's last pixel; the same sums in 16-bit lanes as the
// 4-pixel form. The left and right neighbours come from the centre and the
// steps either side of it by lane shifts, so each step loads the row once
// (those loads reach into the rows above and below, which an inner row has).
// It starts at x (1 or more); returns the first pixel it left.
__attribute__((target("avx512f,avx512bw"))) int sharpen_row_widest(uint32_t* t, const uint32_t* s, int w, int x) {
  const __mmask64 fourth = 0x8888888888888888ull;
  if (x + 16 > w - 1) return x;
  __m512i before = _mm512_loadu_si512(s + x - 16), c = _mm512_loadu_si512(s + x);
  for (; x + 16 <= w - 1; x += 16) {
    const __m512i after = _mm512_loadu_si512(s + x + 16);
    const __m512i l = _mm512_maskz_alignr_epi32(0xFFFF, c, before, 15), r = _mm512_maskz_alignr_epi32(0xFFFF, after, c, 1),
                  u = _mm512_loadu_si512(s + x - w), d = _mm512_loadu_si512(s + x + w);
    __m512i out[2];
    for (int half = 0; half < 2; half++) {
      const __m512i cc = words_of(c, half);
      const __m512i sum = _mm512_add_epi16(_mm512_add_epi16(words_of(l, half), words_of(r, half)),
                                           _mm512_add_epi16(words_of(u, half), words_of(d, half)));
      out[half] = _mm512_sub_epi16(_mm512_add_epi16(_mm512_slli_epi16(cc, 2), cc), sum);
    }
    _mm512_storeu_si512(t + x, _mm512_mask_blend_epi8(fourth, _mm512_packus_epi16(out[0], out[1]), c));
    before = c;
    c = after;
  }
  return x;
}

}  // namespace

// Per colour byte 5c - l - r - u - d over the four direct neighbours,
// saturated to 0..255; the fourth byte copied; the outer ring of pixels
// copied unchanged.
void sharpen_kernel(uint32_t* target, const uint32_t* source) {
  const int w = frame_width, h = frame_height;
  if (!target || !source || target == source) return;
  if (w < 3 || h < 3) {
    memcpy(target, source, size_t(w) * h * 4);
    return;
  }
  memcpy(target, source, size_t(w) * 4);
  memcpy(target + size_t(h - 1) * w, source + size_t(h - 1) * w, size_t(w) * 4);
  const __m128i zero = _mm_setzero_si128(), alpha = _mm_set1_epi32(int(0xFF000000u));
  auto lanes = [&](const uint32_t* p, bool high) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return high ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
  };
  const bool widest = cpu_lane_bytes() >= 64;
  for (int y = 1; y < h - 1; y++) {
    const uint32_t* s = source + size_t(y) * w;
    uint32_t* t = target + size_t(y) * w;
    t[0] = s[0];
    t[w - 1] = s[w - 1];
    // The pixels from x to end by the 4-pixel form, then one at a time.
    auto narrow = [&](int x, int end) {
      for (; x + 4 <= end; x += 4) {
        __m128i out[2];
        for (int half = 0; half < 2; half++) {
          const bool hi = half == 1;
          __m128i c = lanes(s + x, hi);
          __m128i sum = _mm_add_epi16(_mm_add_epi16(lanes(s + x - 1, hi), lanes(s + x + 1, hi)),
                                      _mm_add_epi16(lanes(s + x - w, hi), lanes(s + x + w, hi)));
          __m128i five = _mm_add_epi16(_mm_slli_epi16(c, 2), c);
          out[half] = _mm_sub_epi16(five, sum);
        }
        __m128i packed = _mm_packus_epi16(out[0], out[1]);
        __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        packed = _mm_or_si128(_mm_andnot_si128(alpha, packed), _mm_and_si128(alpha, centre));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + x), packed);
      }
      for (; x < end; x++) {
        uint32_t px = s[x] & 0xFF000000u;
        for (int k = 0; k < 24; k += 8) {
          auto b = [&](uint32_t p) { return int(p >> k & 255); };
          int v = 5 * b(s[x]) - b(s[x - 1]) - b(s[x + 1]) - b(s[x - w]) - b(s[x + w]);
          px |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << k;
        }
        t[x] = px;
      }
    };
    int x = 1;
    if (widest) {
      // The wide steps start where the source row meets a 64-byte line, so
      // none of the three rows' loads splits over two lines (split loads
      // cost this loop about a fifth of its time); the pixels before it go the
      // narrow way.
      const int start = 1 + int((0u - uintptr_t(s + 1)) / 4 % 16);
      if (start + 16 <= w - 1) {
        narrow(1, start);
        x = sharpen_row_widest(t, s, w, start);
      }
    }
    narrow(x, w - 1);
  }
}

void pfx_median_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t l = c.value(&c.r->median_level, c.r->median_level_gen, 0, 127);
  if (l <= 0) return;
  median_kernel(*c.spare(), *c.frame, l, c.r->median_type);
  swap_buffer_ptrs(c.frame, c.spare());
}

void pfx_sharpen_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  sharpen_kernel(*c.spare(), *c.frame);
  swap_buffer_ptrs(c.frame, c.spare());
}

void pfx_anaglyph_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_with_aux(ctx, &c)) return;
  int32_t l = c.value(&c.r->anaglyph_level, c.r->anaglyph_level_gen, 0, 320);
  anaglyph_kernel(c.frame, uint8_t(c.slot), l);
}

void pfx_block_swap_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_with_aux(ctx, &c)) return;
  pfx_params* r = c.r;
  int32_t size = c.value(&r->block_swap_size, r->block_swap_size_gen, 16, 512);
  int32_t amount = c.value(&r->block_swap_rand, r->block_swap_rand_gen, 0, 512);
  // A stored value outside the key's range (a record written by hand) is
  // held to it, as a generator step would be.
  size = size < 16 ? 16 : size > 512 ? 512 : size;
  amount = amount < 0 ? 0 : amount > 512 ? 512 : amount;
  block_swap_kernel(*c.spare(), *c.frame, *c.aux(), r->block_swap_type, size, amount, r->block_swap_rand_type,
                    r->block_swap_rand_seed);
  swap_buffer_ptrs(c.spare(), c.frame);
}

void pfx_pixel_sort_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  pfx_pixel_sort_rows(*c.frame, c.r->pixel_sort_type);
}
