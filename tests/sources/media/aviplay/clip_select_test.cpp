/*
 * Selects, releases and ticks clips made as real video files, and checks how a slot and the shared
 * record change together. A list line only creates the record; selecting it opens a reader in the
 * slot, fills in size, frame count and rate on the record, and sets the slot's range and anchors.
 * The record counts its slots in users and shares one scale map among them. A file has to exist
 * before its line is added, and the line must be added before the clip is selected by index or by
 * name.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sources/media/aviplay/clip_table_fixture.h"

namespace {

class ClipSelectTest : public ClipTableTest {
 protected:
  void SetUp() override {
    ClipTableTest::SetUp();
    // Made with the helper's defaults: 320 x 240, 100 frames at 25 per second. The ranges and last
    // frames expected below follow from these numbers.
    clip_file("c320.avi");
  }
  aviplay_params& p(int s = 0) { return slots_[s]; }
  // Counts the entries of the process's descriptor folder, including the dot entries and the
  // descriptor opened for reading it. Only the comparison of two counts means anything.
  static int open_descriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
      while (readdir(d)) ++n;
      closedir(d);
    }
    return n;
  }
};

TEST_F(ClipSelectTest, SelectionOpensAnchorsAndBuildsSharedMap) {
  add("0 q c320.avi zoom_all");
  engine_now = 500;
  select(0, 0);
  ASSERT_EQ(p().clip, 0);
  EXPECT_EQ(clips[0].open, 1);
  EXPECT_EQ(clips[0].width, 320);
  EXPECT_EQ(clips[0].frames, 100);
  EXPECT_DOUBLE_EQ(clips[0].fps, 25.0);
  EXPECT_EQ(clips[0].users, 1);
  EXPECT_EQ(p().range_start, 0);
  EXPECT_EQ(p().range_end, 99);
  EXPECT_EQ(p().anchor_time, 500);
  EXPECT_EQ(p().crossfade_start, 500);
  ASSERT_NE(clips[0].scale_map, nullptr);
  // The address is kept because a map rebuilt for the second slot would be a different one.
  int32_t* map = clips[0].scale_map;
  // A second slot shares the map; releasing one keeps it, the last frees it.
  select(1, 0);
  EXPECT_EQ(clips[0].users, 2);
  EXPECT_EQ(clips[0].scale_map, map);
  aviplay_clip_release(&p(0));
  EXPECT_EQ(p(0).reader.is_open, 0);
  EXPECT_EQ(clips[0].scale_map, map);
  EXPECT_EQ(clips[0].open, 1);
  aviplay_clip_release(&p(1));
  EXPECT_EQ(clips[0].scale_map, nullptr);
  EXPECT_EQ(clips[0].open, 0);
  EXPECT_EQ(clips[0].users, 0);
}

TEST_F(ClipSelectTest, RangesFromStartAndEndOptions) {
  // The end frame is included, so 10..19 is 10 frames, and an end past the clip is cut to 99,
  // which leaves 90. Two seconds at 25 frames give start 50; an end at one second is frame 25, so
  // 26 frames. An impossible range falls back to the whole clip and is logged.
  const struct {
    const char* options;
    int32_t first, total;
    bool illegal;
  } cases[] = {
      {"start_frame=10 end_frame=19", 10, 10, false},
      {"start_frame=10 end_frame=150", 10, 90, false},
      {"start_frame=10 end_frame=5", 0, 100, true},
      {"start_frame=100", 0, 100, true},
      {"start_time=00:00:02.000", 50, 50, false},
      {"end_time=00:00:01.000", 0, 26, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    reset_table();
    logged_.clear();
    add(std::string("0 q c320.avi ") + c.options);
    select(0, 0);
    ASSERT_EQ(p().clip, 0);
    EXPECT_EQ(p().first_frame, c.first);
    EXPECT_EQ(p().frame_total, c.total);
    // The range counts from first_frame: for 10..19 it ends at 9.
    EXPECT_EQ(p().range_end, c.total - 1);
    EXPECT_EQ(logged("aviplay: illegal start/end frame/time"), c.illegal);
    // Must come before the next reset_table, which wipes the record this slot still refers to.
    aviplay_clip_release(&p());
  }
  // A deinterlaced clip counts fields: its start time lands on twice the frame.
  clip_file("long.avi", 320, 240, 250);
  reset_table();
  // Deinterlacing doubles the rate to 50, so two seconds give start 100, and 250 - 100 leaves a
  // total of 150.
  add("0 q long.avi start_time=00:00:02.000 deinterlace");
  select(0, 0);
  ASSERT_EQ(p().clip, 0);
  EXPECT_DOUBLE_EQ(clips[0].fps, 50.0);
  EXPECT_EQ(clips[0].start_frame, 100);
  EXPECT_EQ(p().frame_total, 150);
  EXPECT_NE(clips[0].field_buffer, nullptr);
}

TEST_F(ClipSelectTest, FailedClipsAreRefusedAndLeaveTheSlotPlaying) {
  clip_file("one.avi", 320, 240, 1);
  dummy_file("bad.avi");
  add("0 q c320.avi");
  add("0 w one.avi");
  add("0 e bad.avi");
  // Adding the lines succeeded because the files exist; the single frame and the unknown format
  // are only found when the clip is opened.
  select(0, 1);
  EXPECT_TRUE(logged("AVI AT LEAST 2 FRAMES LONG :-) (dat\\aviplay\\one.avi)"));
  EXPECT_EQ(clips[1].failed, 1);
  EXPECT_EQ(p().clip, -1);
  EXPECT_EQ(p().reader.is_open, 0);
  select(0, 2);
  EXPECT_TRUE(logged("AVI dat\\aviplay\\bad.avi UNKNOWN CODEC"));
  EXPECT_EQ(clips[2].failed, 1);
  select(0, 0);
  ASSERT_EQ(p().clip, 0);
  // A marker: a selection that restarted the slot would put the frame back to 0.
  p().frame = 33;
  select(0, 2);  // refused: nothing changes
  EXPECT_EQ(p().clip, 0);
  EXPECT_EQ(p().frame, 33);
  EXPECT_EQ(p().reader.is_open, 1);
}

TEST_F(ClipSelectTest, KeepPositionAndPrevStartAtTheLastFetchedFrame) {
  add("0 q c320.avi");
  add("0 w c320.avi name=second");
  select(0, 0);
  // Set by hand in place of a fetch. The value lies past the clip's 100 frames and is still taken
  // over unchanged.
  p().reader.last_index = 120;
  p().keep_position = 1;
  select(0, 1);
  EXPECT_EQ(p().frame, 120);
  p().keep_position = 0;
  p().reader.last_index = 40;
  // Both records have this path and the first match wins, so clip 0 is chosen. The ",prev" part
  // keeps the position for this one selection although keep_position is 0.
  load(0, "file,dat\\aviplay\\c320.avi,prev");
  EXPECT_EQ(p().clip, 0);
  EXPECT_EQ(p().frame, 40);
  EXPECT_EQ(p().anchor_frame, 40);
  load(0, "file,second");
  EXPECT_EQ(p().clip, 1);
  EXPECT_EQ(p().frame, 0);
  load(0, "file,nothing");
  EXPECT_EQ(p().clip, 1);
  // Re-selecting the clip a slot plays restarts it at its range start.
  p().frame = 60;
  select(0, 1);
  EXPECT_EQ(p().frame, 0);
  // Selecting the same clip again must not count the slot twice.
  EXPECT_EQ(clips[1].users, 1);
}

// "nofile" lets go of the clip: file/nofile loops hold no reader, no map and
// no descriptor.
TEST_F(ClipSelectTest, NofileReleasesTheClip) {
  add("0 q c320.avi zoom_all");
  load(0, "file,c320");
  // Taken with the clip loaded, the same state in which the loop ends, so the open reader is in
  // both counts.
  const int before = open_descriptors();
  for (int i = 0; i < 200; ++i) {
    load(0, "nofile");
    ASSERT_EQ(clips[0].users, 0);
    ASSERT_EQ(clips[0].scale_map, nullptr);
    ASSERT_EQ(p().reader.is_open, 0);
    load(0, "file,c320");
    ASSERT_EQ(p().clip, 0);
  }
  EXPECT_LE(open_descriptors(), before);
  EXPECT_EQ(clips[0].users, 1);
}

// A reader kept open by a preload clip serves only that clip: another clip
// selected into the slot opens its own file (and gets its own map size).
TEST_F(ClipSelectTest, PreloadReaderServesOnlyItsClip) {
  // The size differs from the first clip's, so a reader of the wrong clip would show in the width.
  clip_file("c640.avi", 640, 360, 30);
  add("0 q c320.avi preload");
  add("0 w c640.avi preload");
  select(0, 0);
  ASSERT_EQ(p().reader_clip, 0);
  aviplay_clip_release(&p());
  EXPECT_EQ(p().reader.is_open, 1);  // kept for the preload clip
  EXPECT_EQ(clips[0].scale_map, nullptr);
  select(0, 1);
  ASSERT_EQ(p().clip, 1);
  EXPECT_EQ(p().reader_clip, 1);
  EXPECT_EQ(p().reader.width, 640);
  EXPECT_EQ(clips[1].width, 640);
  // The kept reader of clip 1 is reused when clip 1 comes back.
  platform_video* kept = p().reader.avi_file;
  aviplay_clip_release(&p());
  select(0, 1);
  EXPECT_EQ(p().reader.avi_file, kept);
  ASSERT_NE(avi_fetch(&p().reader, 29), nullptr);
}

TEST_F(ClipSelectTest, NextClipFollowsByName) {
  add("0 q c320.avi next=tail");
  add("0 w c320.avi name=tail");
  select(0, 0);
  // Frame 100 is one past the end, and with the anchor at the current time none has passed, so the
  // tick finds the clip finished and follows next.
  p().anchor_frame = 100;
  p().anchor_time = engine_now;
  tick(0);
  EXPECT_EQ(p().clip, 1);
  EXPECT_EQ(p().frame, 0);
  EXPECT_EQ(clips[0].users, 0);
  // The previous clip takes over playing backward from its end.
  snprintf(clips[1].prev, sizeof clips[1].prev, "dat\\aviplay\\c320.avi");
  // Going backward, -1 is one before the first frame. The previous clip then starts at its last
  // frame, 99.
  p().anchor_frame = -1;
  p().anchor_time = engine_now;
  tick(0);
  EXPECT_EQ(p().clip, 0);
  EXPECT_EQ(p().direction, 1);
  EXPECT_EQ(p().frame, 99);
}

TEST_F(ClipSelectTest, GroupPickSelectsAMember) {
  add("0 q c320.avi group=g");
  add("0 w c320.avi");
  add("0 e c320.avi group=g");
  snprintf(p().group, sizeof p().group, "g");
  p().group_period = 700;
  source_ctx c = ctx(0);
  // The pick is random, so it is repeated; clip 1 lies outside the group and must not come up.
  // Picking also reloads the timer from group_period.
  for (int i = 0; i < 10; ++i) {
    aviplay_group_shuffle(&c, &p());
    ASSERT_TRUE(p().clip == 0 || p().clip == 2);
    EXPECT_EQ(p().group_timer, 700);
  }
}

}  // namespace
