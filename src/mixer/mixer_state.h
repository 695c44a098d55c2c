// The mixer's state: input target, fader values with their generators, the
// table of recorded mixer variables, and the keyboard commands.
#pragma once
#include <cstdint>

// Slot(s) that receive keyboard and MIDI input: 0..3 one slot, 4 slots 0 and
// 1, 8 the tool slot, 5..7 none.
extern int32_t control_target;

struct mixer_var {
  const char* name;   // null ends the table
  int32_t* value;
  int32_t last;       // last recorded value
  int32_t min;
  int32_t max;
};
extern mixer_var mixer_var_table[];

// Fader 1 and fader 2 (0..255), the first two rows of mixer_var_table.
extern int32_t cross_fade;
extern int32_t cross_fade2;

void faders_step();
void fader_values_swap();
void key_command();
void fader_param_edit(int target);
void mixer_init();
void mixer_reset();
