/*
 * Feeds made-up stick readings to the joystick poll and checks what it leaves in the mixer faders
 * and the input record. The tests edit one global stick, which the override function hands to the
 * poll in place of a real device.
 */
#include "engine/joystick.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/input_record.h"
#include "core/mixer_state.h"
#include "platform/platform.h"

namespace {

struct stick {
  // 32767 is the centre, where the deflection is 0, so a fresh stick moves no fader.
  int32_t x = 32767, y = 32767;
  uint32_t buttons = 0;
  bool present = true;
};
stick the_stick;

int read_stick(int32_t* x, int32_t* y, uint32_t* buttons) {
  if (!the_stick.present) return -1;
  *x = the_stick.x;
  *y = the_stick.y;
  *buttons = the_stick.buttons;
  return 0;
}

class Joystick : public ::testing::Test {
 protected:
  void SetUp() override {
    the_stick = stick{};
    memset(&input_event, 0, sizeof input_event);
    mixer_state.cross_fade = 100;
    mixer_state.cross_fade2 = 100;
    platform_joystick_override(read_stick);
  }
  void TearDown() override { platform_joystick_override(nullptr); }
};

TEST_F(Joystick, DeflectionStepsTheFirstTwoFaders) {
  EXPECT_EQ(joystick_deflection(0), -15);
  EXPECT_EQ(joystick_deflection(32767), 0);
  EXPECT_EQ(joystick_deflection(65535), 16);
  joystick_poll();
  EXPECT_EQ(mixer_state.cross_fade, 100) << "a centred stick changes nothing";
  the_stick.y = 0;
  the_stick.x = 65535;
  joystick_poll();
  // The y deflection is subtracted, 100 - (-15) = 115, while the x deflection is added, 100 + 16 =
  // 116.
  EXPECT_EQ(mixer_state.cross_fade, 115);
  EXPECT_EQ(mixer_state.cross_fade2, 116);
  // Unclamped, twenty more steps of 15 would take 115 to 415; the faders stop at 255.
  for (int i = 0; i < 20; i++) joystick_poll();
  EXPECT_EQ(mixer_state.cross_fade, 255);
  EXPECT_EQ(mixer_state.cross_fade2, 255);
  the_stick.present = false;
  mixer_state.cross_fade = 7;
  joystick_poll();
  EXPECT_EQ(mixer_state.cross_fade, 7) << "no joystick: nothing changes";
}

TEST_F(Joystick, ButtonChangesBecomeOneTickEvents) {
  the_stick.buttons = 1u << 0;
  joystick_poll();
  EXPECT_EQ(input_event.joystick_button_events[0], 1);
  input_tick_clear();
  the_stick.buttons = 1u << 3;
  joystick_poll();
  EXPECT_EQ(input_event.joystick_button_events[3], 1);
  // 1 marks a press and 2 a release, so the button state of the last poll must outlive the tick
  // clear.
  EXPECT_EQ(input_event.joystick_button_events[0], 2);
  EXPECT_EQ(input_event.joystick_buttons, 8);
  input_tick_clear();
  joystick_poll();
  for (int i = 0; i < 32; i++) EXPECT_EQ(input_event.joystick_button_events[i], 0) << i;
}

}  // namespace
