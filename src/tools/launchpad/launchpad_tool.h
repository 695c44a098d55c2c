// The launchpad automation tool: while it sits on the tool slot it picks a
// random launch-pad target at random intervals (optionally arming a scene
// transition with each pick) and turns three bands of the sound spectrum into
// parameters of the three fader generators. It draws nothing.
#pragma once
#include <cstdint>

struct source_ctx;

struct launchpad_tool_params {
  uint8_t randomize;       // random picks on
  uint8_t crossfade;       // arm a scene transition with each pick
  int32_t pick_time;       // base interval between picks, ms
  int32_t pick_jitter;     // bound of the random extra interval, ms; 0 or less = none
  uint8_t transition_row;  // 0 cross, 1 adds, 2 blow
  int32_t fade_time;       // duration of the armed transition, ms
  uint8_t fft;             // spectrum bands drive the fader generators
  int32_t mul1, mul2, mul3;  // gain of each band; 0 = band off
  int32_t pos1, pos2, pos3;  // first spectrum value of each band
  uint8_t gen_target1, gen_target2, gen_target3;  // 0 rand, 1 sin, 2 freq
};

// The one block: the tick reads it, the panel edits it.
extern launchpad_tool_params launchpad_tool_block;

void launchpad_dispatch(uint8_t command, source_ctx* ctx);
