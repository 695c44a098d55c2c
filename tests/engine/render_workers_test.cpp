// Every slot is rendered exactly once per frame in render modes 0, 2 and 4,
// also when one worker is held up now and then.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "engine/engine_thread.h"
#include "core/frame_pool.h"
#include "engine/render_workers.h"
#include "engine_test_support.h"
#include "../platform/wait_until.h"
#include "faders/layer_buffers.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"
#include "core/test_sources.h"

namespace {

struct worker_case {
  uint8_t mode;
  int delayed_slot;
};

class RenderWorkers : public testing::TestWithParam<worker_case> {
 protected:
  void SetUp() override {
    engine_test_reset(32, 8);
    stamp_reset();
    frames_free();
    frames_alloc();
    faders_init();
    stamp_slots_start();
  }
  void TearDown() override {
    render_workers_end();
    for (auto& row : sources_table) row.dispatch = nullptr;
    source_host_reset();
    frames_free();
  }
};

TEST_P(RenderWorkers, EverySlotExactlyOncePerFrame) {
  const worker_case c = GetParam();
  render_mode = c.mode;
  stamp_delay_slot = c.delayed_slot;
  engine_settings.master_with_fx = 1;
  render_workers_start(c.mode);
  // Every fader half way: each layer is mixed in, so without workers the
  // mixes render all four; every layer's second word is the frame number,
  // which a blend keeps.
  mixer_reset();
  mixer_state_record& m = mixer_state;
  m.cross_fade = m.cross_fade2 = m.cross_fade3 = 128;
  m.cross_fade_saved = m.cross_fade2_saved = m.cross_fade3_saved = 128;
#ifdef VEXALINE_TEST_SANITIZED
  // Each frame waits for the workers to be scheduled, which under a thread
  // sanitizer on a loaded machine makes 10,000 frames take most of an hour;
  // the sanitizer run repeats every case 20 times, so 500 a run still checks
  // 10,000 frames per case in all.
  constexpr uint32_t FRAMES = 500;
#else
  constexpr uint32_t FRAMES = 10000;
#endif
  for (uint32_t frame = 1; frame <= FRAMES; ++frame) {
    memset(mixer_state.slot_rendered, 0, sizeof mixer_state.slot_rendered);
    engine_clock_update();
    if (c.mode == 2 || c.mode == 4) {
      engine_render_split();
      for (int s = 0; s < 4; ++s) {
        // Every layer is ready when the split returns, before the tick.
        ASSERT_EQ(stamp_counts[s].load(), frame) << "slot " << s << " frame " << frame;
        ASSERT_EQ(mixer_state.slot_rendered[s], 1) << "slot " << s << " frame " << frame;
      }
    }
    engine_tick();
    for (int s = 0; s < 4; ++s) {
      ASSERT_EQ(stamp_counts[s].load(), frame) << "slot " << s << " frame " << frame;
      ASSERT_EQ(mixer_state.slot_rendered[s], 1) << "slot " << s << " frame " << frame;
      // Without workers source 1 is drawn straight into the work frame; its
      // layer frame is filled only for the monitor.
      if (s == 0 && c.mode == 0) continue;
      ASSERT_EQ(layer_buffers[s][0], static_cast<uint32_t>(s)) << "frame " << frame;
      ASSERT_EQ(layer_buffers[s][1], frame) << "slot " << s;
    }
    ASSERT_EQ(frame_out[1], frame);  // the layers' blend reached the output
  }
  render_workers_end();
  for (int s = 0; s < 4; ++s) EXPECT_EQ(stamp_counts[s].load(), FRAMES);
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderWorkers,
                         testing::Values(worker_case{0, -1}, worker_case{2, -1}, worker_case{4, -1},
                                         worker_case{2, 3}, worker_case{4, 2}, worker_case{4, 0}),
                         [](const testing::TestParamInfo<worker_case>& info) {
                           return "mode" + std::to_string(info.param.mode) +
                                  (info.param.delayed_slot < 0 ? std::string("")
                                                               : "_delay_slot" + std::to_string(info.param.delayed_slot));
                         });

// Which thread drew which slot, in order.
std::mutex order_lock;
std::vector<std::pair<int, std::thread::id>> order;

void order_dispatch(uint8_t command, source_ctx* ctx) {
  if (command == cmd_render) {
    std::lock_guard<std::mutex> lock(order_lock);
    order.emplace_back(ctx->slot, std::this_thread::get_id());
  }
  static int32_t block;
  ctx->param_block = &block;
  ctx->param_size = sizeof block;
}

TEST_F(RenderWorkers, ModeTwoOrderAndEmptySlotsInModeFour) {
  sources_table[source_row_find("plasma")].dispatch = order_dispatch;
  for (int s = 0; s < 4; ++s) slot_set_source(s, source_row_find("plasma"));
  render_mode = 2;
  render_workers_start(2);
  for (int frame = 0; frame < 200; ++frame) {
    order.clear();
    engine_render_split();
    ASSERT_EQ(order.size(), 4u);
    std::vector<int> engine_slots, worker_slots;
    std::thread::id worker;
    for (const auto& [slot, id] : order) {
      if (id == std::this_thread::get_id()) {
        engine_slots.push_back(slot);
      } else {
        worker_slots.push_back(slot);
        worker = id;
      }
    }
    ASSERT_EQ(engine_slots, (std::vector<int>{0, 2})) << frame;
    ASSERT_EQ(worker_slots, (std::vector<int>{1, 3})) << frame;
  }
  render_workers_end();

  // With empty slots the workers still run and leave black layers.
  for (int s = 1; s < 4; ++s) slot_clear(s);
  render_mode = 4;
  render_workers_start(4);
  for (int frame = 0; frame < 3; ++frame) {
    for (int n = 0; n < 8; ++n) layer_buffers[n][0] = layer_buffers[n][frame_width * frame_height - 1] = 0xABCDEFu;
    memset(mixer_state.slot_rendered, 0, sizeof mixer_state.slot_rendered);
    engine_render_split();
    for (int s = 1; s < 4; ++s) {
      EXPECT_EQ(mixer_state.slot_rendered[s], 1) << s;
      EXPECT_EQ(layer_buffers[s][0], 0u) << s;
      EXPECT_EQ(layer_buffers[s][frame_width * frame_height - 1], 0u) << s;
    }
  }
  render_workers_end();
}

TEST(RenderWorkersEnd, EndsTheModeTwoWorkerAndCanStartAgain) {
  for (uint8_t mode : {uint8_t{2}, uint8_t{4}, uint8_t{2}}) {
    render_workers_start(mode);
    render_workers_end();
  }
  SUCCEED();
}

}  // namespace
