// MIDI state every layer reads: controller messages arrive on the MIDI
// driver's thread and wait in a single-writer, single-reader ring for the
// engine thread; the monitor keeps the newest messages for the GUI; short
// messages out (the launch pad's LEDs) take one path behind one lock, since
// the engine and main threads both send. The devices are the engine's.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

struct midi_event {
  int32_t time;        // engine milliseconds
  uint8_t controller;
  uint8_t value;
  uint8_t device;
};

constexpr int MIDI_RING_SIZE = 1024;
struct midi_event_ring_t {
  midi_event entries[MIDI_RING_SIZE];
  std::atomic<int32_t> write_index;
  std::atomic<int32_t> read_index;
};

struct midi_monitor_row {
  char text[8];
  uint8_t controller, value, device;
  int32_t time;
  uint8_t flag;
  char name[136];  // the setup screen's name of the control, moves with the row
};

constexpr int MIDI_MONITOR_ROWS = 73;
struct midi_monitor_t {
  char history[6][8];     // the six newest message texts, oldest first
  int64_t newest_time;    // system milliseconds of the newest message
  int32_t message_count;
  midi_monitor_row rows[MIDI_MONITOR_ROWS];
  uint8_t row_count;
};

extern midi_event_ring_t midi_event_ring;
extern midi_monitor_t midi_monitor;
extern std::atomic<int32_t> midi_in_enabled;
extern std::atomic<int32_t> launchpad_input_device;

extern uint8_t midi_inputs_open;  // the number of open MIDI inputs (0 none)

// Guards the ring entries, the monitor and the engine's pending GUI message:
// the driver's thread writes them while the engine thread reads.
extern std::mutex midi_ring_mutex;
// Messages refused by a full ring since the last midi_ring_dropped_take.
extern std::atomic<int32_t> midi_ring_dropped;

// Reader side: the next pending entry; false when the ring is empty.
bool midi_ring_pop(midi_event* out);
// Drops every pending message (the setup screen's loop).
void midi_ring_drop_pending();
// Empties the ring: every entry and both indices zero (the MIDI set-up).
void midi_ring_reset();
// Messages refused by a full ring since the last call.
int32_t midi_ring_dropped_take();
// Takes a consistent copy of the monitor record (GUI readers).
void midi_monitor_copy(midi_monitor_t* out);
// Runs fn on the monitor record while no message can change it.
void midi_monitor_edit(void (*fn)(midi_monitor_t* monitor, void* arg), void* arg);

// status + 256 x data1 + 65536 x data2.
inline uint32_t midi_pack(uint32_t status, uint32_t data1, uint32_t data2) {
  return (status & 0xFF) | ((data1 & 0xFF) << 8) | ((data2 & 0xFF) << 16);
}
void midi_short_out(uint32_t packed);

// Where the messages go; tests swap in a capture. Null restores the device
// output. Returns the previous sink.
using midi_short_sink_fn = void (*)(uint32_t packed);
midi_short_sink_fn midi_short_out_set_sink(midi_short_sink_fn sink);
// The device output the engine installs once the launch pad's output is open
// (null: none, the messages are dropped). Used while no sink is set.
void midi_short_out_set_device(midi_short_sink_fn device);
