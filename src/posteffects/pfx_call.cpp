// The working set of one effect apply.
#include "posteffects/pfx_call.h"

#include "core/generators.h"
#include "posteffects/pfx_effect_support.h"

// Collects what an effect's apply works with, and refuses unless the scratch frames it needs exist
// and are buffers distinct from the working frame.
bool pfx_call_of(source_ctx* ctx, pfx_call* c) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job) || !*job.frame) return false;
  c->r = job.r;
  c->slot = job.slot;
  c->frame = job.frame;
  return *c->spare() && *c->spare() != *c->frame;
}

bool pfx_call_with_aux(source_ctx* ctx, pfx_call* c) {
  return pfx_call_of(ctx, c) && *c->aux() && *c->aux() != *c->frame && *c->aux() != *c->spare();
}

int32_t pfx_call::generator_value(int32_t v, uint8_t selector, int32_t lo, int32_t hi, int32_t wrap) const {
  // Selectors count from 1, so selector 3 reads generators[2]; 0 or a selector past the count
  // returns v unchanged.
  if (selector < 1 || selector > PFX_GENERATOR_COUNT) return v;
  return value_step(v, &r->generators[selector - 1], lo, hi, wrap);
}
