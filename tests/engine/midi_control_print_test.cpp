/*
 * Checks the text made from a MIDI control row, whole and cut short.
 */
#include <gtest/gtest.h>

#include "engine/midi_control_print.h"

TEST(MidiControlPrint, LineHoldsNameControllerAndEnabledFlag) {
  char line[64];
  midi_control_line(line, sizeof line, midi_control_row{"cross_fade", 7, 1});
  EXPECT_STREQ(line, "cross_fade 7 1");
  // Size 8 leaves seven characters and the terminator.
  midi_control_line(line, 8, midi_control_row{"midi_mixer_xfade", 200, 0});
  EXPECT_STREQ(line, "midi_mi");
}
