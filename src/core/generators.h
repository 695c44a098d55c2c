// The modulation source shared by the faders, the pointer, the master stages
// and the post-effect chains: four settings and a little running state; each
// step renews two signed outputs that the owner adds to what it controls.
#pragma once
#include <cstdint>

struct generator {
  int32_t enable;        // read only by the fader step
  int32_t rnd;           // random amount 0..127
  int32_t sin;           // sine amount 0..127
  int32_t frq;           // frequency 0..127
  int32_t dly;           // hold: renew once per dly x scale units of elapsed time
  float phase;           // sine phase, radians
  int32_t hold_counter;  // elapsed time gathered toward the next renewal
  int32_t out_x;
  int32_t out_y;
  int32_t base;          // manual offset (the GUI's spring bar)
};

// One step: elapsed in the owner's unit, scale multiplies amounts, hold and
// frequency. Draws from the calling thread's crand (two numbers when rnd != 0).
void generator_step(generator* g, int32_t elapsed, int32_t scale);
// value + g->out_x, clamped into [lo, hi] (wrap 0) or wrapped round it.
int32_t value_step(int32_t value, const generator* g, int32_t lo, int32_t hi, int32_t wrap);
// Selector 12, 34 or 56 adds the x outputs of chain generators 1+2, 3+4 or
// 5+6 (gens points at the chain's six) to x and y and wraps both into
// [lo, hi]; any other selector changes nothing.
void generator_offset_wrap(uint8_t selector, int32_t* x, int32_t* y, const generator* gens, int32_t lo, int32_t hi);
void generator_clear(generator* g);
// Wraps v round into [lo, hi] (a range given upside down is taken as [hi, lo]).
int32_t value_wrap(int64_t v, int32_t lo, int32_t hi);
