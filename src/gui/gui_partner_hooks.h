// TEMPORARY: the touch pad's present byte, until MIDI control's touch-pad
// state carries it.
#pragma once
#include <cstdint>

// Non-zero once the MIDI mapper set-up has switched the touch pad on.
uint8_t gui_touchpad_present();
