/*
 * Holds the live mixer settings in one record and gives a named, ranged view of part of it through
 * mixer_var_table. Each table row points straight into mixer_state, so there is no second copy to
 * keep in step: code that writes a field and a command that sets it by name change the same
 * integer. mixer_var_set_text finds the row, chooses how to read the text from the row's range or
 * address, writes through the pointer and then updates the row's last value. The range is applied
 * to text only; direct writes to the record are not checked here.
 */
#include "core/mixer_state.h"

#include <cstring>

#include "core/text_fields.h"

mixer_state_record mixer_state;
int32_t control_target = 0;

namespace {

// A short name for the table rows; being a reference, it makes &m.blur the address of the field in
// the live record.
mixer_state_record& m = mixer_state;

// Gives one generator five rows, named by joining the prefix to fixed endings: "mouse_gen" yields
// mouse_gen, mouse_gen_rand, mouse_gen_sin, mouse_gen_freq and mouse_gen_hold. The prefix must be
// a string literal for the joining to work.
#define GEN_ROWS(prefix, g)                                   \
  {prefix, &g.enable, -1, 0, 1}, {prefix "_rand", &g.rnd, -1, 0, 127}, \
  {prefix "_sin", &g.sin, -1, 0, 127}, {prefix "_freq", &g.frq, -1, 0, 127}, \
  {prefix "_hold", &g.dly, -1, 0, 127}

// The row shift keeps its start and position below the frame height and
// width, and Shift+Delete takes a rotation speed to 255: the ranges hold what
// the recorder writes, so a replay restores it.
#define FADER_ROWS(prefix, o)                                             \
  {prefix "_invert", &o.invert, -1, 0, 1}, {prefix "_outline", &o.outline, -1, 0, 1},   \
  {prefix "_outline_fade", &o.outline_fade, -1, 0, 1},                     \
  {prefix "_outline_fade_dir", &o.outline_fade_dir, -1, -1, 1},            \
  {prefix "_rotate", &o.rotate, -1, 0, 1}, {prefix "_rotate_add", &o.rotate_add, -1, 0, 255}, \
  {prefix "_rotate_dir", &o.rotate_dir, -1, -1, 1}, {prefix "_seq_play", &o.seq_play, -1, 0, 1}, \
  {prefix "_seq_delay", &o.seq_delay, -1, 0, 127}

}  // namespace

// The columns are name, field, last, min and max. A new row needs MIXER_VAR_COUNT raised with it:
// too many rows do not compile, while too few leave zeroed rows at the end, whose null name also
// stops a search. The range is more than a limit, since mixer_var_set_text treats 0..1 as a switch
// and -1..1 as a direction; changing it changes which words the variable accepts.
mixer_var mixer_var_table[MIXER_VAR_COUNT + 1] = {
    {"cross_fade", &m.cross_fade, -1, 0, 255},
    {"cross_fade2", &m.cross_fade2, -1, 0, 255},
    {"cross_fade3", &m.cross_fade3, -1, 0, 255},
    {"fader_map", &m.fader_map, -1, 0, 255},
    {"fader_map_3rd", &m.fader_map_3rd, -1, 0, 1},
    {"fader2_map", &m.fader2_map, -1, 0, 255},
    {"fader3_map", &m.fader3_map, -1, 0, 255},
    {"blur", &m.blur, -1, 0, 127},
    {"contrast", &m.contrast, -1, 0, 127},
    {"brightness", &m.brightness, -1, 0, 127},
    {"colorize", &m.colorize, -1, 0, 127},
    {"colorize_color", &m.colorize_color, -1, 0, 255},
    {"key_down", &m.key_down, -1, 0, 255},
    {"key_up", &m.key_up, -1, 0, 255},
    {"key_color", &m.key_color, -1, 0, 255},
    GEN_ROWS("cross_fade_gen", m.fader_gen[0]),
    GEN_ROWS("cross_fade2_gen", m.fader_gen[1]),
    GEN_ROWS("cross_fade3_gen", m.fader_gen[2]),
    GEN_ROWS("mouse_gen", m.mouse_generator),
    {"gen_on", &m.master_gen.enable, -1, 0, 1},
    {"gen_rand", &m.master_gen.rnd, -1, 0, 127},
    {"gen_sin", &m.master_gen.sin, -1, 0, 127},
    {"gen_freq", &m.master_gen.frq, -1, 0, 127},
    {"gen_hold", &m.master_gen.dly, -1, 0, 127},
    {"time_distort", &m.time_distort, -1, 0, 255},
    {"time_distort_map", &m.time_distort_map, -1, 0, 255},
    FADER_ROWS("fader", m.fader_opt[0]),
    FADER_ROWS("fader2", m.fader_opt[1]),
    FADER_ROWS("fader3", m.fader_opt[2]),
    {"fader_key_level", &m.fader_key_level, -1, 0, 127},
    {"fader2_key_level", &m.fader2_key_level, -1, 0, 127},
    {"fader3_key_level", &m.fader3_key_level, -1, 0, 127},
    {"blur_seq_play", &m.blur_seq_play, -1, 0, 1},
    {"fader_outline_r", &m.fader_outline_r, -1, 0, 255},
    {"fader_outline_g", &m.fader_outline_g, -1, 0, 255},
    {"fader_outline_b", &m.fader_outline_b, -1, 0, 255},
    {"fader2_outline_r", &m.fader2_outline_r, -1, 0, 255},
    {"fader2_outline_g", &m.fader2_outline_g, -1, 0, 255},
    {"fader2_outline_b", &m.fader2_outline_b, -1, 0, 255},
    {"fader3_outline_r", &m.fader3_outline_r, -1, 0, 255},
    {"fader3_outline_g", &m.fader3_outline_g, -1, 0, 255},
    {"fader3_outline_b", &m.fader3_outline_b, -1, 0, 255},
    {"time_distort_type", &m.time_distort_type, -1, 0, 3},
    {"gray", &m.gray, -1, 0, 1},
    {"key_level_clear", &m.key_level_clear, -1, 0, 1},
    {"effect_row_start", &m.effect_row_start, -1, 0, 32767},
    {"effect_row_start_add", &m.effect_row_start_add, -1, 0, 255},
    {"effect_row_start_add_rand", &m.effect_row_start_add_rand, -1, 0, 255},
    {"effect_row_pos", &m.effect_row_pos, -1, 0, 32767},
    {"effect_row_pos_add", &m.effect_row_pos_add, -1, 0, 255},
    {"effect_row_pos_add_rand", &m.effect_row_pos_add_rand, -1, 0, 255},
    {"effect_row_size", &m.effect_row_size, -1, 0, 255},
    {"effect_row_size_rand", &m.effect_row_size_rand, -1, 0, 255},
    {"master_levels", &m.master_levels, -1, 0, 255},
    {nullptr, nullptr, -1, 0, 0},
};

