/*
 * Draws the MIDI control map as text, formatting each row into a buffer that is reused for the
 * next one.
 */
#include "engine/midi_control_print.h"

#include <cstdio>

#include "draw/gui_fonts.h"

void midi_control_line(char* out, size_t cap, const midi_control_row& row) {
  snprintf(out, cap, "%s %d %d", row.name, row.controller, row.enabled);
}

void midi_control_print(uint32_t* target) {
  char line[256];
  // A row with a null name ends the table.
  for (int i = 0; midi_control_table[i].name; i++) {
    midi_control_line(line, sizeof line, midi_control_table[i]);
    font_draw_glyph_b(target, 0, 8 * i, 0, "%s", line);
  }
}
