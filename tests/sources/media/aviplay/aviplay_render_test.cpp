/*
 * Renders real clips through the player and checks which frame is fetched and what reaches the 640
 * x 480 output. A test sets the slot's defaults, makes and lists a clip, loads it with play(),
 * then sets the position by hand and renders. The clips carry their frame number in the picture,
 * so the fetched pixels can be checked against the requested frame. Blend tests rebuild the
 * expected picture with mmx_lerp from earlier outputs, which makes the order and number of renders
 * part of each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "aviplay_fixture.h"
#include "draw/frame_blends.h"
#include "sources/media/aviplay/aviplay_clips.h"
#include "sources/media/aviplay/clip_maker.h"
#include "sources/media/vector_video.h"

namespace {

class AviplayRender : public AviplayTest {
 protected:
  // The vector recorders are global, so they are reset on both sides of a test to keep a recording
  // from running on into the next one.
  void SetUp() override {
    AviplayTest::SetUp();
    frame_size(640, 480);
    vec_recorders_reset();
  }
  void TearDown() override {
    vec_recorders_reset();
    AviplayTest::TearDown();
  }
  // A clip under dat/aviplay/ in bank 0 (key from the automatic order).
  int32_t clip(const std::string& name, int w, int h, int frames, const char* options = "", int fields = 0) {
    const std::string path = "dat/aviplay/" + name;
    // An existing file is reused whatever its size or length, so a name must stand for the same
    // clip each time it is used.
    if (!std::filesystem::exists(path)) {
      EXPECT_TRUE(make_clip(path, "mjpeg", w, h, frames, 25, 1, 12, fields));
    }
    const std::string line = "0 q " + name + " " + options;
    // The clip enters the table through the list parser, as a line of bank, key, file and options.
    // The returned index is simply the last entry, so it relies on the line being accepted.
    aviplay_list_line(line.c_str(), nullptr, bank_keys);
    return clip_count - 1;
  }
  void play(int slot, int32_t i) {
    load(slot, std::string("file,") + clips[i].file);
    // A fatal failure here leaves only this helper; the calling test goes on.
    ASSERT_EQ(P(slot).clip, i);
  }
  // Returns a copy, because the next render overwrites the output.
  std::vector<uint32_t> shown() const {
    return std::vector<uint32_t>(output(), output() + static_cast<size_t>(frame_width) * frame_height);
  }
  // Reads the number from the fetched picture, before scaling and blending. -2 means nothing has
  // been fetched and matches no expected frame.
  int shown_index(int slot) const {
    const aviplay_params& p = const_cast<AviplayRender*>(this)->P(slot);
    return p.pixels ? clip_frame_index(p.pixels, clips[p.clip].width, clips[p.clip].height) : -2;
  }
};

TEST_F(AviplayRender, FetchesTheFrameOfThePositionInTheRange) {
  defaults(0);
  const int32_t i = clip("a.avi", 320, 240, 40);
  play(0, i);
  // The order covers the first and last frame, a single step, jumps forward and a jump back.
  for (int k : {0, 7, 8, 33, 39, 12}) {
    P(0).frame = k;
    render(0);
    EXPECT_EQ(shown_index(0), k);
    EXPECT_EQ(P(0).reader.last_index, k);
    EXPECT_EQ(clips[i].shown_frame, k);
  }
  // Outside the range the bounds show.
  P(0).range_start = 5;
  P(0).range_end = 20;
  P(0).frame = 30;
  render(0);
  EXPECT_EQ(shown_index(0), 20);
  P(0).frame = -4;
  render(0);
  EXPECT_EQ(shown_index(0), 5);
  EXPECT_TRUE(guard_intact());
}

TEST_F(AviplayRender, JitterAndPointerChooseTheFrame) {
  defaults(0);
  const int32_t i = clip("long.avi", 160, 120, 200);
  play(0, i);
  P(0).rand_frame = 1;
  P(0).frame = 100;
  for (int n = 0; n < 40; ++n) {
    render(0);
    // Jitter picks a frame 16 to 47 before the position: 100 - 47 = 53 and 100 - 16 = 84.
    EXPECT_GE(clips[i].shown_frame, 53);
    EXPECT_LE(clips[i].shown_frame, 84);
  }
  P(0).rand_frame = 0;
  P(0).mouse_pos = 1;
  P(0).range_start = 0;
  P(0).range_end = 99;
  struct row {
    int x, want;
  } const rows[] = {{0, 0}, {639, 99}, {320, 49}};
  for (const row& r : rows) {
    input[0].x = r.x;
    render(0);
    EXPECT_EQ(clips[i].shown_frame, r.want) << r.x;
  }
}

TEST_F(AviplayRender, DeinterlacedFieldsShareAFrameAndKeepDifferentRows) {
  defaults(0);
  const int32_t i = clip("fields.avi", 320, 240, 20, "deinterlace", 1);
  play(0, i);
  ASSERT_NE(clips[i].field_buffer, nullptr);
  // Loading starts a crossfade; -1 ends it, since a fade would make the two outputs differ even if
  // the fields did not.
  P(0).crossfade_start = -1;
  P(0).frame = 6;
  render(0);
  // Positions count fields here, two to a frame, so 6 and 7 both fetch frame 3 and only the rows
  // kept can differ.
  EXPECT_EQ(P(0).reader.last_index, 3);
  const std::vector<uint32_t> even = shown();
  P(0).frame = 7;
  P(0).last_frame = -1;
  render(0);
  EXPECT_EQ(P(0).reader.last_index, 3);
  EXPECT_NE(shown(), even);
}

TEST_F(AviplayRender, SlowPlayBlendsTowardsThePreviousPicture) {
  defaults(0);
  const int32_t i = clip("b.avi", 320, 240, 20);
  play(0, i);
  P(0).crossfade = 0;
  P(0).crossfade_start = -1;
  P(0).frame = 4;
  P(0).position = 4.0f;
  render(0);
  const std::vector<uint32_t> a = shown();
  P(0).frame = 5;
  P(0).position = 5.0f;
  render(0);
  const std::vector<uint32_t> b = shown();  // a whole frame on: no blend
  ASSERT_NE(a, b);
  // The level is the previous picture's share of 256 and falls as the position moves on: a quarter
  // past frame 5 leaves 0.75 x 256 = 192.
  struct row {
    float position;
    int level;
  } const rows[] = {{5.25f, 192}, {5.5f, 128}, {5.75f, 64}};
  for (const row& r : rows) {
    P(0).position = r.position;
    render(0);
    // mmx_lerp writes into its first argument, so each row starts again from the unblended
    // picture.
    std::vector<uint32_t> want = b;
    mmx_lerp(want.data(), a.data(), r.level, static_cast<int32_t>(want.size()));
    EXPECT_EQ(shown(), want) << r.position;
  }
}

TEST_F(AviplayRender, ClipChangeCrossfadesFromTheOldPicture) {
  defaults(0);
  const int32_t one = clip("one.avi", 320, 240, 10);
  const int32_t two = clip("two.avi", 640, 480, 10);
  engine_now = 1000;
  play(0, one);
  P(0).crossfade_start = -1;
  render(0);
  const std::vector<uint32_t> old = shown();
  play(0, two);
  // The load stamps the fade with the engine time; it runs for 1000 ms, so 1500 is halfway and
  // 2000 ends it and resets the start to -1.
  ASSERT_EQ(P(0).crossfade_start, 1000);
  render(0);
  const std::vector<uint32_t> start = shown();
  engine_now = 1500;
  render(0);
  const std::vector<uint32_t> half = shown();
  engine_now = 2000;
  render(0);
  EXPECT_EQ(P(0).crossfade_start, -1);
  const std::vector<uint32_t> fresh = shown();
  ASSERT_NE(fresh, old);
  // The fade starts (nearly) on the old picture and goes on from the fade so far.
  std::vector<uint32_t> want = fresh;
  mmx_lerp(want.data(), old.data(), 255, static_cast<int32_t>(want.size()));
  EXPECT_EQ(start, want);
  want = fresh;
  // The halfway picture is mixed from the previous fade output, not from the old clip, so one more
  // render in between would change the result.
  mmx_lerp(want.data(), start.data(), 128, static_cast<int32_t>(want.size()));
  EXPECT_EQ(half, want);
  // Without the crossfade the new clip shows at once.
  P(0).crossfade = 0;
  play(0, one);
  render(0);
  EXPECT_EQ(shown(), old);
}

TEST_F(AviplayRender, PreviewOfTheGuiSlot) {
  defaults(0);
  const int32_t i = clip("c.avi", 320, 240, 10);
  play(0, i);
  P(0).crossfade_start = -1;
  // The previews are global and may already have their pixels, so only missing ones are allocated.
  for (picture& p : aviplay_previews)
    if (!p.pixels) picture_alloc32(&p, AVI_PREVIEW_W, AVI_PREVIEW_H);
  aviplay_preview_valid[0] = 0;
  render(0);
  EXPECT_EQ(aviplay_preview_valid[0], 0);  // no GUI shown
  // The preview is drawn only while the GUI is shown; the first render above left it invalid.
  gui_shown = 1;
  gui_slot = 0;
  render(0);
  EXPECT_EQ(aviplay_preview_valid[0], 1);
  const uint32_t* pv = reinterpret_cast<const uint32_t*>(aviplay_previews[0].pixels);
  // The preview takes every eighth pixel both ways: its pixel (40, 10) is output pixel (320, 80).
  EXPECT_EQ(pv[10 * 80 + 40], output()[10 * 8 * 640 + 40 * 8]);
}

TEST_F(AviplayRender, PainterRepaintsAndRecordsVectorFrames) {
  defaults(0);
  const int32_t i = clip("d.avi", 640, 480, 10);
  play(0, i);
  P(0).crossfade_start = -1;
  render(0);
  const std::vector<uint32_t> plain = shown();
  P(0).gpf = 1;
  P(0).vec_record = 1;
  P(0).last_frame = -1;
  // A fixed seed makes the painter's random choices the same on each run.
  csrand(3);
  render(0);
  EXPECT_NE(shown(), plain);
  // Read while the recording is still open, so the frame must have reached the file without
  // waiting for the release.
  const std::string rec = read_whole("dat/coldmere.vec");
  ASSERT_GE(rec.size(), static_cast<size_t>(VEC_FRAME_END_SIZE + VEC_GRID_SIZE));
  const std::string tail = rec.substr(rec.size() - VEC_FRAME_END_SIZE - VEC_GRID_SIZE, 9);
  EXPECT_EQ(tail, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x1E\x11", 9));
  EXPECT_TRUE(logged("frame 1"));
  // Releasing the slot ends the recording.
  command(0, cmd_release);
  EXPECT_EQ(vec_recorders[0].fd, -1);
}

TEST_F(AviplayRender, TwoSlotsOnOneClipOnTwoThreadsShareOneMap) {
  defaults(0);
  defaults(1);
  // 400 x 300 does not fit the layer directly and needs a scale map, which belongs to the clip and
  // is used by both slots at once.
  const int32_t i = clip("shared.avi", 400, 300, 30);
  play(0, i);
  play(1, i);
  ASSERT_NE(clips[i].scale_map, nullptr);
  EXPECT_EQ(clips[i].users, 2);
  std::vector<uint32_t> frames[2];
  auto run = [&](int slot) {
    frames[slot].assign(static_cast<size_t>(640) * 481, 0);
    // Each thread renders into its own buffer, one spare row longer than the 480 shown.
    for (int n = 0; n < 20; ++n) {
      uint32_t* target = frames[slot].data();
      source_ctx ctx = for_slot(slot);
      int32_t role = slot;
      ctx.event = &role;
      ctx.frame = &target;
      P(slot).frame = (n * 3 + slot) % 30;
      aviplay_dispatch(cmd_render, &ctx);
    }
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  // The last round has n = 19: 57 % 30 = 27 for slot 0 and 58 % 30 = 28 for slot 1, so each reader
  // kept its own position.
  EXPECT_EQ(P(0).reader.last_index, 27);
  EXPECT_EQ(P(1).reader.last_index, 28);
  command(0, cmd_release);
  // The map must outlive the first release, as the other slot still uses it; it goes with the last
  // user.
  EXPECT_NE(clips[i].scale_map, nullptr);
  command(1, cmd_release);
  EXPECT_EQ(clips[i].scale_map, nullptr);
  EXPECT_EQ(clips[i].users, 0);
}

}  // namespace
