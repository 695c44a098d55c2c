/*
 * Opens and closes the output port for the launch pad and connects it to the core's short-message
 * sender. Opening refreshes the list of output names, chooses a port and installs device_send only
 * after that port has opened. Closing removes the sender before the port, under the same mutex.
 */
#include "engine/midi_output.h"

#include <cstring>
#include <mutex>

#include "control/midi_control.h"
#include "core/config_store.h"
#include "core/log.h"
#include "platform/platform.h"

namespace {

// Guards the launch pad output's opening and closing.
std::mutex out_mutex;
bool output_open = false;
// Stays set once the message is logged, so repeated failures log it once.
bool missing_reported = false;

// Unpacks the lowest byte first: 0x7F3C90 is sent as 0x90, 0x3C, 0x7F.
void device_send(uint32_t packed) {
  platform_midi_send_short(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF);
}

}  // namespace

int midi_launch_output_open(int launch_input) {
  std::lock_guard<std::mutex> g(out_mutex);
  const int outputs = platform_midi_output_count();
  midi_output_name_count = 0;
  for (int p = 0; p < outputs && p < MIDI_DEVICE_NAME_MAX; p++) {
    if (platform_midi_output_name(p, midi_output_names[p], sizeof midi_output_names[p]) != 0)
      midi_output_names[p][0] = 0;
    midi_output_name_count = p + 1;
  }
  int port = -1;
  // A configured port takes precedence over the name search, even if it then fails to open.
  if (ini_has("midi_launch_device_out")) {
    port = ini_get_int_clamped("midi_launch_device_out", 0, 15);
  } else if (launch_input >= 0 && launch_input < midi_input_name_count) {
    // The first output with the input's exact name wins, so midi_input_names must be filled before
    // this; an empty input name matches nothing.
    for (int p = 0; p < midi_output_name_count; p++)
      if (midi_input_names[launch_input][0] && strcmp(midi_output_names[p], midi_input_names[launch_input]) == 0) {
        port = p;
        break;
      }
  }
  if (port < 0 || port >= outputs || platform_midi_open_output(port) != 0) {
    if (!missing_reported) log_line("> midi < no launch pad output, its LEDs stay dark");
    missing_reported = true;
    return 0;
  }
  output_open = true;
  midi_short_out_set_device(device_send);
  log_line("> midi < launch pad output %d: %s", port, port < MIDI_DEVICE_NAME_MAX ? midi_output_names[port] : "");
  return 1;
}

void midi_launch_output_close() {
  std::lock_guard<std::mutex> g(out_mutex);
  // No message goes out once the device pointer is gone (the core's lock
  // waits for one being sent).
  midi_short_out_set_device(nullptr);
  if (output_open) platform_midi_close_output();
  output_open = false;
}
