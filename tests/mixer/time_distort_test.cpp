#include "mixer/time_distort.h"

#include <cmath>

#include "faders/fader_maps.h"
#include "master_stages_fixture.h"

namespace {

class TimeDistort : public MasterStageTest {
 protected:
  void SetUp() override {
    fresh();
    saved_count = fader_map_count;
    saved_map = fader_maps[0].map;
    fader_maps[0].map = {};
    picture_alloc8(&fader_maps[0].map, frame_width, frame_height);
    fader_map_count = 1;
  }
  void TearDown() override {
    picture_free(&fader_maps[0].map);
    fader_maps[0].map = saved_map;
    fader_map_count = saved_count;
    MasterStageTest::TearDown();
  }
  // A new start of the stage: its frames, ring and state.
  void fresh() {
    start(13, 5);  // 65 pixels: not a multiple of 8 wide
    tdistort_pos = 0;
    tdistort_filled = 0;
    tdistort_plane_key[0] = tdistort_plane_key[1] = -1;
  }
  void map_fill(uint8_t v) {
    memset(fader_maps[0].map.pixels, v, static_cast<size_t>(pixels()));
    tdistort_plane_key[0] = -1;
  }
  // Frame k of a sequence: every pixel holds k in all four bytes.
  std::vector<uint32_t> push(int k) {
    fill(frame_out, static_cast<uint32_t>(k) * 0x01010101u);
    tdistort_stage();
    return copy(frame_out);
  }
  int32_t saved_count = 0;
  picture saved_map{};
};

TEST_F(TimeDistort, AgesByPlaneValue) {
  // Frames 1..20 pushed; the value each plane byte shows in the last frame.
  struct {
    const char* what;
    int32_t type, level;
    uint8_t map;
    uint32_t want;  // byte value of the result
  } const cases[] = {
      {"black map shows the previous frame", 1, 128, 0, 19},
      {"240 shows the oldest (16 back)", 1, 128, 240, 4},
      {"16 k shows age k + 1", 1, 128, 32, 17},
      {"255 is 15/16 current, 1/16 oldest", 1, 128, 255, 4 + ((20 - 4) * 15 >> 4)},
      {"a blend between ages", 1, 128, 8, 19 + ((18 - 19) * 8 >> 4)},
      {"fast: the band's age", 2, 128, 255, 4},
      {"fast never shows the current frame", 2, 128, 15, 19},
      // Grey of 20 is 18; at level 16 the plane is 18 x 32 >> 8 = 2: 2/16
      // of the way from the previous frame (19) to the one before (18).
      {"framemap scales the frame's grey", 3, 16, 0, 18},
      {"level 0 leaves the frame", 1, 0, 200, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    mixer_state.time_distort_type = c.type;
    mixer_state.time_distort = c.level;
    map_fill(c.map);
    std::vector<uint32_t> out;
    for (int k = 1; k <= 20; ++k) out = push(k);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], c.want * 0x01010101u) << "pixel " << i;
    EXPECT_EQ(tdistort_pos, 20 % TDISTORT_FRAMES);
  }
}

TEST_F(TimeDistort, EveryPixelFollowsItsOwnPlaneValue) {
  for (int32_t type : {1, 2}) {
    fresh();
    mixer_state.time_distort = 128;  // the plane is the map itself
    mixer_state.time_distort_type = type;
    for (int64_t i = 0; i < pixels(); ++i) fader_maps[0].map.pixels[i] = static_cast<uint8_t>(i * 37 + i / 3);
    tdistort_plane_key[0] = -1;
    std::vector<uint32_t> out;
    for (int k = 1; k <= 20; ++k) out = push(k);
    for (int64_t i = 0; i < pixels(); ++i) {
      int v = fader_maps[0].map.pixels[i], hi = v >> 4, lo = v & 15;
      int a = 19 - hi, b = hi == 15 ? 20 : 18 - hi;  // P[16] is the current frame
      int want = type == 2 ? a : a + static_cast<int>(std::floor((b - a) * lo / 16.0));
      ASSERT_EQ(out[i], static_cast<uint32_t>(want) * 0x01010101u) << "type " << type << " pixel " << i << " v " << v;
    }
  }
}

