// The mixer's one record of live settings, the table of its 94 named
// variables, and the slot or fader that receives keyboard and MIDI input.
#pragma once
#include <cstdint>

#include "core/generators.h"

// Text fields hold at most 29 characters and a terminating zero.
constexpr int MIXER_TEXT = 30;
constexpr int FADER_HISTORY = 8;
constexpr int BLUR_SEQ_ROWS = 8;

struct fader_mode_text {
  char mode_name[MIXER_TEXT];   // a row name of the mix-modes table
  char param_text[MIXER_TEXT];  // handed to the mode as its parameter text
};

struct fader_options {
  int32_t invert;            // request: invert the fader map once
  int32_t outline;
  int32_t outline_fade;
  int32_t outline_fade_dir;  // -1 or 1
  int32_t rotate;
  int32_t rotate_dir;        // -1 or 1
  float rotate_angle;        // 0..255, advanced by the composer
  int32_t rotate_offset;     // integer part of rotate_angle
  int32_t rotate_add;
  char history_mode[FADER_HISTORY][MIXER_TEXT];
  char history_param[FADER_HISTORY][MIXER_TEXT];
  int32_t history_next;      // ring row the next mode choice writes
  int32_t seq_play;
  float seq_pos;
  int32_t seq_delay;
};

// Plain data (the clipboard tool copies it whole): no pointers.
struct mixer_state_record {
  uint8_t slot_rendered[4];       // 1: layer rendered in this frame
  uint8_t slot_input_use[4][4];   // [user slot][used slot]
  uint8_t slot_output_used[4];
  int32_t cross_fade, cross_fade2, cross_fade3;
  int32_t cross_fade_saved, cross_fade2_saved, cross_fade3_saved;
  int32_t frame_elapsed;
  int32_t fader_map;
  int32_t fader_map_3rd;
  int32_t fader2_map, fader3_map;
  int32_t blur, blur_gen;
  int32_t time_distort, time_distort_gen;
  int32_t time_distort_map;
  int32_t contrast, contrast_gen;
  int32_t brightness, brightness_gen;
  int32_t colorize, colorize_gen;
  int32_t colorize_color, colorize_color_gen;
  int32_t key_down, key_up, key_color;
  fader_mode_text fader_mode[3];
  fader_options fader_opt[3];
  int32_t fader_key_level, fader2_key_level, fader3_key_level;
  char blur_mode_name[MIXER_TEXT];
  char blur_seq_rows[BLUR_SEQ_ROWS][MIXER_TEXT];
  int32_t blur_seq_write;
  int32_t blur_seq_play;
  float blur_seq_pos;
  int32_t fader_outline_r, fader_outline_g, fader_outline_b;
  int32_t fader2_outline_r, fader2_outline_g, fader2_outline_b;
  int32_t fader3_outline_r, fader3_outline_g, fader3_outline_b;
  uint8_t outline_color[3][3];    // r, g, b per mix, this frame
  generator fader_gen[3];
  generator mouse_generator;
  generator master_gen;
  uint8_t scanline_blank;
  int32_t scanline_blank_top, scanline_blank_bottom;
  int32_t key_level_clear;
  int32_t time_distort_type;      // 0 off, 1 norm, 2 fast, 3 framemap
  int32_t gray;
  int32_t effect_row_start, effect_row_start_add, effect_row_start_add_rand;
  int32_t effect_row_pos, effect_row_pos_add, effect_row_pos_add_rand;
  int32_t effect_row_size, effect_row_size_rand;
  int32_t master_levels;
};

extern mixer_state_record mixer_state;

// Slot(s) or fader that receive keyboard, pointer and MIDI input: 0..3 slots
// 0..3, 4 slots 0 and 1, 5..7 faders 1..3, 8 the tool slot.
extern int32_t control_target;

struct mixer_var {
  const char* name;   // null ends the table
  int32_t* value;
  int32_t last;       // the value the recorder last saw
  int32_t min;
  int32_t max;
};

constexpr int MIXER_VAR_COUNT = 94;
// 94 rows and the end row (name null, last -1).
extern mixer_var mixer_var_table[MIXER_VAR_COUNT + 1];

// The row of that exact name, null when none has it.
mixer_var* mixer_var_find(const char* name);
// Sets a variable from the text of a `mixer` or `value` command (on/off forms
// for 0..1 rows, direction forms for -1..1 rows, the type words of
// time_distort_type, clamped integers otherwise), then its last to the value.
// 0 when no row has the name (nothing changes).
int mixer_var_set_text(const char* name, const char* text);

// Copies text into a 30-character field, cut at 29 characters.
void mixer_text_copy(char* field, const char* text);

