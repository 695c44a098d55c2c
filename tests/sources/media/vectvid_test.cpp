/*
 * Checks a source that plays triangle videos and moves their triangles onto the faces of a 3D
 * model as time passes. The rule tests call its small functions for shade, depth, morph and face
 * choice directly. The others write files under dat/, send the startup command to index them, and
 * then drive vectvid_dispatch() with load, input, tick and render commands on a slot's parameter
 * block. Ticks move the video position, while the model and the morph follow engine_now, so tests
 * set that clock by hand.
 */
#include "sources/media/vectvid.h"

#include <cmath>

#include "../../../devtools/model_writer.h"
#include "core/data_test_folder.h"
#include "engine/engine_clock.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "draw/triangles.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/colour_tables.h"
#include "render3d/renderer.h"

namespace {

// Two triangle videos and a small model in dat/, the source started on them.
class VectvidTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    frame_width = 640;
    frame_height = 480;
    engine_now = 1000;
  }
  // The fill function is registered globally, so the one that GoldenFrame sets is taken out here
  // before the next test.
  void TearDown() override {
    set_fill_fn(0, nullptr);
    vectvid_reset();
    DataFolderTest::TearDown();
  }
  // Triangle k of frame f has its corner at (40 + 60k, 40 + 3f) and the shade 60 + 40k, so a test
  // can work out which pixel has which grey. With per_frame 0 the frames hold nothing but their
  // end marks.
  static std::string triangle_video(int frames, int per_frame) {
    std::string out;
    uint8_t r[VEC_TRIANGLE_SIZE];
    for (int f = 0; f < frames; ++f) {
      for (int k = 0; k < per_frame; ++k) {
        int x = 40 + k * 60, y = 40 + f * 3;
        vec_put_triangle(r, x, y, x + 50, y, x, y + 80, static_cast<uint8_t>(60 + k * 40), 640, 480);
        out.append(reinterpret_cast<char*>(r), VEC_TRIANGLE_SIZE);
      }
      out.append(7, '\xFF');
    }
    return out;
  }
  // The files have to exist before the startup command, which reads them. The defaults command
  // leaves its values in vectvid_static, from where they are copied to every slot's block.
  void start(const std::string& v0, const std::string& v1, bool model = true) {
    write_file("dat/demos/tinmesh/aviplay.vec", v0);
    write_file("dat/demos/tinmesh/aviplay3.vec", v1);
    if (model) {
      auto bytes = model_writer::write_3d({model_writer::sphere(8.0f, 8, 4)});
      write_file("dat/demos/tinmesh/lotus.3d", std::string(bytes.begin(), bytes.end()));
    }
    source_ctx ctx{};
    vectvid_dispatch(cmd_startup, &ctx);
    source_ctx d{};
    vectvid_dispatch(cmd_defaults, &d);
    for (auto& b : block) b = vectvid_static;
  }
  // The context points into the fixture's own block and event, so what a command changes can be
  // read from block[slot] afterwards.
  source_ctx ctx_for(int slot) {
    source_ctx ctx{};
    ctx.slot = static_cast<uint8_t>(slot);
    ctx.slot_buffer = &block[slot];
    ctx.input = &event;
    return ctx;
  }
  void tick(int slot, uint8_t elapsed) {
    source_ctx ctx = ctx_for(slot);
    ctx.elapsed = elapsed;
    vectvid_dispatch(cmd_tick, &ctx);
  }
  std::vector<uint32_t> render(int slot) {
    // The fill colour is not black, so a frame that the source failed to clear shows up. The
    // buffer has one row more than the frame.
    std::vector<uint32_t> pixels(static_cast<size_t>(frame_width) * (frame_height + 1), 0x123456u);
    uint32_t* target = pixels.data();
    source_ctx ctx = ctx_for(slot);
    ctx.frame = &target;
    vectvid_dispatch(cmd_render, &ctx);
    return pixels;
  }
  vectvid_params block[VECTVID_SLOTS] = {};
  input_record event = {};
};

