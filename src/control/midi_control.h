// The MIDI control layer: decoding of waiting input messages, the controller
// map, the launch pad, and the device names found when the devices were
// enumerated.
#pragma once
#include <atomic>
#include <cstdint>

void midi_input_process();
void midi_mapper_init();

struct midi_control_row {
  const char* name;      // null ends the table
  uint8_t controller;
  uint8_t assigned;
};
extern midi_control_row midi_control_table[];

// Device names as enumerated (filled by the layer that opens the devices).
constexpr int MIDI_DEVICE_NAME_MAX = 16;
extern char midi_input_names[MIDI_DEVICE_NAME_MAX][64];
extern int32_t midi_input_name_count;
extern char midi_output_names[MIDI_DEVICE_NAME_MAX][64];
extern int32_t midi_output_name_count;

// Launch pad.
extern std::atomic<uint8_t> launchpad_led_refresh_request;
void launchpad_leds_refresh();
void launchpad_leds_off();
void launchpad_event_set(uint8_t status, uint8_t data1, uint8_t data2);

// Touch pad: an x and a y axis (0..127) that can steer one slot's post-effect
// parameters (selectors 76 and 77).
struct touchpad_record {
  uint8_t on;
  uint8_t x, y;
  int32_t param_slot;  // -1 none
};
extern touchpad_record touchpad_state;
// 0 when the selector is neither 76 nor 77; otherwise 1, and while the pad is
// on and steers this slot, *level = min + axis x (max - min) / 127.
int touchpad_param_value(int slot, int32_t* level, int selector, int32_t min, int32_t max);
// A named control with a controller assigned that carries a new value in the
// current input record; its value 0..127 (-1 when not).
int midi_control_enabled(const char* name);
int32_t midi_control_value(const char* name);
