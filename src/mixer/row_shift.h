// The master post-effects on the mix result and the row shift, which moves
// the mix result by a start row and a position and slants it by a per-row
// skip, all advancing every frame from the row-shift mixer variables.
#pragma once
#include <cstdint>

// The master layer's post-effect chain on frame_work, unless the chain runs
// on the master layer itself (master_with_fx).
void master_posteffects_apply();
// The row shift for a frame of t whole 20-ms ticks (draws taken also at 0).
void row_shift_step(int32_t t);
