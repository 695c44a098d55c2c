// The point-mesh source through the host's commands: golden checksums of
// deterministic runs of every scene, frames of small and odd sizes inside
// their buffer, and two slots that do not disturb each other.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/crand.h"
#include "engine/engine_clock.h"
#include "faders/layer_buffers.h"
#include "sources/3d/tinmesh.h"
#include "sources/source_harness.h"

namespace {

class TinmeshHarness : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    use(tinmesh_dispatch);
    frame_size(320, 180);
    memset(fft_values_array, 0, sizeof fft_values_array);
    if (!built_) {
      csrand(1);
      start();
      built_ = true;
    }
    tinmesh_slot_stores_reset();
    wave_amplitude = 0;
  }
  void TearDown() override {
    layer_buffers[5] = nullptr;
    memset(fft_values_array, 0, sizeof fft_values_array);
    SourceHarness::TearDown();
  }
  // Puts the source on the slot at time 0 with the given lines, then runs 12
  // frames of 40 ms from `from` on; one checksum over the 12 frames. Every
  // frame from `lit_from` on must show the scene: at least `min_lit` pixels
  // that are not black.
  uint64_t run(int slot, std::initializer_list<const char*> lines, int32_t from, int lit_from = 12,
               int min_lit = 0) {
    engine_now = 0;
    defaults(slot);
    for (const char* l : lines) load(slot, l);
    uint64_t h = 1469598103934665603ull;
    for (int k = 0; k < 12; k++) {
      engine_now = from + 40 * k;
      tick(slot, 40);
      render(slot);
      EXPECT_TRUE(guard_intact());
      h = (h ^ hash()) * 1099511628211ull;
      if (k >= lit_from) EXPECT_GE(lit(), min_lit) << "frame " << k;
    }
    return h;
  }
  int lit() const {
    int n = 0;
    for (size_t i = 0; i < size_t(frame_width) * frame_height; i++) n += (output()[i] & 0xFFFFFFu) != 0;
    return n;
  }
  static bool built_;
};
bool TinmeshHarness::built_ = false;

struct golden_row {
  const char* name;
  const char* lines[2];
  int32_t from;
  int spectrum;  // 0 silent, 1 the test spectrum
  uint64_t want;
  int w = 320, h = 180;  // the frame: scenes 0 and 2 show little near the centre
  int lit_from = 0;      // the first frame that must show the scene
};

// The test spectrum: a falling slope with a few peaks.
void test_spectrum() {
  for (int i = 0; i < FFT_VALUE_COUNT; i++) fft_values_array[i] = 0.02f + 0.3f / float(1 + i) + ((i % 37) == 5 ? 0.1f : 0.0f);
}

const golden_row golden_rows[] = {
    {"scene0_at0", {"scene,0", nullptr}, 0, 0, 0xe478b477867507c0ull, 960, 540},
    {"scene0_at9000", {"scene,0", nullptr}, 9000, 0, 0x93d07336686a2884ull, 960, 540},
    {"scene1_at0", {"scene,1", nullptr}, 0, 0, 0x666f3df02971d97dull},
    {"scene1_at9000", {"scene,1", nullptr}, 9000, 0, 0xa9541377bfd899a3ull},
    {"scene2_at0", {"scene,2", nullptr}, 0, 0, 0x89506771e38dc2b7ull, 1920, 1080},
    {"scene2_at9000", {"scene,2", "fade_time,8900"}, 9000, 0, 0x301b66eb1d524782ull, 1920, 1080},
    {"scene3_silent_at0", {"scene,3", nullptr}, 0, 0, 0xb4cd6373de03b8cfull},
    {"scene3_silent_at9000", {"scene,3", nullptr}, 9000, 0, 0xb4cd6373de03b8cfull},
    {"scene3_sound_at0", {"scene,3", nullptr}, 0, 1, 0x63e096dba223046eull},
    {"scene3_sound_at9000", {"scene,3", nullptr}, 9000, 1, 0xd3b86fe5a8b011aaull},
    // Scene 4 starts with no item drawn: its first frame is black.
    {"scene4_at0", {"scene,1", "scene,4"}, 0, 0, 0x037937eb5a9cd4f8ull, 320, 180, 1},
    {"scene4_at9000", {"scene,1", "scene,4"}, 9000, 0, 0x7ba6b60209f83f51ull},
};

