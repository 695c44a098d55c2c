// What the layers below the engine ask of the devices the engine owns (sound
// slots, MIDI inputs, displays). The engine's start-up fills the table
// (engine_hooks_install); an entry left null means no engine runs (tests,
// tools), and the caller then does nothing.
#pragma once
#include <cstdint>

struct device_hooks_t {
  // Sound slots: a load begun (answers 1 when the file cannot be had) and
  // finished once the slot is wanted (0 when it plays, 1 on failure).
  int (*sound_load_start)(int slot, const char* path);
  int (*sound_load_finish)(int slot);
  void (*sound_play)(int slot);
  void (*sound_stop)(int slot);
  void (*sound_seek)(int slot, double seconds);
  // Opens every MIDI input the configuration allows (answers the number
  // opened); closes them all.
  int (*midi_inputs_open_all)();
  void (*midi_inputs_close_all)();
  // Releases the output, makes every display and the output again.
  void (*displays_rebuild)();
  // The GUI display copies these pixels (packed rows of width) instead of
  // frame_out; null pixels go back to frame_out.
  void (*gui_display_set_surface)(const uint32_t* pixels, int32_t width, int32_t height);
};
extern device_hooks_t device_hooks;
