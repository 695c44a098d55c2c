// What a mix mode's call sees besides its context: the functions through
// which it fetches its two pictures, the frame that holds its result, and the
// served fader's settings loaded into fader 1's fields around the call. The
// mixer's chain sets them before each call; a test sets its own.
#pragma once
#include <cstdint>

using mix_input_fn = uint32_t* (*)();

// The two inputs of the current mix; a mode calls each at most once.
extern mix_input_fn mix_input_a;
extern mix_input_fn mix_input_b;
// The frame that holds the current mix's result: &frame_work for mixes 1 to 3,
// &frame_out for the late master mix. A mode that exchanges or copies its
// result does so with *mix_target.
extern uint32_t** mix_target;

// Loads the options of fader index 0..2 (fader 1..3, as fader_opt[]) into
// the fields the modes read (fader_map, fader_map_3rd, fader_opt[0]'s outline,
// outline_fade, outline_fade_dir, rotate, rotate_offset, fader_key_level and
// outline_color row 0), keeping fader 1's own values; restore puts them back
// (outline_color row 0 keeps the loaded colour until the next outline step).
// A second load before the restore keeps the first saved values.
void fader_settings_load(int fader);
void fader_settings_restore();
