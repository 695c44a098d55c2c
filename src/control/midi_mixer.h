// The MIDI mixer controls: 72 named controls that set fader values, master
// stage levels, fader options and generators, and raise snapshot, recording,
// monoscope and timeline requests; and the pointer edits of the mix views.
#pragma once
#include <cstdint>

// Master volume in percent, 0..100: set by its control, drives no sound.
extern int32_t master_volume;

constexpr int MIDI_MIXER_CONTROLS = 72;
// The control names in the order they are applied.
const char* midi_mixer_control_name(int index);
// The MIDI mixer controls of the message being handled, and the GUI's
// mix-view pointer edits (view 1, 2, 0: faders 1, 2, 3).
void midi_mixer_apply();
void fader_param_edit(int target);

// The two questions the controls ask of the MIDI layer about the message
// being handled: whether a named control is mapped to its controller, and
// that control's value 0..127 (-1 when not). Tests give their own; null
// restores midi_control_enabled and midi_control_value.
using midi_enabled_fn = int (*)(const char* name);
using midi_value_fn = int32_t (*)(const char* name);
void midi_mixer_queries_set(midi_enabled_fn enabled, midi_value_fn value);
