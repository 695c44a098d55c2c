// The effects that change colours pixel by pixel in place: GRAY, NEGA,
// STROBO, THRESHOLD and POSTERIZE.
#include <algorithm>

#include "core/frames.h"
#include "draw/frame_convert.h"
#include "picture/warps.h"
#include "posteffects/pfx_effect_support.h"
#include "posteffects/pfx_effects.h"

void pfx_gray_apply(source_ctx* ctx) {
  pfx_job job;
  if (pfx_job_of(ctx, &job)) mmx_greyscale(*job.frame);
}

void pfx_nega_apply(source_ctx* ctx) {
  pfx_job job;
  if (pfx_job_of(ctx, &job)) frame_invert(*job.frame);
}

void pfx_strobo_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  pfx_params* r = job.r;
  const int32_t d = std::clamp(r->strobo_delay, 0, 255);
  const int32_t period = 2 * d + 2;
  if (!r->strobo_xfd) {
    // Switched off, the flashes stop at once; only the fade runs out.
    if (!r->strobo) return;
    r->strobo_count = uint8_t(uint8_t(r->strobo_count + 1) % period);
    if (r->strobo_count > d) mmx_negate_level(*job.frame, 255);
    return;
  }
  int32_t v = r->strobo_ramp;
  if (v >= period) {
    v = period;
    r->strobo_ramp = uint8_t(period);
    r->strobo_rising = 0;
  }
  if (r->strobo_rising) {
    if (v < period) {
      v = uint8_t(v + 1);
      r->strobo_ramp = uint8_t(v);
      if (v == period) r->strobo_rising = 0;
    }
  } else if (v != 0) {
    v--;
    r->strobo_ramp = uint8_t(v);
    if (v == 0) r->strobo_rising = 1;
  }
  mmx_negate_level(*job.frame, v * 255 / period);
}

void pfx_threshold_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  pfx_params* r = job.r;
  const int32_t level = pfx_level(job, &r->trashhold_level, r->trashhold_level_gen, 0, 255);
  const uint32_t hi = pfx_colour_word(r->high_color_r, r->high_color_g, r->high_color_b);
  const uint32_t lo = pfx_colour_word(r->low_color_r, r->low_color_g, r->low_color_b);
  const uint8_t dir = r->delux_dir[DELUX_THRESHOLD];
  uint32_t* copy = slot_spare_frame[job.slot];
  delux_copy(dir, *job.frame, copy);
  if (r->trashhold_mix == 0)
    mmx_threshold_luma(*job.frame, level, lo, hi);
  else
    mmx_threshold_channels(*job.frame, level, lo, hi);
  delux_blend(ctx, copy, dir);
}

void pfx_posterize_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  const int32_t n = pfx_level(job, &job.r->posterize_level, job.r->posterize_level_gen, 0, 255);
  if (n == 0) return;
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(n * (i / n));
  uint32_t* p = *job.frame;
  const size_t count = pfx_frame_pixels();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = p[i];
    p[i] = (v & 0xFF000000u) | uint32_t(table[(v >> 16) & 255]) << 16 | uint32_t(table[(v >> 8) & 255]) << 8 |
           table[v & 255];
  }
}
