/*
 * Checks the table that maps text names to the mixer's integer fields, and the calls that find a
 * row and set its field from text. Each row points straight into the global mixer_state, so
 * setting a variable by name changes the state in place, and the row's last value is brought along
 * with it. The tests share that state and table: one pins rows to fields and ranges, one sets
 * values through many text forms, and one proves that an unknown name leaves everything alone. The
 * last covers the bounded text copy.
 */
#include "core/mixer_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mixer/mixer_setup.h"

namespace {

TEST(MixerVars, NinetyFourRowsInOrderWithTheirRanges) {
  int n = 0;
  while (mixer_var_table[n].name) ++n;
  // The table ends at a row with a null name, so the count leaves that row out. The closing row
  // must also hold a null value and a last of -1.
  ASSERT_EQ(n, MIXER_VAR_COUNT);
  EXPECT_EQ(mixer_var_table[n].value, nullptr);
  EXPECT_EQ(mixer_var_table[n].last, -1);
  struct row {
    int index;
    const char* name;
    int32_t* field;
    int min, max;
  };
  mixer_state_record& m = mixer_state;
  const row rows[] = {
      {0, "cross_fade", &m.cross_fade, 0, 255},
      {2, "cross_fade3", &m.cross_fade3, 0, 255},
      {4, "fader_map_3rd", &m.fader_map_3rd, 0, 1},
      {7, "blur", &m.blur, 0, 127},
      {9, "brightness", &m.brightness, 0, 127},
      {14, "key_color", &m.key_color, 0, 255},
      {15, "cross_fade_gen", &m.fader_gen[0].enable, 0, 1},
      {19, "cross_fade_gen_hold", &m.fader_gen[0].dly, 0, 127},
      {28, "cross_fade3_gen_freq", &m.fader_gen[2].frq, 0, 127},
      {30, "mouse_gen", &m.mouse_generator.enable, 0, 1},
      {35, "gen_on", &m.master_gen.enable, 0, 1},
      {39, "gen_hold", &m.master_gen.dly, 0, 127},
      {41, "time_distort_map", &m.time_distort_map, 0, 255},
      {42, "fader_invert", &m.fader_opt[0].invert, 0, 1},
      {45, "fader_outline_fade_dir", &m.fader_opt[0].outline_fade_dir, -1, 1},
      {47, "fader_rotate_add", &m.fader_opt[0].rotate_add, 0, 255},
      {48, "fader_rotate_dir", &m.fader_opt[0].rotate_dir, -1, 1},
      {56, "fader2_rotate_add", &m.fader_opt[1].rotate_add, 0, 255},
      {65, "fader3_rotate_add", &m.fader_opt[2].rotate_add, 0, 255},
      {68, "fader3_seq_delay", &m.fader_opt[2].seq_delay, 0, 127},
      {69, "fader_key_level", &m.fader_key_level, 0, 127},
      {72, "blur_seq_play", &m.blur_seq_play, 0, 1},
      {81, "fader3_outline_b", &m.fader3_outline_b, 0, 255},
      {82, "time_distort_type", &m.time_distort_type, 0, 3},
      {84, "key_level_clear", &m.key_level_clear, 0, 1},
      {85, "effect_row_start", &m.effect_row_start, 0, 32767},
      {88, "effect_row_pos", &m.effect_row_pos, 0, 32767},
      {92, "effect_row_size_rand", &m.effect_row_size_rand, 0, 255},
      {93, "master_levels", &m.master_levels, 0, 255},
  };
  for (const row& r : rows) {
    const mixer_var& v = mixer_var_table[r.index];
    EXPECT_STREQ(v.name, r.name) << r.index;
    EXPECT_EQ(v.value, r.field) << r.name;
    EXPECT_EQ(v.min, r.min) << r.name;
    EXPECT_EQ(v.max, r.max) << r.name;
    // The lookup must return the address of the table's own row, not a copy, because callers write
    // through it.
    EXPECT_EQ(mixer_var_find(r.name), &v);
  }
  // Names are unique and point at distinct fields.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      // Two rows with one field would let one name change another's value, so every pair is
      // compared once.
      EXPECT_STRNE(mixer_var_table[i].name, mixer_var_table[j].name);
      EXPECT_NE(mixer_var_table[i].value, mixer_var_table[j].value) << mixer_var_table[i].name;
    }
}

