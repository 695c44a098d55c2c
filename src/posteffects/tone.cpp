// HUE, LEVELS, GAMMA, SATURATION and HISTO DIST: the tones of the layer,
// pixel by pixel in place, or each channel's rows moved sideways by the
// frame's own histogram.
#include <immintrin.h>

#include <cmath>
#include <vector>

#include "core/cpu_ident.h"
#include "core/memory.h"
#include "draw/frame_convert.h"
#include "picture/image_stats.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/pfx_call.h"
#include "posteffects/pfx_effects.h"

namespace {

// HISTO DIST's counts, one table per slot (B, G, R, 256 bins each).
int32_t histo_tables[PFX_CHAIN_COUNT][768];

}  // namespace

void pfx_hue_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t v = c.value(&c.r->hue_level, c.r->hue_level_gen, 0, 383);
  if (v != 0) hue_rotate(*c.frame, uint32_t(v), -1);
}

void pfx_levels_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t r = c.value(&c.r->red_level, c.r->red_level_gen, 0, 255);
  int32_t g = c.value(&c.r->green_level, c.r->green_level_gen, 0, 255);
  int32_t b = c.value(&c.r->blue_level, c.r->blue_level_gen, 0, 255);
  if (r >= 255 && g >= 255 && b >= 255) return;
  mmx_tint(*c.frame, 0xFF000000u | uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255));
}

namespace {

// t[i] = 255 (i / 255)^(1 / x), x running from 0 (a = 0) through 1 (a = 128)
// to 1 + 127/64 (a = 255); an infinite exponent gives 0 below 255.
void gamma_table(uint8_t* t, int32_t a) {
  float x = float(a - 128) * (1.0f / 128.0f) + 1.0f;
  if (a > 128) x = x + float(a - 128) * (1.0f / 128.0f);
  double e = 1.0 / double(x);
  for (int i = 0; i < 256; i++) {
    double v = 255.0 * std::pow(double(i) / 255.0, e);
    t[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : int(v));
  }
}

// The three colour bytes of sixteen pixels looked up at once, by byte
// permutes across the table's four 64-byte quarters: bits 0..6 pick within
// each half, bit 7 picks the half. The fourth byte stays; the last pixels
// go through masked loads and stores.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i gamma_look(__m512i v, const __m512i* q) {
  const __m512i lo = _mm512_permutex2var_epi8(q[0], v, q[1]), hi = _mm512_permutex2var_epi8(q[2], v, q[3]);
  return _mm512_mask_blend_epi8(0x7777777777777777ull, v, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lo, hi));
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void gamma_lookup16(uint32_t* p, int64_t n, const uint8_t* t) {
  const __m512i q[4] = {_mm512_loadu_si512(t), _mm512_loadu_si512(t + 64), _mm512_loadu_si512(t + 128),
                        _mm512_loadu_si512(t + 192)};
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) _mm512_storeu_si512(p + i, gamma_look(_mm512_loadu_si512(p + i), q));
  if (i < n) {
    const __mmask16 rest = __mmask16((1u << (n - i)) - 1);
    _mm512_mask_storeu_epi32(p + i, rest, gamma_look(_mm512_maskz_loadu_epi32(rest, p + i), q));
  }
}

// Eight pixels at once by three gathers from the per-channel tables (words
// already in place in the pixel). Returns the first pixel it left.
__attribute__((target("avx2"))) int64_t gamma_lookup8(uint32_t* p, int64_t n, const uint32_t* tb, const uint32_t* tg,
                                                      const uint32_t* tr) {
  const __m256i low = _mm256_set1_epi32(255), alpha = _mm256_set1_epi32(int32_t(0xFF000000u));
  const int* b = reinterpret_cast<const int*>(tb);
  const int* g = reinterpret_cast<const int*>(tg);
  const int* r = reinterpret_cast<const int*>(tr);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(p + i);
    const __m256i v = _mm256_loadu_si256(at);
    __m256i out = _mm256_and_si256(v, alpha);
    out = _mm256_or_si256(out, _mm256_i32gather_epi32(b, _mm256_and_si256(v, low), 4));
    out = _mm256_or_si256(out, _mm256_i32gather_epi32(g, _mm256_and_si256(_mm256_srli_epi32(v, 8), low), 4));
    out = _mm256_or_si256(out, _mm256_i32gather_epi32(r, _mm256_and_si256(_mm256_srli_epi32(v, 16), low), 4));
    _mm256_storeu_si256(at, out);
  }
  return i;
}

}  // namespace

void pfx_gamma_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  uint8_t t[256];
  gamma_table(t, c.r->gamma_level);
  uint32_t* p = *c.frame;
  const int64_t n = int64_t(frame_width) * frame_height;
  if (n <= 0) return;
  const int lanes = cpu_lane_bytes();
  if (lanes >= 64 && cpu_has_byte_permutes()) {
    gamma_lookup16(p, n, t);
    return;
  }
  // One table per channel, already in place in the pixel word.
  uint32_t tb[256], tg[256], tr[256];
  for (int i = 0; i < 256; i++) tb[i] = t[i], tg[i] = uint32_t(t[i]) << 8, tr[i] = uint32_t(t[i]) << 16;
  for (int64_t i = lanes >= 32 ? gamma_lookup8(p, n, tb, tg, tr) : 0; i < n; i++) {
    const uint32_t v = p[i];
    p[i] = (v & 0xFF000000u) | tr[v >> 16 & 255] | tg[v >> 8 & 255] | tb[v & 255];
  }
}

void pfx_saturation_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t s = c.value(&c.r->saturation_level, c.r->saturation_level_gen, 0, 127);
  if (s != 64) mmx_saturation(*c.frame, s);
}

void pfx_histo_dist_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t l = c.value(&c.r->histodistort_level, c.r->histodistort_level_gen, 0, 320);
  if (l == 0) return;
  int32_t* table = histo_tables[c.slot];
  histogram_rgb(table, *c.frame);
  histogram_levels(table, l);
  const int h = frame_height;
  // Each row's three shifts first, then every row moved in one pass.
  thread_local std::vector<int32_t> shifts;
  shifts.resize(size_t(h > 0 ? h : 0) * 3);
  int32_t d = 0;  // one running average through all three channels
  for (int ch = 0; ch < 3; ch++)
    for (int y = 0; y < h; y++) {
      int k = h > 1 ? int(255 * int64_t(y) / (h - 1)) : 0;
      d = (d + table[ch * 256 + k]) / 2;
      shifts[size_t(y) * 3 + size_t(ch)] = d;
    }
  rows_rotate_channels(*c.frame, *c.spare(), shifts.data());
  swap_buffer_ptrs(c.frame, c.spare());
}
