/*
 * Checks what mixer_init and mixer_reset leave in the mixer's globals: the mask, the lookup
 * tables, the function key names and the default state. The tests put configuration lines in place
 * first, since both calls read them while they run, and then look at the globals directly. Log
 * lines are caught by an object that has to exist before the call under test. One test needs the
 * built data pack and skips without it; the others run with no pack opened.
 */
#include "mixer/mixer_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/data_pack.h"
#include "engine/engine_test_support.h"
#include "core/mixer_state.h"

namespace {

class MixerSetup : public testing::Test {
 protected:
  void SetUp() override { engine_test_reset(64, 48); }
  // Runs after a skip or a failed ASSERT too, so the pack is closed here and not in the test. The
  // configuration is cleared before mixer_reset because the reset reads it; the other order would
  // carry scanline settings into the next test.
  void TearDown() override {
    datapack_close();
    ini_clear();
    mixer_reset();
  }
};

TEST_F(MixerSetup, InitReadsTheMaskFillsTheTablesAndTheFunctionKeys) {
  std::string pack = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";
  if (access(pack.c_str(), R_OK) != 0) GTEST_SKIP() << "no built pack";
  ASSERT_EQ(datapack_open(pack.c_str()), 0);
  // Key numbers count from 1 and the arrays from 0: f1 lands in fkey_source[0], f10 in [9], and
  // cf3 in fkey_source_alt[2].
  ini_lines({"f1=plasma", "f10=noise", "cf3=copper"});
  log_lines log;
  mixer_init();
  EXPECT_EQ(log.count("> mixer < init"), 1);
  for (const std::string& l : log.lines) EXPECT_EQ(l.find("ERROR"), std::string::npos) << l;
  EXPECT_EQ(motion_mask.type, 1);
  EXPECT_EQ(motion_mask.width, 64);
  EXPECT_EQ(motion_mask.height, 48);
  ASSERT_NE(motion_mask.pixels, nullptr);
  // Row 24, column 32 of the 64 x 48 mask, at index 1568.
  EXPECT_GT(motion_mask.pixels[24 * 64 + 32], 200) << "white in the middle";
  EXPECT_LT(motion_mask.pixels[0], 40) << "dark in the corner";
  EXPECT_NE(blur_history, nullptr);
  EXPECT_NE(tdistort_ring, nullptr);
  EXPECT_NE(tdistort_plane, nullptr);
  for (int i : {0, 100, 255}) EXPECT_EQ(blur_clamp_table[i], i);
  // Indices past 255 saturate instead of wrapping, so a sum such as 400 gives 255.
  for (int i : {256, 400, 511}) EXPECT_EQ(blur_clamp_table[i], 255);
  // Division rounds down: 2 gives 0 and 301 gives 100. Three full bytes add up to 765; the last
  // index, 767, still gives 255.
  for (int s : {0, 2, 3, 301, 767}) EXPECT_EQ(grey_lut[s], s / 3);
  EXPECT_STREQ(fkey_source[0], "plasma");
  EXPECT_STREQ(fkey_source[9], "noise");
  EXPECT_EQ(fkey_source[1], nullptr);
  EXPECT_STREQ(fkey_source_alt[2], "copper");
  EXPECT_EQ(fkey_source_alt[0], nullptr);
  // Without the keys all twenty stay null.
  ini_clear();
  // A second init with no reset between, so names set by the first one must be cleared and not
  // just left alone.
  mixer_init();
  for (int n = 0; n < 10; ++n) {
    EXPECT_EQ(fkey_source[n], nullptr);
    EXPECT_EQ(fkey_source_alt[n], nullptr);
  }
}

TEST_F(MixerSetup, AMissingMaskIsLoggedAndSetUpGoesOn) {
  log_lines log;
  mixer_init();
  // The error must appear exactly once, and the plane and grey table are checked after it to show
  // that set-up did not stop at the mask.
  EXPECT_EQ(log.count("FILEREAD ERROR: vexaline\\motionblur\\mask.tga"), 1);
  EXPECT_NE(tdistort_plane, nullptr);
  EXPECT_EQ(grey_lut[767], 255);
}

TEST_F(MixerSetup, ResetGivesTheDefaults) {
  // Fills the record with a value that matches none of the defaults, so a field the reset passes
  // over fails its check instead of being zero by luck.
  memset(&mixer_state, 0x33, sizeof mixer_state);
  mixer_reset();
  const mixer_state_record& m = mixer_state;
  EXPECT_EQ(m.cross_fade, 0);
  EXPECT_EQ(m.cross_fade2, 0);
  EXPECT_EQ(m.cross_fade3, 0);
  EXPECT_EQ(m.brightness, 64);
  EXPECT_EQ(m.master_levels, 255);
  EXPECT_EQ(m.blur, 0);
  EXPECT_EQ(m.contrast, 0);
  EXPECT_EQ(m.colorize, 0);
  EXPECT_EQ(m.time_distort, 0);
  EXPECT_EQ(m.scanline_blank, 0);
  EXPECT_EQ(m.scanline_blank_top, 60);
  EXPECT_EQ(m.scanline_blank_bottom, 60) << "60 even when the frame has fewer than 120 rows";
  EXPECT_STREQ(m.blur_mode_name, "motion");
  for (const auto& row : m.blur_seq_rows) EXPECT_STREQ(row, "motion");
  for (int f = 0; f < 3; ++f) {
    EXPECT_STREQ(m.fader_mode[f].mode_name, "cross");
    EXPECT_STREQ(m.fader_mode[f].param_text, "");
    const fader_options& o = m.fader_opt[f];
    for (const auto& row : o.history_mode) EXPECT_STREQ(row, "cross");
    for (const auto& row : o.history_param) EXPECT_STREQ(row, "");
    EXPECT_EQ(o.history_next, 0);
    EXPECT_EQ(o.rotate_add, 32);
    EXPECT_EQ(o.rotate_dir, 1);
    EXPECT_EQ(o.outline_fade_dir, 1);
    EXPECT_EQ(o.rotate_angle, 0.0f);
    EXPECT_EQ(o.seq_pos, 0.0f);
    const generator& g = m.fader_gen[f];
    EXPECT_EQ(g.enable, 1);
    EXPECT_EQ(g.rnd + g.sin + g.frq + g.dly + g.base + g.out_x, 0);
  }
  EXPECT_EQ(m.mouse_generator.enable, 0);
  EXPECT_EQ(m.master_gen.enable, 0);
  EXPECT_EQ(m.master_gen.rnd, 0);
  EXPECT_EQ(m.slot_rendered[2], 0);
  EXPECT_EQ(m.slot_input_use[3][1], 0);
}

TEST_F(MixerSetup, ScanlineBlankingFromTheConfiguration) {
  // Heights are held between 1 and 540, which is half of the 1080 rows set below: "0" and "-3"
  // become 1, "5000" becomes 540, and 17 passes unchanged.
  struct {
    const char* top;
    int expect;
  } const cases[] = {{"0", 1}, {"1", 1}, {"17", 17}, {"540", 540}, {"5000", 540}, {"-3", 1}};
  frame_height = 1080;
  for (const auto& c : cases) {
    // Drops the lines of the case before, so that one value per key is present at the reset.
    ini_clear();
    ini_add_line((std::string("output_scanline_blank_top_hei=") + c.top).c_str());
    ini_add_line((std::string("output_scanline_blank_bottom_hei=") + c.top).c_str());
    mixer_reset();
    EXPECT_EQ(mixer_state.scanline_blank_top, c.expect) << c.top;
    EXPECT_EQ(mixer_state.scanline_blank_bottom, c.expect) << c.top;
    EXPECT_EQ(mixer_state.scanline_blank, 0);
  }
  ini_clear();
  ini_add_line("output_scanline_blank=0");
  mixer_reset();
  EXPECT_EQ(mixer_state.scanline_blank, 1) << "present with any value";
  // Cleared by hand so that the 1 seen next must come from the reset reading the configuration
  // again.
  mixer_state.scanline_blank = 0;
  mixer_reset();
  EXPECT_EQ(mixer_state.scanline_blank, 1) << "at every reset";
}

}  // namespace
