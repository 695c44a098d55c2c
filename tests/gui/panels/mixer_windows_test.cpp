// The mixer windows driven through gui_mouse_dispatch: mix-mode and blur
// choices with their records, the fader-map wheel, the custom colour bars,
// the two-state choices, the focus read-outs and a golden picture.
#include <gtest/gtest.h>

#include "control/touchpad.h"
#include "faders/fader_maps.h"
#include "faders/mix_modes.h"
#include "gui/gui_draw.h"
#include "gui/panels/mixer_windows.h"
#include "mixer/colour_correct.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"
#include "performer_test_support.h"

namespace {

class MixerWindowsTest : public PerformerTest {
 protected:
  int32_t saved_maps_ = 0;
  // The map count must be set before mixer_windows_open(), since the map number fields take their
  // maximum from it when the windows are built. The real count is kept for TearDown().
  void SetUp() override {
    PerformerTest::SetUp();
    saved_maps_ = fader_map_count;
    mixer_reset();
    fader_map_count = 5;
    mixer_windows_open();
    settle();
  }
  void TearDown() override {
    fader_map_count = saved_maps_;
    // The focus test switches caps lock on, so it is cleared here even if that test ends early.
    engine_settings.caps_lock_on = 0;
    PerformerTest::TearDown();
  }
  // GUI pixel of a cell (x, y) of MIXER ALL, plus 2 pixels.
  static int px(int cx) { return 8 * cx + 2; }
  // MIXER ALL begins at cell row 62 of the screen, so py(12) is 8 * 74 + 2 = 594. The 2 extra
  // pixels put the pointer inside the cell, not on its edge.
  static int py(int cy) { return 8 * (62 + cy) + 2; }
};

TEST_F(MixerWindowsTest, LumOnFader1AppliesAndRecordsLumakey) {
  click(px(1), py(12));  // entry 1 of the mode choice at (1, 11)
  EXPECT_STREQ(mixer_state.fader_mode[0].mode_name, "lumakey");
  // The record's value is the mode name, followed by a comma and the parameter text only when
  // there is one, so the expected string is built the same way.
  std::string value = "lumakey";
  if (mixer_state.fader_mode[0].param_text[0]) value += std::string(",") + mixer_state.fader_mode[0].param_text;
  EXPECT_EQ(record_count("fader", value.c_str()), 1);
  EXPECT_EQ(mix_choice_get(0), 1);
  EXPECT_STREQ(mix_mode_readout(0), "~154~#01#LUMAKEY   ");
  // Fader 2's choice ("add", entry 4 at column 5) records "fader2".
  click(px(20 + 1 + 5), py(11));
  EXPECT_STREQ(mixer_state.fader_mode[1].mode_name, "add");
  EXPECT_EQ(records_first() != nullptr, true);
  // The record may hold the name alone or the name with parameters. Adding both counts accepts
  // either form, and with empty parameters "add," still differs from "add", so one record is not
  // counted twice.
  EXPECT_EQ(record_count("fader2", "add") + record_count("fader2", (std::string("add,") +
                                                                    mixer_state.fader_mode[1].param_text).c_str()),
            1);
}

TEST_F(MixerWindowsTest, ModesWithoutAnEntryShowTheirLabelAndMarkNothing) {
  // A mode can be valid yet absent from the choice: it reads back as -1 while its label still
  // shows. An unknown name shows question marks instead, with the colour prefix on fader 1 only.
  fader_mode_apply("stripe");
  EXPECT_EQ(mix_choice_get(0), -1);
  EXPECT_STREQ(mix_mode_readout(0), "~154~#01#STRIPE    ");
  mixer_text_copy(mixer_state.fader_mode[0].mode_name, "nosuchmode");
  mixer_text_copy(mixer_state.fader_mode[1].mode_name, "nosuchmode");
  EXPECT_STREQ(mix_mode_readout(0), "~154~#01#???");
  EXPECT_STREQ(mix_mode_readout(1), "???");
  mix_choice_set(0, 99);  // no row has that code: nothing happens
  EXPECT_STREQ(mixer_state.fader_mode[0].mode_name, "nosuchmode");
}

TEST_F(MixerWindowsTest, BlurModeTwiceGivesTwoHistoryEntriesAndRecords) {
  const int32_t write = mixer_state.blur_seq_write;
  // "hr" is entry 3 at (0, 1) of the choice at (7, 13) of MIXER MASTER (column 40).
  click(px(40 + 7), py(14));
  // Pressing the mode that is already set must count as a new choice. The write position wraps at
  // 8, so a start at 7 would end at 1.
  click(px(40 + 7), py(14));
  EXPECT_STREQ(mixer_state.blur_mode_name, "horizontal");
  EXPECT_EQ(mixer_state.blur_seq_write, (write + 2) % 8);
  EXPECT_STREQ(mixer_state.blur_seq_rows[(write + 1) % 8], "horizontal");
  EXPECT_EQ(record_count("blur", "horizontal"), 2);
  EXPECT_EQ(blur_choice_get(), 3);
}

// The wheel wraps at both ends: with 5 maps, 0 - 1 gives 4 and 4 + 1 gives 0. With fader_map_3rd
// set, the map stays at 2 while the cross fade is at 128 but moves at either end, 0 or 255. With
// no maps loaded the number stays 0 in both directions.
TEST_F(MixerWindowsTest, FaderMapWheel) {
  const struct {
    int32_t maps, third, cross, from, steps, want;
  } cases[] = {
      {5, 0, 0, 0, -1, 4}, {5, 0, 0, 4, 1, 0},   {5, 1, 128, 2, 1, 2}, {5, 1, 0, 2, 1, 3},
      {5, 1, 255, 2, -1, 1}, {5, 0, 0, 1, -12, 4}, {0, 0, 0, 0, 1, 0},   {0, 0, 0, 0, -1, 0},
  };
  for (const auto& c : cases) {
    fader_map_count = c.maps;
    mixer_state.fader_map_3rd = c.third;
    mixer_state.cross_fade = c.cross;
    mixer_state.fader_map = c.from;
    wheel(px(15) + 8, py(19) + 8, c.steps);
    EXPECT_EQ(mixer_state.fader_map, c.want) << c.maps << " maps, 3rd " << c.third << " cross " << c.cross;
  }
  // Fader 2 is not held by fader_map_3rd.
  fader_map_count = 5;
  // These are the settings that held fader 1's map above, so the move from 0 to 4 shows that fader
  // 2 ignores them.
  mixer_state.fader_map_3rd = 1;
  mixer_state.cross_fade = 128;
  mixer_state.fader2_map = 0;
  wheel(px(20 + 15) + 8, py(19) + 8, -1);
  EXPECT_EQ(mixer_state.fader2_map, 4);
}

TEST_F(MixerWindowsTest, MapNumbersTakeTheirMaximumAtBuildAndNeverMinusOne) {
  // The maximum is the last valid index, so the fixture's 5 maps give 4.
  EXPECT_EQ(fmap_numbers[0].max, 4);
  EXPECT_EQ(td_map_number.max, 4);
  fader_map_count = 0;
  // Changing the count alone does not alter the fields; the windows are opened again to rebuild
  // them. With no maps the maximum is 0, not 0 - 1.
  mixer_windows_open();
  EXPECT_EQ(fmap_numbers[0].max, 0);
  EXPECT_EQ(fmap_numbers[2].max, 0);
  EXPECT_EQ(td_map_number.max, 0);
  // A map number outside the loaded maps shows an empty thumbnail.
  mixer_state.fader_map = 9;
  windows_update_all();
  for (int i = 0; i < 32 * 24; i++) ASSERT_EQ(fader_thumbs[0].pixels[i], 0) << i;
  // The number is noted as shown even though there was no map to draw.
  EXPECT_EQ(fader_thumb_shown[0], 9);
}

TEST_F(MixerWindowsTest, InvertLinkRequestsOnceAndRecopiesEveryThumbnail) {
  // Fills the thumbnails first, so that a -1 found after the click must come from the click.
  windows_update_all();
  EXPECT_NE(fader_thumb_shown[0], -1);
  click(px(18), py(18));
  EXPECT_EQ(mixer_state.fader_opt[0].invert, 1);
  // click() runs the windows' updates before the press and not after it, so the -1 that asks for a
  // new copy is still visible. Inverting one fader resets all three.
  for (int f = 0; f < 3; f++) EXPECT_EQ(fader_thumb_shown[f], -1) << f;
}

// Both bars are pictures 40 pixels wide and 32 rows high, drawn here by calling their draw
// functions directly. The test reads column 0 for the colorize bar's low end and column 39 for its
// full end.
TEST_F(MixerWindowsTest, ColorizeAndColourBars) {
  widget_slider& bar = colorize_bar_item;
  ASSERT_NE(bar.bar.pixels, nullptr);
  const uint32_t* p = reinterpret_cast<const uint32_t*>(bar.bar.pixels);
  mixer_state.colorize_color = 40;
  mixer_state.colorize = 0;
  colorize_bar_draw(&bar);
  for (int y = 0; y < 32; y++) EXPECT_EQ(p[y * 40], 0x30303030u) << y;
  mixer_state.colorize = 127;
  colorize_bar_draw(&bar);
  const uint8_t* h = hue_palette[40];
  // The palette's three bytes go into the pixel from the high colour byte down, and the top byte
  // stays 0.
  const uint32_t want = static_cast<uint32_t>(h[0]) << 16 | h[1] << 8 | h[2];
  for (int y = 0; y < 32; y++) EXPECT_EQ(p[y * 40 + 39], want) << y;
  // The colour bar's bright row: 31 for 0..7, 0 for 248..255.
  const uint32_t* c = reinterpret_cast<const uint32_t*>(colour_bar_item.bar.pixels);
  const struct {
    int32_t value, row;
  } rows[] = {{0, 31}, {7, 31}, {8, 30}, {248, 0}, {255, 0}};
  // Eight hues share a row and the rows count upwards, so the marked row is 31 - value / 8: 7 is
  // still row 31, 8 is row 30 and 248 is row 0.
  for (const auto& r : rows) {
    mixer_state.colorize_color = r.value;
    colour_bar_draw(&colour_bar_item);
    // The marked row keeps its full colour, the others a quarter of it.
    const uint8_t* hh = hue_palette[(31 - r.row) * 8];
    const uint32_t full = static_cast<uint32_t>(hh[0]) << 16 | hh[1] << 8 | hh[2];
    EXPECT_EQ(c[r.row * 40] & 0xFFFFFF, full) << r.value;
    // Picks a row that is not marked: row 0, or row 1 when row 0 is the marked one.
    const int other = r.row == 0 ? 1 : 0;
    const uint8_t* ho = hue_palette[(31 - other) * 8];
    // Each channel is divided by itself, so no bits spill from one channel into the next.
    const uint32_t quarter = static_cast<uint32_t>(ho[0] / 4) << 16 | (ho[1] / 4) << 8 | ho[2] / 4;
    EXPECT_EQ(c[other * 40] & 0xFFFFFF, quarter) << r.value;
  }
}

TEST_F(MixerWindowsTest, ColourBarsFallBackToTheHueTableForSmallPictures) {
  picture_free(&wmix_ccol);
  picture_alloc32(&wmix_ccol, 8, 8);  // too small: rows from the hue table
  mixer_state.colorize_color = 100;
  colour_bar_draw(&colour_bar_item);
  const uint32_t* c = reinterpret_cast<const uint32_t*>(colour_bar_item.bar.pixels);
  // 100 / 8 is 12, so the marked row is 19 and its hue is entry (31 - 19) * 8 = 96, the first of
  // the row's eight, not entry 100.
  const int row = 31 - 100 / 8;
  const uint8_t* h = hue_palette[(31 - row) * 8];
  EXPECT_EQ(c[row * 40 + 39] & 0xFFFFFF, static_cast<uint32_t>(h[0]) << 16 | h[1] << 8 | h[2]);
}

TEST_F(MixerWindowsTest, DirectionChoicesStoreOneOrMinusOneAndTdTurnsOnAsType1) {
  // The start value is set explicitly so that the first click must give -1 and the second must
  // bring 1 back.
  mixer_state.fader_opt[0].outline_fade_dir = 1;
  click(px(7), py(22));  // outline fade direction of fader 1
  EXPECT_EQ(mixer_state.fader_opt[0].outline_fade_dir, -1);
  click(px(7), py(22));
  EXPECT_EQ(mixer_state.fader_opt[0].outline_fade_dir, 1);
  mixer_state.fader_opt[0].rotate_dir = 1;
  click(px(13), py(17));
  EXPECT_EQ(mixer_state.fader_opt[0].rotate_dir, -1);
  click(px(13), py(17));
  EXPECT_EQ(mixer_state.fader_opt[0].rotate_dir, 1);
  // Starts from type 3 to show that switching off forgets the type: on again gives 1, not 3.
  mixer_state.time_distort_type = 3;
  click(px(40 + 27), py(15));  // off
  EXPECT_EQ(mixer_state.time_distort_type, 0);
  click(px(40 + 27), py(15));  // on again
  EXPECT_EQ(mixer_state.time_distort_type, 1);
}

TEST_F(MixerWindowsTest, FocusReadOuts) {
  // Caps lock wins over the keyboard grab, and the grab over the control target; the second row
  // sets both to prove the first. Targets 4 and 12 have no name and read "none".
  const struct {
    uint8_t caps, grab;
    int32_t target;
    const char* text;
  } cases[] = {{1, 0, 5, "#C4#TRIG"}, {1, 1, 0, "#C4#TRIG"}, {0, 1, 0, "#B7#IGUI"}, {0, 0, 0, "#80#src1"},
               {0, 0, 3, "#F7#mstr"}, {0, 0, 4, "none"},       {0, 0, 8, "#17#tool"}, {0, 0, 12, "none"}};
  for (const auto& c : cases) {
    engine_settings.caps_lock_on = c.caps;
    gui_keyboard_grab_set(c.grab);
    control_target = c.target;
    EXPECT_STREQ(keyboard_focus_text(), c.text) << c.target;
  }
  gui_keyboard_grab_set(0);
  control_target = 0;
  // The whole record is copied so the changes below can be undone at the end.
  const touchpad_record saved = touchpad_state;
  touchpad_state.present = 0;
  EXPECT_STREQ(touchpad_focus_text(), "");
  touchpad_state.present = 1;
  touchpad_state.mode = 11;
  // For the same mode a direct row of -1 adds the "pfx" mark, while row 2 leaves blanks of a
  // similar width in its place.
  touchpad_state.direct_row = -1;
  EXPECT_STREQ(touchpad_focus_text(), "#90#src2#01#pfx");
  touchpad_state.direct_row = 2;
  EXPECT_STREQ(touchpad_focus_text(), "#90#src2#00#    ");
  touchpad_state.mode = 14;
  EXPECT_STREQ(touchpad_focus_text(), "undefed");
  touchpad_state = saved;
}

TEST_F(MixerWindowsTest, GoldenMixerAll) {
  if (!open_pack()) GTEST_SKIP() << "no built pack";
  gui_patterns_load();
  // open_pack() has set up a fresh surface, so the windows are opened again on it, after the
  // patterns are loaded. The updates fill the cells, and cells_render() must then turn them into
  // pixels before the comparison.
  mixer_windows_open();
  for (int i = 0; i < 3; i++) windows_update_all();
  cells_render(gui_state.surface, gui_state.pitch);
  // The compared area starts at cell row 62 and covers 80 by 34 cells of 8 pixels.
  expect_golden("mixer_all", 640, 272, gui_state.surface + 8 * 62 * width, width);
}

}  // namespace
