// The point-mesh source's parameter lines and scene programme: the lines'
// clamps and scene rows, and the ticks' timed edges of each scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sources/3d/tinmesh_fixture.h"

namespace {

// Parameter lines fill the shared block, ticks move slot 0's points, and the tests read both back.
// Nothing moves between ticks, so a test that changes the clock or the spectrum must tick again
// before it looks at positions.
class TinmeshScenes : public TinmeshFixture {
 protected:
  // The time t counts from the block's own scene_time, so a row's time is the age of the scene
  // whatever the clock showed when its line ran. As elapsed is a uint8_t, one tick carries at most
  // 255, and long motions have to be built from many ticks.
  void tick_at(int32_t t, uint8_t elapsed = 40) {
    engine_now = block.scene_time + t;
    tick(0, elapsed);
  }
  const tinmesh_point_view& cur(int i) const { return tinmesh_slot_stores[0].points[i]; }
};

TEST_F(TinmeshScenes, DefaultsAndEveryCommandPublishTheBlock) {
  EXPECT_EQ(block.scene, 1);
  EXPECT_EQ(block.focal, 512.0f);
  EXPECT_EQ(block.fade_time, 7777777);
  EXPECT_EQ(block.needles_on + block.targets_on + block.mesh_mode, 0);
  for (int command : {int(cmd_save), int(cmd_input), int(cmd_piclist), 40}) {
    source_ctx ctx = ctx_for(0);
    tinmesh_dispatch(uint8_t(command), &ctx);
    EXPECT_EQ(ctx.param_block, &tinmesh_static);
    EXPECT_EQ(ctx.param_size, int32_t(sizeof(tinmesh_params)));
    EXPECT_EQ(ctx.failed, 0);
  }
}

TEST_F(TinmeshScenes, LinesClampAndChooseRows) {
  struct row {
    const char* line;
    int32_t tinmesh_params::*field;
    int32_t want;
  } rows[] = {
      {"scene,-3", &tinmesh_params::scene, 0},           {"type,300", &tinmesh_params::type, 255},
      {"fade_time,1000000", &tinmesh_params::fade_time, 777777}, {"fade_time,abc", &tinmesh_params::fade_time, 0},
      {" SCENE , 3 ", &tinmesh_params::mesh_mode, 2},    {"scene,4", &tinmesh_params::overlay_frames, 0},
      {"scene,2", &tinmesh_params::type, 0},             {"colour,9", &tinmesh_params::type, 77},
  };
  for (const row& r : rows) {
    // Marker values set before each line: a row that expects 77 shows the line left type alone,
    // while a row that expects 0 shows the field was really written.
    block.type = 77;
    block.overlay_frames = 5;
    line(r.line);
    EXPECT_EQ(block.*r.field, r.want) << r.line;
  }
}

TEST_F(TinmeshScenes, SceneSevenOnlyResetsTargetsOfEverySlot) {
  tinmesh_slot_stores[0].targets[3].state = 2;
  tinmesh_slot_stores[2].targets[9].state = 1;
  tinmesh_slot_stores[2].targets[9].hit_time = 1234;
  const tinmesh_params before = block;
  line("scene,7");
  // The line goes to slot 0, yet it clears the target states of slot 2 as well. The block must
  // stay as it was byte for byte, and hit_time keeps its 1234 because only the state is reset.
  EXPECT_EQ(memcmp(&before, &block, sizeof block), 0);
  EXPECT_EQ(tinmesh_slot_stores[0].targets[3].state, 0);
  EXPECT_EQ(tinmesh_slot_stores[2].targets[9].state, 0);
  EXPECT_EQ(tinmesh_slot_stores[2].targets[9].hit_time, 1234);
}

// What a scene line leaves behind depends on the scene before it: targets_on is 0 when scene 4
// follows scene 2 and 1 when it follows scene 1. The camera depth is named by scene 4 itself,
// since scene 1 starts at -14500.
TEST_F(TinmeshScenes, RowsKeepWhatTheyDoNotName) {
  line("scene,3");
  line("scene,2");
  EXPECT_EQ(block.mesh_mode, 2);
  line("scene,4");
  EXPECT_EQ(block.targets_on, 0);
  line("scene,1");
  line("scene,4");
  EXPECT_EQ(block.targets_on, 1);
  EXPECT_EQ(block.cam_z, -14000.0f);
}

TEST_F(TinmeshScenes, CrashRestartsTheFlash) {
  engine_now = 500;
  line("crash");
  EXPECT_EQ(block.flash_on, 1);
  EXPECT_EQ(block.flash_time, 500);
  struct row {
    int32_t after;
    uint8_t level;
  } rows[] = {{0, 255}, {150, 128}, {299, 1}, {300, 0}};
  // The level falls evenly over 300 ms: half way, 127.5 reads as 128, and at 299 the remaining
  // 0.85 still reads as 1.
  for (const row& r : rows) {
    engine_now = 500 + r.after;
    EXPECT_EQ(tinmesh_flash_level(&block), r.level) << r.after;
  }
  // No tick has run since the crash line, so it is tinmesh_flash_level itself that clears flash_on
  // once the time is up. Reading the level therefore changes the block.
  EXPECT_EQ(block.flash_on, 0);
  engine_now = 900;
  line("crash,whatever");
  EXPECT_EQ(block.flash_time, 900);
  EXPECT_EQ(tinmesh_flash_level(&block), 255);
}

TEST_F(TinmeshScenes, SceneOneShakesAndLightsAfterSevenSeconds) {
  line("scene,1");
  // Both effects grow from 7000 on. At 9200, 2200 ms have passed: the shade is 2200 / 10 = 220 and
  // the camera has drawn back by sqrt(20) * 2200, about 9839. At 9550 the shade reaches 255.
  struct row {
    int32_t t;
    int32_t depth_shade;
    float cam_z;
  } rows[] = {
      {7000, 0, -14000.0f},
      {9200, 220, float(-14000.0 - std::sqrt(20.0 * 2200 * 2200))},
      {9550, 255, float(-14000.0 - std::sqrt(20.0 * 2550 * 2550))},
  };
  for (const row& r : rows) {
    tick_at(r.t);
    EXPECT_EQ(block.depth_shade, r.depth_shade) << r.t;
    EXPECT_FLOAT_EQ(block.cam_z, r.cam_z) << r.t;
  }
  // At 9200 the spread is 2 and the shake 44: with the point's phases the
  // position is 2 g1 g2 times the set's plus 44 times the frame's sines.
  tick_at(9200);
  const tinmesh_point& q = tinmesh_points[10];
  const float tf = 9200;
  // At 9200 the divisors are 70 - 18.4 = 51.6 and 8 - 1.84 = 6.16, so neither lower limit applies
  // yet and each factor stays within about 0.162 of 1.
  const float g1 = float(1 + std::sin(double(q.angle_xy[1] / std::max(24.0f, 70 - tf / 500) + tf / 700)) /
                                 std::max(4.0f, 8 - tf / 5000));
  const float g2 = float(1 + std::sin(double(q.angle_yz[1] / std::max(24.0f, 70 - tf / 500) + tf / 1200)) /
                                 std::max(4.0f, 8 - tf / 5000));
  const float s2 = float(std::sin(double(150.5f * tf)));
  EXPECT_NEAR(cur(10).cur_z, q.z[1] * (2 * g1 * g2) + 44 * s2, 0.05);
}

TEST_F(TinmeshScenes, SceneOneCameraRisesAndStops) {
  line("scene,1");
  EXPECT_EQ(block.cam_z, -14500.0f);
  tick_at(0, 0);
  EXPECT_EQ(block.cam_z, -14000.0f);
  EXPECT_EQ(block.cam_y, -30000.0f);  // no elapsed time: no motion
  // The rise adds up over elapsed time, unlike the depth, which follows the scene's age, so the
  // test has to step through the whole flight. The camera stops with a speed of exactly 0
  // somewhere below the origin, not at a fixed height.
  for (int t = 40; t < 20000; t += 40) tick_at(t, 40);
  EXPECT_LE(block.cam_y, 0.0f);
  EXPECT_GT(block.cam_y, -2000.0f);
  EXPECT_EQ(block.cam_y_speed, 0.0f);
}

TEST_F(TinmeshScenes, SceneFourGrowsFromHalfToOneAndAHalf) {
  line("scene,4");
  for (int32_t t : {0, 3000, 10000}) {
    tick_at(t);
    const float tf = float(t);
    // Only the ends of the growth are pinned: half size at the start, and one and a half from 3000
    // at the latest, still held at 10000.
    const float scale = t == 0 ? 0.5f : 1.5f;
    for (int i : {0, 100, 2047}) {
      const tinmesh_point& q = tinmesh_points[i];
      const double f1 = 1 + 0.25 * std::sin(q.angle_xy[4] * 0.0625 + tf / 700);
      const double f2 = 1 + 0.25 * std::sin(q.angle_yz[4] * 0.0625 + tf / 1200);
      EXPECT_NEAR(cur(i).cur_x, q.x[4] * scale * f1 * f2, 0.05) << t;
    }
    // The growth and the two sine factors apply to the points only; a target keeps its set
    // position exactly.
    EXPECT_EQ(tinmesh_slot_stores[0].targets[7].cur_z, tinmesh_targets[7].z[4]);
  }
}

TEST_F(TinmeshScenes, SceneTwoSettlesThenFliesApart) {
  line("scene,2");
  tick_at(0);
  EXPECT_EQ(cur(0).cur_x, tinmesh_points[0].x[2] * 1.3f);
  EXPECT_EQ(cur(0).cur_y, tinmesh_points[0].y[2] * 1.3f);
  tick_at(600);
  for (int i : {0, 1000, 2047}) EXPECT_EQ(cur(i).cur_x, tinmesh_points[i].x[2]);
  line("fade_time,0");
  tick_at(1000);
  // A point's index gives it a lead: for point 300, 300 / 30 = 10 is added to the 1000 ms, so f =
  // 1 + 1010 / 2000 = 1.505.
  const float f = float(1 + (300 / 30.0 + 1000) / 2000);
  EXPECT_EQ(cur(300).cur_x, tinmesh_points[300].x[2] * f);
}

TEST_F(TinmeshScenes, SceneZeroIsFlatUntilTheWavesStart) {
  line("scene,0");
  tick_at(4400);
  EXPECT_EQ(wave_amplitude, 0.0f);
  for (int i = 0; i < TINMESH_POINTS; i += 97) EXPECT_EQ(cur(i).cur_z, 0.0f);
  tick_at(12500);
  EXPECT_FLOAT_EQ(wave_amplitude, 1600.0f);
}

TEST_F(TinmeshScenes, SceneThreeStaysFiniteWhenTheSpectrumIsSilent) {
  line("scene,3");
  tick_at(100);
  for (int i = 0; i < TINMESH_POINTS; i++) {
    // Exact equality also rejects a not-a-number, which compares unequal to everything.
    ASSERT_EQ(cur(i).cur_x, tinmesh_points[i].x[3]);
    ASSERT_EQ(cur(i).cur_z, 0.0f);
  }
  // A sounding spectrum displaces the points by at most k / 512 = 1 / range.
  for (int i = 0; i < 256; i++) fft_values_array[i] = float(i % 17) / 16;
  tick_at(140);
  int moved = 0;
  for (int i = 0; i < TINMESH_POINTS; i++) {
    // The test values run from 0 / 16 to 16 / 16, so their range is 1 and the bound is 1 / 1.
    ASSERT_LE(std::fabs(cur(i).cur_x - tinmesh_points[i].x[3]), 1.0f) << i;
    ASSERT_TRUE(std::isfinite(cur(i).cur_z)) << i;
    moved += cur(i).cur_x != tinmesh_points[i].x[3];
  }
  // Without this count the bound above would also hold for points that did not move at all.
  EXPECT_GT(moved, 1000);
}

TEST_F(TinmeshScenes, ChainNeverStepsStraightBack) {
  // Points 0 and 1 each other's every link but one: the walk turns aside.
  tinmesh_point saved[3] = {tinmesh_points[0], tinmesh_points[1], tinmesh_points[2]};
  for (int k = 0; k < TINMESH_NEAR; k++) {
    tinmesh_points[0].near_index[k][4] = 1;
    tinmesh_points[1].near_index[k][4] = k == 1 ? 2 : 0;
    tinmesh_points[2].near_index[k][4] = 1;
  }
  int32_t chain[16];
  tinmesh_point_chain(0, chain);  // link slot 0: 0 -> 1, then 1's slot 0 is 0 (back): slot 1 gives 2
  EXPECT_EQ(chain[1], 1);
  EXPECT_EQ(chain[2], 2);
  // The point array is global, so the built links must be back before the walk below and before
  // later tests use them.
  for (int k = 0; k < 3; k++) tinmesh_points[k] = saved[k];
  for (int p = 0; p < TINMESH_POINTS; p += 7) {
    tinmesh_point_chain(p, chain);
    for (int i = 2; i < 16; i++) ASSERT_NE(chain[i], chain[i - 2]) << p;
  }
}

}  // namespace