TEST_F(TimeDistort, FirstFrameAfterSwitchingOnIsTheCurrentFrame) {
  for (int32_t type : {1, 2, 3}) {
    fresh();
    mixer_state.time_distort_type = type;
    mixer_state.time_distort = 127;
    map_fill(77);
    EXPECT_EQ(push(42)[64], 42u * 0x01010101u) << type;
    // Off: the ring waits to be filled again at the next switch-on.
    mixer_state.time_distort_type = 0;
    push(1);
    EXPECT_EQ(tdistort_filled, 0);
  }
}

TEST_F(TimeDistort, PlaneWrapsPastLevel128AndCoversTheTail) {
  mixer_state.time_distort_type = 1;
  struct {
    int32_t level;
    uint8_t map, plane;
  } const cases[] = {{129, 255, 0}, {255, 128, 255}, {255, 255, 252}, {127, 255, 253}, {128, 77, 77}};
  for (const auto& c : cases) {
    mixer_state.time_distort = c.level;
    map_fill(c.map);
    push(3);
    for (int64_t i = 0; i < pixels(); ++i) ASSERT_EQ(tdistort_plane[i], c.plane) << c.level << " pixel " << i;
  }
}

TEST_F(TimeDistort, MapPastTheLoadedRowsShowsThePreviousFrame) {
  mixer_state.time_distort_type = 1;
  mixer_state.time_distort = 128;
  map_fill(255);
  mixer_state.time_distort_map = 5;  // one map loaded
  push(1);
  push(2);
  EXPECT_EQ(push(3)[0], 2u * 0x01010101u);
}

TEST_F(TimeDistort, FramemapClearsTheKeySoTheMapPlaneIsRebuilt) {
  mixer_state.time_distort = 128;
  map_fill(0);
  mixer_state.time_distort_type = 1;
  push(1);
  EXPECT_EQ(tdistort_plane_key[0], 128);
  mixer_state.time_distort_type = 3;
  push(200);
  EXPECT_EQ(tdistort_plane_key[0], -1);
  mixer_state.time_distort_type = 1;
  push(3);
  EXPECT_EQ(tdistort_plane[64], 0) << "rebuilt from the black map";
}

TEST_F(TimeDistort, CopperPushWhileOffRunsAsNorm) {
  mixer_state.time_distort_type = 0;
  mixer_state.time_distort = 128;
  map_fill(0);
  std::vector<uint32_t> layer(static_cast<size_t>(pixels()));
  int32_t copper_filled = 0;
  for (int k = 1; k <= 3; ++k) {
    fill(layer.data(), static_cast<uint32_t>(k) * 0x01010101u);
    tdistort_push(layer.data(), &copper_filled);
  }
  EXPECT_EQ(layer[10], 2u * 0x01010101u) << "the previous copper frame";
  EXPECT_EQ(copper_filled, 1);
  EXPECT_EQ(tdistort_pos, 3);
}

TEST_F(TimeDistort, RingKeepsItsAgesAtEverySizeAndAcrossSwitchOns) {
  // Tiny frames (a ring inside one memory page) and a frame whose slots
  // span many pages, with the stage switched off and on again between runs
  // so the second fill starts over a ring that already holds frames.
  struct {
    int w, h;
  } const sizes[] = {{1, 1}, {2, 1}, {3, 2}, {1031, 601}};
  for (const auto& z : sizes) {
    SCOPED_TRACE(testing::Message() << z.w << "x" << z.h);
    start(z.w, z.h);
    tdistort_pos = 0;
    tdistort_filled = 0;
    picture_free(&fader_maps[0].map);
    picture_alloc8(&fader_maps[0].map, frame_width, frame_height);
    mixer_state.time_distort = 128;
    for (int32_t type : {1, 2}) {
      mixer_state.time_distort_type = type;
      map_fill(40);  // age 3, blended 8/16 towards age 4 in norm
      std::vector<uint32_t> out;
      for (int k = 1; k <= 20; ++k) out = push(k);
      const uint32_t want = type == 2 ? 17 : 17 + ((16 - 17) * 8 >> 4);
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], want * 0x01010101u) << "type " << type << " pixel " << i;
      mixer_state.time_distort_type = 0;
      push(0);
      ASSERT_EQ(tdistort_filled, 0);
    }
  }
}

TEST_F(TimeDistort, MissingBuffersLeaveTheFrame) {
  uint32_t* ring = tdistort_ring;
  tdistort_ring = nullptr;
  mixer_state.time_distort_type = 1;
  mixer_state.time_distort = 100;
  EXPECT_EQ(push(9)[3], 9u * 0x01010101u);
  tdistort_ring = ring;
}

}  // namespace
