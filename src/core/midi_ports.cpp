/*
 * Keeps incoming controller events in a ring and the monitor record beside it, both guarded by
 * midi_ring_mutex, and sends short messages out through one function pointer guarded by out_mutex.
 * The ring is empty when its two indices are equal.
 */
#include "core/midi_ports.h"

#include <cstring>

midi_event_ring_t midi_event_ring;
midi_monitor_t midi_monitor;
std::atomic<int32_t> midi_in_enabled{1};
std::atomic<int32_t> launchpad_input_device{-1};
uint8_t midi_inputs_open = 0;
std::mutex midi_ring_mutex;
std::atomic<int32_t> midi_ring_dropped{0};

bool midi_ring_pop(midi_event* out) {
  std::lock_guard<std::mutex> g(midi_ring_mutex);
  int32_t r = midi_event_ring.read_index.load(std::memory_order_relaxed);
  int32_t w = midi_event_ring.write_index.load(std::memory_order_acquire);
  if (r == w) return false;
  // Steps before reading, so the first pop after midi_ring_reset returns entry 1, not entry 0;
  // index 1023 wraps to 0.
  r = (r + 1) % MIDI_RING_SIZE;
  *out = midi_event_ring.entries[r];
  midi_event_ring.read_index.store(r, std::memory_order_release);
  return true;
}

void midi_ring_drop_pending() {
  std::lock_guard<std::mutex> g(midi_ring_mutex);
  midi_event_ring.write_index.store(midi_event_ring.read_index.load());
}

void midi_ring_reset() {
  std::lock_guard<std::mutex> g(midi_ring_mutex);
  memset(midi_event_ring.entries, 0, sizeof midi_event_ring.entries);
  midi_event_ring.write_index.store(0);
  midi_event_ring.read_index.store(0);
  midi_ring_dropped.store(0);
}

// Reads and clears in one atomic step, so a drop counted meanwhile goes into this result or the
// next, never lost.
int32_t midi_ring_dropped_take() { return midi_ring_dropped.exchange(0, std::memory_order_relaxed); }

void midi_monitor_copy(midi_monitor_t* out) {
  std::lock_guard<std::mutex> g(midi_ring_mutex);
  memcpy(out, &midi_monitor, sizeof midi_monitor);
}

void midi_monitor_edit(void (*fn)(midi_monitor_t* monitor, void* arg), void* arg) {
  std::lock_guard<std::mutex> g(midi_ring_mutex);
  // fn runs with the mutex held and must not call the ring or monitor functions that lock it, or
  // the thread would block on itself.
  fn(&midi_monitor, arg);
}

namespace {

std::mutex out_mutex;
midi_short_sink_fn sink = nullptr;
midi_short_sink_fn device_out = nullptr;

}  // namespace

void midi_short_out(uint32_t packed) {
  std::lock_guard<std::mutex> g(out_mutex);
  // A sink replaces the device output completely; with neither set the message is discarded.
  if (sink) {
    sink(packed);
    return;
  }
  if (device_out) device_out(packed);
}

midi_short_sink_fn midi_short_out_set_sink(midi_short_sink_fn fn) {
  std::lock_guard<std::mutex> g(out_mutex);
  midi_short_sink_fn previous = sink;
  sink = fn;
  return previous;
}

void midi_short_out_set_device(midi_short_sink_fn device) {
  std::lock_guard<std::mutex> g(out_mutex);
  // Waits for a send in progress, so after this returns the former device function is no longer
  // being called.
  device_out = device;
}
