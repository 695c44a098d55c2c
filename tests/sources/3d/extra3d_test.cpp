// The figure source: defaults, parameter lines and ticks by type, the scene
// rules that show in the draw settings, hostile figure files and golden
// frames of every scene at 320x180.
#include "sources/3d/extra3d.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <string>
#include <vector>

#include "faders/layer_buffers.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "core/mixer_state.h"
#include "picture/colour_tables.h"
#include "scene3d_models.h"
#include "sources/source_harness.h"

namespace {

using namespace scene3d_fixture;

// A welded strip of columns x rows cells: 2 x columns x rows faces.
model_writer::mesh strip(int columns, int rows) {
  return model_writer::grid_surface("strip", columns, rows, [](float u, float v) {
    return model_writer::vertex{u * 8 - 4, v * 8 - 4, 0, 0, 0};
  });
}

class Extra3d : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    gfxlib_init();
    use(extra3d_dispatch);
    saved_layer_ = layer_buffers[4];
  }
  void TearDown() override {
    layer_buffers[4] = saved_layer_;
    SourceHarness::TearDown();
  }
  // Figures of known face counts: head 700, humans 1000, head2 350.
  void counted_models() {
    put_model(figure_files[0], strip(50, 7));
    for (int i = 1; i <= 4; ++i) put_model(figure_files[i], strip(50, 10));
    put_model(figure_files[5], strip(25, 7));
    put_model(figure_files[6], strip(10, 2));
  }
  extra3d_params& params(int slot) { return block<extra3d_params>(slot); }
  void fill_hits(int slot, int32_t value) {
    for (int i = 0; i < EXTRA3D_HITS; ++i)
      if (extra3d_hits[slot][i]) std::fill(extra3d_hits[slot][i], extra3d_hits[slot][i] + extra3d_max_faces, value);
  }
  int32_t hit(int slot, int i, int f) { return extra3d_hits[slot][i][f]; }
  // Scenes 0..7 on slot 0 over a fixed picture as slot 0's last output
  // (scenes 1 and 4 show it), with the generator's figures: each scene's
  // frames at first_ms, first_ms + step_ms, ... hashed into one value.
  // Returns the hashes as a want-table line, and true in *same when every
  // scene's hash is the one wanted; with check_drawn, scenes 0..5 must draw.
  std::string scene_hashes(int width, int height, int frames, int32_t first_ms, int32_t step_ms,
                           const uint64_t (&want)[8], bool check_drawn, bool* same) {
    put_all_models();
    frame_size(width, height);
    std::vector<uint32_t> input(pixels());
    for (size_t i = 0; i < input.size(); ++i) input[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
    layer_buffers[4] = input.data();
    csrand(1);
    std::string got;
    *same = start();
    if (!*same) return "no start";
    for (int scene = 0; scene < 8; ++scene) {
      engine_now = 0;
      defaults(0);
      load(0, "type," + std::to_string(scene));
      uint64_t h = 1469598103934665603ull;
      size_t drawn = 0;
      for (int f = 0; f < frames; ++f) {
        engine_now = first_ms + step_ms * f;
        tick(0, 200);
        render(0);
        h = (h ^ hash()) * 1099511628211ull;
        drawn += count_not(0);
      }
      char text[32];
      snprintf(text, sizeof text, "0x%016" PRIx64 "ull, ", h);
      got += text;
      *same = *same && h == want[scene];
      // The titles (scenes 6 and 7) lie mostly outside a small frame.
      if (check_drawn && scene < 6) {
        EXPECT_GT(drawn, 0u) << scene;
      }
    }
    layer_buffers[4] = saved_layer_;
    return got;
  }
  uint32_t* saved_layer_ = nullptr;
};

