// MIDI short messages out (the launch pad's LEDs): one path behind one lock,
// since the engine and main threads both send.
#pragma once
#include <cstdint>

// status + 256 x data1 + 65536 x data2.
inline uint32_t midi_pack(uint32_t status, uint32_t data1, uint32_t data2) {
  return (status & 0xFF) | ((data1 & 0xFF) << 8) | ((data2 & 0xFF) << 16);
}
void midi_short_out(uint32_t packed);

// Where the messages go; tests swap in a capture. Null restores the device
// output. Returns the previous sink.
using midi_short_sink_fn = void (*)(uint32_t packed);
midi_short_sink_fn midi_short_out_set_sink(midi_short_sink_fn sink);

// Opens the launch pad's output: midi_launch_device_out (0-15), else the
// output port named like the launch pad's input. Without one the LEDs stay
// dark (logged once). 1 when an output is open.
int midi_launch_output_open(int launch_input);
void midi_launch_output_close();
