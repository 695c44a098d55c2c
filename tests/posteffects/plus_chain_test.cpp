// Plus chains under the render split: a chain that names another slot's
// chain runs it over its own layer with that slot's spare frame. With render
// workers the plus chain waits until every layer is drawn, so the frames are
// the same as without workers (and no two threads share a spare frame).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/engine_thread.h"
#include "core/frame_pool.h"
#include "core/memory.h"
#include "engine/render_workers.h"
#include "engine/engine_test_support.h"
#include "../core/test_sources.h"
#include "faders/layer_buffers.h"
#include "core/mixer_state.h"
#include "posteffects/engine_layers.h"
#include "posteffects/posteffects.h"

namespace {

constexpr int NEGA_ROW = 19;

// Draws a picture of the layer into the chain slot's spare frame and takes
// it as the layer, as effects that cannot work in place do.
void spare_frame_probe(source_ctx* ctx) {
  uint32_t* in = *ctx->frame;
  uint32_t* out = slot_spare_frame[ctx->slot];
  size_t n = static_cast<size_t>(frame_width) * frame_height;
  for (size_t i = 0; i < n; ++i) out[i] = in[(i + 1) % n] * 3u + ctx->slot + 1u;
  swap_buffer_ptrs(ctx->frame, &slot_spare_frame[ctx->slot]);
}

std::vector<uint64_t> run_frames(uint8_t mode, int frames) {
  stamp_engine_start(48, 16);
  const int plus_of[4] = {1, 2, 0, -1};
  for (int s = 0; s < 4; ++s) {
    pfx_params* r = pfx_chain(s);
    r->nega = 1;
    r->pos_gen = 0;
    if (plus_of[s] >= 0) {
      r->plusfx_on = 1;
      r->plusfx_pos = static_cast<uint8_t>(plus_of[s]);
    }
  }
  pfx_chain(2)->allfx = 0;  // runs only as slot 1's plus chain
  engine_settings.master_with_fx = 1;
  std::vector<uint64_t> hashes = render_layers(mode, frames, 4);
  stamp_engine_stop();
  return hashes;
}

TEST(PlusChains, RenderSplitGivesTheFramesOfASingleThread) {
  pfx_apply_fn saved = pfx_effects_table[NEGA_ROW].apply;
  pfx_effects_table[NEGA_ROW].apply = spare_frame_probe;
  std::vector<uint64_t> single = run_frames(0, 40);
  std::vector<uint64_t> split = run_frames(4, 40);
  std::vector<uint64_t> split2 = run_frames(2, 40);
  pfx_effects_table[NEGA_ROW].apply = saved;
  ASSERT_EQ(single.size(), split.size());
  EXPECT_EQ(single, split);
  EXPECT_EQ(single, split2);
}

}  // namespace
