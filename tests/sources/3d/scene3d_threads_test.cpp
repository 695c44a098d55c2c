// The star and figure scenes rendered on slots 0..3 by four threads at once,
// round after round, give each slot the frames a one-thread run gives it.
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/crand.h"
#include "core/data_test_folder.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "faders/layer_buffers.h"
#include "picture/colour_tables.h"
#include "scene3d_models.h"
#include "sources/3d/extra3d.h"
#include "sources/3d/marlbeck.h"

namespace {

constexpr int ROUNDS = 200;

struct slot_plan {
  source_dispatch_fn fn;
  const char* line;
};
// Mixed scenes: two ring scenes (spare frames, slot 0's output), the star,
// the shattering figures.
const slot_plan mixed[4] = {{extra3d_dispatch, "type,4"},
                            {marlbeck_dispatch, ""},
                            {extra3d_dispatch, "type,2"},
                            {extra3d_dispatch, "type,1"}};
// The revealed head, whose fills go nearest first once its front has passed
// much of it, and the lit head's split faces, each on two slots.
const slot_plan nearest_first[4] = {{extra3d_dispatch, "type,0"},
                                    {extra3d_dispatch, "type,5"},
                                    {extra3d_dispatch, "type,0"},
                                    {extra3d_dispatch, "type,5"}};

class SceneThreads : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    saved_w_ = frame_width, saved_h_ = frame_height, saved_now_ = engine_now, saved_layer_ = layer_buffers[4];
    for (int s = 0; s < SLOT_COUNT; ++s) saved_spare_[s] = slot_spare_frame[s], saved_spare2_[s] = slot_spare_frame2[s];
    frame_width = 160, frame_height = 90;
    gfxlib_init();
    scene3d_fixture::put_all_models();
    input_.assign(pixels(), 0);
    for (size_t i = 0; i < input_.size(); ++i) input_[i] = uint32_t(i * 40503u) & 0x00FFFFFFu;
    layer_buffers[4] = input_.data();
    for (int s = 0; s < 4; ++s) {
      spare_[s].assign(pixels(), 0), spare2_[s].assign(pixels(), 0), frames_[s].assign(pixels(), 0);
      slot_spare_frame[s] = spare_[s].data(), slot_spare_frame2[s] = spare2_[s].data();
    }
    csrand(1);
    source_ctx ctx{};
    extra3d_dispatch(cmd_startup, &ctx);
    marlbeck_dispatch(cmd_startup, &ctx);
    ASSERT_EQ(ctx.failed, 0);
  }
  void TearDown() override {
    frame_width = saved_w_, frame_height = saved_h_, engine_now = saved_now_, layer_buffers[4] = saved_layer_;
    for (int s = 0; s < SLOT_COUNT; ++s) slot_spare_frame[s] = saved_spare_[s], slot_spare_frame2[s] = saved_spare2_[s];
    DataFolderTest::TearDown();
  }
  static size_t pixels() { return size_t(frame_width) * (frame_height + 1); }
  source_ctx ctx_for(int s) {
    source_ctx ctx{};
    ctx.slot = uint8_t(s);
    ctx.slot_buffer = blocks_[s].data();
    return ctx;
  }
  // Every slot afresh: defaults at time 0 and its line.
  void put_on_slots() {
    engine_now = 0;
    csrand(77);
    for (int s = 0; s < 4; ++s) {
      std::fill(frames_[s].begin(), frames_[s].end(), 0u);
      source_ctx ctx{};
      ctx.slot = uint8_t(s);
      plans_[s].fn(cmd_defaults, &ctx);
      blocks_[s].assign(static_cast<const uint8_t*>(ctx.param_block),
                        static_cast<const uint8_t*>(ctx.param_block) + ctx.param_size);
      source_ctx load = ctx_for(s);
      load.line = plans_[s].line;
      plans_[s].fn(cmd_load, &load);
    }
  }
  void tick_all(int round) {
    engine_now = 40 * round;
    for (int s = 0; s < 4; ++s) {
      source_ctx ctx = ctx_for(s);
      ctx.elapsed = 40;
      plans_[s].fn(cmd_tick, &ctx);
    }
  }
  uint64_t render_slot(int s) {
    uint32_t* target = frames_[s].data();
    source_ctx ctx = ctx_for(s);
    ctx.frame = &target;
    plans_[s].fn(cmd_render, &ctx);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size_t(frame_width) * frame_height; ++i) h = (h ^ target[i]) * 1099511628211ull;
    return h;
  }

  // Renders ROUNDS frames of every slot on one thread, then on four workers
  // at once, and holds each frame to its one-thread bytes.
  void same_frames_on_four_workers() {
    std::vector<uint64_t> alone(size_t(ROUNDS) * 4), together(size_t(ROUNDS) * 4);
    put_on_slots();
    for (int r = 0; r < ROUNDS; ++r) {
      tick_all(r);
      for (int s = 0; s < 4; ++s) alone[size_t(r) * 4 + s] = render_slot(s);
    }
    put_on_slots();
    int round = 0;
    // The engine thread's part between rounds: the next round's clock and ticks.
    std::barrier sync(4, [&]() noexcept {
      if (++round < ROUNDS) tick_all(round);
    });
    tick_all(0);
    std::vector<std::thread> workers;
    for (int s = 0; s < 4; ++s)
      workers.emplace_back([&, s] {
        for (int r = 0; r < ROUNDS; ++r) {
          together[size_t(r) * 4 + s] = render_slot(s);
          sync.arrive_and_wait();
        }
      });
    for (auto& w : workers) w.join();
    for (int r = 0; r < ROUNDS; ++r)
      for (int s = 0; s < 4; ++s) ASSERT_EQ(together[size_t(r) * 4 + s], alone[size_t(r) * 4 + s]) << r << " " << s;
  }

  const slot_plan* plans_ = mixed;
  std::vector<uint8_t> blocks_[4];
  std::vector<uint32_t> input_, spare_[4], spare2_[4], frames_[4];
  int32_t saved_w_ = 0, saved_h_ = 0, saved_now_ = 0;
  uint32_t* saved_layer_ = nullptr;
  uint32_t* saved_spare_[SLOT_COUNT] = {};
  uint32_t* saved_spare2_[SLOT_COUNT] = {};
};

TEST_F(SceneThreads, FourWorkersGiveEachSlotItsOneThreadFrames) { same_frames_on_four_workers(); }

TEST_F(SceneThreads, NearestFirstFillsOnFourWorkersGiveTheOneThreadFrames) {
  plans_ = nearest_first;
  same_frames_on_four_workers();
}

}  // namespace
