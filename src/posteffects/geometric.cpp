// The effects that move pixels without changing their colours: FLIP,
// MIRROR, MIRROR SMOOTH, ZOOM2X and ZOOM, plus what the effects share: the
// job an apply works on and the delux fade of the switchable effects.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "core/frames.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "draw/offset_warps.h"
#include "picture/colour_tables.h"
#include "core/simd_lanes.h"
#include "posteffects/kernels/zoom_lanczos.h"
#include "posteffects/pfx_effect_support.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

bool pfx_job_of(source_ctx* ctx, pfx_job* job) {
  if (!ctx || !ctx->slot_buffer || !ctx->frame || !*ctx->frame || ctx->slot >= PFX_CHAIN_COUNT) return false;
  if (frame_width < 1 || frame_height < 1) return false;
  job->r = static_cast<pfx_params*>(ctx->slot_buffer);
  job->frame = ctx->frame;
  job->slot = ctx->slot;
  job->ctx = ctx;
  return true;
}

int32_t pfx_level(const pfx_job& job, int32_t* level, uint8_t selector, int32_t lo, int32_t hi) {
  return std::clamp(pfx_param_value(job.slot, job.r, level, selector, lo, hi, 0), lo, hi);
}

uint32_t pfx_colour_word(int32_t r, int32_t g, int32_t b) {
  auto c = [](int32_t v) { return uint32_t(std::clamp(v, 0, 255)); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

size_t pfx_frame_pixels() { return size_t(frame_width) * size_t(frame_height); }

void delux_copy(uint8_t dir, const uint32_t* frame, uint32_t* copy) {
  if (dir != 0 && copy && copy != frame) memcpy(copy, frame, pfx_frame_pixels() * 4);
}

void delux_blend(source_ctx* ctx, uint32_t* copy, uint8_t dir) {
  pfx_job job;
  if (dir == 0 || !copy || !pfx_job_of(ctx, &job) || copy == *job.frame) return;
  const int32_t level = std::clamp(job.r->delux_level, 0, 255);
  if (dir == 1) mmx_lerp(*job.frame, copy, level, -1);
  if (dir == 2) mmx_lerp(*job.frame, copy, 255 - level, -1);
}

namespace {

// Runs one part of an effect inside its delux fade, copying into the slot's
// second spare frame.
template <typename Work>
void delux_part(const pfx_job& job, int part, bool on, Work work) {
  if (!on) return;
  const uint8_t dir = job.r->delux_dir[part];
  uint32_t* copy = slot_aux_frame[job.slot];
  delux_copy(dir, *job.frame, copy);
  work(*job.frame);
  delux_blend(job.ctx, copy, dir);
}

uint32_t* row_of(uint32_t* f, int32_t y) { return f + size_t(y) * size_t(frame_width); }

// MIRROR SMOOTH's blend of a pixel with its partner at band step k: the two
// coltab rows weigh 127 between them; alpha stays.
inline uint32_t band_blend(uint32_t own, uint32_t partner, int k) {
  const uint8_t* a = coltab + size_t(127 - k / 2) * 256;
  const uint8_t* b = coltab + size_t(k / 2) * 256;
  uint32_t out = own & 0xFF000000u;
  for (int s = 0; s < 24; s += 8)
    out |= uint32_t(uint8_t(a[(own >> s) & 255] + b[(partner >> s) & 255])) << s;
  return out;
}

// Four pixels own[i] blended with partner[i] by the 16-bit weights wa (own)
// and wb (partner) of each pixel's lanes; alpha stays.
inline __m128i band_blend4(__m128i own, __m128i partner, __m128i wa_lo, __m128i wb_lo, __m128i wa_hi,
                           __m128i wb_hi) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = _mm_add_epi16(simd::div127_lanes(_mm_mullo_epi16(_mm_unpacklo_epi8(own, z), wa_lo)),
                                   simd::div127_lanes(_mm_mullo_epi16(_mm_unpacklo_epi8(partner, z), wb_lo)));
  const __m128i hi = _mm_add_epi16(simd::div127_lanes(_mm_mullo_epi16(_mm_unpackhi_epi8(own, z), wa_hi)),
                                   simd::div127_lanes(_mm_mullo_epi16(_mm_unpackhi_epi8(partner, z), wb_hi)));
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
  return _mm_or_si128(_mm_and_si128(own, alpha), _mm_andnot_si128(alpha, _mm_packus_epi16(lo, hi)));
}

// Lane weights of two pixels at band steps k and k + 1 (own rows 127 - k/2).
inline __m128i own_weights(int k0, int k1) {
  const short a0 = short(127 - k0 / 2), a1 = short(127 - k1 / 2);
  return _mm_set_epi16(a1, a1, a1, a1, a0, a0, a0, a0);
}
inline __m128i partner_weights(int k0, int k1) {
  const short b0 = short(k0 / 2), b1 = short(k1 / 2);
  return _mm_set_epi16(b1, b1, b1, b1, b0, b0, b0, b0);
}

// Reverses the order of four pixels.
inline __m128i reverse4(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)); }