TEST_F(Extra3d, DefaultsAndTypeAndPhaseLines) {
  counted_models();
  ASSERT_TRUE(start());
  ASSERT_EQ(extra3d_max_faces, 1000);
  engine_now = 1234;
  source_ctx d = defaults(0);
  defaults(1);
  EXPECT_EQ(d.param_size, 68);
  EXPECT_EQ(params(0).type, 0);
  EXPECT_EQ(params(0).phase, 0);
  EXPECT_EQ(params(0).start_time, 1234);

  fill_hits(0, 9);
  fill_hits(1, 9);
  load(0, "type,2");
  EXPECT_EQ(params(0).type, 2);
  const float depth[4] = {-75, -375, -675, -975}, scan2[4] = {0, 250, 500, 750};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(params(0).depth[i], depth[i]);
    EXPECT_EQ(params(0).scan_pos[i], scan2[i]);
    EXPECT_EQ(hit(0, i, 999), 0) << i;
  }
  for (int i = 4; i < 7; ++i) EXPECT_EQ(hit(0, i, 0), 9) << i;
  EXPECT_EQ(hit(1, 0, 0), 9);  // another slot's hits are its own

  load(0, "type,4");
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(params(0).scan_pos[i], float(100 * i));
    EXPECT_EQ(hit(0, i, 0), 0);
  }
  fill_hits(0, 9);
  load(0, "type,3");
  EXPECT_EQ(params(0).scan_pos[0], 0.0f);
  EXPECT_EQ(hit(0, 0, 5), 0);
  EXPECT_EQ(hit(0, 1, 5), 9);
  load(0, "type,5");
  EXPECT_EQ(params(0).swing, -100.0f);
  EXPECT_EQ(params(0).swing_down, 0);

  const struct {
    const char* line;
    int32_t type, phase;
  } cases[] = {{"type,999", 255, 0}, {"type,-3", 0, 0}, {"type,nine", 0, 0}, {"phase,12", 0, 12},
               {"phase,300", 0, 255}, {"other,5", 0, 255}, {"type,9", 9, 255}};
  for (const auto& c : cases) {
    extra3d_params before = params(0);
    load(0, c.line);
    EXPECT_EQ(params(0).type, c.type) << c.line;
    EXPECT_EQ(params(0).phase, c.phase) << c.line;
    EXPECT_EQ(memcmp(before.depth, params(0).depth, sizeof before.depth + sizeof before.scan_pos), 0) << c.line;
    EXPECT_EQ(params(0).start_time, 1234);
  }
  EXPECT_TRUE(save(0).empty());
}

TEST_F(Extra3d, TicksByType) {
  counted_models();
  ASSERT_TRUE(start());
  defaults(0);
  load(0, "type,3");
  params(0).scan_pos[0] = 300;
  tick(0, 200);
  EXPECT_EQ(params(0).scan_pos[0], 350.0f);
  tick(0, 200);
  EXPECT_EQ(params(0).scan_pos[0], 400.0f);  // one subtraction a tick

  load(0, "type,2");
  tick(0, 100);
  EXPECT_FLOAT_EQ(params(0).depth[0], -65.0f);
  EXPECT_FLOAT_EQ(params(0).scan_pos[3], 800.0f);
  params(0).scan_pos[1] = 990;
  tick(0, 100);
  EXPECT_FLOAT_EQ(params(0).scan_pos[1], 40.0f);

  load(0, "type,5");
  int flips = 0, down = 0;
  for (int i = 0; i < 200; ++i) {
    tick(0, 255);
    if (params(0).swing_down != down) ++flips, down = params(0).swing_down;
  }
  EXPECT_GE(flips, 3);
  EXPECT_LT(std::fabs(params(0).swing), 65.0f);
}

