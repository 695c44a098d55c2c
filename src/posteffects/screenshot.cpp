// SCREENSHOT: freezes the chain's picture as it arrives here, from the
// frame after the request until the release.
#include <cstring>

#include "posteffects/pfx_effect_support.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

void pfx_screenshot_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  uint32_t* held = pfx_buffers[job.slot].hold_frame;
  if (pfx_missing(held, "hold frame")) return;
  const size_t bytes = pfx_frame_pixels() * 4;
  if (job.r->screenshot_take) {
    memcpy(held, *job.frame, bytes);
    job.r->screenshot_held = 1;
    job.r->screenshot_take = 0;
    return;
  }
  if (job.r->screenshot_held) memcpy(*job.frame, held, bytes);
}
