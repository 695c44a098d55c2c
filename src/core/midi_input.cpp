// MIDI input: the driver thread's callback and the engine thread's ring.
#include "core/midi_input.h"

#include <cstring>

midi_event_ring_t midi_event_ring;
midi_monitor_t midi_monitor;
std::atomic<int32_t> midi_in_enabled{1};
std::atomic<int32_t> launchpad_input_device{-1};
uint8_t midi_inputs_open = 0;

void midi_in_callback(uintptr_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {}

bool midi_ring_pop(midi_event* out) {
  // The read index names the last entry taken, so it steps on before the read: with read 1023 and
  // write 0, entry 0 is returned. The release store comes after the copy, so a writer that sees
  // the new index knows the slot is finished with.
  int32_t r = midi_event_ring.read_index.load(std::memory_order_relaxed);
  int32_t w = midi_event_ring.write_index.load(std::memory_order_acquire);
  if (r == w) return false;
  r = (r + 1) % MIDI_RING_SIZE;
  *out = midi_event_ring.entries[r];
  midi_event_ring.read_index.store(r, std::memory_order_release);
  return true;
}

void midi_ring_drop_pending() {
  midi_event_ring.write_index.store(midi_event_ring.read_index.load());
}

void midi_monitor_copy(midi_monitor_t* out) { memcpy(out, &midi_monitor, sizeof midi_monitor); }

// Opens no device and leaves midi_inputs_open as it is.
int midi_inputs_open_all() { return 0; }
void midi_inputs_close_all() {}