// The horizontal band of one row: steps k0..k1-1, partners read backwards.
void band_row_h(uint32_t* row, int32_t w, int32_t c0, int k0, int k1, bool linear) {
  int k = k0;
  if (linear) {
    // Steps below 128 read partners right of the middle, untouched yet;
    // from 128 on they read blended pixels left of it, written in the first
    // run. So each half runs in order four at a time.
    for (int half_end : {std::min(k1, 128), k1}) {
      for (; k + 4 <= half_end; k += 4) {
        const int32_t c = c0 + k;
        const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
        const __m128i partner = reverse4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + w - 1 - c - 3)));
        const __m128i out = band_blend4(own, partner, own_weights(k, k + 1), partner_weights(k, k + 1),
                                        own_weights(k + 2, k + 3), partner_weights(k + 2, k + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + c), out);
      }
      for (; k < half_end; ++k) row[c0 + k] = band_blend(row[c0 + k], row[w - 1 - (c0 + k)], k);
    }
  }
  for (; k < k1; ++k) row[c0 + k] = band_blend(row[c0 + k], row[w - 1 - (c0 + k)], k);
}

// One row of the vertical band at step k against its partner row.
void band_row_v(uint32_t* row, const uint32_t* partner, int32_t w, int k, bool linear) {
  int32_t x = 0;
  if (linear) {
    const __m128i wa = own_weights(k, k), wb = partner_weights(k, k);
    for (; x + 4 <= w; x += 4) {
      const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      const __m128i other = _mm_loadu_si128(reinterpret_cast<const __m128i*>(partner + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), band_blend4(own, other, wa, wb, wa, wb));
    }
  }
  for (; x < w; ++x) row[x] = band_blend(row[x], partner[x], k);
}

// Source columns and rows of the resampling effects, one table per slot.
int32_t zoom2x_columns[PFX_CHAIN_COUNT][FRAME_SIDE_MAX];

}  // namespace

void pfx_flip_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  const int32_t w = frame_width, h = frame_height;
  delux_part(job, DELUX_FLIP_HOR, job.r->flip_hor, [&](uint32_t* f) {
    for (int32_t y = 0; y < h; ++y) std::reverse(row_of(f, y), row_of(f, y) + w);
  });
  delux_part(job, DELUX_FLIP_VER, job.r->flip_ver, [&](uint32_t* f) {
    for (int32_t y = 0; y < h / 2; ++y) std::swap_ranges(row_of(f, y), row_of(f, y) + w, row_of(f, h - 1 - y));
  });
}

void pfx_mirror_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  const int32_t w = frame_width, h = frame_height;
  delux_part(job, DELUX_MIRROR_HOR, job.r->mirror_hor, [&](uint32_t* f) {
    for (int32_t y = 0; y < h; ++y) {
      uint32_t* row = row_of(f, y);
      for (int32_t x = 0; x < w / 2; ++x) row[w - 1 - x] = row[x];
    }
  });
  delux_part(job, DELUX_MIRROR_VER, job.r->mirror_ver, [&](uint32_t* f) {
    for (int32_t y = 0; y < h / 2; ++y) memcpy(row_of(f, h - 1 - y), row_of(f, y), size_t(w) * 4);
  });
}

