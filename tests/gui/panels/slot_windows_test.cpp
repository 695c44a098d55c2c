// The SOURCE and TOOL windows, the slot chooser and the slot selection, driven
// through gui_mouse_dispatch off-screen.
#include <gtest/gtest.h>

#include "engine/engine_clock.h"
#include "gui/gui_draw.h"
#include "gui/gui_frame_full.h"
#include "gui/panels/pfx_windows.h"
#include "gui/panels/slot_select.h"
#include "gui/panels/slot_windows.h"
#include "gui/panels/upbar.h"
#include "performer_test_support.h"
#include "posteffects/posteffects.h"

namespace {

class SlotWindowsTest : public PerformerTest {
 protected:
  // Pixel of chooser entry n of the SOURCE window (item at cell 2, 1).
  static int entry_x(int n) { return 8 * (81 + 2 + 9 * (n % 5)) + 2; }
  static int entry_y(int n) { return 8 * (62 + 1 + n / 5) + 2; }
  void open() {
    sources_build_panels();
    source_windows_open();
    slot_select_open();
    settle();
  }
};

TEST_F(SlotWindowsTest, BuildPanelsAsksLoadedRowsOnly) {
  sources_table[1].load_state = SOURCE_NOT_LOADED;
  sources_build_panels();
  EXPECT_EQ(test_modules[0].panels, 1);
  EXPECT_EQ(test_modules[1].panels, 0);
  EXPECT_EQ(test_modules[2].panels, 1);
  EXPECT_EQ(sources_table[0].panel, &test_modules[0].panel);
  EXPECT_EQ(sources_table[2].panel, nullptr);
}

TEST_F(SlotWindowsTest, ChoosersListSourcesAndToolsApartAndOnlyTheSelectedWindowShows) {
  open();
  ASSERT_EQ(source_chooser.count, 2);
  EXPECT_STREQ(source_chooser.entries[1].text, "beta");
  EXPECT_EQ(source_chooser.entries[1].x, 9);
  EXPECT_EQ(source_chooser_rows[2], -1);
  ASSERT_EQ(tool_chooser.count, 1);
  EXPECT_EQ(tool_chooser_rows[0], 2);
  EXPECT_TRUE(slot_windows[0].shown);
  for (int i = 1; i < 5; i++) EXPECT_FALSE(slot_windows[i].shown) << i;
  EXPECT_EQ(paper_palette[7], 0xC00000u);
  // An empty slot shows the NONE placeholder and the empty label.
  EXPECT_EQ(hosted_panel.window, &none_placeholder);
  EXPECT_STREQ(slot_label_text(0, nullptr), "~152~source 1  ");
}

TEST_F(SlotWindowsTest, ChooserRecordsSourceAndFollowsThePanel) {
  open();
  click(entry_x(1), entry_y(1));  // "beta"
  EXPECT_EQ(source_slots[0].source, 1);
  EXPECT_EQ(test_modules[1].defaults, 1);
  EXPECT_EQ(record_count("source", "down,beta"), 1);
  settle();
  EXPECT_EQ(hosted_panel.window, &no_gui_placeholder);  // beta builds no panel
  EXPECT_EQ(shown_row, 1);
  EXPECT_EQ(source_chooser_current(), 1);
  click(entry_x(0), entry_y(0));  // "alpha"
  settle();
  EXPECT_EQ(hosted_panel.window, &test_modules[0].panel);
  EXPECT_TRUE(test_modules[0].panel.shown);
  EXPECT_EQ(test_modules[1].releases, 1);
  // Choosing the module already on the slot releases it, puts it back with
  // its defaults and records again.
  click(entry_x(0), entry_y(0));
  EXPECT_EQ(test_modules[0].releases, 1);
  EXPECT_EQ(test_modules[0].defaults, 2);
  EXPECT_EQ(record_count("source", "down,alpha"), 2);
  EXPECT_STREQ(slot_label_text(0, nullptr), "~152~source 1~165~~165~");
}

TEST_F(SlotWindowsTest, TitleCutsLongNamesAndFillsShortOnes) {
  open();
  const struct {
    const char* name;
    const char* title;
  } cases[] = {{"abcdefghijkl", "\x97#01#ABCDEFGHIJ#00#"},
               {"plsm", "\x97#01#PLSM#00#\xA5\xA5\xA5\xA5\xA5\xA5"},
               {"tenletters", "\x97#01#TENLETTERS#00#"}};
  for (const auto& c : cases) {
    sources_table[1].short_name = c.name;
    source_slots[0].source = 1;
    shown_row = -1;
    EXPECT_STREQ(source_window_update(0, nullptr), c.title) << c.name;
  }
  source_slots[0].source = -1;
  EXPECT_STREQ(source_window_update(0, nullptr), "~151~#05#~174~none~175~    ");
  EXPECT_EQ(hosted_panel.window, &none_placeholder);
}

TEST_F(SlotWindowsTest, NoneAndInitActions) {
  open();
  slot_none_init(0);  // none on an empty slot leaves it empty
  EXPECT_EQ(source_slots[0].source, -1);
  slot_set_source(0, 1);
  const int before = test_modules[1].defaults;
  slot_none_init(1);  // init restarts the same module with its defaults
  EXPECT_EQ(source_slots[0].source, 1);
  EXPECT_EQ(test_modules[1].defaults, before + 1);
  EXPECT_EQ(test_modules[1].releases, 1);
  slot_none_init(0);
  EXPECT_EQ(source_slots[0].source, -1);
  EXPECT_EQ(test_modules[1].releases, 2);
}

TEST_F(SlotWindowsTest, CopySwapRollRequests) {
  open();
  const struct {
    int entry, from, to, with_chain;
    uint8_t op;
    uint8_t dirty;
  } cases[] = {{0, 0, 1, 0, 1, 0}, {1, 2, 0, 0, 2, 0}, {0, 1, 1, 1, 0, 0},
               {1, 3, 3, 0, 0, 0}, {2, 0, 0, 1, 3, 1}, {2, 1, 2, 0, 3, 0}};
  for (const auto& c : cases) {
    slot_op_request = 0;
    pfx_gui_dirty = 0;
    slot_op_from = static_cast<uint8_t>(c.from);
    slot_op_to = static_cast<uint8_t>(c.to);
    gui_state.op_with_chain = static_cast<uint8_t>(c.with_chain);
    slot_copy_swap_roll(c.entry);
    EXPECT_EQ(slot_op_request, c.op) << c.entry << " " << c.from << ">" << c.to;
    EXPECT_EQ(pfx_gui_dirty, c.dirty) << c.entry;
    if (c.op == 1 || c.op == 2) {
      EXPECT_EQ(gui_state.op_slot_a, c.from);
      EXPECT_EQ(gui_state.op_slot_b, c.to);
    }
  }
  slot_op_request = 0;
  slot_op_from = slot_op_to = 0;
  gui_state.op_with_chain = 0;
}

TEST_F(SlotWindowsTest, SpeedAndMarkFollowTheGuiSlot) {
  open();
  const int speed_x = 8 * (81 + 19) + 4, speed_y = 8 * (62 + 6) + 2;
  wheel(speed_x, speed_y, 5);
  EXPECT_EQ(source_slots[0].speed, 105);
  wheel(speed_x, speed_y, -300);
  EXPECT_EQ(source_slots[0].speed, 1);
  click(8 * (81 + 19) + 2, 8 * (62 + 8) + 2);  // the mark choice
  EXPECT_EQ(source_slots[0].mark, 1);
}

TEST_F(SlotWindowsTest, SlotTabsAndAltKeysChooseTheSlot) {
  open();
  slot_set_source(1, 1);
  test_modules[1].params[0] = 0;
  // A tab click: the window of slot 1 is shown in green and its buffer is
  // loaded into the module's block.
  click(8 * 81 + 70, 8 * 59 + 3);
  EXPECT_EQ(gui_slot, 1);
  EXPECT_EQ(slot_tabs.selected, 1);
  EXPECT_TRUE(slot_windows[1].shown);
  EXPECT_FALSE(slot_windows[0].shown);
  EXPECT_EQ(paper_palette[7], 0x008000u);
  // Alt+F2 while the tabs show slot 1 does nothing.
  slot_windows[1].shown = 0;
  key(0x3C, true);
  EXPECT_FALSE(slot_windows[1].shown);
  // F3 without Alt does nothing; Alt+F3 chooses slot 2.
  key(0x3D, false);
  EXPECT_EQ(gui_slot, 1);
  key(0x3D, true);
  EXPECT_EQ(gui_slot, 2);
  EXPECT_EQ(slot_tabs.selected, 2);
  EXPECT_EQ(gui_chain, 0);  // the lock is off
}

TEST_F(SlotWindowsTest, SelectionHandsTheBlockFromSlotToSlot) {
  open();
  slot_set_source(0, 1);
  slot_set_source(1, 1);  // one module on two slots shares one block
  test_modules[1].params[0] = 42;  // an edit of slot 0 through the panel
  gui_slot_select(1);
  EXPECT_EQ(buffers_[0][0], 42) << "the edit went back into slot 0's buffer";
  EXPECT_EQ(test_modules[1].params[0], 8) << "slot 1's buffer is loaded";
  test_modules[1].params[0] = 9;
  gui_slot_select(1);  // the selected slot again: written back and reloaded
  EXPECT_EQ(buffers_[1][0], 9);
  EXPECT_EQ(test_modules[1].params[0], 9);
  EXPECT_TRUE(slot_windows[1].shown);
  gui_slot_select(0);
  EXPECT_EQ(test_modules[1].params[0], 42);
}

class ChainSelectTest : public SlotWindowsTest {
 protected:
  uint8_t chains_[4][16] = {};
  uint8_t block_[16] = {};
  uint8_t* saved_chains_[4] = {};
  void* saved_static_ = nullptr;
  int32_t saved_size_ = 0;
  void SetUp() override {
    SlotWindowsTest::SetUp();
    for (int i = 0; i < 4; i++) {
      saved_chains_[i] = pfx_chains[i];
      pfx_chains[i] = chains_[i];
      chains_[i][0] = static_cast<uint8_t>(10 + i);
    }
    saved_static_ = pfx_static;
    saved_size_ = pfx_static_size;
    pfx_static = block_;
    pfx_static_size = sizeof block_;
    slot_lock = 0;
  }
  void TearDown() override {
    for (int i = 0; i < 4; i++) pfx_chains[i] = saved_chains_[i];
    pfx_static = saved_static_;
    pfx_static_size = saved_size_;
    slot_lock = 0;
    SlotWindowsTest::TearDown();
  }
};

TEST_F(ChainSelectTest, SelectingChainTwoFromChainZeroKeepsTheEdit) {
  open();
  slot_posteffect_save(0);
  block_[0] = 99;  // edited in the windows
  pfx_window_select(2);
  EXPECT_EQ(chains_[0][0], 99);
  EXPECT_EQ(gui_chain, 2);
  EXPECT_EQ(block_[0], 12);
  EXPECT_EQ(ink_palette[14], 0xd8d8ffu);
  EXPECT_EQ(gui_slot, 0) << "without the lock the slot stays";
  pfx_window_select(9);  // no such chain: the chain stays
  EXPECT_EQ(gui_chain, 2);
}

TEST_F(ChainSelectTest, LockLinksSlotsAndChainsBothWays) {
  open();
  slot_lock = 1;
  key(0x3E, true);  // Alt+F4: slot 3 and the master chain
  EXPECT_EQ(gui_slot, 3);
  EXPECT_EQ(gui_chain, 3);
  pfx_window_select(1);  // chain 1 chooses slot 1 through the linked form
  EXPECT_EQ(gui_slot, 1);
  EXPECT_EQ(slot_tabs.selected, 1);
  pfx_window_select(3);  // the master chain has no linked source window
  EXPECT_EQ(gui_slot, 1);
  gui_slot_select(4);  // the tool: no chain 4, the chain stays
  EXPECT_EQ(gui_slot, 4);
  EXPECT_EQ(gui_chain, 3);
}

TEST_F(SlotWindowsTest, RepaintDrawsThePanelsInTheirOrder) {
  open();
  upbar_open();
  std::vector<std::string> order;
  static std::vector<std::string>* seen;
  seen = &order;
  static widget_custom probes[3];
  const char* names[3] = {"UPBAR", "SLOT SELECT", "SOURCE 1"};
  gui_window* windows[3] = {&upbar_window, &slot_select_window, &slot_windows[0]};
  for (int i = 0; i < 3; i++) {
    probes[i] = {};
    window_add_item(windows[i], 0, 0, &probes[i], item_custom);
  }
  probes[0].draw = [](int32_t, int32_t, widget_custom*) { seen->push_back("UPBAR"); };
  probes[1].draw = [](int32_t, int32_t, widget_custom*) { seen->push_back("SLOT SELECT"); };
  probes[2].draw = [](int32_t, int32_t, widget_custom*) { seen->push_back("SOURCE 1"); };
  windows_draw_all();
  ASSERT_EQ(order.size(), 3u);
  for (int i = 0; i < 3; i++) EXPECT_EQ(order[i], names[i]);
}

TEST_F(SlotWindowsTest, GoldenSourceWindowWithNoneAndNoGui) {
  if (!open_pack()) GTEST_SKIP() << "no built pack";
  gui_patterns_load();
  open();
  settle();
  cells_render(gui_state.surface, gui_state.pitch);
  const uint32_t* at = gui_state.surface + (8 * 62) * width + 8 * 81;
  expect_golden("source_window_none", 376, 264, at, width);
  slot_set_source(0, 1);
  for (int i = 0; i < 4; i++) windows_update_all();
  cells_render(gui_state.surface, gui_state.pitch);
  expect_golden("source_window_no_gui", 376, 264, at, width);
}

}  // namespace
