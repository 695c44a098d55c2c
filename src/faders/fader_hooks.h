// What a mix mode asks of the mixer that runs it. The mixer's set-up fills the
// table; null while no mixer runs, and a mode then does without.
#pragma once
#include "faders/mix_call.h"

struct fader_hooks_table {
  // This frame's picture of source 3, rendered at most once a frame (the soft
  // map modes read it as their map); null leaves such a mode undrawn.
  mix_input_fn source3;
};
inline fader_hooks_table fader_hooks{};
