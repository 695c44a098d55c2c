// DITHER: a two-colour ordered dither through one of five threshold
// matrices, squeezed towards middle grey by the level.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "core/cpu_ident.h"
#include "core/crand.h"
#include "core/frames.h"
#include "posteffects/pfx_effect_support.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"

namespace {

// Entry 4 x (x mod 4) + (y mod 4).
const uint8_t dither4x4[2][16] = {
    {0, 192, 48, 240, 128, 64, 176, 112, 32, 224, 16, 208, 160, 96, 144, 80},
    {16, 80, 144, 32, 128, 192, 208, 96, 64, 240, 224, 160, 0, 176, 112, 48},
};

// Entry 8 x (y mod 8) + (x mod 8).
const uint8_t dither8x8[64] = {
    255, 235, 214, 197, 191, 197, 214, 235, 235, 203, 171, 146, 137, 146, 171, 203,
    214, 171, 128, 94,  82,  94,  128, 171, 197, 146, 94,  52,  33,  52,  94,  146,
    191, 137, 82,  33,  0,   33,  82,  137, 197, 146, 94,  52,  33,  52,  94,  146,
    214, 171, 128, 94,  82,  94,  128, 171, 235, 203, 171, 146, 137, 146, 171, 203,
};

// Entry 16 x (y mod 16) + (x mod 16).
const uint8_t dither16x16[256] = {
    255, 244, 228, 219, 210, 202, 195, 191, 189, 191, 195, 202, 210, 219, 228, 244,
    244, 227, 215, 203, 191, 180, 172, 167, 165, 166, 172, 180, 190, 203, 215, 228,
    229, 215, 200, 185, 170, 157, 146, 139, 137, 140, 147, 157, 170, 184, 200, 216,
    219, 203, 185, 166, 148, 133, 121, 114, 110, 113, 121, 133, 149, 167, 184, 203,
    210, 191, 171, 149, 128, 111, 96,  87,  83,  86,  95,  110, 128, 149, 170, 191,
    201, 179, 157, 133, 110, 89,  73,  61,  57,  61,  72,  90,  111, 132, 157, 180,
    195, 171, 146, 121, 95,  73,  53,  39,  34,  39,  53,  73,  95,  121, 146, 172,
    191, 167, 140, 113, 86,  61,  39,  21,  15,  22,  39,  62,  87,  113, 140, 166,
    189, 165, 137, 111, 84,  57,  34,  14,  0,   14,  34,  57,  84,  110, 138, 165,
    190, 166, 140, 114, 87,  62,  39,  22,  14,  22,  39,  61,  87,  113, 140, 167,
    194, 171, 147, 121, 95,  73,  53,  39,  34,  39,  53,  72,  95,  121, 147, 171,
    202, 180, 157, 133, 110, 89,  72,  62,  58,  61,  72,  90,  111, 133, 157, 180,
    210, 191, 170, 148, 128, 111, 95,  87,  84,  86,  95,  110, 128, 148, 170, 190,
    219, 202, 184, 166, 148, 133, 122, 113, 111, 113, 122, 133, 148, 166, 184, 203,
    228, 215, 200, 184, 171, 157, 146, 140, 138, 140, 146, 157, 171, 184, 200, 215,
    244, 227, 216, 203, 190, 180, 172, 166, 164, 167, 171, 180, 191, 203, 215, 227,
};

// The working matrices of each slot, refilled by every application.
uint8_t dither_work[4][256];

// The 16 x 16 random pattern: 1..255 once each at random places, one 0.
void random_matrix(uint8_t* m) {
  memset(m, 0, 256);
  for (int k = 1; k < 256; ++k) {
    int r;
    do r = crand() % 256;
    while (m[r] != 0);
    m[r] = uint8_t(k);
  }
}

// Sixteen pixels a step from the row's start while a whole step fits; the
// grey and the test as the 8-pixel form, kept in each pixel's own 32-bit lane
// so the test's mask picks the colour word directly. t16 is the matrix row
// over 16 columns, which is one step. Returns the first pixel it left.
__attribute__((target("avx512f,avx512bw"))) int32_t dither_row_widest(uint32_t* row, int32_t w, const int16_t* t16,
                                                                       uint32_t hi, uint32_t lo) {
  // B + G and R + 0 as words, then the two words of a pixel added.
  const __m512i pick = _mm512_set1_epi32(0x00010101), ones = _mm512_set1_epi16(1);
  const __m512i third = _mm512_set1_epi16(21846);
  const __m512i t = _mm512_maskz_cvtepi16_epi32(0xFFFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t16)));
  const __m512i hi_word = _mm512_set1_epi32(int(hi)), lo_word = _mm512_set1_epi32(int(lo));
  int32_t x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m512i v = _mm512_loadu_si512(row + x);
    const __m512i sum = _mm512_madd_epi16(_mm512_maddubs_epi16(v, pick), ones);
    // The sum's high word is 0, so the high word of the product is too.
    const __m512i grey = _mm512_mulhi_epu16(sum, third);
    _mm512_storeu_si512(row + x, _mm512_mask_blend_epi32(_mm512_cmpgt_epi32_mask(grey, t), lo_word, hi_word));
  }
  return x;
}

}  // namespace

