// The values the effects work with: a stored level moved by its generator
// selector, or rewritten by the touch pad; and the step of a chain's six
// generators.
#include "core/show_shared.h"
#include "posteffects/posteffects.h"

int32_t pfx_param_value(int slot, pfx_params* r, int32_t* level, uint8_t selector, int32_t min, int32_t max,
                        int wrap) {
  int32_t v = *level;
  if (selector == 0) return v;
  // The touch pad writes the stored level; this frame still uses the old one.
  if (touchpad_param_value(slot, level, selector, min, max)) return v;
  if (selector >= 1 && selector <= PFX_GENERATOR_COUNT)
    return value_step(v, &r->generators[selector - 1], min, max, wrap);
  // A pair code on a single value: as stored.
  return v;
}

void pfx_generators_step(pfx_params* r, int32_t elapsed) {
  for (generator& g : r->generators) generator_step(&g, elapsed, 1);
}
