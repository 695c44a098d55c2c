// The C library's random rule with one state per thread: every module that
// draws random numbers uses this, so sequences are the same on every machine.
#pragma once
#include <cstdint>

constexpr int CRAND_MAX = 32767;

// Next number 0..32767: state = state * 214013 + 2531011, bits 16..30.
int crand();
// Seeds the calling thread's state only.
void csrand(uint32_t seed);
