// TEMPORARY: the composer's steps over the faders' transition, overlay and
// fader-map records pass over until those records land.
#include "mixer/mixer_setup.h"
#include "mixer/output_stages.h"

void transition_snapshot() {}
void transition_step() {}
void overlays_step() {}
void fader_maps_invert() {}
void mixer_transitions_init() {}
