// The harness drives a module as the host does: each slot's buffer starts as
// the defaults, renders land in the frame without touching the guard, and
// saved lines load back into another slot.
#include "source_harness.h"

#include <cstdio>

namespace {

struct counter_params {
  int32_t level;
  int32_t ticks;
};
counter_params counter_static;

void counter_dispatch(uint8_t command, source_ctx* ctx) {
  auto* p = static_cast<counter_params*>(ctx->slot_buffer);
  switch (command) {
    case cmd_startup:
    case cmd_defaults:
      counter_static = {10, 0};
      ctx->param_block = &counter_static;
      ctx->param_size = sizeof counter_static;
      break;
    case cmd_tick:
      p->ticks += ctx->elapsed;
      break;
    case cmd_render: {
      uint32_t* f = *ctx->frame;
      for (int i = 0; i < frame_width * frame_height; ++i) f[i] = static_cast<uint32_t>(p->level + p->ticks);
      break;
    }
    case cmd_save: {
      char line[64];
      snprintf(line, sizeof line, "level=%d", p->level);
      ctx->line_writer(line);
      break;
    }
    case cmd_load:
      sscanf(ctx->line, "level=%d", &p->level);
      break;
    default:
      break;
  }
}

class HarnessSelfTest : public SourceHarness {};

TEST_F(HarnessSelfTest, SlotsKeepTheirOwnBuffersAndLinesRoundTrip) {
  use(counter_dispatch);
  ASSERT_TRUE(start());
  defaults(0);
  defaults(1);
  block<counter_params>(0).level = 40;
  tick(0, 5);
  render(0);
  EXPECT_EQ(output()[0], 45u);
  EXPECT_TRUE(guard_intact());
  EXPECT_EQ(count_not(45), 0u);
  uint64_t h = hash();
  render(1);
  EXPECT_EQ(output()[0], 10u);
  EXPECT_NE(hash(), h);
  auto lines = save(0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "level=40");
  load(1, lines[0]);
  EXPECT_EQ(block<counter_params>(1).level, 40);
}

}  // namespace
