#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sources/media/aviplay/clip_table_fixture.h"

namespace {

// Ticks on a clip record made by hand: no file is opened unless a case
// selects one.
class PlayClockTest : public ClipTableTest {
 protected:
  void SetUp() override {
    ClipTableTest::SetUp();
    clip_count = 1;
    avi_clip& c = clips[0];
    snprintf(c.file, sizeof c.file, "dat\\aviplay\\hand.avi");
    snprintf(c.name, sizeof c.name, "hand");
    c.fps = 25.0;
    c.loop = 1;
    c.frames = 100;
    c.users = 1;
    aviplay_params& p = slots_[0];
    p.clip = 0;
    p.range_start = 0;
    p.range_end = 99;
    p.fps_scale_seen = -1;
  }
  aviplay_params& p() { return slots_[0]; }
  // Puts the slot at `frame` exactly at the current time.
  void at(int32_t frame, int32_t direction = 0) {
    p().anchor_frame = frame;
    p().anchor_time = engine_now;
    p().direction = direction;
  }
};

TEST_F(PlayClockTest, RateFollowsTheSpeedFactor) {
  const struct {
    int32_t scale;
    int32_t frame;
  } cases[] = {{0, 50}, {128, 100}, {-64, 25}, {-128, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    p().range_end = 249;
    p().fps_scale = p().fps_scale_applied = c.scale;
    engine_now = 1000;
    at(0);
    engine_now = 3000;
    tick(0);
    EXPECT_EQ(p().frame, c.frame);
  }
  // Backward counts down; the nudge adds to the anchor.
  p().fps_scale = p().fps_scale_applied = 0;
  engine_now = 0;
  at(80, 1);
  p().nudge = 3;
  engine_now = 400;
  tick(0);
  EXPECT_EQ(p().frame, 73);
}

TEST_F(PlayClockTest, NewSpeedAppliesOneTickLateWithoutAJump) {
  at(0);
  engine_now = 1000;
  p().fps_scale = 64;
  tick(0);  // first seen: the old rate still holds
  EXPECT_EQ(p().frame, 25);
  EXPECT_EQ(p().fps_scale_seen, 64);
  EXPECT_EQ(p().fps_scale_applied, 0);
  engine_now = 1040;
  tick(0);  // applied, re-anchored at frame 25
  EXPECT_EQ(p().fps_scale_applied, 64);
  EXPECT_EQ(p().anchor_frame, 25);
  EXPECT_EQ(p().frame, 25);
  engine_now = 2040;
  tick(0);
  EXPECT_EQ(p().frame, 25 + 37);  // 1.5 times the rate
  // A value that changes on every tick is never applied.
  for (int i = 0; i < 6; ++i) {
    p().fps_scale = i % 2 ? 10 : -10;
    engine_now += 40;
    tick(0);
    EXPECT_EQ(p().fps_scale_applied, 64);
  }
}

TEST_F(PlayClockTest, FastWindMovesTheAnchorOncePerTick) {
  at(0);
  p().rewind_forward = 250;
  tick(0);
  EXPECT_EQ(p().frame, 6);  // 250 ms of clip time at 25 fps
  tick(0);
  EXPECT_EQ(p().frame, 12);
  p().rewind_forward = 0;
  p().rewind_backward = 200;
  tick(0);
  EXPECT_EQ(p().frame, 7);
}

TEST_F(PlayClockTest, PauseStepsAndNudges) {
  p().paused = 1;
  p().pause_frame = 10;
  p().step = 3;
  p().nudge = 2;
  tick(0);
  EXPECT_EQ(p().frame, 15);
  EXPECT_EQ(p().pause_frame, 13);
  EXPECT_EQ(p().step, 0);
}

struct end_case {
  int32_t from;
  int32_t direction;
  uint8_t pingpong;
  uint8_t deinterlace;
  int32_t frame, anchor, new_direction;
};

// Range ends: loop wraps (also at exact multiples of the length), ping-pong
// turns, in field units for a deinterlaced clip.
TEST_F(PlayClockTest, RangeEndsWrapOrTurn) {
  const end_case cases[] = {
      {101, 0, 0, 0, 1, 0, 0},    {100, 0, 0, 0, 0, 0, 0},    {199, 0, 0, 0, 99, 0, 0},
      {200, 0, 0, 0, 0, 0, 0},    {-1, 1, 0, 0, 99, 99, 1},   {-2, 1, 0, 0, 98, 98, 1},
      {-100, 1, 0, 0, 0, 0, 1},   {-101, 1, 0, 0, 99, 99, 1}, {105, 0, 1, 0, 99, 99, 1},
      {-3, 1, 1, 0, 1, 1, 0},     {199, 0, 1, 1, 198, 198, 1}, {198, 0, 1, 1, 198, 198, 0},
      {199, 0, 0, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " pingpong " << int(c.pingpong) << " fields " << int(c.deinterlace));
    clips[0].pingpong = c.pingpong;
    clips[0].deinterlace = c.deinterlace;
    engine_now += 40;
    at(c.from, c.direction);
    p().crossfade = 1;
    p().crossfade_start = -1;
    p().last_frame = 7;
    tick(0);
    EXPECT_EQ(p().frame, c.frame);
    if (c.frame != c.from) {
      EXPECT_EQ(p().anchor_frame, c.anchor);
      EXPECT_EQ(p().direction, c.new_direction);
      EXPECT_EQ(p().anchor_time, engine_now);
      if (!c.pingpong) {
        EXPECT_EQ(p().crossfade_start, engine_now);
        EXPECT_EQ(p().last_frame, -1);
      }
    }
  }
}

TEST_F(PlayClockTest, WrapKeepsFastWindDirection) {
  // Playing backward past the end while winding forward: the wrap keeps the
  // direction the wind gives.
  engine_now = 1000;
  p().anchor_frame = 101;
  p().direction = 1;
  p().anchor_time = 960;  // the wind moves it onto engine_now
  p().rewind_forward = 40;
  tick(0);
  EXPECT_EQ(p().frame, 1);
  EXPECT_EQ(p().direction, 1);
}

TEST_F(PlayClockTest, ClipWithoutLoopStopsAndEndsGroupPlayOrPicksAgain) {
  clips[0].loop = 0;
  p().paused = 0;
  p().rewind_backward = 5;
  at(101);
  tick(0);
  EXPECT_EQ(p().clip, -1);
  EXPECT_EQ(p().rewind_backward, 0);
  EXPECT_EQ(clips[0].users, 0);
  // With group play on, an empty group ends it.
  p().clip = 0;
  clips[0].users = 1;
  p().group_timer = 500;
  snprintf(p().group, sizeof p().group, "none");
  at(101);
  tick(0);
  EXPECT_EQ(p().clip, -1);
  EXPECT_EQ(p().group_timer, 0);
}

TEST_F(PlayClockTest, MissingNextAndPrevAreLoggedEachTick) {
  snprintf(clips[0].next, sizeof clips[0].next, "hand");  // itself: skipped
  at(100);
  tick(0);
  EXPECT_TRUE(logged("AVIPLAY: next file hand not found"));
  EXPECT_EQ(p().frame, 100);
  EXPECT_EQ(p().clip, 0);
  snprintf(clips[0].prev, sizeof clips[0].prev, "gone");
  at(-1, 1);
  tick(0);
  EXPECT_TRUE(logged("AVIPLAY: prev file gone not found for dat\\aviplay\\hand.avi"));
}

TEST_F(PlayClockTest, GroupTimerRunsOutWithoutMembers) {
  p().group_timer = 30;
  snprintf(p().group, sizeof p().group, "drums");
  source_ctx c = ctx(0);
  c.elapsed = 20;
  aviplay_tick(&c, &p());
  EXPECT_EQ(p().group_timer, 10);
  aviplay_tick(&c, &p());
  EXPECT_EQ(p().group_timer, 0);
  EXPECT_EQ(p().clip, 0);
}

TEST_F(PlayClockTest, ParameterLines) {
  load(0, "fps_scale,500");
  EXPECT_EQ(p().fps_scale, 128);
  load(0, "fps_scale,-999");
  EXPECT_EQ(p().fps_scale, -128);
  load(0, "bank,250");
  EXPECT_EQ(p().bank, 99);
  load(0, "bank,-4");
  EXPECT_EQ(p().bank, 0);
  engine_now = 777;
  load(0, "frame,42");
  EXPECT_EQ(p().anchor_frame, 42);
  EXPECT_EQ(p().anchor_time, 777);
  load(0, "dir_backward");
  EXPECT_EQ(p().direction, 1);
  load(0, "noloop");
  EXPECT_EQ(clips[0].loop, 0);
  load(0, "loop");
  EXPECT_EQ(clips[0].loop, 1);
  load(0, "pingpong");
  EXPECT_EQ(clips[0].pingpong, 1);
  load(0, "rewind_forward,30");
  load(0, "rewind_backward,-7");
  EXPECT_EQ(p().rewind_forward, 30);
  EXPECT_EQ(p().rewind_backward, -7);
  load(0, "rand_frame");
  load(0, "mouse_pos");
  EXPECT_EQ(p().rand_frame + p().mouse_pos, 2);
  load(0, "unknown,5");
  // rand_seek stays inside the range (both bounds doubled for fields).
  p().range_start = 10;
  p().range_end = 11;
  for (int i = 0; i < 20; ++i) {
    load(0, "rand_seek");
    EXPECT_TRUE(p().frame == 10 || p().frame == 11);
  }
  clips[0].deinterlace = 1;
  p().range_end = 10;
  load(0, "rand_seek");
  EXPECT_EQ(p().frame, 20);
  // Keys that need a clip change nothing without one.
  aviplay_params& q = slots_[1];
  load(1, "noloop");
  load(1, "rand_seek");
  EXPECT_EQ(q.clip, -1);
  EXPECT_EQ(clips[0].loop, 1);
}

TEST_F(PlayClockTest, LoadAddsClipsUpToTheLimit) {
  dummy_file("x.avi");
  load(0, "load,7 k x.avi name=extra");
  ASSERT_EQ(clip_count, 2);
  EXPECT_STREQ(clips[1].name, "extra");
  EXPECT_EQ(clips[1].key, 'K');
  clip_count = AVI_CLIPS_MAX;
  load(0, "load,7 k x.avi");
  EXPECT_EQ(clip_count, AVI_CLIPS_MAX);
}

}  // namespace
