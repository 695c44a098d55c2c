// Names the processor from its identification instruction and estimates its
// clock from the time-stamp counter. Nothing in the engine's start-up or frame
// loop calls these.
#pragma once
#include <cstdint>

// The processor's name text (a constant string; "unknown" when unnamed).
// Nothing calls this yet; the show keeps it.
const char* cpu_identify();
// The name for a vendor text (twelve characters) and a leaf-1 signature word.
// Unnamed combinations log the vendor and signature fields and give "unknown".
const char* cpu_name(const char* vendor, uint32_t signature);
// Time-stamp-counter ticks during one second of busy-waiting, divided by 2^20.
// Nothing calls this yet; the show keeps it.
uint32_t cpu_clock_estimate();
// The count reported for a number of ticks in one second.
inline uint32_t cpu_clock_count(uint64_t ticks) { return static_cast<uint32_t>(ticks >> 20); }
// The widest vector lanes this processor has, in bytes: 16 (SSE2, every
// x86-64), 32 (AVX2) or 64 (AVX-512 F, BW and VL). Kernels with wider forms
// pick theirs by it, each keeping its 16-byte form for other processors.
int cpu_lane_bytes();
// Whether the 64-byte lanes also have whole-register byte permutes
// (AVX-512 VBMI), which the table look-ups without gathers use.
bool cpu_has_byte_permutes();
// Tests cap the lanes (16 or 32) to run the narrower forms on this machine
// too; 0 lifts the cap.
void cpu_limit_lanes(int bytes);