void pfx_dither_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  pfx_params* r = job.r;
  const int type = r->dither_type;
  if (type > 4) return;
  const uint32_t hi = pfx_colour_word(r->high_color_r, r->high_color_g, r->high_color_b);
  const uint32_t lo = pfx_colour_word(r->low_color_r, r->low_color_g, r->low_color_b);
  const uint8_t dir = r->delux_dir[DELUX_DITHER];
  uint32_t* copy = slot_spare_frame[job.slot];
  delux_copy(dir, *job.frame, copy);
  const int32_t level = pfx_level(job, &r->dither_level, r->dither_level_gen, 0, 128);
  uint8_t* m = dither_work[job.slot];
  int size;  // side of the matrix
  if (type <= 1) {
    memcpy(m, dither4x4[type], 16);
    size = 4;
  } else if (type == 2) {
    memcpy(m, dither8x8, 64);
    size = 8;
  } else {
    if (type == 3)
      memcpy(m, dither16x16, 256);
    else
      random_matrix(m);
    size = 16;
  }
  for (int i = 0; i < size * size; ++i) m[i] = uint8_t(128 + (128 * level + m[i] * (128 - level) - 16384) / 128);
  // The 4 x 4 matrices are read column-major: turn them so every size is
  // read as m[size x (y mod size) + (x mod size)].
  if (size == 4) {
    uint8_t t[16];
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 4; ++y) t[4 * y + x] = m[4 * x + y];
    memcpy(m, t, 16);
  }
  uint32_t* p = *job.frame;
  const int32_t w = frame_width, h = frame_height, mask = size - 1;
  // Eight pixels a step: the grey is (B + G + R) / 3 by a reciprocal
  // (exact for sums up to 765), as grey_sum_table holds it.
  const __m128i third = _mm_set1_epi16(21846);
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i hi_word = _mm_set1_epi32(int(hi)), lo_word = _mm_set1_epi32(int(lo));
  const bool widest = cpu_lane_bytes() >= 64;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row_m = m + size * (y & mask);
    // The matrix row repeated over 16 columns, as 16-bit thresholds.
    alignas(16) int16_t t16[16];
    for (int i = 0; i < 16; ++i) t16[i] = row_m[i & mask];
    uint32_t* row = p + size_t(y) * size_t(w);
    int32_t x = widest ? dither_row_widest(row, w, t16, hi, lo) : 0;
    for (; x + 8 <= w; x += 8) {
      __m128i s[2];
      for (int k = 0; k < 2; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4 * k));
        s[k] = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(v, low), _mm_and_si128(_mm_srli_epi32(v, 8), low)),
                             _mm_and_si128(_mm_srli_epi32(v, 16), low));
      }
      const __m128i grey = _mm_mulhi_epu16(_mm_packs_epi32(s[0], s[1]), third);
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t16 + (x & 8)));
      const __m128i above = _mm_cmpgt_epi16(grey, t);
      for (int k = 0; k < 2; ++k) {
        const __m128i sel = k ? _mm_unpackhi_epi16(above, above) : _mm_unpacklo_epi16(above, above);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 4 * k),
                         _mm_or_si128(_mm_and_si128(sel, hi_word), _mm_andnot_si128(sel, lo_word)));
      }
    }
    for (; x < w; ++x) {
      const uint32_t v = row[x];
      const uint8_t g = grey_sum_table[(v & 255) + ((v >> 8) & 255) + ((v >> 16) & 255)];
      row[x] = g > row_m[x & mask] ? hi : lo;
    }
  }
  delux_blend(ctx, copy, dir);
}
