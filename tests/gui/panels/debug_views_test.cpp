// The debug text views: the record and log views, the info view's elements,
// the frame-rate history and the volume meter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/log.h"
#include "engine/program_entry.h"
#include "core/source_host.h"
#include "draw/gui_fonts.h"
#include "gui/panels/debug_views.h"
#include "mixer/key_commands.h"
#include "control/midi_mixer.h"
#include "core/mixer_state.h"
#include "panels_test_support.h"

namespace {

class DebugViewsTest : public PanelSurfaceTest {
 protected:
  // Stays null unless empty_log() was called, which tells TearDown whether there is a log to put
  // back.
  log_entry* saved_tail_ = nullptr;
  log_entry empty_log_{};
  void SetUp() override {
    PanelSurfaceTest::SetUp();
    use_frame(640, 480);
    font_colour = 0x00FFFFFF;
    // The history is global, so values from an earlier test would otherwise still be in it.
    memset(fps_history, 0, sizeof fps_history);
  }
  void TearDown() override {
    if (saved_tail_) log_tail = saved_tail_;
    info_view_on = pointer_picture_on = command_line_open = 0;
    for (picture& p : debug_status_pictures) picture_free(&p);
    PanelSurfaceTest::TearDown();
  }
  // An empty log for views that must not depend on what ran before.
  void empty_log() {
    saved_tail_ = log_tail;
    log_tail = &empty_log_;
  }
  // Both ends are included. The default columns are the left half of the 640-pixel frame, where
  // the record view prints; the log view begins at 320.
  bool row_band_lit(int y0, int y1, int x0 = 0, int x1 = 319) const {
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++)
        if (out_[y * 640 + x]) return true;
    return false;
  }
  // The region of frame_out equals a frame holding only this text.
  void expect_region_text(int x, int y, int w, int h, uint8_t font, const std::string& text) {
    std::vector<uint32_t> want(640 * 481, 0);
    font_draw_glyph_b(want.data(), x, y, font, "%s", text.c_str());
    for (int r = y; r < y + h; r++)
      for (int c = x; c < x + w; c++) ASSERT_EQ(out_[r * 640 + c], want[r * 640 + c]) << c << "," << r << " " << text;
  }
};

TEST_F(DebugViewsTest, RecordViewShowsTheNewest32DueRecordsGrowingUpwards) {
  for (int i = 0; i < 40; i++) record_event(100 * i, "cmd", "v", 0);
  // Its time is later than engine_now, so it is not due and must not take the newest row.
  record_event(100000, "future", nullptr, 0);
  engine_now = 50000;
  debug_record_view(frame_out);
  EXPECT_TRUE(row_band_lit(416, 421));  // the title
  EXPECT_TRUE(row_band_lit(400, 405));  // the newest
  // Rows are 8 pixels high and go up from 400, which puts the 32nd at 400 - 31 * 8 = 152. The 40
  // records are more than fit, so the oldest eight are left out.
  EXPECT_TRUE(row_band_lit(152, 157));  // the 32nd
  EXPECT_FALSE(row_band_lit(144, 151)); // no 33rd
  expect_region_text(0, 400, 200, 8, 1, "00:00:03.900,cmd,v\r\n");
}

TEST_F(DebugViewsTest, EmptyRecordListAndEmptyLogPrintOnlyTheirTitles) {
  empty_log();
  debug_record_view(frame_out);
  debug_log_view(frame_out);
  EXPECT_FALSE(row_band_lit(0, 415, 0, 639));
  expect_region_text(0, 416, 100, 8, 0, "^^^ record");
  expect_region_text(320, 416, 100, 8, 0, "^^^ log");
}

TEST_F(DebugViewsTest, FrameRateEntersTheHistoryAsItsLowByte) {
  empty_log();
  const float saved = fps_current;
  fps_current = 300.0f;
  debug_info_view(frame_out);
  // 300 - 256 = 44. The newest value is at index 127, and the next call moves it down to 126; 60.7
  // is stored as 60, cut and not rounded.
  EXPECT_EQ(fps_history[127], 44);
  fps_current = 60.7f;
  debug_info_view(frame_out);
  EXPECT_EQ(fps_history[126], 44);
  EXPECT_EQ(fps_history[127], 60);
  fps_current = saved;
}

