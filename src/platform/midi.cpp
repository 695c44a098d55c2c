// MIDI inputs through the ALSA sequencer.
#include "platform/platform.h"

int platform_midi_open_inputs(const char*) { return -1; }
void platform_midi_close_inputs() {}
int platform_midi_input_count() { return 0; }