// One call to set a variable: the field holds before, text is applied, and expect is the result.
struct text_case {
  const char* name;
  int32_t before;
  const char* text;
  int32_t expect;
};

TEST(MixerVars, SetFromTextByTheRowsForms) {
  // Numbers are read from the leading digits and held to the row's range: for blur, "300" gives
  // 127, "12xyz" gives 12 and "abc" gives 0. Direction rows also take words, and an unknown word
  // such as "whatever" gives 1. An on/off row keeps its value on an unknown word, so "maybe"
  // leaves 1 as 1 and 0 as 0.
  const text_case cases[] = {
      {"blur", 5, "300", 127},
      {"blur", 5, "-5", 0},
      {"blur", 5, "abc", 0},
      {"blur", 5, "12xyz", 12},
      {"fader_outline_fade_dir", 1, "-1", -1},
      {"fader2_outline_fade_dir", 1, "down", -1},
      {"fader3_outline_fade_dir", -1, "0", 0},
      {"fader_rotate_dir", -1, "up", 1},
      {"fader_rotate_dir", -1, "1", 1},
      {"fader_rotate_dir", -1, "whatever", 1},
      {"gray", 0, "on", 1},
      {"gray", 0, "1", 1},
      {"gray", 1, "off", 0},
      {"gray", 1, "0", 0},
      {"gray", 1, "maybe", 1},
      {"gray", 0, "maybe", 0},
      {"time_distort_type", 0, "norm", 1},
      {"time_distort_type", 0, "fast", 2},
      {"time_distort_type", 0, "framemap", 3},
      {"time_distort_type", 0, "2", 2},
      {"time_distort_type", 0, "9", 3},
      {"time_distort_type", 2, "-4", 0},
      {"effect_row_start", 0, "1079", 1079},
      {"fader_rotate_add", 32, "255", 255},
  };
  for (const text_case& c : cases) {
    mixer_var* row = mixer_var_find(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    *row->value = c.before;
    // No case expects -99, so a match below proves that the call itself wrote last.
    row->last = -99;
    EXPECT_EQ(mixer_var_set_text(c.name, c.text), 1);
    EXPECT_EQ(*row->value, c.expect) << c.name << " " << c.text;
    EXPECT_EQ(row->last, c.expect) << "the change is not recorded again: " << c.name;
  }
}

TEST(MixerVars, UnknownNameChangesNothing) {
  mixer_reset();
  mixer_state_record before;
  // A bytewise copy also carries over any padding, which the memcmp below compares too.
  memcpy(&before, &mixer_state, sizeof before);
  std::vector<int32_t> lasts;
  for (mixer_var* r = mixer_var_table; r->name; ++r) lasts.push_back(r->last);
  EXPECT_EQ(mixer_var_set_text("blurr", "5"), 0);
  EXPECT_EQ(mixer_var_set_text("", "5"), 0);
  EXPECT_EQ(mixer_var_set_text("BLUR", "5"), 0);
  EXPECT_EQ(memcmp(&before, &mixer_state, sizeof before), 0);
  int i = 0;
  for (mixer_var* r = mixer_var_table; r->name; ++r) EXPECT_EQ(r->last, lasts[i++]);
}

TEST(MixerVars, TextFieldsAreCutAt29) {
  char field[MIXER_TEXT];
  memset(field, 'x', sizeof field);
  // The source has 40 characters; 29 are kept and followed by a terminator, and the field was
  // filled with 'x' so a missing one would show.
  mixer_text_copy(field, "0123456789012345678901234567890123456789");
  EXPECT_EQ(strlen(field), 29u);
  EXPECT_EQ(std::string(field), "01234567890123456789012345678");
  // A null source empties the field instead of leaving the old text.
  mixer_text_copy(field, nullptr);
  EXPECT_STREQ(field, "");
}

}  // namespace