TEST_F(DebugViewsTest, EngineTimeAndPromptCursor) {
  empty_log();
  engine_now = 3723004;  // 1 h 2 min 3 s 4 ms
  debug_info_view(frame_out);
  expect_region_text(588, 473, 52, 7, 0, "01:02:03.004");
  // The cursor shows for the first 250 ms of every 500, so the cases sit on both sides of each
  // change: 249 and 250, 499 and 500.
  const struct {
    int32_t now;
    const char* shown;
  } cases[] = {{100, "> ab_"}, {249, "> ab_"}, {250, "> ab "}, {499, "> ab "}, {500, "> ab_"}};
  command_line_open = 1;
  snprintf(command_line_text, sizeof command_line_text, "ab");
  for (const auto& c : cases) {
    // Without this an underscore drawn for an earlier case could remain and be taken for the
    // cursor.
    std::fill(out_.begin(), out_.end(), 0u);
    engine_now = c.now;
    debug_info_view(frame_out);
    expect_region_text(0, 432, 60, 6, 1, c.shown);
  }
  // 100 * 3,600,000 ms. The text still starts at x 588, so the extra digit widens it to the right.
  engine_now = 360000000;  // 100 hours take three digits
  std::fill(out_.begin(), out_.end(), 0u);
  debug_info_view(frame_out);
  expect_region_text(588, 473, 52, 7, 0, "100:00:00.000");
}

TEST_F(DebugViewsTest, VolumeMeterLightsOneSegmentPerTenPercent) {
  picture_alloc8(&debug_status_pictures[10], 8, 8);
  picture_alloc8(&debug_status_pictures[11], 8, 8);
  // Picture 10 is the lit segment and 11 the unlit one; flat values of 200 and 50 let a single
  // pixel tell which was drawn.
  memset(debug_status_pictures[10].pixels, 200, 64);
  memset(debug_status_pictures[11].pixels, 50, 64);
  const int32_t saved = master_volume;
  master_volume = 35;
  debug_volume_meter();
  for (int k = 0; k < 10; k++) {
    // Segments start at x 546 and are 9 pixels apart; the extra 1 samples inside the segment. At
    // volume 35, segments 0 to 3 are lit, so a ten that has only been started counts too.
    const uint32_t v = work_[5 * 640 + 546 + 9 * k + 1] & 0xFF;
    EXPECT_EQ(v, k <= 3 ? 200u : 50u) << k;
  }
  master_volume = saved;
}

TEST_F(DebugViewsTest, SecondVariantDrawsOnlyWhenAsked) {
  empty_log();
  const uint8_t show = engine_settings.info_show;
  engine_settings.info_show = 0;
  info_view_on = 0;
  debug_info_view_b(frame_out);
  EXPECT_FALSE(row_band_lit(0, 479, 0, 639));
  // The flag alone is enough to show the view, as info_show stays 0.
  info_view_on = 1;
  // A fixed state: empty slots, two faders with a mode and a short history.
  int32_t sources[4];
  // The slots are shared with other tests, so their sources are kept and put back at the end; -1
  // marks a slot as empty.
  for (int s = 0; s < 4; s++) {
    sources[s] = source_slots[s].source;
    source_slots[s].source = -1;
  }
  memset(mixer_state.fader_mode, 0, sizeof mixer_state.fader_mode);
  memset(mixer_state.fader_opt, 0, sizeof mixer_state.fader_opt);
  mixer_text_copy(mixer_state.fader_mode[0].mode_name, "cross");
  mixer_text_copy(mixer_state.fader_mode[1].mode_name, "lumakey");
  mixer_text_copy(mixer_state.fader_mode[1].param_text, "12");
  mixer_text_copy(mixer_state.fader_opt[0].history_mode[0], "cross");
  mixer_state.fader_opt[0].history_next = 1;
  // Time, frame rate and the other inputs are pinned so that the picture does not depend on the
  // clock or on earlier tests.
  engine_now = 61234;
  fps_current = 50.0f;
  control_target = 0;
  quit_state = 1;
  input_event.shift = 1;
  mixer_state.cross_fade = 128;
  debug_info_view_b(frame_out);
  // Reset straight after the draw, before the checks, so that the quit and shift states do not
  // reach later tests.
  quit_state = 0;
  input_event.shift = 0;
  EXPECT_TRUE(row_band_lit(0, 479, 0, 639));
  expect_golden("debug_info_view", 640, 480, out_.data(), 640);
  engine_settings.info_show = show;
  for (int s = 0; s < 4; s++) source_slots[s].source = sources[s];
}

}  // namespace
