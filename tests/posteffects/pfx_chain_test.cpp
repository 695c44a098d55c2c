// The chain record, the effect table's is-active tests, the chain run and
// the commands that move per-slot buffers.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "draw/offset_warps.h"
#include "pfx_fixture.h"

namespace {

TEST_F(PfxTest, FreshChainRunsOnlyShift) {
  for (int s = 0; s < PFX_CHAIN_COUNT; ++s) {
    const pfx_params& r = chain(s);
    EXPECT_EQ(pfx_count_active(s), 1) << s;
    char names[PFX_ACTIVE_NAMES_SIZE];
    pfx_active_names(s, names);
    EXPECT_STREQ(names, "SHIFT\n");
    EXPECT_EQ(r.zoom2x_pos_x, 960);
    EXPECT_EQ(r.zoom2x_pos_y, 540);
    EXPECT_EQ(r.zoom, 1);
    EXPECT_EQ(r.mosaic, 1);
    EXPECT_EQ(r.pos_gen, 12);
    EXPECT_EQ(r.allfx, 1);
    for (int32_t stamp : {r.zoom_map_size, r.emboss_light_level, r.emboss_light_x, r.emboss_light_y,
                          r.offset_level_last, r.offset_map_last})
      EXPECT_EQ(stamp, -1);
    for (int i = 0; i < PFX_ROW_COUNT; ++i) EXPECT_EQ(r.order[i], i);
  }
  // A copy of the edit block (the host's reset) is the same chain.
  EXPECT_EQ(memcmp(&chain(0), &pfx_edit_block, sizeof pfx_edit_block), 0);
}

TEST_F(PfxTest, IsActiveTestsAtAndAwayFromNeutral) {
  struct Case {
    const char* what;
    std::function<void(pfx_params&)> set;
    const char* row_name;
    bool active;
  } cases[] = {
      {"saturation on at 64", [](pfx_params& r) { r.saturation = 1; }, "SATURATION", false},
      {"saturation on at 63", [](pfx_params& r) { r.saturation = 1; r.saturation_level = 63; }, "SATURATION", true},
      {"saturation 64 with selector", [](pfx_params& r) { r.saturation = 1; r.saturation_level_gen = 2; },
       "SATURATION", true},
      {"stretch on at 128", [](pfx_params& r) { r.stretch = 1; }, "STRETCH", false},
      {"stretch on at 129", [](pfx_params& r) { r.stretch = 1; r.stretch_level = 129; }, "STRETCH", true},
      {"gamma on at 128", [](pfx_params& r) { r.gamma = 1; }, "GAMMA", false},
      {"gamma on at 127", [](pfx_params& r) { r.gamma = 1; r.gamma_level = 127; }, "GAMMA", true},
      {"levels: one colour below 255", [](pfx_params& r) { r.green_level = 254; }, "LEVELS", true},
      {"levels: a selector", [](pfx_params& r) { r.blue_level_gen = 1; }, "LEVELS", true},
      {"strobo off, ramp running", [](pfx_params& r) { r.strobo_ramp = 3; }, "STROBO", true},
      {"zoom2x off, step running", [](pfx_params& r) { r.zoom2x_step = 2; }, "ZOOM2X", true},
      {"zoom on, size 0", [](pfx_params&) {}, "ZOOM", false},
      {"zoom on, size 1", [](pfx_params& r) { r.zoom_size = 1; }, "ZOOM", true},
      {"mosaic off, size 5", [](pfx_params& r) { r.mosaic = 0; r.mosaic_size = 5; }, "MOSAIC", false},
      {"shift without pos_gen", [](pfx_params& r) { r.pos_gen = 0; }, "SHIFT", false},
      {"shift by position", [](pfx_params& r) { r.pos_gen = 0; r.pos_y = 1; }, "SHIFT", true},
      {"feedback level 0", [](pfx_params& r) { r.feedback = 1; }, "FEEDBACK OUT", false},
      {"feedback in without level", [](pfx_params& r) { r.feedback = 1; }, "FEEDBACK IN", true},
  };
  for (const auto& c : cases) {
    pfx_params r;
    pfx_reset(&r);
    c.set(r);
    int row = -1;
    for (int i = 0; i < PFX_ROW_COUNT; ++i)
      if (strcmp(pfx_effects_table[i].name, c.row_name) == 0) row = i;
    ASSERT_GE(row, 0) << c.row_name;
    EXPECT_EQ(pfx_row_active(row, &r), c.active) << c.what;
  }
}

TEST_F(PfxTest, GapperOffCopiesItsWindowLength) {
  pfx_params& r = chain(0);
  r.gapper_frames = 20;
  r.gapper_frames_next = 8;
  r.gapper = 1;
  EXPECT_TRUE(pfx_row_active(45, &r));
  EXPECT_EQ(r.gapper_frames_next, 8);
  r.gapper = 0;
  EXPECT_FALSE(pfx_row_active(45, &r));
  EXPECT_EQ(r.gapper_frames_next, 20);
}

TEST_F(PfxTest, TableHasSixtyUniqueRowKeys) {
  for (int i = 0; i < PFX_ROW_COUNT; ++i) {
    ASSERT_NE(pfx_effects_table[i].apply, nullptr);
    for (int j = i + 1; j < PFX_ROW_COUNT; ++j) EXPECT_STRNE(pfx_effects_table[i].key, pfx_effects_table[j].key);
  }
  EXPECT_STREQ(pfx_effects_table[11].key, "zoom");
  EXPECT_STREQ(pfx_effects_table[59].name, "hologram");
}

// Rows pointed at a probe record the order in which the run applies them.
class PfxRunTest : public PfxTest {
 protected:
  struct applied {
    int row;
    int slot;
  };
  static inline std::vector<applied> calls;
  pfx_apply_fn saved[PFX_ROW_COUNT];

