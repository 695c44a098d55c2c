/*
 * Checks the functions behind the clip player's panel by calling them directly, with no window or
 * pointer involved. A test sets fields of the static parameter block, calls a control with its
 * number, pixel or pad position, and reads the result back from that block or from the clip table.
 * Controls that start or move playback stamp engine_now, so tests set it beforehand. The last test
 * instead builds the whole panel by command and follows a broken clip's thumbnail through a
 * rebuild.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "aviplay_fixture.h"
#include "gui/gui_windows.h"
#include "picture/tga.h"

namespace {

// The panel's controls work on the static block: the GUI copies the selected
// slot's buffer in and out around them.
class AviplayPanel : public AviplayTest {
 protected:
  // The flash counters are global and run down as the lights are asked for, so a count left by an
  // earlier test would light a step button here.
  void SetUp() override {
    AviplayTest::SetUp();
    defaults(0);
    memset(aviplay_flash, 0, sizeof aviplay_flash);
  }
  aviplay_params& S() { return aviplay_static; }
  // Puts a clip on the block by setting its fields directly instead of loading it. The range is
  // inclusive, 0 to 99 for 100 frames. The user is counted by hand because Stop takes one off
  // again.
  int32_t with_clip(int32_t frames = 100) {
    const int32_t i = add_clip(0, 'Q', "a", frames);
    S().clip = i;
    S().frame_total = frames;
    S().range_start = 0;
    S().range_end = frames - 1;
    clip_users_add(&clips[i], 1);
    return i;
  }
};

TEST_F(AviplayPanel, TransportButtons) {
  engine_now = 900;
  aviplay_button_press(0);
  EXPECT_EQ(S().rewind_backward, 500);
  EXPECT_EQ(aviplay_button_lit(0), 1);
  // The two rewinds exclude each other: forward clears the 500 set by button 0, and a second press
  // of the same button turns forward off.
  aviplay_button_press(1);
  EXPECT_EQ(S().rewind_forward, 250);
  EXPECT_EQ(S().rewind_backward, 0);
  aviplay_button_press(1);
  EXPECT_EQ(S().rewind_forward, 0);
  EXPECT_EQ(aviplay_button_lit(7), 1);  // stop is lit without a clip
  aviplay_button_press(2);  // no clip: nothing
  EXPECT_EQ(S().direction, 0);
  with_clip();
  S().frame = 30;
  // Play takes the current frame and time as its new anchor, so playback carries on from frame 30
  // instead of jumping.
  aviplay_button_press(2);
  EXPECT_EQ(S().direction, 1);
  EXPECT_EQ(S().anchor_frame, 30);
  EXPECT_EQ(S().anchor_time, 900);
  EXPECT_EQ(aviplay_button_lit(2), 1);
  EXPECT_EQ(aviplay_button_lit(3), 0);
  aviplay_button_press(4);
  EXPECT_EQ(S().paused, 1);
  EXPECT_EQ(S().pause_frame, 30);
  EXPECT_EQ(aviplay_button_lit(2), 0);
  // A step flashes for four asks.
  aviplay_button_press(6);
  EXPECT_EQ(S().step, 1);
  // Asking for the light uses up the flash, so an extra call before this loop would make the fifth
  // answer fail.
  for (int n = 0; n < 4; ++n) EXPECT_EQ(aviplay_button_lit(6), 1);
  EXPECT_EQ(aviplay_button_lit(6), 0);
  aviplay_button_press(5);
  EXPECT_EQ(S().step, -1);
}

TEST_F(AviplayPanel, MarksKeepTheRangeWiderThanOneFrame) {
  with_clip();
  S().frame = 40;
  S().range_end = 41;
  // Frame 40 is refused as start because 41 - 40 is only 1; with the end at 42 the distance is 2
  // and the mark is taken.
  aviplay_button_press(8);
  EXPECT_EQ(S().range_start, 0);
  S().range_end = 42;
  aviplay_button_press(8);
  EXPECT_EQ(S().range_start, 40);
  EXPECT_EQ(aviplay_button_lit(8), 1);
  S().frame = 41;
  // The same rule from the other side: 41 is one frame past the start at 40, so the end stays at
  // 42, while 60 is accepted.
  aviplay_button_press(9);
  EXPECT_EQ(S().range_end, 42);
  S().frame = 60;
  aviplay_button_press(9);
  EXPECT_EQ(S().range_end, 60);
}

TEST_F(AviplayPanel, StopReleasesAndEndsGroupPlayWithoutMembers) {
  const int32_t i = with_clip();
  S().paused = 1;
  S().rewind_forward = 250;
  S().group_timer = 500;
  strcpy(S().group, "nobody");
  // No clip belongs to the group, so there is no next member to put on the slot and the group
  // timer is cleared instead of restarted.
  aviplay_button_press(7);
  EXPECT_EQ(S().clip, -1);
  EXPECT_EQ(clips[i].users, 0);
  EXPECT_EQ(S().paused, 0);
  EXPECT_EQ(S().rewind_forward, 0);
  EXPECT_EQ(S().group_timer, 0);
}

TEST_F(AviplayPanel, MarkersOnTheTimeBar) {
  EXPECT_EQ(aviplay_marker_pixel(2), -1);  // hidden without a clip
  // With 160 frames on the 160-pixel track, pixel and frame number are the same, which keeps the
  // expected values below readable.
  const int32_t i = with_clip(160);
  S().frame = 80;
  S().range_start = 10;
  S().range_end = 150;
  EXPECT_EQ(aviplay_marker_pixel(2), 80);
  EXPECT_EQ(aviplay_marker_pixel(0), 10);
  EXPECT_EQ(aviplay_marker_pixel(1), 150);
  // Range start cannot pass the current frame, the end cannot come before it.
  aviplay_marker_drag(0, 100);
  EXPECT_EQ(S().range_start, 80);
  S().range_start = 10;
  aviplay_marker_drag(1, 20);
  EXPECT_EQ(S().range_end, 80);
  S().range_start = 0;
  S().range_end = 159;
  engine_now = 1234;
  // While playing, a dragged playhead moves the frame at once and restarts the anchor time;
  // without that the next tick would count from the old position.
  aviplay_marker_drag(2, 30);
  EXPECT_EQ(S().frame, 30);
  EXPECT_EQ(S().anchor_time, 1234);
  // Paused on a deinterlaced clip the playhead steps to field 2 v.
  clips[i].deinterlace = 1;
  S().paused = 1;
  S().frame = 10;
  aviplay_marker_drag(2, 50);
  // Pixel 50 is frame 50, which starts at field 100; from field 10 that is a step of 90.
  EXPECT_EQ(S().step, 90);
  // A one-frame clip keeps the markers at 0.
  S().frame_total = 1;
  // range_end is still 159 here, so the 0 comes from the one-frame total and not from the mark.
  EXPECT_EQ(aviplay_marker_pixel(1), 0);
}

TEST_F(AviplayPanel, ScratchPadBothWays) {
  // Around the centre lies a dead zone, x 60 to 67 and y 48 to 80. Outside it x counts double, so
  // 68 gives (68 - 67) x 2 = 2 and 127 gives 120, while y counts single, so 0 gives -48.
  struct row {
    int32_t x, y, forward, backward, nudge;
  } const rows[] = {
      {64, 64, 0, 0, 0},  {67, 64, 0, 0, 0},   {68, 64, 2, 0, 0},  {127, 64, 120, 0, 0}, {60, 64, 0, 0, 0},
      {59, 64, 0, 2, 0},  {0, 64, 0, 120, 0},  {64, 0, 0, 0, -48}, {64, 47, 0, 0, -1},   {64, 48, 0, 0, 0},
      {64, 80, 0, 0, 0},  {64, 81, 0, 0, 1},   {64, 127, 0, 0, 47},
  };
  for (const row& r : rows) {
    aviplay_pad_set(r.x, r.y);
    EXPECT_EQ(S().rewind_forward, r.forward) << r.x << "," << r.y;
    EXPECT_EQ(S().rewind_backward, r.backward) << r.x << "," << r.y;
    EXPECT_EQ(S().nudge, r.nudge) << r.x << "," << r.y;
  }
  int32_t x = 0, y = 0;
  S().rewind_forward = 0;
  S().rewind_backward = 500;
  S().nudge = -10;
  // Reading back is the inverse, held to the pad: a rewind of 500 lies far beyond the left edge
  // and gives x 0, and a nudge of -10 gives 48 - 10 = 38.
  aviplay_pad_get(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 38);
  S().rewind_backward = 0;
  S().rewind_forward = 250;
  S().nudge = 5;
  aviplay_pad_get(&x, &y);
  EXPECT_EQ(x, 127);
  EXPECT_EQ(y, 85);
}

TEST_F(AviplayPanel, TimeAndNameTexts) {
  char text[40];
  aviplay_time_text(text, sizeof text);
  EXPECT_STREQ(text, "-- : -- : -- . ---");
  EXPECT_EQ(std::string(aviplay_name_text()), "~181~no video            ");
  const int32_t i = with_clip();
  // 3661 seconds are 1 h 1 min 1 s, and the 5 frames left over at 25 fps are 200 ms.
  S().frame = 25 * 3661 + 5;
  aviplay_time_text(text, sizeof text);
  EXPECT_STREQ(text, "01 : 01 : 01 . 200");
  clips[i].fps = 0.5;  // would divide by zero
  aviplay_time_text(text, sizeof text);
  EXPECT_STREQ(text, "-- : -- : -- . ---");
  strcpy(clips[i].name, "abcdefghijklmnopqrstuvwxy");
  EXPECT_EQ(std::string(aviplay_name_text()), "~181~abcdefghijklmnopqrst");
  strcpy(clips[i].name, "a#b");
  EXPECT_EQ(std::string(aviplay_name_text()), "~181~a##b                 ");
}

TEST_F(AviplayPanel, BankControls) {
  S().bank = 37;
  EXPECT_EQ(aviplay_bank_tens_get(), 3);
  EXPECT_EQ(aviplay_bank_unit_lit(7), 1);
  EXPECT_EQ(aviplay_bank_unit_lit(3), 0);
  // Tens and units are edited separately within one number: 37 becomes 57, then 52.
  aviplay_bank_tens_set(5);
  EXPECT_EQ(S().bank, 57);
  aviplay_bank_unit_press(2);
  EXPECT_EQ(S().bank, 52);
  S().bank = 0;
  // The step control takes 0 for down, 1 for no change and 2 for up, and wraps between 0 and 99.
  aviplay_bank_step_set(0);
  EXPECT_EQ(S().bank, 99);
  aviplay_bank_step_set(2);
  EXPECT_EQ(S().bank, 0);
  aviplay_bank_step_set(1);
  EXPECT_EQ(S().bank, 0);
}

TEST_F(AviplayPanel, GridKeeperPlacesKeysAndFollowsTheClip) {
  aviplay_grid_setup();
  add_clip(2, 'Q', "first");
  add_clip(2, 'A', "a");
  const int32_t later = add_clip(2, 'Q', "second");
  const int32_t m = add_clip(2, 'M', "m");
  add_clip(3, 'W', "other bank");
  S().bank = 2;
  engine_now = 4000;
  aviplay_grid_update(2);
  EXPECT_EQ(aviplay_grid_bank, 2);
  // Two clips share Q in this bank; the one later in the table gets the cell.
  EXPECT_EQ(aviplay_cell_clips[0], later);
  EXPECT_EQ(aviplay_cell_clips[10], 1);
  EXPECT_EQ(aviplay_cell_clips[26], m);
  EXPECT_EQ(aviplay_cell_clips[1], -1);
  EXPECT_EQ(aviplay_live_cell, -1);
  S().clip = m;
  aviplay_grid_update(2);
  EXPECT_EQ(aviplay_live_cell, 26);
  EXPECT_EQ(aviplay_live_time, 4000);
  engine_now = 5000;
  aviplay_grid_update(2);
  EXPECT_EQ(aviplay_live_time, 4000);  // stays live, its time kept
  S().bank = 3;
  aviplay_grid_update(2);
  EXPECT_EQ(aviplay_cell_clips[1], 4);
  // The slot still holds the M clip of bank 2, which has no cell in bank 3, so no cell is live.
  EXPECT_EQ(aviplay_live_cell, -1);
  S().clip = -1;
}

TEST_F(AviplayPanel, PanelBuildSharesTheCorruptPictureAndTheRebuildLetsGo) {
  // The corrupt-clip picture from the data folder.
  std::vector<uint32_t> red(36 * 27, 0xFFFF0000u);
  std::filesystem::create_directories("dat/vexaline/gui/aviplay");
  ASSERT_EQ(tga_write("vexaline\\gui\\aviplay\\corrupt.tga", red.data(), 36, 27, 2, 1), 0);
  const int32_t i = add_clip(0, 'Q', "broken");
  // Marked as failed before the panel is built, so that the build gives it the corrupt picture as
  // thumbnail.
  clips[i].failed = 1;
  source_ctx ctx = command(0, cmd_panel);
  ASSERT_NE(ctx.panel, nullptr);
  int items = 0;
  for (gui_item* it = ctx.panel->first; it; it = it->next) ++items;
  EXPECT_EQ(items, 27);
  ASSERT_NE(clips[i].thumb.pixels, nullptr);
  EXPECT_TRUE(aviplay_thumb_shared(&clips[i].thumb));
  // The rebuild cannot open the clip: the clip loses the shared pixels
  // without freeing them.
  hold(0, i);
  aviplay_thumb_rebuild(&P(0));
  // The pixels are shared, so the clip may only drop its pointer; freeing them would leave the
  // shared picture dangling.
  EXPECT_EQ(clips[i].thumb.pixels, nullptr);
  EXPECT_TRUE(logged("recreated thumb"));
  EXPECT_TRUE(logged("AVI dat\\aviplay\\broken.avi CORRUPTED ? can't create thumbnail.."));
  // A second build keeps its items.
  command(0, cmd_panel);
  items = 0;
  for (gui_item* it = ctx.panel->first; it; it = it->next) ++items;
  EXPECT_EQ(items, 27);
}

}  // namespace
