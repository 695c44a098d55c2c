// The MIDI touch pad: an x/y surface with an on/off control and twelve mode
// buttons, read through the named controls of the MIDI control map. Its modes
// drive mixer variables, the GUI pointer, or one slot (the source reads the pad
// itself, or post-effect parameters with selector 76/77 follow it).
#pragma once
#include <cstdint>

// The pad's record (touchpad_state) and the parameter rule the post-effects
// ask (touchpad_param_value) are in the show record.
#include "core/show_shared.h"

// Cleared record, no slot targeted (the set-up).
void touchpad_reset();
// present, mode 1, no pending button.
void touchpad_switch_on();
// The touch-pad step of one controller message.
void touchpad_step();
// 1 while the pad is on and its source target is this slot.
int touchpad_targets_row(int slot);
