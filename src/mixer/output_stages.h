// The stages after the mix that work in frame_out: scene transition, overlays,
// output shift, output picture, master level and scanline blanking.
#pragma once
#include <cstdint>

// The transition's two frames, fade_from_frame and fade_work_frame, are the
// pool's (core/frame_pool.h).
#include "core/frame_pool.h"

// Step 1: a transition that starts takes its from-picture (the previous output).
void transition_snapshot();
void transition_step();
void overlays_step();
// Output shift, output picture, master level, scanline blanking.
void output_stages_apply();
// frame_out shifted right by x and up by y (wrapping), through slot 0's spare frame.
void output_shift(int32_t x, int32_t y);