  template <int Row>
  static void probe(source_ctx* ctx) {
    calls.push_back({Row, ctx->slot});
  }
  template <int... Rows>
  void install(std::integer_sequence<int, Rows...>) {
    ((pfx_effects_table[Rows].apply = probe<Rows>), ...);
  }
  void SetUp() override {
    PfxTest::SetUp();
    calls.clear();
    for (int i = 0; i < PFX_ROW_COUNT; ++i) saved[i] = pfx_effects_table[i].apply;
    install(std::make_integer_sequence<int, PFX_ROW_COUNT>{});
  }
  void TearDown() override {
    for (int i = 0; i < PFX_ROW_COUNT; ++i) pfx_effects_table[i].apply = saved[i];
    PfxTest::TearDown();
  }
  static int run(int slot, int plus = -1) {
    source_ctx ctx{};
    ctx.slot = static_cast<uint8_t>(slot);
    ctx.slot_buffer = pfx_chain(slot);
    ctx.plus_slot = plus;
    pfx_dispatch(cmd_render, &ctx);
    return ctx.plus_slot;
  }
};

TEST_F(PfxRunTest, PipelineRanksOrderTheRun) {
  pfx_params& r = chain(0);
  r.pos_gen = 0;
  r.nega = 1;                 // row 19
  r.flip_hor = 1;             // row 7
  r.pipeline[7].b = 10;
  r.pipeline[19].b = 5;
  r.gray = 1;                 // row 17, rank 0
  run(0);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].row, 17);
  EXPECT_EQ(calls[1].row, 19);
  EXPECT_EQ(calls[2].row, 7);
  // Equal ranks keep their current relative order.
  calls.clear();
  run(0);
  EXPECT_EQ(calls[0].row, 17);
  EXPECT_EQ(calls[1].row, 19);
}

