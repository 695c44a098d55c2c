// Key records, input targets and the mixer recorder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_test_support.h"
#include "faders/layer_buffers.h"

namespace {

// Filled by input_dispatch with one entry per input command, in the order of the calls, so a key
// sent to two slots leaves two entries.
std::vector<int> input_slots;
// The key of the latest input command; SetUp does not clear it.
uint8_t input_key;

// Plays the source module in these tests. The event is read as an input_record only for cmd_input,
// while the parameter block is set for every command.
void input_dispatch(uint8_t command, source_ctx* ctx) {
  if (command == cmd_input) {
    input_slots.push_back(ctx->slot);
    input_key = static_cast<input_record*>(ctx->event)->key;
  }
  // Static, so the pointer handed out stays valid after the return; all slots share this one
  // block.
  static int32_t block;
  ctx->param_block = &block;
  ctx->param_size = sizeof block;
}

class InputRecord : public testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    input_slots.clear();
    int row = source_row_find("plasma");
    // The row gets its dispatch before any slot takes the source, and all slots then run this same
    // row, so the slot number alone tells where a key went.
    sources_table[row].dispatch = input_dispatch;
    ini_add_line("source_plasma");
    faders_init();
    sources_init();
    posteffects_init();
    for (int s = 0; s < SLOT_COUNT; ++s) slot_set_source(s, row);
    engine_now = 1234;
  }
  void TearDown() override {
    // The table is global and outlives the fixture, so the test's function is taken out of it
    // again.
    for (auto& row : sources_table) row.dispatch = nullptr;
    source_host_reset();
  }
  // Picks the values of one command in record order, so records of other commands do not disturb a
  // comparison.
  std::vector<std::string> recorded(const char* command) {
    std::vector<std::string> out;
    for (int i = 0; i < records_count(); ++i)
      if (std::string(records_get(i)->command) == command) out.emplace_back(records_get(i)->value);
    return out;
  }
};

TEST_F(InputRecord, KeyPressesBecomeRecordsAndReachTheTargetSlots) {
  // A value is the target's word, a comma, the modifiers and the key. In "shift--" the first
  // hyphen joins and the second is the key, 0xBD written as '-'. Target 4 stands for slots 0 and 1
  // together, yet makes one record.
  struct {
    int target;
    uint8_t key;
    int32_t scan;
    uint8_t lctrl, shift;
    const char* value;
    std::vector<int> slots;
  } cases[] = {
      {0, 'A', 0x1E, 1, 0, "down,lctrl-A", {0}},
      {2, 0xBD, 0x0C, 0, 1, "right,shift--", {2}},
      {4, ' ', 0x39, 0, 0, "downup,space", {0, 1}},
      {3, 13, 0x1C, 0, 0, "master,enter", {3}},
  };
  for (const auto& c : cases) {
    records_clear();
    input_slots.clear();
    control_target = c.target;
    input_event.key = c.key;
    input_event.scan = c.scan;
    input_event.left_ctrl = input_event.ctrl = c.lctrl;
    input_event.shift = c.shift;
    key_down_event();
    EXPECT_EQ(recorded("key_down"), std::vector<std::string>{c.value}) << c.value;
    EXPECT_EQ(input_slots, c.slots) << c.value;
    EXPECT_EQ(records_get(0)->time, 1234);
  }
  EXPECT_EQ(input_key, 13);
  // The '-' substitution also reaches the module.
  input_event = {};
  control_target = 2;
  input_event.key = 0xBD;
  input_event.scan = 0x0C;
  key_up_event();
  EXPECT_EQ(input_key, '-');
  EXPECT_EQ(recorded("key_up").back(), "right,-");
}

TEST_F(InputRecord, KeysOutsideTheSourcesOrTargetsWriteNoRecord) {
  control_target = 5;
  input_event.key = 'J';  // a key no mixer command uses (those record what they do)
  key_down_event();
  key_up_event();
  control_target = 0;
  input_event.key = 0x70;  // F1 is not a source key
  input_event.scan = 0x3B;
  key_down_event();
  EXPECT_EQ(records_count(), 0);
  EXPECT_TRUE(input_slots.empty());
  // The tool slot gets the key without a record.
  control_target = 8;
  // The scan code is still F1's 0x3B here, so it is the key that decides whether the slot gets the
  // press.
  input_event.key = 'B';
  key_down_event();
  EXPECT_EQ(records_count(), 0);
  EXPECT_EQ(input_slots, std::vector<int>{4});
}

