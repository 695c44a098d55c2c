/*
 * Drives the clip player through its commands and its text parameter lines, and checks two kinds
 * of state: the block of one slot, P(n), and the clip records in clips[] that slots share. A slot
 * names its record by index in P(n).clip, with -1 for none, while the record counts its holders in
 * users and owns the scale map, the field buffer and the open flag. Tests set a slot up with
 * defaults before they load lines, hold a clip or send commands. Some set fields directly to reach
 * states such as a failed clip or a copied block.
 */
#include <gtest/gtest.h>

#include "aviplay_fixture.h"

namespace {

using AviplaySource = AviplayTest;

TEST_F(AviplaySource, DefaultsAndCommonTail) {
  ctx_check(defaults(0));
  const aviplay_params& p = P(0);
  EXPECT_EQ(p.clip, -1);
  EXPECT_EQ(p.last_frame, -1);
  EXPECT_EQ(p.range_start, -1);
  EXPECT_EQ(p.range_end, -1);
  EXPECT_EQ(p.fps_scale_seen, -1);
  EXPECT_EQ(p.group_period, 10000);
  EXPECT_EQ(p.crossfade, 1);
  EXPECT_EQ(p.crossfade_start, -1);
  EXPECT_EQ(p.crossfade_ms, 1000);
  EXPECT_EQ(p.gpf, 0);
  EXPECT_EQ(p.vec_record, 0);
  // Command 10 and unknown commands only publish the block.
  aviplay_static.direct_stream = 1;
  for (uint8_t cmd : {uint8_t(cmd_swap), uint8_t(12), uint8_t(200)}) {
    source_ctx ctx = command(0, cmd);
    ctx_check(ctx);
    EXPECT_EQ(ctx.mark, 1);
  }
}

TEST_F(AviplaySource, SaveWithoutClipThenLoadRestores) {
  defaults(0);
  P(0).rewind_forward = 250;
  P(0).rewind_backward = 500;
  P(0).rand_frame = 1;
  P(0).mouse_pos = 1;
  P(0).fps_scale = -20;
  P(0).bank = 42;
  const std::vector<std::string> want = {"nofile",     "rewind_forward,250", "rewind_backward,500", "rand_frame",
                                         "mouse_pos",  "fps_scale,-20",      "bank,42"};
  // The fps_scale and bank lines are written even at 0, as SaveWithClip shows; the rewind,
  // rand_frame and mouse_pos lines are missing there because nothing set them.
  const std::vector<std::string> lines = save(0);
  EXPECT_EQ(lines, want);
  defaults(1);
  for (const std::string& l : lines) load(1, l);
  EXPECT_EQ(P(1).clip, -1);
  EXPECT_EQ(P(1).rewind_forward, 250);
  EXPECT_EQ(P(1).rewind_backward, 500);
  EXPECT_EQ(P(1).rand_frame, 1);
  EXPECT_EQ(P(1).mouse_pos, 1);
  EXPECT_EQ(P(1).fps_scale, -20);
  EXPECT_EQ(P(1).bank, 42);
  // Saving the slot that was just loaded has to give the same lines, so nothing that save writes
  // is lost on the way back in.
  EXPECT_EQ(save(1), want);
}

TEST_F(AviplaySource, SaveWithClip) {
  defaults(0);
  int32_t i = add_clip(3, 'Q', "intro");
  clips[i].loop = 0;
  clips[i].pingpong = 1;
  clips[i].deinterlace = 1;
  // The noloop, pingpong and deinterlace lines come from the shared record, the frame and
  // direction lines from the slot's own block.
  hold(0, i);
  P(0).frame = 17;
  P(0).direction = 1;
  const std::vector<std::string> want = {"file,dat\\aviplay\\intro.avi", "frame,17", "dir_backward", "noloop",
                                         "pingpong", "deinterlace", "fps_scale,0", "bank,0"};
  EXPECT_EQ(save(0), want);
}

TEST_F(AviplaySource, ValueLinesClampAndKeysWithoutClipChangeNothing) {
  defaults(0);
  // A row gives both values because a line must also leave the other field at 0. fps_scale is held
  // to -128..128 and bank to 0..99.
  struct row {
    const char* line;
    int32_t fps_scale, bank;
  } const rows[] = {
      {"fps_scale,500", 128, 0}, {"fps_scale,-999", -128, 0}, {"fps_scale,7", 7, 0},
      {"bank,150", 0, 99},       {"bank,-3", 0, 0},           {"bank,12", 0, 12},
  };
  for (const row& r : rows) {
    P(0).fps_scale = 0;
    P(0).bank = 0;
    load(0, r.line);
    EXPECT_EQ(P(0).fps_scale, r.fps_scale) << r.line;
    EXPECT_EQ(P(0).bank, r.bank) << r.line;
  }
  // Keys that need a clip: the record and the reader stay as they are.
  add_clip(0, 'Q', "a");
  // The slot holds no clip although record 0 exists, so a line that fell back to the first record
  // would show up here.
  for (const char* l : {"noloop", "pingpong", "frame_rate,50", "rand_seek"}) load(0, l);
  EXPECT_EQ(clips[0].loop, 1);
  EXPECT_EQ(clips[0].pingpong, 0);
  EXPECT_EQ(P(0).reader.fps, 0.0);
  EXPECT_EQ(P(0).frame, 0);
  load(0, "dir_backward");
  EXPECT_EQ(P(0).direction, 1);
  // A frame line also restarts the time base: playing goes on from frame 33 as of the current
  // clock, 777.
  engine_now = 777;
  load(0, "frame,33");
  EXPECT_EQ(P(0).anchor_frame, 33);
  EXPECT_EQ(P(0).anchor_time, 777);
  load(0, "unknown,5");
  load(0, "file,nothing-by-that-name");
  EXPECT_EQ(P(0).clip, -1);
}

TEST_F(AviplaySource, LoopLinesChangeTheSharedRecord) {
  defaults(0);
  defaults(1);
  int32_t i = add_clip(0, 'Q', "a");
  // Both slots point at one record, so loop and pingpong set through either slot hold for the
  // other as well.
  hold(0, i);
  hold(1, i);
  load(0, "noloop");
  EXPECT_EQ(clips[i].loop, 0);
  load(1, "loop");
  EXPECT_EQ(clips[i].loop, 1);
  load(1, "pingpong");
  EXPECT_EQ(clips[i].pingpong, 1);
}

TEST_F(AviplaySource, RandSeekStaysInTheRangeInFieldsForDeinterlacedClips) {
  defaults(0);
  int32_t i = add_clip(0, 'Q', "a", 200);
  hold(0, i);
  P(0).range_start = 10;
  P(0).range_end = 11;
  for (int n = 0; n < 50; ++n) {
    load(0, "rand_seek");
    EXPECT_GE(P(0).frame, 10);
    EXPECT_LE(P(0).frame, 11);
    EXPECT_EQ(P(0).anchor_frame, P(0).frame);
  }
  // With deinterlace on, the position counts fields, so both range ends double: 10..11 becomes
  // 20..22.
  clips[i].deinterlace = 1;
  bool high = false;
  // With so few possible values, 200 draws make it all but certain that 22 turns up, which shows
  // that the upper end is included.
  for (int n = 0; n < 200; ++n) {
    load(0, "rand_seek");
    EXPECT_GE(P(0).frame, 20);
    EXPECT_LE(P(0).frame, 22);
    high |= P(0).frame == 22;
  }
  EXPECT_TRUE(high);
  // An inverted range does not divide by zero or leave it.
  P(0).range_start = 5;
  P(0).range_end = 2;
  // The result is the range start, and deinterlace is still on, so 5 becomes field 10.
  load(0, "rand_seek");
  EXPECT_EQ(P(0).frame, 10);
}

TEST_F(AviplaySource, ReleaseKeepsSharedBuffersUntilTheLastUser) {
  defaults(0);
  defaults(1);
  int32_t i = add_clip(0, 'Q', "a");
  clips[i].scale_map = static_cast<int32_t*>(calloc(16, 4));
  clips[i].field_buffer = static_cast<uint32_t*>(calloc(16, 4));
  hold(0, i);
  hold(1, i);
  command(0, cmd_release);
  EXPECT_EQ(P(0).clip, -1);
  EXPECT_EQ(P(0).last_frame, -1);
  EXPECT_EQ(clips[i].users, 1);
  EXPECT_NE(clips[i].scale_map, nullptr);
  EXPECT_EQ(clips[i].open, 1);
  // The first release took users from 2 to 1 and left the record alone. This one reaches 0, and
  // only then are both buffers freed and the open flag cleared.
  command(1, cmd_release);
  EXPECT_EQ(clips[i].users, 0);
  EXPECT_EQ(clips[i].scale_map, nullptr);
  EXPECT_EQ(clips[i].field_buffer, nullptr);
  EXPECT_EQ(clips[i].open, 0);
}

TEST_F(AviplaySource, NofileLetsGoOfTheClip) {
  defaults(0);
  int32_t i = add_clip(0, 'Q', "a");
  clips[i].scale_map = static_cast<int32_t*>(calloc(16, 4));
  hold(0, i);
  load(0, "nofile");
  EXPECT_EQ(P(0).clip, -1);
  EXPECT_EQ(clips[i].users, 0);
  EXPECT_EQ(clips[i].scale_map, nullptr);
}

TEST_F(AviplaySource, AttachOfAFailedClipDropsTheCopiedReader) {
  defaults(0);
  int32_t i = add_clip(0, 'Q', "a");
  clips[i].failed = 1;
  hold(0, i);
  // The copied block carries the other slot's handles.
  P(0).reader.is_open = 1;
  // A made-up address: attach has to clear this handle without following it.
  P(0).reader.frame_getter = reinterpret_cast<void*>(0x1234);
  command(0, cmd_attach);
  EXPECT_EQ(P(0).clip, -1);
  EXPECT_EQ(P(0).reader.is_open, 0);
  EXPECT_EQ(P(0).reader.frame_getter, nullptr);
  EXPECT_EQ(clips[i].users, 1);  // only the hold of the slot copied from
  EXPECT_EQ(clips[i].open, 0);
  // The slot has dropped its index by now, so no release can take back the count that hold added;
  // it is reset by hand.
  clips[i].users = 0;
}

TEST_F(AviplaySource, AttachOfAnUnreadableClipMarksItFailed) {
  defaults(0);
  int32_t i = add_clip(0, 'Q', "missing");
  // Sets the index without hold, so users starts at 0 and a failed attach must leave it there.
  P(0).clip = i;
  command(0, cmd_attach);
  EXPECT_EQ(P(0).clip, -1);
  EXPECT_EQ(clips[i].failed, 1);
  EXPECT_EQ(clips[i].open, 0);
  EXPECT_EQ(clips[i].users, 0);
  EXPECT_TRUE(logged("AVI dat\\aviplay\\missing.avi UNKNOWN CODEC"));
}

TEST_F(AviplaySource, RenderWithoutClipClearsTheLayer) {
  defaults(0);
  render(0);
  EXPECT_EQ(count_not(0), 0u);
  EXPECT_TRUE(guard_intact());
}

}  // namespace