class TinmeshGolden : public TinmeshHarness, public ::testing::WithParamInterface<golden_row> {};

TEST_P(TinmeshGolden, FramesMatchTheirChecksum) {
  const golden_row& g = GetParam();
  if (g.spectrum) test_spectrum();
  // Scene 4 lays slot 1's last output over its picture.
  frame_size(g.w, g.h);
  std::vector<uint32_t> other(size_t(g.w) * (g.h + 1));
  for (size_t i = 0; i < other.size(); i++) other[i] = uint32_t(i * 2654435761u) & 0x003F3F3Fu;
  layer_buffers[5] = other.data();
  const uint64_t h = run(0, {g.lines[0], g.lines[1] ? g.lines[1] : "nothing"}, g.from, g.lit_from, 100);
  EXPECT_EQ(h, g.want) << g.name << " 0x" << std::hex << h;
}

INSTANTIATE_TEST_SUITE_P(Scenes, TinmeshGolden, ::testing::ValuesIn(golden_rows),
                         [](const auto& info) { return std::string(info.param.name); });

// Full-size frames of the busy moments (the waves of scene 0, the shaking
// sphere of scene 1, scene 4's curves after scene 1, the defaults), every
// byte pinned by one checksum of twelve frames each.
TEST_F(TinmeshHarness, FullSizeFramesMatchTheirChecksum) {
  frame_size(1920, 1080);
  test_spectrum();
  std::vector<uint32_t> other(size_t(1920) * 1081);
  for (size_t i = 0; i < other.size(); i++) other[i] = uint32_t(i * 2654435761u) & 0x003F3F3Fu;
  layer_buffers[5] = other.data();
  struct {
    const char* lines[2];
    int32_t from;
    uint64_t want;
  } rows[] = {{{"nothing", "nothing"}, 2000, 0x7f28a187fee540c8ull},
              {{"scene,0", "nothing"}, 5000, 0xd64433a7180038f6ull},
              {{"scene,1", "nothing"}, 9000, 0xc0e16865d018967cull},
              {{"scene,1", "scene,4"}, 9000, 0x3c25ef3a215ddb6aull}};
  for (const auto& r : rows) {
    tinmesh_slot_stores_reset();
    const uint64_t h = run(0, {r.lines[0], r.lines[1]}, r.from);
    EXPECT_EQ(h, r.want) << r.lines[0] << " " << r.lines[1] << " 0x" << std::hex << h;
  }
}

TEST_F(TinmeshHarness, SmallAndOddFramesStayInsideTheirBuffer) {
  const int sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {33, 17}, {64, 48}};
  const char* scenes[] = {"scene,0", "scene,1", "scene,2", "scene,3", "scene,4"};
  test_spectrum();
  for (const auto& wh : sizes) {
    frame_size(wh[0], wh[1]);
    for (const char* s : scenes) {
      engine_now = 0;
      defaults(0);
      load(0, "crash");
      load(0, s);
      for (int32_t t : {0, 4000, 9500}) {
        engine_now = t;
        tick(0, 200);
        render(0);
        EXPECT_TRUE(guard_intact()) << wh[0] << "x" << wh[1] << " " << s << " at " << t;
      }
    }
  }
}

TEST_F(TinmeshHarness, TwoSlotsRenderIndependently) {
  const uint64_t alone1 = run(0, {"scene,1", "nothing"}, 8000);
  tinmesh_slot_stores_reset();
  const uint64_t alone4 = run(2, {"scene,4", "nothing"}, 8000);
  tinmesh_slot_stores_reset();
  // Interleaved: slot 0 in scene 1, slot 2 in scene 4, frame by frame.
  engine_now = 0;
  defaults(0);
  load(0, "scene,1");
  defaults(2);
  load(2, "scene,4");
  uint64_t h1 = 1469598103934665603ull, h4 = h1;
  for (int k = 0; k < 12; k++) {
    engine_now = 8000 + 40 * k;
    tick(0, 40);
    tick(2, 40);
    render(0);
    h1 = (h1 ^ hash()) * 1099511628211ull;
    render(2);
    h4 = (h4 ^ hash()) * 1099511628211ull;
  }
  EXPECT_EQ(h1, alone1);
  EXPECT_EQ(h4, alone4);
}

}  // namespace
