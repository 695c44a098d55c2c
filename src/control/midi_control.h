// MIDI message handling: once a frame the waiting controller messages are
// recorded as `midi` records and handed to the control map, the relative
// knobs, the touch pad, the mixer's controls, the slots' sources and their
// post-effect chains; and the device names found when the devices were
// enumerated.
#pragma once
#include <cstddef>
#include <cstdint>

#include "control/midi_map.h"

void midi_input_process();
// Handles one controller message (the control tick and the executor's
// midiOFF, midi and midioff words); records nothing.
void midi_control_event(uint8_t controller, uint8_t value);
// The value text of the `midi` record of a message: control name (or the
// number), modifier words, "-" when a modifier is down, the value.
void midi_record_text(char* out, size_t cap, uint8_t controller, uint8_t value);
// Copies src into dst (capacity cap), each "%source%" replaced by the slot's
// short word; a text that does not fit is cut (logged). 0 when cut.
int slot_word_subst(char* dst, size_t cap, const char* src, int slot);
// Runs a script text once from the engine time, as `insert` does; name only
// labels log lines.
void midi_script_run(const char* text, const char* name);

// Device names as enumerated (filled by the layer that opens the devices).
constexpr int MIDI_DEVICE_NAME_MAX = 16;
extern char midi_input_names[MIDI_DEVICE_NAME_MAX][64];
extern int32_t midi_input_name_count;
extern char midi_output_names[MIDI_DEVICE_NAME_MAX][64];
extern int32_t midi_output_name_count;
