// FEEDBACK, MERGE, GAPPER and FADER SNAP: pictures kept across frames.
#include "faders/fader_maps.h"
#include "gui/gui_state.h"
#include "core/mixer_state.h"
#include "posteffects/layer_fixture.h"
#include "posteffects/pfx_effects.h"

namespace {

// Runs the effects that carry a picture from one frame to the next, with their settings in rec and
// the kept pictures in pfx_buffers[0]. A test fills the layer and, where it matters, the store by
// hand, then applies effects in a chosen order and checks the pixels shown, and for some the
// buffers holding them. Order matters: feedback depends on whether IN or OUT runs first, gapper on
// its phase and ready flag, and fader snap needs an apply and then a commit before its map
// changes.
class FrameKeep : public LayerTest {
 protected:
};

// IN stores the very picture that OUT then blends in, and mixing equal pixels gives the same
// pixels back.
TEST_F(FrameKeep, FeedbackInBeforeOutChangesNothingAfterItLeavesATrail) {
  rec.feedback = 1, rec.feedback_level = 128, rec.feedback_fader = 0;
  const uint64_t before = layer_hash();
  run(pfx_feedback_in_apply);
  run(pfx_feedback_out_apply);
  EXPECT_EQ(layer_hash(), before);

  // OUT first: frame 1 blends with black, frame 2 with frame 1's picture.
  std::fill_n(pfx_buffers[0].feedback_frame, frame_width * frame_height, 0u);
  layer_fill(0x00C8C8C8u);
  run(pfx_feedback_out_apply);
  // IN has to run after OUT to store the blended 100. Storing the raw 200 would make the next
  // frame 64 + (200 - 64) / 2 = 132.
  run(pfx_feedback_in_apply);
  layer_fill(0x00404040u);
  run(pfx_feedback_out_apply);
  // Frame 1 kept 200 / 2 = 100; frame 2 is 64 + (100 - 64) / 2.
  EXPECT_EQ(px(5, 5) & 0xFFFFFFu, 0x00525252u);
}

TEST_F(FrameKeep, LevelZeroDoesNothingInEitherDirection) {
  rec.feedback = 1, rec.feedback_level = 0;
  // The 0x55 bytes make a stray blend visible in the layer's hash.
  memset(pfx_buffers[0].feedback_frame, 0x55, size_t(frame_width) * frame_height * 4);
  for (uint8_t dir : {0, 1}) {
    rec.feedback_level_dir = dir;
    uint32_t* kept = pfx_buffers[0].feedback_frame;
    const uint64_t before = layer_hash();
    uint32_t* was = layer_ptr;
    run(pfx_feedback_out_apply);
    EXPECT_EQ(layer_ptr, was);
    EXPECT_EQ(pfx_buffers[0].feedback_frame, kept);
    EXPECT_EQ(layer_hash(), before);
  }
}

TEST_F(FrameKeep, DirectionOneBlendsTheLayerIntoTheStoreAndKeepsWhatCameIn) {
  rec.merge = 1, rec.merge_level = 200, rec.merge_level_dir = 1, rec.merge_fader = 0;
  std::fill_n(pfx_buffers[0].merge_frame, frame_width * frame_height, 0x00000000u);
  layer_fill(0x00FFFFFFu);
  uint32_t* came_in = layer_ptr;
  run(pfx_merge_out_apply);
  // Store moved toward the layer by 55 / 256: 255 x 55 / 256 = 54.
  EXPECT_EQ(px(3, 3) & 0xFFFFFFu, 0x00363636u);
  // The buffers change places instead of being copied: the incoming buffer becomes the store with
  // its white intact, and the blend is seen through the new layer.
  EXPECT_EQ(pfx_buffers[0].merge_frame, came_in);
  EXPECT_EQ(came_in[0], 0x00FFFFFFu);
}

TEST_F(FrameKeep, MergeSwapAlternatesStoredAndCurrent) {
  rec.merge_swap = 1;
  std::fill_n(pfx_buffers[0].merge_frame, frame_width * frame_height, 0x00111111u);
  layer_fill(0x00AAAAAAu);
  run(pfx_merge_swap_apply);
  EXPECT_EQ(px(0, 0), 0x00111111u);
  EXPECT_EQ(pfx_buffers[0].merge_frame[0], 0x00AAAAAAu);
  run(pfx_merge_swap_apply);
  EXPECT_EQ(px(0, 0), 0x00AAAAAAu);
}

// Frames 0 to 3 pass through while pictures 0 and 2 are stored as window starts. Frame 4 then
// overwrites picture 0 and shows 2, and frame 6 overwrites 2 and shows 4.
TEST_F(FrameKeep, GapperShowsEachWindowStartOneWindowLate) {
  rec.gapper = 1, rec.gapper_frames = rec.gapper_frames_next = 2, rec.gapper_phase = 0, rec.gapper_ready = 0;
  std::vector<uint32_t> shown;
  for (uint32_t i = 0; i < 10; i++) {
    layer_fill(i);
    run(pfx_gapper_apply);
    shown.push_back(px(1, 1));
  }
  EXPECT_EQ(shown, (std::vector<uint32_t>{0, 1, 2, 3, 2, 2, 4, 4, 6, 6}));
}

TEST_F(FrameKeep, GapperPhaseRunsThroughTheDoubleWindow) {
  rec.gapper = 1, rec.gapper_frames = rec.gapper_frames_next = 64, rec.gapper_phase = 0, rec.gapper_ready = 0;
  int top = 0;
  for (int i = 0; i < 128; i++) {
    run(pfx_gapper_apply);
    top = std::max(top, int(rec.gapper_phase));
    // The ready flag comes up with the wrap, on the 128th application, once both windows of 64
    // have been gathered.
    EXPECT_EQ(rec.gapper_ready, i == 127 ? 1 : 0) << i;
  }
  EXPECT_EQ(top, 127);
  EXPECT_EQ(rec.gapper_phase, 0);
  // A phase stored past the window (a hand-written record) still names one of the pair.
  rec.gapper_phase = 250;
  run(pfx_gapper_apply);
  // 250 % 128 is 122, in the second window of the pair, and the application then moves it on to
  // 123.
  EXPECT_EQ(rec.gapper_phase, 250 % 128 + 1);
}

TEST_F(FrameKeep, GapperAveragesTheWindowWithCrossfade) {
  rec.gapper = 1, rec.gapper_xfd = 1, rec.gapper_frames = rec.gapper_frames_next = 2;
  // Starting ready lets the third frame show the other window at once. From 0 it would still pass
  // its own black picture through.
  rec.gapper_phase = 0, rec.gapper_ready = 1;
  for (uint32_t v : {0x00404040u, 0x00808080u, 0x00000000u}) {
    layer_fill(v);
    run(pfx_gapper_apply);
  }
  // The third frame shows the first window: 0x40 x 64/128 + 0x80 x 64/128.
  EXPECT_EQ(px(2, 2) & 0xFFFFFFu, 0x00606060u);
}

TEST_F(FrameKeep, FaderSnapWritesTheMapOnTheNextTick) {
  mixer_state.fader_map = 0;
  rec.fader_snap = 1;
  layer_fill(0x00FFFFFFu);
  run(pfx_fader_snap_apply);
  EXPECT_EQ(rec.fader_snap, 0);
  EXPECT_EQ(px(0, 0), 0x00FFFFFFu);
  // Staged: the map the mixes read is untouched until the engine thread's tick.
  EXPECT_NE(fader_maps[0].map.pixels[5], 255);
  gui_shown = 1;
  pfx_fader_snap_commit(0);
  for (int i = 0; i < frame_width * frame_height; i++) ASSERT_EQ(fader_maps[0].map.pixels[i], 255) << i;
  EXPECT_EQ(fader_maps[0].thumbnail.pixels[0], 255);
}

TEST_F(FrameKeep, FaderSnapMapIsEachPixelsChannelMean) {
  // Odd sizes and tiny frames, every channel sum from 0 to 765 in the layer.
  const int32_t sizes[][2] = {{37, 11}, {13, 5}, {3, 1}, {2, 1}, {1, 1}};
  for (const auto& sz : sizes) {
    use_size(sz[0], sz[1]);
    mixer_state.fader_map = 0;
    const int64_t n = int64_t(frame_width) * frame_height;
    for (int64_t i = 0; i < n; i++) layer_ptr[i] = uint32_t(i * 2654435761u) ^ uint32_t(i * 0x010305u);
    // These values pin the extremes: sums of 765 and 0, a sum of 762 that must give 254, and a
    // fourth byte that must not count. Below four pixels the indices would collide or run past the
    // frame.
    if (n >= 4) layer_ptr[0] = 0xFFFFFFFFu, layer_ptr[1] = 0, layer_ptr[2] = 0x00FFFEFDu, layer_ptr[n - 1] = 0x7FFFFFFFu;
    // Applying clears the request, so it is raised again for each size.
    rec.fader_snap = 1;
    run(pfx_fader_snap_apply);
    pfx_fader_snap_commit(0);
    for (int64_t i = 0; i < n; i++) {
      const uint32_t p = layer_ptr[i];
      ASSERT_EQ(fader_maps[0].map.pixels[i], ((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)) / 3)
          << sz[0] << "x" << sz[1] << " pixel " << i;
    }
  }
}

TEST_F(FrameKeep, FaderSnapWithoutTheRowWritesNothing) {
  for (int32_t row : {1, 64, -1}) {
    mixer_state.fader_map = row;
    rec.fader_snap = 1;
    const uint64_t before = layer_hash();
    run(pfx_fader_snap_apply);
    pfx_fader_snap_commit(0);
    // The request is dropped even though no map could take it, so it does not linger into later
    // frames.
    EXPECT_EQ(rec.fader_snap, 0);
    EXPECT_EQ(layer_hash(), before);
  }
  fader_map_count = 0;  // no maps loaded at all
  mixer_state.fader_map = 0;
  rec.fader_snap = 1;
  const uint8_t first = fader_map.pixels[7];
  layer_fill(0x00FFFFFFu);
  run(pfx_fader_snap_apply);
  // With the count back at 1, a snapshot wrongly staged by the apply would find its row in the
  // commit and show.
  fader_map_count = 1;
  pfx_fader_snap_commit(0);
  EXPECT_EQ(fader_maps[0].map.pixels[7], first);
  mixer_state.fader_map = 0;
}

}  // namespace
