// Four slots showing the point-mesh source in four scenes, rendered at once
// on four threads: every slot's frames equal those of a one-thread run.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/crand.h"
#include "core/data_test_folder.h"
#include "engine/engine_clock.h"
#include "core/source_host.h"
#include "faders/layer_buffers.h"
#include "sources/3d/tinmesh.h"

namespace {

constexpr int SLOTS = 4;
// Under ThreadSanitizer every access is watched: a few rounds show a race as
// well as many, and the standing run repeats the test.
#if defined(__SANITIZE_THREAD__)
constexpr int ROUNDS = 12;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int ROUNDS = 12;
#else
constexpr int ROUNDS = 200;
#endif
#else
constexpr int ROUNDS = 200;
#endif

uint64_t fnv(const std::vector<uint32_t>& px) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t v : px)
    for (int b = 0; b < 4; b++) h = (h ^ ((v >> (8 * b)) & 255)) * 1099511628211ull;
  return h;
}

class TinmeshThreads : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    frame_width = 160;
    frame_height = 90;
    csrand(1);
    tinmesh_startup();
    overlay.assign(size_t(frame_width) * (frame_height + 1), 0x00402010u);
    layer_buffers[5] = overlay.data();
  }
  void TearDown() override {
    layer_buffers[5] = nullptr;
    DataFolderTest::TearDown();
  }

  // Runs ROUNDS frames of the four slots; renders on threads when asked.
  std::vector<uint64_t> run(bool threaded) {
    const char* scenes[SLOTS] = {"scene,1", "scene,0", "scene,3", "scene,4"};
    tinmesh_slot_stores_reset();
    wave_amplitude = 0;
    engine_now = 0;
    tinmesh_params blocks[SLOTS];
    std::vector<uint32_t> frames[SLOTS];
    for (int s = 0; s < SLOTS; s++) {
      source_ctx ctx{};
      tinmesh_dispatch(cmd_defaults, &ctx);
      blocks[s] = tinmesh_static;
      ctx.slot_buffer = &blocks[s];
      ctx.line = scenes[s];
      tinmesh_dispatch(cmd_load, &ctx);
      frames[s].assign(size_t(frame_width) * (frame_height + 1), 0);
    }
    std::vector<uint64_t> hashes;
    for (int round = 0; round < ROUNDS; round++) {
      engine_now = 6000 + round * 40;
      for (int s = 0; s < SLOTS; s++) {
        source_ctx ctx{};
        ctx.slot = uint8_t(s);
        ctx.slot_buffer = &blocks[s];
        ctx.elapsed = 40;
        tinmesh_dispatch(cmd_tick, &ctx);
      }
      auto render = [&](int s) {
        uint32_t* px = frames[s].data();
        source_ctx ctx{};
        ctx.slot = uint8_t(s);
        ctx.slot_buffer = &blocks[s];
        ctx.frame = &px;
        tinmesh_dispatch(cmd_render, &ctx);
      };
      if (threaded) {
        std::vector<std::thread> workers;
        for (int s = 0; s < SLOTS; s++) workers.emplace_back(render, s);
        for (std::thread& w : workers) w.join();
      } else {
        for (int s = 0; s < SLOTS; s++) render(s);
      }
      for (int s = 0; s < SLOTS; s++) hashes.push_back(fnv(frames[s]));
    }
    return hashes;
  }

  std::vector<uint32_t> overlay;
};

TEST_F(TinmeshThreads, SlotsRenderedAtOnceMatchOneThread) {
  const std::vector<uint64_t> alone = run(false);
  const std::vector<uint64_t> together = run(true);
  ASSERT_EQ(alone.size(), together.size());
  for (size_t i = 0; i < alone.size(); i++)
    ASSERT_EQ(alone[i], together[i]) << "round " << i / SLOTS << " slot " << i % SLOTS;
  // The four scenes really differ.
  EXPECT_NE(alone[0], alone[1]);
  EXPECT_NE(alone[2], alone[3]);
}

}  // namespace
