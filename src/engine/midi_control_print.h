// Diagnostic drawing of the MIDI control map: one text line per control.
#pragma once
#include <cstddef>
#include <cstdint>

#include "control/midi_map.h"

// "name controller enabled" for one row of the map.
void midi_control_line(char* out, size_t cap, const midi_control_row& row);
// Draws every row of midi_control_table into a frame, 8 pixels per row.
void midi_control_print(uint32_t* target);