void pfx_mirror_smooth_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job) || pfx_missing(coltab, "coltab")) return;
  const int32_t w = frame_width, h = frame_height;
  // Frames narrower or lower than the 256 band blend the part of it they have.
  const bool linear = coltab_weights_computed();
  delux_part(job, DELUX_MIRROR_HOR_CROSS, job.r->mirror_hor_cross, [&](uint32_t* f) {
    const int32_t c0 = (w - 256) / 2;
    const int k0 = std::max(0, -c0), k1 = std::min(256, w - c0);
    for (int32_t y = 0; y < h; ++y) {
      uint32_t* row = row_of(f, y);
      // Partners of both halves lie inside the band only when it fits.
      band_row_h(row, w, c0, k0, k1, linear && c0 >= 0);
      for (int32_t j = 0; j < c0; ++j) row[w - 1 - j] = row[j];
    }
  });
  delux_part(job, DELUX_MIRROR_VER_CROSS, job.r->mirror_ver_cross, [&](uint32_t* f) {
    const int32_t r0 = (h - 256) / 2;
    for (int32_t y = 0; y < r0; ++y) memcpy(row_of(f, h - 1 - y), row_of(f, y), size_t(w) * 4);
    const int k0 = std::max(0, -r0), k1 = std::min(256, h - r0);
    for (int k = k0; k < k1; ++k) {
      uint32_t* row = row_of(f, r0 + k);
      uint32_t* partner = row_of(f, h - 1 - (r0 + k));
      band_row_v(row, partner, w, k, linear && partner != row);
      if (partner != row) memcpy(partner, row, size_t(w) * 4);
    }
  });
}

void pfx_zoom2x_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  pfx_params* r = job.r;
  if (r->zoom2x_copy && r->zoom2x_step < 8) r->zoom2x_step++;
  if (!r->zoom2x_copy && r->zoom2x_step > 0) r->zoom2x_step--;
  const int64_t b = std::min<int64_t>(r->zoom2x_step, 8);
  if (b == 0 || (b == 8 && !r->zoom2x)) return;
  uint32_t* out = slot_spare_frame[job.slot];
  if (pfx_missing(out, "spare frame") || out == *job.frame) return;
  const int64_t w = frame_width, h = frame_height;
  // The fixed point stays inside the frame, so the window does too.
  const int64_t px = std::clamp<int64_t>(r->zoom2x_pos_x, 0, w - 1) / 2;
  const int64_t py = std::clamp<int64_t>(r->zoom2x_pos_y, 0, h - 1) / 2;
  int64_t ox, oy, step_x, step_y;
  if (b == 8) {
    ox = px, oy = py, step_x = 32768, step_y = 32768;  // each source pixel twice
  } else {
    ox = b * px / 8, oy = b * py / 8;
    const int64_t tx = b * (w / 2 - px - 1) / 8, ty = b * (h / 2 - py - 1) / 8;
    step_x = ((w - tx - ox) * 65536) / w;
    step_y = ((h - ty - oy) * 65536) / h;
  }
  int32_t* cols = zoom2x_columns[job.slot];
  for (int64_t x = 0; x < w; ++x) cols[x] = int32_t(std::clamp<int64_t>((ox * 65536 + x * step_x) >> 16, 0, w - 1));
  const uint32_t* src = *job.frame;
  for (int64_t y = 0; y < h; ++y) {
    const int64_t sy = std::clamp<int64_t>((oy * 65536 + y * step_y) >> 16, 0, h - 1);
    const uint32_t* in = src + sy * w;
    uint32_t* o = out + y * w;
    for (int64_t x = 0; x < w; ++x) o[x] = in[cols[x]];
  }
  swap_buffer_ptrs(job.frame, &slot_spare_frame[job.slot]);
}

void pfx_zoom_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  pfx_params* r = job.r;
  // A margin beyond half the width would turn the crop over and read past
  // the frame: W / 2 is the most.
  const int32_t s = pfx_level(job, &r->zoom_size, r->zoom_size_gen, 0, frame_width / 2);
  if (s == 0) return;
  uint32_t* out = slot_spare_frame[job.slot];
  if (pfx_missing(out, "spare frame") || out == *job.frame) return;
  if (r->zoom_aa) {
    r->zoom_map_size = -1;
    // Only a finished resample is shown: the spare frame holds an old picture.
    if (pfx_zoom_lanczos(out, *job.frame, s, job.slot) != 0) return;
    swap_buffer_ptrs(job.frame, &slot_spare_frame[job.slot]);
    return;
  }
  int32_t* map = pfx_zoom_maps[job.slot];
  if (pfx_missing(map, "zoom map")) return;
  if (s != r->zoom_map_size) {
    zoom_map_build(job.slot, s);
    r->zoom_map_size = s;
  }
  mmx_copy_offset_map(*job.frame, out, map);
  swap_buffer_ptrs(job.frame, &slot_spare_frame[job.slot]);
}
