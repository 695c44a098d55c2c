// TEMPORARY: calls into the mixer, post-effect chains, MIDI control and
// launcher that are being built elsewhere, declared as their owners name
// them. The weak forms in pending_partners.cpp stand in until the owners land.
#pragma once
#include <cstdint>

// MIDI control.
int midi_control_number(const char* name);
void midi_control_event(uint8_t controller, uint8_t value);
// Launcher banks.
void launcher_select_name(const char* name);
void launcher_selection_set(const char* text);
// Filing a snapshot in the launcher and on the launch pad.
void launchpad_record_reload(const char* name);
void launchpad_record_add(const char* name);
void launcher_add_preset(const char* name, int replace);
