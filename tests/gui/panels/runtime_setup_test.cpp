// The runtime setup window: limits from the render size, the padded frame
// rate, the header and the two actions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/engine_thread.h"
#include "draw/gui_fonts.h"
#include "gui/panels/infoview.h"
#include "gui/panels/runtime_setup.h"
#include "mixer/key_commands.h"
#include "mixer/monoscope.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"
#include "panels_test_support.h"

namespace {

// Checks the window's number formatting, frame rate text, limits and actions by calling them
// directly and comparing the results with fixed text, numbers, cells or pixels. The first two
// tests need no surface, while the fixture tests work on an off-screen one and mostly build the
// window with runtime_setup_open first. The values under test are largely globals, so each test
// sets them before the call it checks, and some put the old ones back at the end.
TEST(NumberTextPadded, PadsToFiveCharactersAndCapsAt999) {
  const struct {
    float value;
    // The first %s takes the padding zeros and the second the number, so the bar shows where they
    // meet: 7.3 has three characters and gets two zeros.
    const char* text;
  } cases[] = {{7.3f, "00|7.3"}, {9.54f, "00|9.5"}, {59.9f, "0|59.9"}, {123.4f, "|123.4"}, {1500.0f, "|999.0"},
               {0.0f, "00|0.0"}};
  for (const auto& c : cases) {
    char out[64];
    number_text_padded(out, sizeof out, "%s|%s", c.value);
    EXPECT_STREQ(out, c.text) << c.value;
  }
  char small[4];
  number_text_padded(small, sizeof small, "%s|%s", 123.4f);  // bounded by the destination
  // Four bytes hold three characters and the terminating zero, so "|123.4" ends after "|12".
  EXPECT_STREQ(small, "|12");
}

TEST(AverageFps, ReadsZeroBeforeTheFirstFrameAndTheAverageAfter) {
  const float sum = fps_sum;
  const int32_t count = fps_count;
  fps_sum = 0;
  // With no frames counted there is nothing to divide by, and the text must still read 0.0.
  fps_count = 0;
  EXPECT_STREQ(average_fps_text(0, nullptr), "#20#00#2d#0.0#20#~169~~170~#22#AVERAGE FPS");
  // A sum of 29.2 over 4 frames gives the average 7.3.
  fps_sum = 7.3f * 4;
  fps_count = 4;
  EXPECT_STREQ(average_fps_text(0, nullptr), "#20#00#2d#7.3#20#~169~~170~#22#AVERAGE FPS");
  fps_sum = sum;
  fps_count = count;
}

class RuntimeSetupTest : public PanelSurfaceTest {};

TEST_F(RuntimeSetupTest, MaximaFollowTheRenderSize) {
  use_frame(1920, 1080);
  runtime_setup_open();
  // For 1920 by 1080 the first two limits are half the height, and the others are the last column,
  // 1919, or the last row, 1079.
  const int32_t want[6] = {540, 540, 1919, 1079, 1079, 1079};
  for (int i = 0; i < 6; i++) EXPECT_EQ(runtime_setup_numbers[i].max, want[i]) << i;
  EXPECT_FALSE(runtime_setup_window.shown);  // built, not drawn
}

TEST_F(RuntimeSetupTest, HeaderPrintsTheEngineCores) {
  runtime_setup_open();
  const uint8_t saved = render_mode;
  const struct {
    uint8_t mode;
    // Mode 0 prints as one core, while 2 and 4 print as themselves.
    const char* shown;
  } cases[] = {{0, "1"}, {2, "2"}, {4, "4"}};
  for (const auto& c : cases) {
    render_mode = c.mode;
    window_draw(&runtime_setup_window);
    // The same text printed by the cell screen on a free row.
    cells_printf(0, 70, "#20#ENGINE CORES: %s", c.shown);
    const int cols = cell_screen.cols;
    // "ENGINE CORES: " is 14 characters and the digit makes 15; the #20# code takes no cell. Only
    // characters are compared, not colours.
    EXPECT_EQ(0, memcmp(cell_screen.chars + 19 * cols + 7, cell_screen.chars + 70 * cols, 15)) << int(c.mode);
    cells_clear(0, 70, 80, 1);
  }
  render_mode = saved;
}

TEST_F(RuntimeSetupTest, MixerResetClearsItsValues) {
  mixer_init();
  // Everything starts away from its reset value, so a reset that skips one of them fails here.
  mixer_text_copy(mixer_state.fader_mode[0].mode_name, "lumakey");
  info_view_on = pointer_picture_on = monoscope_on = command_line_enabled = 1;
  state_browse_index = 5;
  runtime_setup_action(0);
  EXPECT_STREQ(mixer_state.fader_mode[0].mode_name, "cross");
  EXPECT_EQ(info_view_on, 0);
  EXPECT_EQ(pointer_picture_on, 0);
  EXPECT_EQ(monoscope_on, 0);
  EXPECT_EQ(command_line_enabled, 0);
  EXPECT_EQ(state_browse_index, 0);
  runtime_setup_action(7);  // any other entry: nothing
}

TEST_F(RuntimeSetupTest, MidiInitWithoutDevicesLeavesNoMidiPresent) {
  midi_inputs_open = 1;
  runtime_setup_action(1);
  EXPECT_EQ(midi_inputs_open, 0);
  infoview_open();
  infoview_tabs_item.selected = 4;
  infoview_tab_select(4);
  settle();
  picture want{};
  // The expected text is drawn into a picture of the same size, 152 by 35 at one byte per pixel,
  // so the two can be compared as plain memory.
  picture_alloc8(&want, 152, 35);
  font_printf(&want, 200, 40, 20, 0, "NO MIDI PRESENT");
  EXPECT_EQ(0, memcmp(want.pixels, infoview_text_picture.pixels, 152 * 35));
  picture_free(&want);
}

TEST_F(RuntimeSetupTest, SnapAndStateEntriesEditTheirOwnFolders) {
  runtime_setup_open();
  snprintf(engine_settings.avi_folder, sizeof engine_settings.avi_folder, "avi\\");
  snprintf(snap_dir, sizeof snap_dir, "snaps");
  snprintf(state_dir, sizeof state_dir, "states");
  // Items 13 to 15, in layout order.
  gui_item* it = runtime_setup_window.first;
  for (int i = 0; i < 12; i++) it = it->next;
  char* texts[3];
  for (int i = 0; i < 3; i++, it = it->next) {
    // The type must be checked before the cast below, which reads the item's data as a text entry.
    ASSERT_EQ(it->type, item_text_entry);
    texts[i] = static_cast<widget_text_entry*>(it->data)->text;
  }
  // These compare addresses, not text: each entry must edit the global buffer itself and not a
  // copy.
  EXPECT_EQ(texts[0], engine_settings.avi_folder);
  EXPECT_EQ(texts[1], snap_dir);
  EXPECT_EQ(texts[2], state_dir);
}

}  // namespace
