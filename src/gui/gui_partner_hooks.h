// TEMPORARY: partner values the GUI items read, until the post-effects module
// and the MIDI touch pad provide them.
#pragma once
#include <cstdint>

// Set when the configuration key posteffects_gens_all is present.
extern int posteffects_gens_all;
// Non-zero once the MIDI mapper set-up has switched the touch pad on.
uint8_t gui_touchpad_present();
// The hue wheel of 256 saturated colours (R, G, B) shared with the mixer.
extern const uint8_t hue_palette[256][3];
