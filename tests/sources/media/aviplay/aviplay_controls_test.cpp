/*
 * Drives the clip player's keys, wheel, knobs and touch pad, and reads the outcome from the slot's
 * block, the clip table and the log. Each helper clears the slot's input record, fills in one
 * event and hands it on with send_input. The tests make no clip files: add_clip writes a table
 * record and hold puts it on the slot as a selection would. State carries over from one event to
 * the next within a test, so many expectations depend on the keys sent before them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "aviplay_fixture.h"
#include "control/midi_map.h"
#include "control/touchpad.h"

namespace {

class AviplayControls : public AviplayTest {
 protected:
  struct mods {
    uint8_t ctrl, left_ctrl, right_ctrl, alt, left_alt, shift;
  };
  // The record is zeroed first, so no modifier survives from the key before. A release is sent by
  // passing INPUT_KEY_UP as the kind.
  void key(int slot, uint8_t k, mods m = {}, int32_t kind = INPUT_KEY_DOWN) {
    input[slot] = {};
    input[slot].kind = kind;
    input[slot].key = k;
    input[slot].ctrl = m.ctrl;
    input[slot].left_ctrl = m.left_ctrl;
    input[slot].right_ctrl = m.right_ctrl;
    input[slot].alt = m.alt;
    input[slot].left_alt = m.left_alt;
    input[slot].shift = m.shift;
    send_input(slot);
  }
  static constexpr mods LCTRL = {1, 1, 0, 0, 0, 0};
  static constexpr mods LALT = {0, 0, 0, 1, 1, 0};
};

TEST_F(AviplayControls, DigitsChooseBanksByModifier) {
  defaults(0);
  struct row {
    mods m;
    int32_t bank;
  } const rows[] = {
      {{0, 0, 0, 0, 0, 0}, 3},  {{1, 1, 0, 0, 0, 0}, 13}, {{0, 0, 0, 1, 1, 0}, 23},
      {{1, 1, 0, 1, 1, 0}, 33}, {{0, 0, 0, 0, 0, 1}, 43}, {{1, 1, 0, 1, 1, 1}, 53},
      {{1, 0, 1, 0, 0, 0}, 77},  // only the right Ctrl key: nothing
  };
  // The modifiers choose the tens and the digit the units: left Ctrl adds 10, Alt 20, both 30,
  // Shift 40 and all three 50, so 3 with left Ctrl is 13. Bank 77 is set before each key so that a
  // key that does nothing can be told apart.
  for (const row& r : rows) {
    P(0).bank = 77;
    key(0, '3', r.m);
    EXPECT_EQ(P(0).bank, r.bank);
  }
}

TEST_F(AviplayControls, PlusAndMinusWrapOnBothKeyboards) {
  defaults(0);
  // The first code of each pair is the key on the main keyboard, the second the one on the number
  // pad. Banks run from 0 to 99, so one below 0 is 99.
  for (uint8_t minus : {uint8_t(0xBD), uint8_t(0x6D)}) {
    P(0).bank = 0;
    key(0, minus);
    EXPECT_EQ(P(0).bank, 99);
    key(0, minus);
    EXPECT_EQ(P(0).bank, 98);
  }
  for (uint8_t plus : {uint8_t(0xBB), uint8_t(0x6B)}) {
    P(0).bank = 99;
    key(0, plus);
    EXPECT_EQ(P(0).bank, 0);
  }
}

TEST_F(AviplayControls, SpaceReversesOrPausesAndAltGFlipsThePainter) {
  defaults(0);
  P(0).frame = 40;
  engine_now = 500;
  key(0, ' ');
  EXPECT_EQ(P(0).direction, 1);
  // Reversing makes the current frame and time the new anchor, here frame 40 at 500, so that
  // playback turns round where it stands.
  EXPECT_EQ(P(0).anchor_frame, 40);
  EXPECT_EQ(P(0).anchor_time, 500);
  key(0, ' ', {0, 0, 0, 1, 0, 0});
  EXPECT_EQ(P(0).paused, 1);
  EXPECT_EQ(P(0).pause_frame, 40);
  key(0, ' ', {0, 0, 0, 1, 0, 0});
  EXPECT_EQ(P(0).paused, 0);
  key(0, 'G', LALT);
  EXPECT_EQ(P(0).gpf, 1);
  key(0, 'G', LALT);
  EXPECT_EQ(P(0).gpf, 0);
}

TEST_F(AviplayControls, CtrlLettersNeedAClipAndActOnRangeAndRecord) {
  defaults(0);
  key(0, 'L', LCTRL);  // no clip: nothing
  const int32_t i = add_clip(0, 'Q', "a", 100);
  hold(0, i);
  key(0, 'L', LCTRL);
  EXPECT_EQ(clips[i].loop, 0);
  key(0, 'P', LCTRL);
  EXPECT_EQ(clips[i].pingpong, 1);
  key(0, 'A', LCTRL);
  EXPECT_EQ(P(0).crossfade, 0);
  key(0, 'E', LCTRL);
  EXPECT_EQ(P(0).keep_position, 1);
  key(0, 'F', LCTRL);
  EXPECT_EQ(clips[i].even_field, 1);
  key(0, 'W', LCTRL);
  key(0, 'Q', LCTRL);
  key(0, 'T', LCTRL);
  key(0, 'X', LCTRL);
  EXPECT_EQ(P(0).rewind_forward, 250);
  EXPECT_EQ(P(0).rewind_backward, 500);
  EXPECT_EQ(P(0).rand_frame, 1);
  EXPECT_EQ(P(0).mouse_pos, 1);
  // W, Q and T act only while held, so their release clears the fields. X is a switch and its
  // field outlasts the release.
  for (uint8_t k : {'W', 'Q', 'T', 'X'}) key(0, k, LCTRL, INPUT_KEY_UP);
  EXPECT_EQ(P(0).rewind_forward, 0);
  EXPECT_EQ(P(0).rewind_backward, 0);
  EXPECT_EQ(P(0).rand_frame, 0);
  EXPECT_EQ(P(0).mouse_pos, 1);
  EXPECT_TRUE(logged("aviplay: fix me"));
  // Marks: the range stays more than one frame wide; fields halve.
  P(0).range_start = 0;
  P(0).range_end = 41;
  P(0).frame = 40;
  // A start at 40 with the end at 41 would leave a range only one frame wide, so the mark is
  // refused and the start stays at 0.
  key(0, 'I', LCTRL);
  EXPECT_EQ(P(0).range_start, 0);
  clips[i].deinterlace = 1;
  P(0).range_end = 22;
  P(0).frame = 41;
  // On a deinterlaced clip the position counts fields, two to a frame: field 41 marks frame 41 / 2
  // = 20, which is accepted because the end at 22 is two frames away.
  key(0, 'I', LCTRL);
  EXPECT_EQ(P(0).range_start, 20);
  P(0).frame = 60;
  key(0, 'O', LCTRL);
  EXPECT_EQ(P(0).range_end, 30);
  key(0, 'Y', LCTRL);
  key(0, 'U', LCTRL);
  EXPECT_EQ(P(0).range_start, 0);
  EXPECT_EQ(P(0).range_end, 99);
  // Random seek counts fields on a deinterlaced clip.
  for (int n = 0; n < 100; ++n) {
    // The seek is random, so it is tried a hundred times. The last frame is 99, which makes 2 * 99
    // = 198 the highest field allowed.
    key(0, 'R', LCTRL);
    EXPECT_GE(P(0).frame, 0);
    EXPECT_LE(P(0).frame, 198);
  }
}

TEST_F(AviplayControls, GroupPlayAndVectorSwitch) {
  defaults(0);
  const int32_t i = add_clip(0, 'Q', "a");
  hold(0, i);
  key(0, 'G', LCTRL);
  EXPECT_EQ(P(0).group_timer, 0);  // no group on the clip
  strcpy(clips[i].group, "drums");
  key(0, 'G', LCTRL);
  // A timer of 0 means group play is off. Starting it sets 10000 and takes the group name from the
  // held clip into the slot, which is why a clip without a group cannot start it.
  EXPECT_EQ(P(0).group_timer, 10000);
  EXPECT_STREQ(P(0).group, "drums");
  key(0, 'G', LCTRL);
  EXPECT_EQ(P(0).group_timer, 0);
  key(0, 'V', LCTRL);
  EXPECT_EQ(P(0).vec_record, 1);
  EXPECT_TRUE(logged("vector save: 1"));
  key(0, 'V', LCTRL);
  EXPECT_EQ(P(0).vec_record, 0);
  EXPECT_TRUE(logged("vector save: 0"));
}

TEST_F(AviplayControls, DeinterlaceSwitchFollowsWithTheRateAndFreesBuffers) {
  defaults(0);
  const int32_t i = add_clip(0, 'Q', "a");
  hold(0, i);
  // Taken from the heap because the clip's buffers are given back with free().
  clips[i].scale_map = static_cast<int32_t*>(calloc(4, 4));
  key(0, 'D', LCTRL);
  EXPECT_EQ(clips[i].deinterlace, 1);
  // Two fields are shown for each frame, so 25 becomes 50; the second press has to undo the rate
  // as well as the flag.
  EXPECT_DOUBLE_EQ(clips[i].fps, 50.0);
  EXPECT_NE(clips[i].field_buffer, nullptr);  // rebuilt for fields
  key(0, 'D', LCTRL);
  EXPECT_EQ(clips[i].deinterlace, 0);
  EXPECT_DOUBLE_EQ(clips[i].fps, 25.0);
  EXPECT_EQ(clips[i].field_buffer, nullptr);
}

TEST_F(AviplayControls, NotingAClipAppendsLines) {
  defaults(0);
  const int32_t i = add_clip(0, 'Q', "intro");
  hold(0, i);
  key(0, 'S', LCTRL);
  key(0, 'S', LCTRL);
  EXPECT_EQ(read_whole("avi_list.txt"), "_ _ dat\\aviplay\\intro.avi\n_ _ dat\\aviplay\\intro.avi\n");
}

TEST_F(AviplayControls, WheelStepsOnlyWhilePaused) {
  defaults(0);
  auto wheel = [&](int32_t w, uint8_t lctrl, uint8_t shift, uint8_t middle = 0) {
    input[0] = {};
    input[0].kind = INPUT_POINTER;
    input[0].wheel = w;
    input[0].left_ctrl = lctrl;
    input[0].shift = shift;
    input[0].middle = middle;
    send_input(0);
  };
  wheel(-3, 1, 1);
  EXPECT_EQ(P(0).step, 0);
  wheel(0, 0, 0, 1);
  EXPECT_EQ(P(0).paused, 1);
  wheel(-3, 1, 1);
  // Left Ctrl with Shift multiplies the wheel by 100 and left Ctrl alone by 4. Each event replaces
  // the step and does not add to it: 2 follows -300 as plain 2, then 2 * 4 = 8.
  EXPECT_EQ(P(0).step, -300);
  wheel(2, 0, 0);
  EXPECT_EQ(P(0).step, 2);
  wheel(2, 1, 0);
  EXPECT_EQ(P(0).step, 8);
}

TEST_F(AviplayControls, KnobsAndTouchPad) {
  defaults(1);
  auto knob = [&](int k, int8_t delta, uint8_t lctrl = 0) {
    input[1] = {};
    input[1].kind = INPUT_MIDI;
    // Slot 1's knobs begin at entry 8 of the shared arrays.
    input[1].midi_knob_delta[8 + k] = delta;
    input[1].midi_knob_changed[8 + k] = 1;
    input[1].left_ctrl = lctrl;
    send_input(1);
  };
  P(1).fps_scale = 125;
  knob(0, 10);
  EXPECT_EQ(P(1).fps_scale, 128);
  P(1).group_period = 300;
  P(1).group_timer = 250;
  knob(2, -5);
  EXPECT_EQ(P(1).group_period, 100);
  // Shortening the period pulls the running timer down with it, from 250 to 100. Lengthening it
  // leaves the timer alone; with left Ctrl a click is worth 1000, so 100 + 2 * 1000 = 2100.
  EXPECT_EQ(P(1).group_timer, 100);
  knob(2, 2, 1);
  EXPECT_EQ(P(1).group_period, 2100);
  EXPECT_EQ(P(1).group_timer, 100);

  touchpad_state.on = 1;
  touchpad_state.direct_row = 1;
  midi_control_row saved[2] = {};
  int rows[2] = {-1, -1};
  for (int r = 0; midi_control_table[r].name; ++r) {
    if (!strcmp(midi_control_table[r].name, "midi_touchpad_x")) rows[0] = r;
    if (!strcmp(midi_control_table[r].name, "midi_touchpad_y")) rows[1] = r;
  }
  ASSERT_GE(rows[0], 0);
  ASSERT_GE(rows[1], 0);
  for (int a = 0; a < 2; ++a) {
    // The control table is shared by the whole program, so both rows are kept here and put back at
    // the end.
    saved[a] = midi_control_table[rows[a]];
    midi_control_table[rows[a]].controller = static_cast<uint8_t>(40 + a);
    midi_control_table[rows[a]].enabled = 1;
  }
  // Across, 60 to 67 is a dead zone and each unit beyond it counts 3: 68 gives 3, and 127 gives 60
  // * 3 = 180 forward. Up and down, high values count from 79, so 127 gives 48, and low ones from
  // 47, so 0 gives -47.
  struct pad {
    int controller, value;
    int32_t forward, backward, nudge;
  } const cases[] = {
      {40, 127, 180, 0, 0}, {40, 68, 3, 0, 0}, {40, 67, 0, 0, 0}, {40, 64, 0, 0, 0}, {40, 63, 0, 0, 0},
      {40, 60, 0, 0, 0},    {40, 59, 0, 3, 0}, {40, 0, 0, 180, 0}, {41, 0, 0, 0, -47}, {41, 47, 0, 0, 0},
      {41, 48, 0, 0, 1},    {41, 49, 0, 0, 0}, {41, 79, 0, 0, 0},  {41, 80, 0, 0, 1},  {41, 127, 0, 0, 48},
  };
  for (const pad& c : cases) {
    // Cleared for each case, because the dead-zone rows expect 0 and a value left from the row
    // before would spoil them.
    P(1).rewind_forward = P(1).rewind_backward = P(1).nudge = 0;
    memset(input_event.midi_received, 0, sizeof input_event.midi_received);
    input_event.midi_received[c.controller] = 1;
    input_event.midi_values[c.controller] = static_cast<uint8_t>(c.value);
    input[1] = {};
    input[1].kind = INPUT_MIDI;
    send_input(1);
    EXPECT_EQ(P(1).rewind_forward, c.forward) << c.controller << " " << c.value;
    EXPECT_EQ(P(1).rewind_backward, c.backward) << c.controller << " " << c.value;
    EXPECT_EQ(P(1).nudge, c.nudge) << c.controller << " " << c.value;
  }
  for (int a = 0; a < 2; ++a) midi_control_table[rows[a]] = saved[a];
  memset(input_event.midi_received, 0, sizeof input_event.midi_received);
  touchpad_state = {};
}

}  // namespace