TEST_F(InputRecord, MixerRecorderWritesOnlyChangedEndValues) {
  mixer_state.cross_fade = 10;
  // Takes the present values as already recorded; the table ends at the row without a name.
  for (mixer_var* row = mixer_var_table; row->name; ++row) row->last = *row->value;
  mixer_state.cross_fade = 12;
  // Back at 10 before the recorder runs: it compares values only when called, so the 12 in between
  // leaves no record.
  mixer_state.cross_fade = 10;
  mixer_value_recorder();
  EXPECT_EQ(records_count(), 0);
  mixer_state.cross_fade2 = 12;
  mixer_value_recorder();
  // The first call stored 12 as the last value, so this one finds no change and adds nothing.
  mixer_value_recorder();
  EXPECT_EQ(recorded("mixer"), std::vector<std::string>{"cross_fade2,12"});
}

TEST_F(InputRecord, NothingIsRecordedWithNorecord) {
  engine_settings.norecord = 1;
  input_event.key = 'Q';
  key_down_event();
  EXPECT_EQ(records_count(), 0);
  // The setting stops the record only; the key still reaches its slot.
  EXPECT_EQ(input_slots, std::vector<int>{0});
}

TEST(InputTargets, ViewSelectorMapsToTargets) {
  engine_test_reset();
  // Indexed by view mode: view 2 gives target 4, views 5, 9 and 10 share target 1, and the quad
  // view, 7, has no single target and gives -1.
  const int want[] = {0, 3, 4, 5, 6, 1, 2, -1, 7, 1, 1};
  for (int view = 0; view <= 10; ++view) {
    engine_settings.view_mode = static_cast<uint8_t>(view);
    EXPECT_EQ(input_target_current(), want[view]) << view;
  }
}

TEST(InputTargets, SelectLoadsTheTargetViewAndTheQuadViewReadsTheFinalMix) {
  engine_test_reset();
  for (int t = 0; t < INPUT_TARGETS; ++t) {
    input_event.target_x[t] = 100 + t;
    input_event.target_y[t] = 200 + t;
    input_event.target_wheel[t] = -t;
    // Target 5 holds 0x101 and must read as 1; target 0 holds 0x100 and must read as 0, though the
    // whole value is not zero.
    input_event.target_left[t] = 0x100 | (t & 1);  // only the low byte counts
    input_event.target_right[t] = 1;
    input_event.target_middle[t] = static_cast<uint8_t>(t == 5);
  }
  input_target_select(5);
  EXPECT_EQ(input_event.x, 105);
  EXPECT_EQ(input_event.y, 205);
  EXPECT_EQ(input_event.wheel, -5);
  EXPECT_EQ(input_event.left, 1);
  EXPECT_EQ(input_event.middle, 1);
  engine_settings.view_mode = 7;  // quad view: current target -1
  // -1 asks for the current view's target. The quad view answers -1 as well, and target 0 is then
  // used, hence x = 100.
  input_target_select(-1);
  EXPECT_EQ(input_event.x, 100);
  EXPECT_EQ(input_event.left, 0);
  engine_settings.view_mode = 2;  // slot 1
  input_target_select(-1);
  EXPECT_EQ(input_event.x, 104);
}

TEST(InputTargets, TickClearEmptiesOnlyTheOneFrameFields) {
  engine_test_reset();
  input_event.kind = INPUT_KEY_DOWN;
  input_event.key = 'A';
  input_event.scan = 0x1E;
  input_event.wheel = 3;
  input_event.enter = 1;
  // Entry 21, and below it joystick entry 31: places far from the start, so a clear that reached
  // only the first entries would show.
  input_event.midi_knob_changed[2 * 8 + 5] = 1;
  input_event.joystick_button_events[31] = 2;
  input_event.shift = 1;
  input_event.target_x[3] = 17;
  input_tick_clear();
  EXPECT_EQ(input_event.kind, INPUT_NONE);
  EXPECT_EQ(input_event.key, 0);
  EXPECT_EQ(input_event.scan, 0);
  EXPECT_EQ(input_event.wheel, 0);
  EXPECT_EQ(input_event.enter, 0);
  EXPECT_EQ(input_event.midi_knob_changed[2 * 8 + 5], 0);
  EXPECT_EQ(input_event.joystick_button_events[31], 0);
  // Shift is a held state and target_x a position, so both must outlast the frame.
  EXPECT_EQ(input_event.shift, 1);
  EXPECT_EQ(input_event.target_x[3], 17);
}

TEST(InputTargets, SlotWordsFindSlotsZeroToThree) {
  engine_test_reset();
  struct {
    const char* word;
    int slot;
  } cases[] = {{"down", 0}, {"s1", 0}, {"up", 1}, {"s3", 2}, {"mst", 3}, {"master", 3}, {"tool", -1}, {"tl", -1}, {"Down", -1}};
  for (const auto& c : cases) EXPECT_EQ(slot_index_by_word(c.word), c.slot) << c.word;
}

}  // namespace
