// The render source: the ring index, the untouched first render, keys, knob
// and lines, the shared store point, and the user count through the host's
// slot copies, swaps and releases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_store.h"
#include "engine/engine_test_support.h"
#include "core/source_host.h"
#include "engine/module_startup.h"
#include "faders/layer_buffers.h"
#include "gui/gui_state.h"
#include "mixer/render_store.h"
#include "sources/generated/render.h"
#include "sources/generated/generated_fixture.h"

namespace {

// Checks the source that replays earlier frames from a ring of stored ones, first through its own
// commands and then through the host's slot operations. The first fixture swaps the ring's frame
// pointers for buffers of its own, each filled with a distinct colour, so the colour of a rendered
// frame tells which ring entry was read. Position, clear and first-render flags belong to a slot,
// while the ring index, store point and user count are globals that must be put back after a test.
// The second fixture runs the real host with a stub beside the render source, to follow the user
// count.
class RenderSource : public GeneratedSource {
 protected:
  void SetUp() override {
    GeneratedSource::SetUp();
    frame_size(16, 8);
    use(render_dispatch);
    start();
    saved_index_ = render_store_index;
    saved_point_ = render_store_point;
    for (int k = 0; k < RENDER_STORE_SLOTS; ++k) {
      saved_ring_[k] = render_store_frames[k];
      // Sized for the 16 x 8 frame set above, so a test must not enlarge the frame afterwards.
      // Frame k holds 0x00100000 * (k + 1), which is never black even for k = 0.
      ring_[k].assign(pixels(), 0x00100000u * (k + 1));
      render_store_frames[k] = ring_[k].data();
    }
  }
  void TearDown() override {
    // The global pointers must leave the test's vectors before those are destroyed with the
    // fixture.
    for (int k = 0; k < RENDER_STORE_SLOTS; ++k) render_store_frames[k] = saved_ring_[k];
    render_store_index = saved_index_;
    render_store_point = saved_point_;
    render_store_users = 0;
    GeneratedSource::TearDown();
  }
  render_params& p(int slot = 0) { return block<render_params>(slot); }