TEST(VectvidRules, VideoOneLiftsItsShades) {
  // The pairs fit a factor of 1.58, cut to a whole number and held at 255: 161 gives 254 and 162
  // already reaches the top. Video 0 keeps its shades.
  const int cases[][2] = {{0, 0}, {100, 158}, {161, 254}, {162, 255}, {255, 255}};
  for (const auto& c : cases) EXPECT_EQ(vectvid_shade(1, static_cast<uint8_t>(c[0])), c[1]) << c[0];
  EXPECT_EQ(vectvid_shade(0, 100), 100);
}

TEST(VectvidRules, TheModelRecedesAfterTheHoldAndTheMorphIsCapped) {
  EXPECT_FLOAT_EQ(vectvid_model_z(0), 10.0f);
  EXPECT_FLOAT_EQ(vectvid_model_z(7499), 10.0f);
  // The depth jumps from 10 to 25 at 7500 ms and then grows by 1 every 500 ms, so 8000 ms gives
  // 26.
  EXPECT_FLOAT_EQ(vectvid_model_z(7500), 25.0f);
  EXPECT_FLOAT_EQ(vectvid_model_z(8000), 26.0f);
  EXPECT_FLOAT_EQ(vectvid_morph(5500), 0.0f);
  // The morph begins at 5500 ms and would take 17500 ms to complete: (14250 - 5500) / 17500 = 0.5.
  // It stops at 0.95, reached at 22125 ms.
  EXPECT_FLOAT_EQ(vectvid_morph(14250), 0.5f);
  EXPECT_FLOAT_EQ(vectvid_morph(22125), 0.95f);
  EXPECT_FLOAT_EQ(vectvid_morph(60000), 0.95f);
}

TEST(VectvidRules, TheFaceWalkWrapsToTheNextVisibleFaceAndGivesUpWithoutOne) {
  face3d faces[4] = {};
  object3d object{};
  object.face_num = 4;
  object.faces = faces;
  faces[1].visible = 1;
  EXPECT_EQ(vectvid_face_pick(&object, 2), 1);  // 2, 3, wrap to 0, then 1
  EXPECT_EQ(vectvid_face_pick(&object, 5), 1);  // 5 mod 4
  faces[1].visible = 0;
  EXPECT_EQ(vectvid_face_pick(&object, 2), -1);
  object.face_num = 0;
  // An empty object must be caught before the start number is taken modulo face_num, which would
  // divide by zero.
  EXPECT_EQ(vectvid_face_pick(&object, 2), -1);
  EXPECT_EQ(vectvid_face_pick(nullptr, 2), -1);
}

TEST_F(VectvidTest, IndexesFramesAndLoopsThePosition) {
  // The three bytes after the second video's last frame end belong to no complete frame and are
  // not counted. Its frames have no triangles, yet each one still counts.
  start(triangle_video(100, 2), triangle_video(3, 0) + "\x01\x02\x03");
  EXPECT_EQ(vectvid_videos[0].frame_count, 100);
  EXPECT_EQ(vectvid_videos[0].index[1].count, 2);
  EXPECT_EQ(vectvid_videos[1].frame_count, 3);
  EXPECT_EQ(vectvid_videos[1].index[2].count, 0);
  block[0].position = 99.9f;
  // An elapsed value of 20 advances one frame: 99.9 becomes 100.9, which wraps at 100 frames to
  // 0.9.
  tick(0, 20);
  EXPECT_NEAR(block[0].position, 0.9f, 1e-4);
  EXPECT_EQ(block[0].frame, 0);
}

TEST_F(VectvidTest, VideosWithoutFramesAreLoggedAndNeverStallTheTick) {
  // One video is empty, the other as long as one triangle but without a frame end, so both index
  // to 0 frames. Wrapping a position by a length of 0 would not finish, so the tick must leave it
  // at 0.
  start("", "\x01\x02\x03\x04\x05\x06\x07", false);
  EXPECT_TRUE(logged("error loading vector video") || logged("vectvid 0 frames - will crash on play"));
  int reports = 0;
  for (const auto& l : logged_) reports += l == "vectvid 0 frames - will crash on play";
  EXPECT_EQ(reports, 2);
  tick(0, 250);
  EXPECT_EQ(block[0].position, 0.0f);
  std::vector<uint32_t> f = render(0);
  EXPECT_EQ(f[0], 0u);
}

