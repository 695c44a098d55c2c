// The MIDI control map: 99 named controls, each given one controller number
// by the configuration at start-up, the queries every layer asks by name, the
// four relative-knob blocks, and the one-time set-up of the MIDI layer.
#pragma once
#include <cstdint>

struct midi_control_row {
  const char* name;  // null ends the table; also the control's configuration key
  uint8_t controller;
  uint8_t enabled;   // 1 when the configuration held the key at start-up
};
constexpr int MIDI_CONTROL_COUNT = 99;
extern midi_control_row midi_control_table[MIDI_CONTROL_COUNT + 1];

// Eight consecutive controllers from `start` turn the knobs of one slot
// (blocks 0..3 = slots 0..3).
struct midi_relative_block {
  uint8_t start;
  uint8_t active;
};
extern midi_relative_block midi_relative_blocks[4];

// The queries fire only while the message of the control's controller is
// being handled (the first row of that exact name decides).
int midi_control_enabled(const char* name);
int32_t midi_control_value(const char* name);  // -1 when not firing
// Nothing calls this yet; the show keeps it.
void midi_control_value16(const char* name, int32_t* target);
// Nothing calls this yet; the show keeps it.
void midi_control_value255(const char* name, int32_t* target);
// Nothing calls this yet; the show keeps it.
void midi_control_scaled(const char* name, int32_t* target, int32_t min, int32_t max);
// Nothing calls this yet; the show keeps it.
void midi_control_toggle(const char* name, int32_t* target);
// Nothing calls this yet; the show keeps it.
void midi_control_toggle_byte(const char* name, uint8_t* target);
// The first row of that exact name, null when none: callers asking the same
// names for every message resolve them once, then test the row.
const midi_control_row* midi_control_row_of(const char* name);
// Whether the row's control fires for the message being handled (what the
// queries above test first); false for null.
bool midi_control_row_fires(const midi_control_row* row);
// The configured controller of the first row of that name, fired or not;
// -1 for a name that no row carries.
int midi_control_number(const char* name);
// The name of the first row whose controller is c (enabled or not), null
// when none.
const char* midi_control_name_of(uint8_t controller);

// The storing step of one controller message: knob flags cleared, the value
// stored and marked received, relative blocks tested. Returns 1 when a
// relative block took the message.
int midi_control_store(uint8_t controller, uint8_t value);
// Ends the handling of the message: its received mark is cleared.
void midi_control_release(uint8_t controller);

// The one-time set-up: empties the input ring, fills the map from the
// configuration, clears the touch pad and the relative blocks and, with a
// launch pad assigned, sets the launch pad up and loads its list.
void midi_mapper_init();
