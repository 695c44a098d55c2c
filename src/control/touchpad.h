// The MIDI touch pad: an x/y surface with an on/off control and twelve mode
// buttons, read through the named controls of the MIDI control map. Its modes
// drive mixer variables, the GUI pointer, or one slot (the source reads the pad
// itself, or post-effect parameters with selector 76/77 follow it).
#pragma once
#include <cstdint>

struct touchpad_record {
  uint8_t present;         // the configuration held midi_touchpad_on
  uint8_t on;              // switched by midi_touchpad_onoff
  uint8_t pending_button;  // 1..12 pressed and not yet applied, 0 none
  uint8_t mode;            // 0..13
  uint8_t x, y;            // pad position 0..127 in modes 10..13
  int32_t direct_row;      // slot whose source reads the pad, -1 none
  int32_t param_row;       // slot whose selector-76/77 parameters follow, -1 none
};
// Written by the engine thread's touch-pad step only; render workers read it.
extern touchpad_record touchpad_state;

// Cleared record, no slot targeted (the set-up).
void touchpad_reset();
// present, mode 1, no pending button.
void touchpad_switch_on();
// The touch-pad step of one controller message.
void touchpad_step();
// 1 while the pad is on and its source target is this slot.
int touchpad_targets_row(int slot);
// 0 for selectors other than 76 (pad x) and 77 (pad y); otherwise 1, and while
// the pad is on and follows this slot, *level = min + axis x (max - min) / 127.
int touchpad_param_value(int slot, int32_t* level, int selector, int32_t min, int32_t max);
