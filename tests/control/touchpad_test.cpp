// The MIDI touch pad through whole messages: its on/off control, the mode
// buttons (applied at the next message), the mixer, pointer and slot modes,
// and the two queries the layers ask.
#include "control/touchpad.h"

#include <gtest/gtest.h>

#include "control/midi_control.h"
#include "control_test_support.h"
#include "engine/midi_input.h"
#include "core/mixer_state.h"

namespace {

// These controller numbers must agree with the ones init() writes into the settings rows, or the
// messages sent by the tests reach no mapped control.
constexpr uint8_t PAD_X = 1, PAD_Y = 2, PAD_ONOFF = 3, FIRST_BUTTON = 10;

class TouchPad : public ::testing::Test {
 protected:
  void SetUp() override {
    control_state_reset();
    launchpad_input_device = -1;
    init(true);
  }
  void TearDown() override {
    ini_clear();
    midi_mapper_init();
    control_state_reset();
  }
  // Rebuilds the settings rows from nothing before running midi_mapper_init(), so the mapping
  // follows the new rows. Button b gets controller 9 + b: button 1 is 10 and button 12 is 21,
  // clear of the axes and the on/off control at 1 to 3.
  static void init(bool present) {
    ini_clear();
    ini_lines({"midi_touchpad_x=1", "midi_touchpad_y=2", "midi_touchpad_onoff=3", "midi_relative_source1=100"});
    char line[64];
    for (int b = 1; b <= 12; b++) {
      snprintf(line, sizeof line, "midi_touchpad_but%d=%d", b, FIRST_BUTTON + b - 1);
      ini_add_line(line);
    }
    if (present) ini_add_line("midi_touchpad_on=off");
    midi_mapper_init();
  }
  // A press and its release: the release applies the button.
  static void button(int b) {
    midi_control_event(uint8_t(FIRST_BUTTON + b - 1), 127);
    midi_control_event(uint8_t(FIRST_BUTTON + b - 1), 0);
  }
  static void pad_on() { midi_control_event(PAD_ONOFF, 127); }
};

TEST_F(TouchPad, WithoutItsKeyNoMessageReachesThePad) {
  init(false);
  pad_on();
  button(2);
  midi_control_event(PAD_X, 127);
  EXPECT_EQ(touchpad_state.present, 0);
  EXPECT_EQ(touchpad_state.on, 0);
  // Mode 0 tells this case from a present pad, which starts in mode 1.
  EXPECT_EQ(touchpad_state.mode, 0);
  EXPECT_EQ(mixer_state.cross_fade2, 0);
}

TEST_F(TouchPad, AxesWaitForTheOnControlButtonsDoNot) {
  EXPECT_EQ(touchpad_state.present, 1) << "the key's presence switches it on, whatever its value";
  EXPECT_EQ(touchpad_state.mode, 1);
  midi_control_event(PAD_X, 127);
  EXPECT_EQ(mixer_state.cross_fade2, 0);
  button(2);
  EXPECT_EQ(touchpad_state.mode, 2) << "buttons work while the pad is off";
  // Back to mode 1, because the cross fades expected below belong to it; in mode 2 the axes would
  // drive brightness and contrast.
  button(1);
  pad_on();
  midi_control_event(PAD_X, 127);
  // The range 0 to 127 is stretched to 0 to 255 and rounded down: 64 * 255 / 127 is 128.5, stored
  // as 128.
  midi_control_event(PAD_Y, 64);
  EXPECT_EQ(mixer_state.cross_fade2, 255);
  EXPECT_EQ(mixer_state.cross_fade, 128);
  midi_control_event(PAD_ONOFF, 0);
  // Were the pad still on, this would set cross_fade2 to 10 * 255 / 127 = 20.
  midi_control_event(PAD_X, 10);
  EXPECT_EQ(mixer_state.cross_fade2, 255) << "off again";
}

TEST_F(TouchPad, ModesDriveTheirMixerVariables) {
  pad_on();
  // A null pointer marks an axis with no mixer variable in that mode. Some variables take the pad
  // value as it is, such as contrast with 100, while others are stretched to 255, such as key_up
  // with 100 * 255 / 127 = 200.
  struct {
    std::vector<int> buttons;
    int mode;
    int32_t mixer_state_record::*x_var;
    int32_t x_expect;  // for pad x 127
    int32_t mixer_state_record::*y_var;
    int32_t y_expect;  // for pad y 100
  } cases[] = {
      {{2}, 2, &mixer_state_record::brightness, 127, &mixer_state_record::contrast, 100},
      {{3}, 3, &mixer_state_record::colorize_color, 255, &mixer_state_record::colorize, 100},
      {{4}, 4, &mixer_state_record::blur, 127, &mixer_state_record::time_distort, 100},
      {{5, 5}, 6, &mixer_state_record::key_down, 255, &mixer_state_record::key_up, 200},
      {{6}, 7, &mixer_state_record::effect_row_pos_add, 127, &mixer_state_record::effect_row_start_add, 100},
      {{6, 6}, 8, nullptr, 0, &mixer_state_record::effect_row_size, 100},
      {{7}, 9, &mixer_state_record::cross_fade3, 255, nullptr, 0},
      {{8}, 0, nullptr, 0, nullptr, 0},
  };
  for (const auto& c : cases) {
    button(1);  // out of modes 5 and 7, whose buttons alternate
    for (int b : c.buttons) button(b);
    ASSERT_EQ(touchpad_state.mode, c.mode);
    // Copied after the buttons and before the axes, so that a difference found below comes from
    // the two axis messages alone.
    const mixer_state_record before = mixer_state;
    midi_control_event(PAD_X, 127);
    midi_control_event(PAD_Y, 100);
    if (c.x_var) {
      EXPECT_EQ(mixer_state.*c.x_var, c.x_expect) << "mode " << c.mode;
    }
    if (c.y_var) {
      EXPECT_EQ(mixer_state.*c.y_var, c.y_expect) << "mode " << c.mode;
    }
    const int changed = (c.x_var ? 1 : 0) + (c.y_var ? 1 : 0);
    int differing = 0;
    for (auto f : {&mixer_state_record::cross_fade, &mixer_state_record::cross_fade2, &mixer_state_record::cross_fade3,
                   &mixer_state_record::brightness, &mixer_state_record::contrast, &mixer_state_record::colorize,
                   &mixer_state_record::colorize_color, &mixer_state_record::blur, &mixer_state_record::time_distort,
                   &mixer_state_record::key_down, &mixer_state_record::key_up, &mixer_state_record::effect_row_pos_add,
                   &mixer_state_record::effect_row_start_add, &mixer_state_record::effect_row_size})
      differing += mixer_state.*f != before.*f ? 1 : 0;
    // An upper bound and not an equality, because a variable may already hold the value written to
    // it and then shows no difference. Mode 0 has no variables, so there none of the listed fields
    // may change.
    EXPECT_LE(differing, changed) << "mode " << c.mode << " writes nothing else";
  }
}

TEST_F(TouchPad, PointerModeMovesThePointerAndRecordsIt) {
  pad_on();
  button(5);
  ASSERT_EQ(touchpad_state.mode, 5);
  // A coordinate of -1 is not checked, as each message moves one axis. X runs from 0 to 639 from
  // left to right, while Y is turned over: pad value 0 gives 479 and 127 gives 0.
  struct {
    uint8_t controller, value;
    int32_t x, y;
  } cases[] = {{PAD_X, 0, 0, -1}, {PAD_X, 127, 639, -1}, {PAD_Y, 0, -1, 479}, {PAD_Y, 127, -1, 0}};
  for (const auto& c : cases) {
    midi_control_event(c.controller, c.value);
    if (c.x >= 0) {
      EXPECT_EQ(input_event.x, c.x);
    }
    if (c.y >= 0) {
      EXPECT_EQ(input_event.y, c.y);
    }
    EXPECT_EQ(input_event.kind, INPUT_POINTER);
  }
  // The record holds both coordinates although the last message moved Y alone: 639 is left over
  // from the second case.
  EXPECT_EQ(records_as_text().back(), "0|mouse_position|639,0|1");
}

TEST_F(TouchPad, ButtonsNineToTwelveAlternateDirectAndParameterTargets) {
  pad_on();
  button(9);
  EXPECT_EQ(touchpad_state.mode, 10);
  EXPECT_EQ(touchpad_targets_row(0), 1);
  EXPECT_EQ(touchpad_targets_row(1), 0);
  int32_t level = 7;
  midi_control_event(PAD_X, 127);
  EXPECT_EQ(touchpad_param_value(0, &level, 76, 0, 255), 1);
  EXPECT_EQ(level, 7) << "slot 0 reads the pad itself, its parameters do not follow";
  // The second press of the same button keeps slot 0 but moves the pad from the row itself to the
  // row's parameters, so touchpad_targets_row() drops to 0 and param_row becomes 0.
  button(9);
  EXPECT_EQ(touchpad_targets_row(0), 0);
  EXPECT_EQ(touchpad_state.param_row, 0);
  // Selector 76 follows pad X and 77 follows pad Y; 75 and 12 return 0 and leave the level alone.
  // The pad value is placed between min and max, which may run backwards: 10 to 0 at Y 64 gives 10
  // - 640 / 127 = 5.
  struct {
    int selector;
    uint8_t x, y;
    int32_t min, max;
    int result, level;
  } cases[] = {
      {76, 127, 0, 0, 255, 1, 255}, {76, 1, 0, 0, 255, 1, 2}, {77, 0, 64, 10, 0, 1, 5},
      {75, 127, 127, 0, 255, 0, -1}, {12, 127, 127, 0, 255, 0, -1},
  };
  for (const auto& c : cases) {
    midi_control_event(PAD_X, c.x);
    midi_control_event(PAD_Y, c.y);
    // None of the ranges in the table can produce -1, so finding it afterwards proves that nothing
    // was written.
    level = -1;
    EXPECT_EQ(touchpad_param_value(0, &level, c.selector, c.min, c.max), c.result) << c.selector;
    EXPECT_EQ(level, c.level) << c.selector;
    level = -1;
    touchpad_param_value(1, &level, c.selector, c.min, c.max);
    EXPECT_EQ(level, -1) << "another slot's parameter keeps its value";
  }
  button(1);
  EXPECT_EQ(touchpad_state.param_row, -1) << "buttons 1 to 8 release the slot";
}

TEST_F(TouchPad, AReleaseEndsTheStepAndKnobControllersSkipIt) {
  ini_clear();
  // Buttons 2 and 3 share controller 30 to show which one a message finds first, and the on/off
  // control shares 100 with a relative source. The bare key without a value is enough to make the
  // pad present.
  ini_lines({"midi_touchpad_on", "midi_touchpad_but2=30", "midi_touchpad_but3=30", "midi_touchpad_onoff=100",
             "midi_relative_source1=100"});
  midi_mapper_init();
  midi_control_event(30, 0);
  EXPECT_EQ(touchpad_state.pending_button, 0) << "a release of button 2 hides button 3";
  midi_control_event(30, 127);
  EXPECT_EQ(touchpad_state.pending_button, 2);
  // If this message had reached the pad, it would have switched it on and applied the waiting
  // button 2, so both checks below would fail.
  midi_control_event(100, 127);
  EXPECT_EQ(touchpad_state.on, 0) << "a knob controller never reaches the pad";
  EXPECT_EQ(touchpad_state.pending_button, 2);
}

}  // namespace
