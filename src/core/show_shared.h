// Show state that the control layer writes and layers below it read or
// raise: the MIDI touch pad's record (post-effect parameters follow it) and
// the snapshot requests the engine tick serves. Defined here (inline), so no
// layer's object file has to be linked in for another to see them.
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
inline touchpad_record touchpad_state = {0, 0, 0, 0, 0, 0, -1, -1};

// 0 for selectors other than 76 (pad x) and 77 (pad y); otherwise 1, and while
// the pad is on and follows this slot, *level = min + axis x (max - min) / 127.
inline int touchpad_param_value(int slot, int32_t* level, int selector, int32_t min, int32_t max) {
  if (selector != 76 && selector != 77) return 0;
  const touchpad_record& t = touchpad_state;
  if (t.on && t.param_row == slot) {
    const int32_t axis = selector == 76 ? t.x : t.y;
    *level = min + static_cast<int32_t>((static_cast<int64_t>(max) - min) * axis / 127);
  }
  return 1;
}

// A screen snapshot and a state snapshot asked for; served and cleared by the
// engine tick's snapshot step.
inline uint8_t screen_snapshot_request = 0;
inline uint8_t state_snapshot_request = 0;
