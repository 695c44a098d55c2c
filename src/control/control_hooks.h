// What the control layer tells the GUI. The GUI fills the table at start-up;
// an entry stays null while there is no GUI, and nothing needs drawing then.
#pragma once

struct control_hooks_table {
  // The COMBO panel's grid is drawn again (the stored combos changed).
  void (*combo_grid_redraw)();
  // A combo was saved: the COMBO panel's grid, its page label and the emptied
  // name entry are drawn again.
  void (*combo_saved)();
  // The PRESETS window's grid is drawn again (a preset's icon changed).
  void (*presets_grid_redraw)();
  // A launch-pad pad chose the preset of this name (the PRESETS window in
  // timeline mode adds a timeline row for it).
  void (*preset_picked)(const char* name);
};
inline control_hooks_table control_hooks{};

// Fills the hook tables of the layers below (the mixer's script reader, the
// post-effects' MIDI control values) with the control layer's answers; the
// engine's start-up does it.
void control_hooks_install();
