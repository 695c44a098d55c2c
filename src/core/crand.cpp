/*
 * Draws pseudo-random numbers from per-thread state; an unseeded thread's first is 41.
 */
#include "core/crand.h"

namespace {
thread_local uint32_t crand_state = 1;
}

int crand() {
  crand_state = crand_state * 214013u + 2531011u;
  return static_cast<int>((crand_state >> 16) & 0x7fff);
}

void csrand(uint32_t seed) { crand_state = seed; }
