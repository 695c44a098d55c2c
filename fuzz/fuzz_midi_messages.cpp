// MIDI input: arbitrary 3-byte messages from a controller input and from an
// assigned launch pad, through the driver callback, the ring, the per-frame
// handling and the launch pad's pages, with a capture in place of the LEDs.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "control/launchpad.h"
#include "control/midi_control.h"
#include "core/records.h"
#include "core/config_store.h"
#include "engine/engine_setup.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "engine/midi_input.h"
#include "engine/midi_output.h"

namespace {
uint32_t led_messages = 0;
void count_sink(uint32_t) { led_messages++; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    log_set_stderr(false);
    log_stopped = 1;
    ini_clear();
    for (const char* l : {"interactive", "midi_touchpad_on", "midi_touchpad_x=1", "midi_touchpad_y=2",
                          "midi_touchpad_onoff=3", "midi_touchpad_but5=4", "midi_touchpad_but9=5",
                          "midi_relative_source2=16", "midi_mixer_xfade=7"})
      ini_add_line(l);
    engine_settings.norecord = 1;
    midi_short_out_set_sink(count_sink);
    launchpad_input_device = 1;
    midi_mapper_init();
    return true;
  }();
  (void)ready;
  if (size > 3 * 4096) return 0;
  midi_in_enabled = 1;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uintptr_t packed = data[i + 1] | (uintptr_t(data[i + 2]) << 8) | (uintptr_t(data[i + 3]) << 16);
    // The first byte picks the input (0 a controller, 1 the launch pad), a
    // frame boundary and the time step.
    midi_in_callback(0, MIM_DATA, data[i] & 1, packed, 0);
    engine_now += (data[i] >> 1) & 31;
    if (data[i] & 0x80) {
      midi_input_process();
      if (launchpad_state.refresh_request.load()) launchpad_leds_refresh();
    }
  }
  midi_input_process();
  if (launchpad_state.page.load() > 7) __builtin_trap();
  for (auto& s : launchpad_state.scene)
    if (s.load() > 7) __builtin_trap();
  return 0;
}
