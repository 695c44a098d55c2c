// TEMPORARY FORM of the MIDI control layer, kept until show control is built:
// no controller map, no launch pad; waiting input messages are taken off the
// ring and dropped without being decoded.
#include "control/midi_control.h"

#include "core/midi_input.h"

midi_control_row midi_control_table[] = {{nullptr, 0, 0}};
char midi_input_names[MIDI_DEVICE_NAME_MAX][64];
int32_t midi_input_name_count = 0;
char midi_output_names[MIDI_DEVICE_NAME_MAX][64];
int32_t midi_output_name_count = 0;
std::atomic<uint8_t> launchpad_led_refresh_request{0};

void midi_input_process() {
  midi_event event;
  while (midi_ring_pop(&event)) {
  }
}
void midi_mapper_init() {}
void launchpad_leds_refresh() { launchpad_led_refresh_request = 0; }
void launchpad_leds_off() {}
void launchpad_event_set(uint8_t, uint8_t, uint8_t) {}

// The touch pad stays off until its MIDI messages are decoded, and no named
// control is ever enabled.
touchpad_record touchpad_state = {0, 0, 0, -1};
int touchpad_param_value(int slot, int32_t* level, int selector, int32_t min, int32_t max) {
  if (selector != 76 && selector != 77) return 0;
  if (touchpad_state.on && touchpad_state.param_slot == slot) {
    int32_t axis = selector == 76 ? touchpad_state.x : touchpad_state.y;
    *level = static_cast<int32_t>(min + static_cast<int64_t>(axis) * (max - min) / 127);
  }
  return 1;
}
int midi_control_enabled(const char*) { return 0; }
int32_t midi_control_value(const char*) { return -1; }
