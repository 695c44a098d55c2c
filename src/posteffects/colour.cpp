// The effects that change colours pixel by pixel in place: GRAY, NEGA,
// STROBO, THRESHOLD and POSTERIZE.
#include <emmintrin.h>

#include <algorithm>

#include "core/frames.h"
#include "draw/frame_convert.h"
#include "draw/warps.h"
#include "posteffects/pfx_effect_support.h"
#include "posteffects/pfx_effects.h"

// Recolours the chain's frame where it lies, without exchanging buffers. GRAY and NEGA are single
// calls over the frame, while STROBO carries its counter and ramp in pfx_params, so each call
// moves it one step. THRESHOLD brackets its work with delux_copy and delux_blend, and POSTERIZE
// does its arithmetic here.
void pfx_gray_apply(source_ctx* ctx) {
  pfx_job job;
  if (pfx_job_of(ctx, &job)) mmx_greyscale(*job.frame);
}

void pfx_nega_apply(source_ctx* ctx) {
  pfx_job job;
  if (pfx_job_of(ctx, &job)) frame_invert_rgb(*job.frame);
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
    // With d = 4 the count runs 0..9 and the picture is negated at 5..9, five calls out of ten.
    r->strobo_count = uint8_t(uint8_t(r->strobo_count + 1) % period);
    if (r->strobo_count > d) mmx_negate_level(*job.frame, 255);
    return;
  }
  int32_t v = r->strobo_ramp;
  // A lowered delay can leave the ramp above the new period. With period 4 a ramp of 10 is cut to
  // 4, turned to falling and stepped to 3 in this same call, giving level 191.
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
  // The copy must be taken before the threshold overwrites the frame; delux_blend gets it
  // afterwards with the same dir.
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
  // Leaving here also keeps 0 out of the division and 1 out of the reciprocal, where 65537 would
  // not fit 16 bits.
  if (n <= 1) return;  // a step of 1 keeps every value
  // n x floor(i / n) by a reciprocal: (i x m) >> 16 with m = 65536 / n + 1
  // is floor(i / n) for every byte and every n up to 255.
  const __m128i m = _mm_set1_epi16(short(uint16_t(65536 / n + 1)));
  const __m128i step = _mm_set1_epi16(short(n));
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
  const __m128i z = _mm_setzero_si128();
  // For n = 100, m is 656: a byte of 250 gives 164000 >> 16 = 2, then 200. The high multiply must
  // be unsigned, as m is 32769 for n = 2.
  auto levels = [&](__m128i v) { return _mm_mullo_epi16(_mm_mulhi_epu16(v, m), step); };
  uint32_t* p = *job.frame;
  const size_t count = pfx_frame_pixels();
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Results stay within 255, so packing loses nothing, and the low and high halves return in
    // pixel order.
    const __m128i q = _mm_packus_epi16(levels(_mm_unpacklo_epi8(v, z)), levels(_mm_unpackhi_epi8(v, z)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i),
                     _mm_or_si128(_mm_and_si128(v, alpha), _mm_andnot_si128(alpha, q)));
  }
  // The last one to three pixels use plain division, with the same result.
  for (; i < count; ++i) {
    const uint32_t v = p[i];
    auto level = [n](uint32_t c) { return uint32_t(n * int32_t(c / uint32_t(n))); };
    p[i] = (v & 0xFF000000u) | level((v >> 16) & 255) << 16 | level((v >> 8) & 255) << 8 | level(v & 255);
  }
}
