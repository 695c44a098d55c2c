// HUE, LEVELS, GAMMA, SATURATION and HISTO DIST: the tones of the layer,
// pixel by pixel in place, or each channel's rows moved sideways by the
// frame's own histogram.
#include <cmath>
#include <vector>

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

}  // namespace

void pfx_gamma_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  uint8_t t[256];
  gamma_table(t, c.r->gamma_level);
  // One table per channel, already in place in the pixel word.
  uint32_t tb[256], tg[256], tr[256];
  for (int i = 0; i < 256; i++) tb[i] = t[i], tg[i] = uint32_t(t[i]) << 8, tr[i] = uint32_t(t[i]) << 16;
  uint32_t* p = *c.frame;
  const int64_t n = int64_t(frame_width) * frame_height;
  for (int64_t i = 0; i < n; i++) {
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
