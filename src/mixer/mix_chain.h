// The mix chain: which of the three fader mixes run in a frame, the fader set
// the mix modes read, and the input functions through which a mode fetches
// its two pictures (rendering the layers on first need without workers).
#pragma once
#include <cstdint>

#include "core/mixer_state.h"
#include "faders/fader_hooks.h"

uint32_t* mix_input_source1();
uint32_t* mix_input_source2();
uint32_t* mix_input_mix1();
// Source 3 (slot 2): rendered at most once a frame, also when a mode fetches
// it as its map besides input B (through fader_hooks.source3, which the
// mixer's set-up points here).
uint32_t* mix_input_source3();
uint32_t* mix_input_work();
uint32_t* mix_input_master();
uint32_t* mix_input_out();

// This frame's mode name and parameter text of each fader: its current mode,
// or the ring row its playing sequence chose (composer, mode sequences).
extern fader_mode_text mix_frame_mode[3];

// Step 17 of the frame: mix 1, mix 2, the monitor renders, mix 3.
void mix_chain_run();
// Step 27: the master layer over frame_out after time distortion, when
// master_last is on and fader 3's moved value is not 0.
void mix_late_master();
