// The stages after the mix that work in frame_out: scene transition, overlays,
// output shift, output picture, master level and scanline blanking.
#pragma once
#include <cstdint>

extern uint32_t* fade_from_frame;
extern uint32_t* fade_work_frame;

// Step 1: a transition that starts takes its from-picture (the previous output).
void transition_snapshot();
void transition_step();
void overlays_step();
// Output shift, output picture, master level, scanline blanking.
void output_stages_apply();
// frame_out shifted right by x and up by y (wrapping), through slot 0's spare frame.
void output_shift(int32_t x, int32_t y);
