// The launch pad's MIDI output device; the messages go out through
// midi_short_out of core/midi_ports.h.
#pragma once
#include <cstdint>

#include "core/midi_ports.h"

// Opens the launch pad's output: midi_launch_device_out (0-15), else the
// output port named like the launch pad's input. Without one the LEDs stay
// dark (logged once). 1 when an output is open.
int midi_launch_output_open(int launch_input);
void midi_launch_output_close();
