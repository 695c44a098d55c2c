// The MIDI control map: numbers from the configuration, queries that fire
// only for the message being handled, the scalings and the relative knobs.
#include <gtest/gtest.h>

#include "control/midi_map.h"
#include "control_test_support.h"
#include "core/input_record.h"
#include "engine/midi_input.h"

namespace {

class MidiMap : public ::testing::Test {
 protected:
  void SetUp() override {
    control_state_reset();
    launchpad_input_device = -1;
  }
  // Reading the map again from an empty configuration switches the controls off, so no mapping
  // leaks into the next test.
  void TearDown() override {
    ini_clear();
    midi_mapper_init();
  }
  // Clears first, so each call replaces the earlier lines instead of adding to them. The map
  // changes only when midi_mapper_init runs.
  static void init(std::initializer_list<const char*> lines) {
    ini_clear();
    ini_lines(lines);
    midi_mapper_init();
  }
  // Walks the table up to the entry with a null name. An unknown name gives a zeroed row instead
  // of a null pointer; it reads like a control that is not configured, so a misspelt name in a
  // test can pass for an absent one.
  static const midi_control_row& row(const char* name) {
    for (const midi_control_row* r = midi_control_table; r->name; r++)
      if (strcmp(r->name, name) == 0) return *r;
    static midi_control_row none{};
    return none;
  }
  // Stores a message and leaves it "being handled" while f runs.
  template <typename F>
  static void during(uint8_t c, uint8_t v, F f) {
    midi_control_store(c, v);
    f();
    midi_control_release(c);
  }
};

// The order is part of the behaviour: a lookup by controller gives the first matching row, and
// unconfigured rows all share controller 0.
TEST_F(MidiMap, TableHasTheNinetyNineNamesInOrder) {
  int n = 0;
  while (midi_control_table[n].name) n++;
  EXPECT_EQ(n, 99);
  EXPECT_STREQ(midi_control_table[0].name, "midi_mixer_xfade");
  EXPECT_STREQ(midi_control_table[67].name, "midi_mixer_mouse_gen_rnd");
  EXPECT_STREQ(midi_control_table[98].name, "midi_relative_master");
}

TEST_F(MidiMap, ConfigurationGivesEachRowItsNumber) {
  struct {
    std::vector<const char*> lines;
    int controller;
    int enabled;
  } cases[] = {
      {{"midi_mixer_blur=7"}, 7, 1},
      {{"midi_mixer_blur=fader_knob", "fader_knob=21"}, 21, 1},
      {{"midi_mixer_blur=fader_knob"}, 0, 1},
      {{"midi_mixer_blur"}, 0, 1},
      {{"midi_mixer_blur=300"}, 44, 1},
      {{"midi_mixer_blur=-1"}, 255, 1},
      {{"midi_mixer_blur=a", "a=b", "b=9"}, 0, 1},  // one level of naming only
      {{}, 0, 0},
  };
  for (const auto& c : cases) {
    ini_clear();
    for (const char* l : c.lines) ini_add_line(l);
    midi_mapper_init();
    SCOPED_TRACE(c.lines.empty() ? "absent" : c.lines.back());
    EXPECT_EQ(row("midi_mixer_blur").controller, c.controller);
    EXPECT_EQ(row("midi_mixer_blur").enabled, c.enabled);
  }
  // Rows are enabled one by one: configuring one control of a generator leaves its neighbours off.
  init({"midi_mixer_mouse_gen_sin=5"});
  EXPECT_EQ(row("midi_mixer_mouse_gen_sin").enabled, 1);
  EXPECT_EQ(row("midi_mixer_mouse_gen_rnd").enabled, 0);
  EXPECT_EQ(row("midi_mixer_mouse_gen_frq").enabled, 0);
}

TEST_F(MidiMap, QueriesFireOnlyForTheMessageBeingHandled) {
  init({"midi_mixer_xfade=7", "midi_mixer_blur=7", "midi_mixer_contrast=8"});
  // 99 marks the target as untouched: a query that does not fire must leave it alone rather than
  // write -1 or 0.
  int32_t target = 99;
  // Nothing handled.
  EXPECT_EQ(midi_control_enabled("midi_mixer_xfade"), 0);
  EXPECT_EQ(midi_control_value("midi_mixer_xfade"), -1);
  midi_control_value16("midi_mixer_xfade", &target);
  EXPECT_EQ(target, 99);
  during(7, 100, [&] {
    EXPECT_EQ(midi_control_value("midi_mixer_xfade"), 100);
    EXPECT_EQ(midi_control_value("midi_mixer_blur"), 100) << "two controls on one controller both fire";
    EXPECT_EQ(midi_control_value("midi_mixer_contrast"), -1) << "another controller's control";
    EXPECT_EQ(midi_control_value("MIDI_MIXER_XFADE"), -1) << "names are case-sensitive";
    EXPECT_EQ(midi_control_value("no_such_control"), -1);
  });
  EXPECT_EQ(midi_control_value("midi_mixer_xfade"), -1) << "the handling has ended";
  EXPECT_EQ(input_event.midi_values[7], 100) << "the value is kept";
  // An unconfigured control sits on controller 0 but never fires.
  during(0, 5, [] { EXPECT_EQ(midi_control_enabled("midi_mixer_xfade2"), 0); });
}

TEST_F(MidiMap, ScalingsAndToggles) {
  init({"midi_mixer_xfade=3"});
  struct {
    uint8_t value;
    // The 255 scale doubles the value, except that 127 gives the full 255. From 10 down to 0 the
    // step is cut to a whole number before it is applied: 126 covers about 9.9 of the 10, which
    // counts as 9 and gives 1.
    int32_t value255, scaled_0_255, scaled_10_0;
  } cases[] = {{0, 0, 0, 10}, {1, 2, 2, 10}, {64, 128, 128, 5}, {126, 252, 252, 1}, {127, 255, 255, 0}};
  for (const auto& c : cases) {
    during(3, c.value, [&] {
      // -5 lies outside all the ranges used, so a target that was never written shows up.
      int32_t a = -5, b = -5, d = -5, e = -5;
      midi_control_value255("midi_mixer_xfade", &a);
      midi_control_scaled("midi_mixer_xfade", &b, 0, 255);
      midi_control_scaled("midi_mixer_xfade", &d, 10, 0);
      midi_control_value16("midi_mixer_xfade", &e);
      EXPECT_EQ(a, c.value255) << int(c.value);
      EXPECT_EQ(b, c.scaled_0_255) << int(c.value);
      EXPECT_EQ(d, c.scaled_10_0) << int(c.value);
      EXPECT_EQ(e, c.value);
    });
  }
  // Press (127) and release (0) flip a toggle twice, whatever the value.
  int32_t flag = 0;
  uint8_t byte_flag = 1;
  during(3, 127, [&] {
    midi_control_toggle("midi_mixer_xfade", &flag);
    midi_control_toggle_byte("midi_mixer_xfade", &byte_flag);
  });
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(byte_flag, 0);
  // Value 0 flips the flag as well, so a button that sends both press and release ends where it
  // began.
  during(3, 0, [&] { midi_control_toggle("midi_mixer_xfade", &flag); });
  EXPECT_EQ(flag, 0);
}

TEST_F(MidiMap, NumberAndNameLookups) {
  init({"midi_mixer_xfade2=12"});
  // This lookup reads the configuration alone and needs no message being handled, unlike the value
  // queries.
  EXPECT_EQ(midi_control_number("midi_mixer_xfade2"), 12) << "configured, nothing received";
  EXPECT_EQ(midi_control_number("nothing_like_it"), -1);
  EXPECT_STREQ(midi_control_name_of(12), "midi_mixer_xfade2");
  // The lookup by controller does not ask whether a row is enabled, so the first row answers for
  // 0.
  EXPECT_STREQ(midi_control_name_of(0), "midi_mixer_xfade") << "unconfigured rows sit on controller 0";
  EXPECT_EQ(midi_control_name_of(13), nullptr);
}

TEST_F(MidiMap, RelativeBlocksGiveSignedSteps) {
  // The blocks overlap: block 1 covers 16 to 23 and block 3 covers 20 to 27.
  init({"midi_relative_source2=16", "midi_relative_master=20"});
  struct {
    uint8_t controller, value;
    int knob, delta;
  } cases[] = {
      {17, 64, 8 + 1, -64}, {17, 63, 8 + 1, -1}, {17, 65, 8 + 1, 1}, {16, 0, 8, -64 + 0},
      {23, 127, 8 + 7, 63}, {24, 65, 3 * 8 + 4, 1},  // 24 is past block 1: block 3 (20..27) takes it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(midi_control_store(c.controller, c.value), 1);
    EXPECT_EQ(input_event.midi_knob_changed[c.knob], 1) << int(c.controller);
    EXPECT_EQ(input_event.midi_knob_delta[c.knob], c.delta) << int(c.controller) << "/" << int(c.value);
    // Adding up all flags also proves that the store cleared the flag of the case before, which
    // the release does not do.
    int changed = 0;
    for (uint8_t f : input_event.midi_knob_changed) changed += f;
    EXPECT_EQ(changed, 1) << "a message moves one knob only";
    midi_control_release(c.controller);
  }
  // The result tells whether a knob took the message. Controller 40 lies in no block, so it is 0.
  EXPECT_EQ(midi_control_store(40, 65), 0);
  for (uint8_t f : input_event.midi_knob_changed) EXPECT_EQ(f, 0) << "a new message clears the knob flags";
}

TEST_F(MidiMap, UnconfiguredBlocksTakeNoControllers) {
  init({"midi_relative_source3=8"});
  // An unconfigured block also starts at controller 0, so without the enabled test these eight
  // would turn knobs of slot 0.
  for (uint8_t c = 0; c < 8; c++) {
    EXPECT_EQ(midi_control_store(c, 65), 0) << "controller " << int(c) << " is no knob of slot 0";
    midi_control_release(c);
  }
  // Controller 8 is the first of block 2, which makes it knob 16.
  EXPECT_EQ(midi_control_store(8, 65), 1);
  EXPECT_EQ(input_event.midi_knob_changed[2 * 8], 1);
}

}  // namespace