  std::vector<uint32_t> ring_[RENDER_STORE_SLOTS];
  uint32_t* saved_ring_[RENDER_STORE_SLOTS] = {};
  uint8_t saved_index_ = 0, saved_point_ = 0;
};

TEST_F(RenderSource, FirstRenderLeavesTheFrameThenReadsBackInTheRing) {
  defaults(0);
  EXPECT_EQ(p().skip_first, 1);
  EXPECT_EQ(p().render_pos, 7);
  render(0);
  EXPECT_TRUE(all_words(SENTINEL));
  EXPECT_EQ(p().skip_first, 0);
  struct row {
    uint8_t ring_pos;
    int32_t render_pos;
    int want;  // ring frame read
  };
  // The frame read is (ring_pos - render_pos) modulo 8: 2 - 5 is -3, which wraps to 5, and 0 - 7
  // wraps to 1.
  const row rows[] = {{2, 5, 5}, {2, 2, 0}, {0, 7, 1}, {7, 0, 7}, {3, 1, 2}};
  for (const row& r : rows) {
    render_store_index = r.ring_pos;
    p().render_pos = r.render_pos;
    render(0);
    EXPECT_TRUE(all_words(0x00100000u * (r.want + 1))) << int(r.ring_pos) << " - " << r.render_pos;
    EXPECT_TRUE(guard_intact());
  }
}

TEST_F(RenderSource, ClearLineClearsBeforeTheCopy) {
  defaults(0);
  load(0, "clear,anything");
  render(0);  // the first render: cleared, no copy
  // Zero rather than the sentinel shows that the clear works even in the render that skips the
  // copy.
  EXPECT_TRUE(all_words(0));
  EXPECT_EQ(p().clear, 0);
  load(0, "clear");
  render_store_index = 4;
  p().render_pos = 0;
  render(0);  // the copy covers the clear
  // Index 4 minus position 0 reads frame 4, whose fill is 0x00100000 * 5.
  EXPECT_TRUE(all_words(0x00500000u));
}

TEST_F(RenderSource, KeysKnobAndLines) {
  defaults(0);
  struct key_row {
    uint8_t key;
    bool ctrl;
    int32_t pos;
    uint8_t point;
  };
  // The rows build on one another, as position and store point carry over. Digits 1 to 8 select
  // positions 0 to 7, 9 and 0 change nothing, and the Ctrl rows expect the previous values to
  // stay.
  const key_row keys[] = {{'1', false, 0, 0}, {'8', false, 7, 0}, {'4', false, 3, 0}, {'9', false, 3, 0},
                          {'0', false, 3, 0}, {'N', false, 3, 0}, {'O', false, 3, 1}, {'M', true, 3, 1},
                          {'M', false, 3, 0}, {'2', true, 3, 0}};
  for (const key_row& r : keys) {
    key(0, r.key, r.ctrl);
    EXPECT_EQ(p().render_pos, r.pos) << r.key;
    EXPECT_EQ(render_store_point, r.point) << r.key;
  }
  p().render_pos = 1;
  knob(0, 0, -3);
  EXPECT_EQ(p().render_pos, 0);
  p().render_pos = 6;
  knob(0, 0, 20, true);
  EXPECT_EQ(p().render_pos, 7) << "not scaled, clamped";
  knob(0, 1, -5);
  // Only knob 0 moves the position; knob 1 leaves it at 7 although -5 would have shown.
  EXPECT_EQ(p().render_pos, 7);
  struct line_row {
    const char* line;
    int32_t pos;
  };
  // Values clamp to 0 to 7. The bare name comes after 3 so that its result, 0, is a visible
  // change.
  const line_row lines[] = {{"render_pos,12", 7}, {"render_pos,-1", 0}, {"render_pos,3", 3}, {"render_pos", 0}};
  for (const line_row& r : lines) {
    load(0, r.line);
    EXPECT_EQ(p().render_pos, r.pos) << r.line;
  }
  load(0, "store_point,output");
  EXPECT_EQ(render_store_point, 1);
  std::vector<std::string> saved = save(0);
  EXPECT_EQ(saved, (std::vector<std::string>{"store_point,output", "render_pos,0"}));
  load(0, "store_point,mixer");
  EXPECT_EQ(render_store_point, 0);
  // Feeding the saved line back after switching to mixer proves that the saved text restores the
  // store point.
  load(0, saved[0]);
  EXPECT_EQ(render_store_point, 1);
  load(0, "store_point,");
  EXPECT_EQ(render_store_point, 0);
  // Each slot keeps its own position; the store point is one for all.
  defaults(1);
  load(1, "render_pos,2");
  load(1, "store_point,output");
  EXPECT_EQ(p(0).render_pos, 0);
  EXPECT_EQ(render_store_point, 1);
  defaults(2);
  EXPECT_EQ(render_store_point, 0) << "a new slot sets the store point back";
}

TEST_F(RenderSource, PreviewSamplesTheGuiSlotWithoutRendering) {
  defaults(0);
  source_ctx ctx = command(0, cmd_panel);
  ASSERT_NE(ctx.panel, nullptr);
  // The panel command has to come first, because the update writes into the preview pixels that
  // must exist by then.
  ASSERT_NE(render_preview.pixels, nullptr);
  std::vector<uint32_t> last(pixels(), 0x00ABCDEFu);
  uint32_t* saved_last = layer_buffers[4 + 1];
  int32_t saved_gui = gui_slot;
  // The preview reads the last frame of the slot in gui_slot, found at 4 + slot, so slot 1 needs
  // entry 5. The old pointer is put back below because this vector ends with the test.
  layer_buffers[4 + 1] = last.data();
  gui_slot = 1;
  render_preview_update(2);
  const uint32_t* preview = reinterpret_cast<const uint32_t*>(render_preview.pixels);
  EXPECT_EQ(preview[0], 0x00ABCDEFu);
  // The last pixel of the 80 x 60 preview is checked as well as the first, so a partly filled
  // picture fails.
  EXPECT_EQ(preview[80 * 60 - 1], 0x00ABCDEFu);
  EXPECT_EQ(p().skip_first, 1) << "no extra render used it up";
  layer_buffers[4 + 1] = saved_last;
  gui_slot = saved_gui;
}

// Through the host: the count follows the slots that hold the source.
class RenderUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset(16, 8);
    row_ = source_row_find("render");
    sources_table[row_].dispatch = render_dispatch;
    sources_table[source_row_find("black")].dispatch = black_stub;
    ini_lines({"source_render", "source_black"});
    sources_init();
    // Zeroed after the host's start-up, so the counts below come from the test's own slot calls
    // alone.
    render_store_users = 0;
  }
  void TearDown() override {
    for (auto& row : sources_table) row.dispatch = nullptr;
    source_host_reset();
    render_store_users = 0;
  }
  // Gives the host a parameter block to work with and never touches the user count, so only slots
  // holding the render source can change it.
  static void black_stub(uint8_t, source_ctx* ctx) {
    static int32_t block;
    ctx->param_block = &block;
    ctx->param_size = sizeof block;
  }
  int row_ = -1;
};

TEST_F(RenderUsers, CountFollowsCopySwapAndRelease) {
  slot_set_source(0, row_);
  EXPECT_EQ(render_store_users, 1);
  slot_set_source(0, row_);  // replaced by itself: released, then counted again
  EXPECT_EQ(render_store_users, 1);
  slot_copy(0, 2, 0);
  EXPECT_EQ(render_store_users, 2);
  slot_copy(0, 2, 0);  // copied again onto the same slot
  // The copy adds a user while the one it overwrites is released, so the count stays at 2 instead
  // of reaching 3.
  EXPECT_EQ(render_store_users, 2);
  slot_set_source(1, source_row_find("black"));
  slot_swap(1, 2, 0);
  // A swap only moves the source: slots 0 and 1 now hold it and slot 2 has black, so the count
  // must not change.
  EXPECT_EQ(render_store_users, 2);
  EXPECT_EQ(source_slots[1].source, row_);
  slot_clear(1);
  EXPECT_EQ(render_store_users, 1);
  slot_clear(1);  // an empty slot: nothing to release
  slot_clear(0);
  EXPECT_EQ(render_store_users, 0);
  slot_clear(0);
  // Without a guard, another release at zero would wrap an unsigned count to a huge value or take
  // a signed one negative.
  EXPECT_EQ(render_store_users, 0) << "never wraps below zero";
}

}  // namespace
