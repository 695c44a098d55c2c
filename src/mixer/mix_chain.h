// The mix chain: which of the three fader mixes run in a frame, the fader set
// the mix modes read, and the input functions through which a mode fetches
// its two pictures (rendering the layers on first need without workers).
#pragma once
#include <cstdint>

#include "core/mixer_state.h"

using mix_input_fn = uint32_t* (*)();

// The two inputs of the current mix; a mode calls each at most once.
extern mix_input_fn mix_input_a;
extern mix_input_fn mix_input_b;
// The frame that holds the current mix's result: &frame_work for mixes 1 to 3,
// &frame_out for the late master mix. A mode that exchanges or copies its
// result does so with *mix_target.
extern uint32_t** mix_target;

uint32_t* mix_input_source1();
uint32_t* mix_input_source2();
uint32_t* mix_input_mix1();
// Source 3 (slot 2): rendered at most once a frame, also when a mode fetches
// it as its map besides input B.
uint32_t* mix_input_source3();
uint32_t* mix_input_work();
uint32_t* mix_input_master();
uint32_t* mix_input_out();

// Loads the options of fader index 0..2 (fader 1..3, as fader_opt[]) into
// the fields the modes read (fader_map, fader_map_3rd, fader_opt[0]'s outline,
// outline_fade, outline_fade_dir, rotate, rotate_offset, fader_key_level and
// outline_color row 0), keeping fader 1's own values; restore puts them back
// (outline_color row 0 keeps the loaded colour until the next outline step).
// A second load before the restore keeps the first saved values.
void fader_settings_load(int fader);
void fader_settings_restore();

// This frame's mode name and parameter text of each fader: its current mode,
// or the ring row its playing sequence chose (composer, mode sequences).
extern fader_mode_text mix_frame_mode[3];

// Step 17 of the frame: mix 1, mix 2, the monitor renders, mix 3.
void mix_chain_run();
// Step 27: the master layer over frame_out after time distortion, when
// master_last is on and fader 3's moved value is not 0.
void mix_late_master();