mixer_var* mixer_var_find(const char* name) {
  if (!name) return nullptr;
  // Stops at the row with the null name, so that row must stay last. The comparison is exact,
  // including case.
  for (mixer_var* row = mixer_var_table; row->name; ++row)
    if (strcmp(row->name, name) == 0) return row;
  return nullptr;
}

int mixer_var_set_text(const char* name, const char* text) {
  mixer_var* row = mixer_var_find(name);
  if (!row) return 0;
  // A null text is read as an empty one: a switch then keeps its value, and a direction becomes 1.
  if (!text) text = "";
  int32_t& v = *row->value;
  // A switch takes only these four words. Any other text, such as "2", leaves the value alone, yet
  // the call still returns 1 because the name was found. Directions differ: whatever is not down,
  // -1 or 0 gives 1, so "up" and "5" both do.
  if (row->min == 0 && row->max == 1) {
    if (strcmp(text, "on") == 0 || strcmp(text, "1") == 0) v = 1;
    else if (strcmp(text, "off") == 0 || strcmp(text, "0") == 0) v = 0;
  } else if (row->min == -1 && row->max == 1) {
    // The recorder writes -1, 0 and 1; a replay reads each back.
    if (strcmp(text, "down") == 0 || strcmp(text, "-1") == 0) v = -1;
    else if (strcmp(text, "0") == 0) v = 0;
    else v = 1;
  } else if (row->value == &mixer_state.time_distort_type) {
    // This row is recognised by its address, as its range of 0..3 says nothing about words. Text
    // that is none of the three is read as a number within that range.
    if (strcmp(text, "norm") == 0) v = 1;
    else if (strcmp(text, "fast") == 0) v = 2;
    else if (strcmp(text, "framemap") == 0) v = 3;
    else v = text_to_int_clamped(text, row->min, row->max);
  } else {
    v = text_to_int_clamped(text, row->min, row->max);
  }
  // Done for every row found, even when the text was not understood, so value and last agree
  // afterwards and comparing them shows no change.
  row->last = v;
  return 1;
}

void mixer_text_copy(char* field, const char* text) {
  if (!text) text = "";
  // Looks at no more than 29 characters, so a 35-character text is cut to 29 and the zero lands in
  // field[29]. Bytes after the zero keep their old content. The text must not overlap the field,
  // because memcpy does the copying.
  size_t n = strnlen(text, MIXER_TEXT - 1);
  memcpy(field, text, n);
  field[n] = 0;
}
