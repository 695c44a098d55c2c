// What the post-effect code asks of or tells the layers above it. The GUI and
// the control layer fill the table at start-up; an entry stays null while
// nobody listens (no GUI, no MIDI map), and the caller then does without.
#pragma once
#include <cstdint>

struct pfx_hooks_table {
  // The GUI writes the pipeline board's default positions into the edit block.
  void (*grid_layout)();
  // The GUI's panels take their limits from the picture choice list again.
  void (*panel_limits_update)();
  // The MIDI control map: the value 0..127 of the named control when it fires
  // for the message being handled, else -1.
  int32_t (*midi_value)(const char* name);
};
inline pfx_hooks_table pfx_hooks{};