TEST_F(VectvidTest, LinesAndKeysRestartTheSlot) {
  start(triangle_video(10, 1), triangle_video(10, 1));
  // Moves the position off zero, so that the zero expected after the load proves a restart.
  tick(0, 100);
  engine_now = 5000;
  source_ctx ctx = ctx_for(0);
  // 7 is beyond the last video and ends up as 1.
  ctx.line = "vid,7";
  vectvid_dispatch(cmd_load, &ctx);
  EXPECT_EQ(block[0].file, 1);
  EXPECT_EQ(block[0].position, 0.0f);
  EXPECT_EQ(block[0].start, 5000);
  struct key_case {
    char key;
    uint8_t modifiers;
    int file;
  };
  // The cases build on each other. A key with a modifier is tried while the other video is
  // selected, so acting on it would show: '1' with a modifier leaves file 1 in place, and plain
  // '1' then selects 0. '3' changes nothing.
  const key_case keys[] = {{'1', 1, 1}, {'1', 0, 0}, {'2', 4, 0}, {'2', 0, 1}, {'3', 0, 1}};
  for (const key_case& k : keys) {
    event = {};
    event.kind = 2;
    event.key = static_cast<uint8_t>(k.key);
    event.modifiers = k.modifiers;
    ctx = ctx_for(0);
    vectvid_dispatch(cmd_input, &ctx);
    EXPECT_EQ(block[0].file, k.file) << k.key << int(k.modifiers);
  }
  ctx = ctx_for(0);
  vectvid_dispatch(cmd_panel, &ctx);
  ASSERT_NE(ctx.panel, nullptr);
  EXPECT_STREQ(ctx.panel->title, "VETVID");
  EXPECT_EQ(ctx.param_size, static_cast<int32_t>(sizeof(vectvid_params)));
}

// Without a model the triangles stay where they were recorded, morph or not.
TEST_F(VectvidTest, WithoutAModelTrianglesAreDrawnUnmorphed) {
  start(triangle_video(2, 1), triangle_video(2, 1), false);
  // At 30000 ms the morph has long reached its cap, so a triangle that could move would have left
  // its place.
  engine_now = 1000 + 30000;
  std::vector<uint32_t> f = render(0);
  // Pixel (45, 60) lies inside the triangle (40, 40), (90, 40), (40, 120) of frame 0, whose shade
  // 60 is 0x3C in all three colours.
  EXPECT_EQ(f[static_cast<size_t>(60) * 640 + 45] & 0xFFFFFF, 0x3C3C3Cu);
}

// Folds in whole pixels in order, so a moved pixel changes the result as much as a recoloured one.
// The spare row below the frame is left out.
uint64_t hash(const std::vector<uint32_t>& f) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < static_cast<size_t>(frame_width) * frame_height; ++i) {
    h ^= f[i];
    h *= 1099511628211ull;
  }
  return h;
}

// The model through a registered fill, the triangles half-way onto its faces.
TEST_F(VectvidTest, GoldenFrame) {
  start(triangle_video(4, 5), triangle_video(4, 5));
  // The blue part depends on the face's index, from 80 to 179, so a triangle drawn onto a
  // different face can change the hash.
  set_fill_fn(0, [](uint32_t* target, int slot, face3d* face) {
    const uint8_t rgb[3] = {20, 40, static_cast<uint8_t>(80 + face->index % 100)};
    poly_fill_flat(target, slot, face, rgb);
  });
  // 14250 ms gives a morph of 0.5 and a depth of 38.5. At 2000 ms, used for the second frame, the
  // morph is 0 and the depth still 10.
  engine_now = 1000 + 14250;
  block[0].frame = 2;
  std::vector<uint32_t> morphed = render(0);
  engine_now = 1000 + 2000;
  std::vector<uint32_t> still = render(0);
  int lit = 0;
  for (size_t i = 0; i < static_cast<size_t>(frame_width) * frame_height; ++i) lit += (morphed[i] & 0xFFFFFF) != 0;
  // Keeps a black or nearly empty picture from being pinned as the expected one.
  EXPECT_GT(lit, 1000);
  EXPECT_NE(hash(morphed), hash(still));
  EXPECT_EQ(hash(morphed), 8563339792710726886ull);
}

}  // namespace