TEST_F(PfxRunTest, ChainOffStillNamesItsPlusChainWhichRunsWithItsOwnOff) {
  pfx_params& a = chain(0);
  a.allfx = 0;
  a.plusfx_on = 1;
  a.plusfx_pos = 2;
  a.nega = 1;
  pfx_params& b = chain(2);
  b.allfx = 0;
  b.gray = 1;
  EXPECT_EQ(run(0), 2);
  EXPECT_TRUE(calls.empty());
  // The plus chain runs with the plus slot set, whatever its allfx.
  run(2, 2);
  ASSERT_EQ(calls.size(), 2u);  // SHIFT (pos_gen 12) and GRAY
  EXPECT_EQ(calls[0].row, 17);
  EXPECT_EQ(calls[0].slot, 2);
  EXPECT_EQ(calls[1].row, 34);
  // On its own, with allfx off, it runs nothing.
  calls.clear();
  EXPECT_EQ(run(2), -1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(PfxRunTest, SixActiveEffectsNameTheFirstFourInRunOrder) {
  pfx_params& r = chain(1);
  r.nega = 1;
  r.gray = 1;
  r.flip_ver = 1;
  r.blur = 1;
  r.crt = 1;
  r.pipeline[50].b = 0;
  r.pipeline[7].b = 1;  // FLIP last
  pfx_order_sort(&r);
  EXPECT_EQ(pfx_count_active(1), 6);
  char names[PFX_ACTIVE_NAMES_SIZE];
  pfx_active_names(1, names);
  EXPECT_STREQ(names, "BLUR\nGRAY\nNEGA\nSHIFT\n");
  // A small buffer is never overrun.
  char small[12];
  pfx_active_names(1, small, sizeof small);
  EXPECT_STREQ(small, "BLUR\nGRAY\n");
}

TEST_F(PfxTest, CommandsMoveAndCopyThePerSlotBuffers) {
  pfx_module_reset(64, 32);
  const size_t n = static_cast<size_t>(frame_width) * frame_height;
  std::vector<uint32_t> frames[4][4];
  for (int s = 0; s < 4; ++s) {
    for (int k = 0; k < 4; ++k) frames[s][k].assign(n, 0x100u * s + k);
    pfx_buffers[s].hold_frame = frames[s][0].data();
    pfx_buffers[s].feedback_frame = frames[s][1].data();
    pfx_buffers[s].merge_frame = frames[s][2].data();
    pfx_buffers[s].gapper_frames_pair[0] = frames[s][3].data();
  }
  int32_t zoom_tables[2];
  int32_t* saved_zoom[2] = {pfx_zoom_maps[0], pfx_zoom_maps[1]};
  pfx_zoom_maps[0] = &zoom_tables[0];
  pfx_zoom_maps[1] = &zoom_tables[1];

  // Command 8: FEEDBACK on, MERGE off: only the feedback frame is copied.
  pfx_params& to = chain(1);
  to.feedback = 1;
  to.zoom_map_size = 7;
  source_ctx ctx{};
  ctx.copy_source = 0;
  ctx.slot = 1;
  ctx.slot_buffer = &to;
  pfx_dispatch(cmd_attach, &ctx);
  EXPECT_EQ(frames[1][1][5], 0x001u);
  EXPECT_EQ(frames[1][2][5], 0x102u);
  EXPECT_EQ(to.zoom_map_size, -1);

  // Command 10 exchanges the pointers of the two slots, zoom maps included.
  ctx = {};
  ctx.swap_slot_a = 0;
  ctx.swap_slot_b = 1;
  pfx_dispatch(cmd_swap, &ctx);
  EXPECT_EQ(pfx_buffers[0].merge_frame, frames[1][2].data());
  EXPECT_EQ(pfx_buffers[1].merge_frame, frames[0][2].data());
  EXPECT_EQ(pfx_zoom_maps[0], &zoom_tables[1]);

  // Command 15 for slot 1 only clears its stamps; for slot 0 it rotates.
  uint32_t* before[4];
  for (int s = 0; s < 4; ++s) before[s] = pfx_buffers[s].hold_frame;
  ctx = {};
  ctx.slot = 1;
  ctx.slot_buffer = &chain(1);
  chain(1).offset_map_last = 3;
  pfx_dispatch(cmd_rotate, &ctx);
  EXPECT_EQ(chain(1).offset_map_last, -1);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(pfx_buffers[s].hold_frame, before[s]);
  ctx.slot = 0;
  ctx.slot_buffer = &chain(0);
  ctx.rotate_with_master = 0;
  pfx_dispatch(cmd_rotate, &ctx);
  EXPECT_EQ(pfx_buffers[1].hold_frame, before[0]);
  EXPECT_EQ(pfx_buffers[2].hold_frame, before[1]);
  EXPECT_EQ(pfx_buffers[0].hold_frame, before[2]);
  EXPECT_EQ(pfx_buffers[3].hold_frame, before[3]);
  ctx.rotate_with_master = 1;
  pfx_dispatch(cmd_rotate, &ctx);
  EXPECT_EQ(pfx_buffers[3].hold_frame, before[1]);
  EXPECT_EQ(pfx_buffers[0].hold_frame, before[3]);

  // Command 16 drops the stamps and answers the edit block.
  chain(2).emboss_light_x = 5;
  ctx = {};
  ctx.slot = 2;
  ctx.slot_buffer = &chain(2);
  pfx_dispatch(cmd_refresh, &ctx);
  EXPECT_EQ(chain(2).emboss_light_x, -1);
  EXPECT_EQ(ctx.param_block, &pfx_edit_block);
  EXPECT_EQ(ctx.param_size, static_cast<int32_t>(sizeof(pfx_params)));

  memset(pfx_buffers, 0, sizeof pfx_buffers);
  pfx_zoom_maps[0] = saved_zoom[0];
  pfx_zoom_maps[1] = saved_zoom[1];
}

TEST_F(PfxTest, ResetClearsTheSlotsHistoryBuffersAndAutochange) {
  pfx_module_reset(64, 32);
  const size_t n = static_cast<size_t>(frame_width) * frame_height;
  std::vector<uint32_t> feedback(n, 7), merge(n, 7), hold(n, 7);
  std::vector<int32_t> offsets(n, 7);
  pfx_buffers[2].feedback_frame = feedback.data();
  pfx_buffers[2].merge_frame = merge.data();
  pfx_buffers[2].hold_frame = hold.data();
  pfx_buffers[2].offset_table = offsets.data();
  autochange_states[2].on = 1;
  autochange_states[2].fade_time = 40;
  line(2, "init");
  EXPECT_EQ(feedback[n - 1], 0u);
  EXPECT_EQ(merge[0], 0u);
  EXPECT_EQ(offsets[n / 2], 0);
  EXPECT_EQ(hold[0], 7u);  // SCREENSHOT's picture is not part of the reset
  EXPECT_EQ(autochange_states[2].on, 0);
  EXPECT_EQ(autochange_states[2].fade_time, 5);
  EXPECT_EQ(autochange_states[2].last_step, -1);
  memset(pfx_buffers, 0, sizeof pfx_buffers);
}

// Blocks fresh from the allocator are all zero: the reset leaves them alone
// (writing zeros would make every page resident) until something writes
// them, an effect or a copy from another slot, and from then on clears them.
TEST_F(PfxTest, TheResetLeavesFreshBuffersAloneUntilTheyAreWritten) {
  pfx_module_reset(64, 32);
  const size_t n = static_cast<size_t>(frame_width) * frame_height;
  // Marked values stand in for "zero": they show whether the reset wrote.
  std::vector<uint32_t> feedback(n, 7), merge(n, 7), other_feedback(n, 9);
  std::vector<int32_t> offsets(n, 7);
  pfx_buffers[2].feedback_frame = feedback.data();
  pfx_buffers[2].merge_frame = merge.data();
  pfx_buffers[2].offset_table = offsets.data();
  pfx_buffers[0].feedback_frame = other_feedback.data();
  pfx_buffers_fresh();
  line(2, "init");
  EXPECT_EQ(feedback[0], 7u);
  EXPECT_EQ(merge[0], 7u);
  EXPECT_EQ(offsets[0], 7);

  // An effect reports the block it writes; the reset clears just that one.
  pfx_block_written(offsets.data());
  line(2, "init");
  EXPECT_EQ(offsets[n - 1], 0);
  EXPECT_EQ(feedback[0], 7u);

  // Command 8 copies slot 0's feedback into slot 2's: that block is written.
  pfx_params& to = chain(2);
  to.feedback = 1;
  source_ctx ctx{};
  ctx.copy_source = 0;
  ctx.slot = 2;
  ctx.slot_buffer = &to;
  pfx_dispatch(cmd_attach, &ctx);
  EXPECT_EQ(feedback[0], 9u);
  line(2, "init");
  EXPECT_EQ(feedback[n / 2], 0u);
  EXPECT_EQ(merge[0], 7u);

  memset(pfx_buffers, 0, sizeof pfx_buffers);
  pfx_buffers_fresh();
}

}  // namespace