TEST_F(Extra3d, SceneSettingsAndTheFramesTheyLeave) {
  counted_models();
  ASSERT_TRUE(start());
  defaults(0);
  // Scene 7 counts the engine clock's 16 ms steps round 255.
  params(0).type = 7;
  const struct {
    int32_t now, index;
    float osc;
  } sweep[] = {{0, 0, -75.0f}, {4080, 0, -34.2f}, {4096, 1, -34.04f}, {15000, 172, 75.0f}};
  for (const auto& c : sweep) {
    engine_now = c.now;
    render(0);
    EXPECT_EQ(extra3d_draw[0].window_start, c.index) << c.now;
    EXPECT_NEAR(extra3d_draw[0].osc, c.osc, 1e-3) << c.now;
    EXPECT_EQ(extra3d_draw[0].window_len, 5);
  }
  // A type above 7 leaves the frame as it was.
  for (int32_t type : {8, 255}) {
    params(0).type = type;
    render(0);
    EXPECT_EQ(count_not(SENTINEL), 0u) << type;
  }
  // Scene 1 keeps the slot's picture on its first frame, marks slot 0 used
  // and counts its frames.
  std::vector<uint32_t> input(pixels(), 0x00406080u);
  layer_buffers[4] = input.data();
  mixer_state.slot_input_use[2][0] = 0;
  defaults(2);
  params(2).type = 1;
  render(2);
  EXPECT_EQ(params(2).frame_count, 1);
  EXPECT_EQ(mixer_state.slot_input_use[2][0], 1);
  // A corner no head reaches: the old pixel (blue 0x56), then slot 0's (0x80).
  EXPECT_NEAR(int(output()[0] & 0xFF), 0x56, 1);
  render(2);
  EXPECT_EQ(params(2).frame_count, 2);
  EXPECT_NEAR(int(output()[0] & 0xFF), 0x80, 1);
}

TEST_F(Extra3d, HostileFigureFilesLeaveTheirScenesClearing) {
  const std::string good = bytes_of(model_writer::write_3ds({strip(4, 4)}));
  model_writer::mesh bad_index = strip(4, 4), degenerate = strip(4, 4);
  bad_index.faces[2].c = 9999;
  degenerate.faces[1] = {3, 3, 3};
  const struct {
    const char* what;
    bool present;
    std::string bytes;
  } cases[] = {{"missing", false, ""},
               {"empty", true, ""},
               {"truncated", true, good.substr(0, good.size() - 7)},
               {"bad index", true, bytes_of(model_writer::write_3ds({bad_index}))},
               {"degenerate face", true, bytes_of(model_writer::write_3ds({degenerate}))}};
  std::vector<uint32_t> input(pixels(), 0x00102030u);
  layer_buffers[4] = input.data();
  for (int figure = 0; figure < 7; ++figure)
    for (const auto& c : cases) {
      std::filesystem::remove_all("dat/demos");
      for (int i = 0; i < 7; ++i)
        if (i != figure) put_model(figure_files[i], strip(4, 4));
      if (c.present) put_data(figure_files[figure], c.bytes);
      logged_.clear();
      ASSERT_TRUE(start());
      if (std::string(c.what) != "degenerate face") {
        EXPECT_FALSE(logged_.empty()) << c.what;
      }
      defaults(0);
      for (int type = 0; type < 8; ++type) {
        load(0, "type," + std::to_string(type));
        for (int32_t t : {0, 1000, 9000}) {
          engine_now = t;
          tick(0, 255);
          render(0);
          ASSERT_TRUE(guard_intact()) << figure << " " << c.what << " type " << type;
        }
      }
    }
}

// Eight frames of every scene at 320x180.
TEST_F(Extra3d, GoldenFrames) {
  const uint64_t want[8] = {0xb409445e76c57132ull, 0xbabad878bcb4087cull, 0x190b3ece34bac320ull,
                            0xb56e40160a30241eull, 0xacc3de88f62d916full, 0xcee74932b5555d17ull,
                            0x9fef73287e8451abull, 0x9fef73287e8451abull};
  bool same = false;
  std::string got = scene_hashes(320, 180, 8, 0, 1500, want, true, &same);
  EXPECT_TRUE(same) << got;
}

// Every scene at the show's 1920x1080, three frames each a few seconds in,
// where the faces are large, the walks long and the lines reach the frame's
// edges.
TEST_F(Extra3d, GoldenFramesAtFullSize) {
  const uint64_t want[8] = {0x23cca21c598cfaf7ull, 0xa1a43130beeb3a95ull, 0xe2a3b50060cb082eull,
                            0x91c3e47649748281ull, 0xad3c8669ea78a0d6ull, 0xc7411297c3de52eeull,
                            0x08721f4be3952f4cull, 0xbb5721fcb394f279ull};
  bool same = false;
  std::string got = scene_hashes(1920, 1080, 3, 2000, 1900, want, false, &same);
  EXPECT_TRUE(same) << got;
}

