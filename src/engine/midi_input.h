// MIDI controller messages arrive on the MIDI driver's thread and wait in a
// single-writer, single-reader ring for the engine thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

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

// Message types the driver reports; only data messages carry a controller.
enum : uint32_t { MIM_OPEN = 0x3C1, MIM_CLOSE = 0x3C2, MIM_DATA = 0x3C3, MIM_LONGDATA = 0x3C4,
                  MIM_ERROR = 0x3C5, MIM_LONGERROR = 0x3C6, MIM_MOREDATA = 0x3CC };

// The driver's delivery: msg is the message type, param1 the packed short
// message (status, data 1, data 2 in bits 0-7, 8-15, 16-23).
void midi_in_callback(uintptr_t handle, uint32_t msg, uintptr_t instance, uintptr_t param1, uintptr_t param2);
// One message's bytes from input port port (the platform's delivery), handed
// on as the driver's: up to three bytes packed as a data message, a longer
// one (system exclusive) as a long-data notice.
void midi_port_message(int port, const uint8_t* bytes, size_t size);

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

// The newest message for the GUI's input fields (kind 5), kept while a
// display shows the GUI; the engine thread takes it once per frame.
struct midi_gui_message {
  int32_t kind;
  uint8_t controller, value;
  uint8_t fresh;
};
bool midi_gui_take(midi_gui_message* out);

// Opens every MIDI input the configuration allows and registers the callback;
// without a sequencer or a device this reports once and returns 0.
int midi_inputs_open_all();
void midi_inputs_close_all();
// The number of open MIDI inputs (0 none).
extern uint8_t midi_inputs_open;
