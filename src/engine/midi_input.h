// MIDI input devices: the driver's callback, which puts controller messages
// into the ring of core/midi_ports.h, and the opening of the inputs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/midi_ports.h"

// Message types the driver reports; only data messages carry a controller.
enum : uint32_t { MIM_OPEN = 0x3C1, MIM_CLOSE = 0x3C2, MIM_DATA = 0x3C3, MIM_LONGDATA = 0x3C4,
                  MIM_ERROR = 0x3C5, MIM_LONGERROR = 0x3C6, MIM_MOREDATA = 0x3CC };

// The driver's delivery: msg is the message type, param1 the packed short
// message (status, data 1, data 2 in bits 0-7, 8-15, 16-23).
void midi_in_callback(uintptr_t handle, uint32_t msg, uintptr_t instance, uintptr_t param1, uintptr_t param2);
// One message's bytes from input port port (the platform's delivery), handed
// on as the driver's: up to three bytes packed as a data message, a longer
// one (system exclusive) as a long-data notice.
void midi_port_message(int port, const uint8_t* bytes, size_t size);

// The newest message for the GUI's input fields (kind 5), kept while a
// display shows the GUI; the engine thread takes it once per frame.
struct midi_gui_message {
  int32_t kind;
  uint8_t controller, value;
  uint8_t fresh;
};
bool midi_gui_take(midi_gui_message* out);

// Opens every MIDI input the configuration allows and registers the callback;
// without a sequencer or a device this reports once and returns 0.
int midi_inputs_open_all();
void midi_inputs_close_all();
