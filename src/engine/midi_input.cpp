// MIDI input: the driver thread's callback and the engine thread's ring.
#include "engine/midi_input.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "control/launchpad.h"
#include "control/midi_control.h"
#include "core/config_store.h"
#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "core/log.h"
#include "engine/program_entry.h"
#include "engine/midi_output.h"
#include "platform/platform.h"

namespace {

// The message for the GUI, guarded by midi_ring_mutex.
midi_gui_message gui_pending{};

}  // namespace

void midi_in_callback(uintptr_t handle, uint32_t msg, uintptr_t instance, uintptr_t param1, uintptr_t param2) {
  (void)handle;
  (void)param2;
  // Open, close, long (system exclusive) and error notifications carry no
  // controller message.
  if (msg != MIM_DATA && msg != MIM_MOREDATA) return;
  // The setup screen runs no key commands: its MIDI learn works whatever the
  // configuration says of `interactive`.
  if (midi_in_enabled.load() == 0 || (!setup_screen_on.load() && !ini_has("interactive"))) {
    midi_in_enabled.store(0);
    return;
  }
  const uint8_t status = static_cast<uint8_t>(param1 & 0xFF);
  const uint8_t controller = static_cast<uint8_t>((param1 >> 8) & 0xFF);
  const uint8_t value = static_cast<uint8_t>((param1 >> 16) & 0x7F);
  const int32_t lp = launchpad_input_device.load();
  if (lp != -1 && lp == static_cast<int32_t>(instance)) {
    launchpad_event_set(status, controller, value);
    return;
  }
  const int32_t now = __atomic_load_n(&engine_now, __ATOMIC_RELAXED);
  std::lock_guard<std::mutex> g(midi_ring_mutex);
  const int32_t w = midi_event_ring.write_index.load(std::memory_order_relaxed);
  const int32_t r = midi_event_ring.read_index.load(std::memory_order_acquire);
  bool stored = false;
  if (w != r) {
    midi_event& newest = midi_event_ring.entries[w];
    if (newest.controller == controller) {
      if (newest.time / 20 == now / 20) {
        newest.value = value;
        stored = true;
      } else if (newest.value == value) {
        return;  // the same value again in a later step: dropped
      }
    }
  }
  if (!stored) {
    const int32_t next = (w + 1) % MIDI_RING_SIZE;
    // A full ring (1023 unread) keeps what it holds: advancing onto the read
    // index would make every unread entry look gone.
    if (next == r) {
      midi_ring_dropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    midi_event_ring.entries[next] = {now, controller, value, static_cast<uint8_t>(instance & 0xFF)};
    midi_event_ring.write_index.store(next, std::memory_order_release);
  }
  if (engine_settings.gui_on_display) {
    gui_pending.kind = 5;
    gui_pending.controller = controller;
    gui_pending.value = value;
    gui_pending.fresh = 1;
  }
  char text[8];
  snprintf(text, sizeof text, "%x - %x", controller, value);
  memmove(midi_monitor.history[0], midi_monitor.history[1], sizeof midi_monitor.history - sizeof midi_monitor.history[0]);
  memcpy(midi_monitor.history[5], text, sizeof text);
  midi_monitor.newest_time = platform_ticks_ms();
  midi_monitor.message_count++;
  midi_monitor_row row{};
  memcpy(row.text, text, sizeof text);
  row.controller = controller;
  row.value = value;
  row.device = static_cast<uint8_t>(instance & 0xFF);
  row.time = now;
  row.flag = 0;
  if (midi_monitor.row_count < MIDI_MONITOR_ROWS) {
    midi_monitor.rows[midi_monitor.row_count++] = row;
  } else {
    memmove(&midi_monitor.rows[0], &midi_monitor.rows[1], sizeof(midi_monitor_row) * (MIDI_MONITOR_ROWS - 1));
    midi_monitor.rows[MIDI_MONITOR_ROWS - 1] = row;
  }
}

bool midi_gui_take(midi_gui_message* out) {
  std::lock_guard<std::mutex> g(midi_ring_mutex);
  if (!gui_pending.fresh) return false;
  *out = gui_pending;
  gui_pending.fresh = 0;
  return true;
}

void midi_port_message(int port, const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0) return;
  const uintptr_t instance = static_cast<uintptr_t>(port);
  if (size > 3) {
    midi_in_callback(instance, MIM_LONGDATA, instance, 0, 0);
    return;
  }
  uintptr_t packed = 0;
  for (size_t i = 0; i < size; i++) packed |= static_cast<uintptr_t>(bytes[i]) << (8 * i);
  midi_in_callback(instance, MIM_DATA, instance, packed, 0);
}

int midi_inputs_open_all() {
  const int ports = platform_midi_port_count();
  if (ports < 0) return 0;
  midi_input_name_count = 0;
  for (int p = 0; p < ports && p < MIDI_DEVICE_NAME_MAX; p++) {
    if (platform_midi_port_name(p, midi_input_names[p], sizeof midi_input_names[p]) != 0) midi_input_names[p][0] = 0;
    midi_input_name_count = p + 1;
  }
  if (ports == 0) {
    log_line("> midi < no input device");
    return 0;
  }
  // The configured controller device, else every input; the launch pad's
  // device is opened too and its messages go to the launch pad.
  const bool chosen = ini_has("midi_control_device");
  const int control = ini_get_int_clamped("midi_control_device", 0, 15);
  const int launch = ini_has("midi_launch_device") ? ini_get_int_clamped("midi_launch_device", 0, 15) : -1;
  int opened = 0;
  for (int p = 0; p < ports; p++) {
    if (chosen && p != control && p != launch) continue;
    if (platform_midi_open_input(p, midi_port_message) == 0) {
      opened++;
      log_line("> midi < input %d: %s", p, p < MIDI_DEVICE_NAME_MAX ? midi_input_names[p] : "");
    }
  }
  if (launch >= 0 && launch < ports) {
    launchpad_input_device.store(launch);
    midi_launch_output_open(launch);
  }
  midi_inputs_open = static_cast<uint8_t>(opened > 255 ? 255 : opened);
  return opened;
}

void midi_inputs_close_all() {
  platform_midi_close_inputs();
  midi_inputs_open = 0;
}