// Every scene at 1920x1080 twenty and sixty seconds in: the revealed head has
// every face subdivided, the lit head's walks are long and the rings turned.
TEST_F(Extra3d, GoldenFramesLateInTheShow) {
  const uint64_t want[8] = {0xfbdac47a1c91052cull, 0x53f0cfe07fbcdf23ull, 0x8b7c76a091987799ull,
                            0x9622d55fb75e09f9ull, 0xa0abd37b61d539faull, 0x64450a99ce9eb897ull,
                            0xa3d0d802c5904060ull, 0x8b7c76a091987799ull};
  bool same = false;
  std::string got = scene_hashes(1920, 1080, 2, 20000, 40000, want, false, &same);
  EXPECT_TRUE(same) << got;
}

// The slot's spare frames are its post-effects' to write between renders:
// five consecutive frames of the ring scenes (1 and 4) at 1920x1080 on slot 1
// must not depend on what was left in them.
TEST_F(Extra3d, RingScenesOwnNothingLeftInTheSpareFrames) {
  put_all_models();
  frame_size(1920, 1080);
  std::vector<uint32_t> input(pixels());
  for (size_t i = 0; i < input.size(); ++i) input[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
  layer_buffers[4] = input.data();
  csrand(1);
  ASSERT_TRUE(start());
  const struct {
    int scene;
    uint64_t want;
  } cases[] = {{1, 0xdb841243e36c5744ull}, {4, 0x12264f1ca4064e26ull}};
  std::string got;
  for (const auto& c : cases) {
    uint64_t hashes[2] = {};
    for (int scribbled = 0; scribbled < 2; ++scribbled) {
      engine_now = 0;
      defaults(1);
      load(1, "type," + std::to_string(c.scene));
      uint64_t h = 1469598103934665603ull;
      for (int f = 0; f < 5; ++f) {
        engine_now = 20000 + 40 * f;
        if (scribbled) {
          // What a post-effect might leave: any bytes, in both spares.
          for (size_t i = 0; i < pixels(); ++i) {
            slot_spare_frame[1][i] = uint32_t(i * 40503u + uint32_t(f) * 977u) | 0x01010101u;
            slot_spare_frame2[1][i] = ~uint32_t(i * 2246822519u);
          }
        }
        tick(1, 40);
        render(1);
        h = (h ^ hash()) * 1099511628211ull;
      }
      hashes[scribbled] = h;
    }
    char text[48];
    snprintf(text, sizeof text, "{%d, 0x%016" PRIx64 "ull}, ", c.scene, hashes[0]);
    got += text;
    EXPECT_EQ(hashes[1], hashes[0]) << "scene " << c.scene;
    EXPECT_EQ(hashes[0], c.want) << got;
  }
  layer_buffers[4] = saved_layer_;
}

// The ring scenes keep their drawing frames between renders: a change of the
// render size remakes them, so frames after it are those a first start at
// that size draws.
TEST_F(Extra3d, RingScenesFollowAChangeOfTheRenderSize) {
  put_all_models();
  ASSERT_TRUE(start());
  std::vector<uint32_t> input(size_t(320) * 181);
  for (size_t i = 0; i < input.size(); ++i) input[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
  layer_buffers[4] = input.data();
  auto frames = [&](int w, int h, int scene) {
    frame_size(w, h);
    engine_now = 0;
    defaults(1);
    load(1, "type," + std::to_string(scene));
    uint64_t hsum = 1469598103934665603ull;
    for (int f = 0; f < 3; ++f) {
      engine_now = 3000 + 40 * f;
      tick(1, 40);
      render(1);
      hsum = (hsum ^ hash()) * 1099511628211ull;
    }
    return hsum;
  };
  for (int scene : {1, 4}) {
    const uint64_t first = frames(200, 120, scene);
    frames(320, 180, scene);
    EXPECT_EQ(frames(200, 120, scene), first) << "scene " << scene;
    frames(120, 200, scene);  // the same bytes a frame, rows of another length
    EXPECT_EQ(frames(200, 120, scene), first) << "scene " << scene;
  }
  layer_buffers[4] = saved_layer_;
}

}  // namespace
