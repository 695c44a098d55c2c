// MIDI message handling: the frame's queued messages become `midi` records
// and reach the mixer, the four slots' sources and chains; midiOFF, midi and
// midioff records replay a message without recording it again.
#include "control/midi_control.h"

#include <gtest/gtest.h>

#include "../core/data_test_folder.h"
#include "control/launchpad.h"
#include "control_test_support.h"
#include "core/input_record.h"
#include "engine/midi_input.h"
#include "../posteffects/pfx_fixture.h"
#include "control/control_hooks.h"
#include "control/midi_map.h"

namespace {

// A copy of the input fields taken while a source is being called. The modifiers and the received
// mark are put back afterwards, so a test could not read them later from input_event.
struct heard {
  int slot;
  int32_t kind;
  uint8_t controller, value, left_ctrl, received;
};
std::vector<heard> heard_inputs;

// Stands in the source row's dispatch. Commands other than input, and input without an event, are
// passed over so that each entry is one message heard by one slot.
void listening_dispatch(uint8_t command, source_ctx* ctx) {
  if (command != cmd_input || !ctx->event) return;
  auto* e = static_cast<input_record*>(ctx->event);
  heard_inputs.push_back({ctx->slot, e->kind, e->midi_controller, e->midi_value, e->left_ctrl,
                          e->midi_received[e->midi_controller]});
}

// Packs a control change as the driver callback gets it: cc(12, 30) is 0x1E0CB0, with the status
// in the low byte.
uintptr_t cc(uint8_t controller, uint8_t value) { return 0xB0u | (uintptr_t(controller) << 8) | (uintptr_t(value) << 16); }

class MidiHandling : public DataFolderTest {
 protected:
  int row = -1;
  // The configuration lines must be in place before midi_mapper_init, which reads them. Both
  // filled slots share one row, so the slot number in the heard entries is what tells them apart.
  void SetUp() override {
    DataFolderTest::SetUp();
    control_state_reset();
    log_set_capture(&DataFolderTest::capture, this);
    launchpad_input_device = -1;
    // The relative block of source 1 begins at controller 40, so controller 41 is knob 1 of slot
    // 0.
    ini_lines({"interactive", "midi_mixer_xfade2=12", "midi_relative_source1=40"});
    midi_mapper_init();
    midi_in_enabled = 1;
    row = source_row_find("plasma");
    sources_table[row].dispatch = listening_dispatch;
    sources_table[row].load_state = SOURCE_LOADED;
    slot_set_source(0, row);
    slot_set_source(1, row);
    heard_inputs.clear();
  }
  void TearDown() override {
    // The listener is taken out of the table before the host is reset, so no later call can reach
    // it.
    for (auto& r : sources_table) r.dispatch = nullptr;
    source_host_reset();
    ini_clear();
    midi_mapper_init();
    control_state_reset();
    DataFolderTest::TearDown();
  }
  // Keeps the records whose command is exactly "midi", so others made along the way do not disturb
  // the comparison.
  static texts midi_records() {
    texts out;
    for (const std::string& r : records_as_text())
      if (r.find("|midi|") != std::string::npos) out.push_back(r);
    return out;
  }
};

// The text is the control's name, or the plain number when no row has that controller, then a
// comma, the held modifiers run together in a fixed order, a dash if there were any, and the
// value.
TEST_F(MidiHandling, RecordTextsNameTheControlAndTheModifiers) {
  struct {
    uint8_t controller;
    uint8_t lctrl, rctrl, lalt, ralt, shift;
    const char* text;
  } cases[] = {
      {12, 0, 0, 0, 0, 0, "midi_mixer_xfade2,100"},
      {0, 0, 0, 0, 0, 0, "midi_mixer_xfade,100"},  // unconfigured rows sit on 0
      {77, 0, 0, 0, 0, 0, "77,100"},
      {12, 1, 0, 0, 0, 0, "midi_mixer_xfade2,lctrl-100"},
      {12, 0, 1, 0, 1, 1, "midi_mixer_xfade2,rctrlraltshift-100"},
      {12, 1, 1, 1, 1, 1, "midi_mixer_xfade2,lctrlrctrllaltraltshift-100"},
  };
  for (const auto& c : cases) {
    input_event.left_ctrl = c.lctrl, input_event.right_ctrl = c.rctrl;
    input_event.left_alt = c.lalt, input_event.right_alt = c.ralt, input_event.shift = c.shift;
    char text[128];
    midi_record_text(text, sizeof text, c.controller, 100);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(MidiHandling, AFramesMessagesAreRecordedAndReachEverySlot) {
  // 500 and 510 both fall in step 25 of 20 ms, so the second message for controller 12 overwrites
  // 30 with 31 and only two entries wait to be processed.
  engine_now = 500;
  midi_in_callback(0, MIM_DATA, 1, cc(12, 30), 0);
  engine_now = 510;
  midi_in_callback(0, MIM_DATA, 1, cc(12, 31), 0);  // same 20-ms step: the entry takes the new value
  midi_in_callback(0, MIM_DATA, 1, cc(41, 65), 0);  // a knob of slot 0
  engine_now = 600;
  midi_input_process();
  // Both records carry the time of processing, 600, not the times at which the messages came in.
  EXPECT_EQ(midi_records(), (texts{"600|midi|midi_mixer_xfade2,31|1", "600|midi|41,65|1"}));
  // Two messages to two slots make four entries. A message goes to all slots before the next one
  // starts, so index 2 is the second message at slot 0.
  ASSERT_EQ(heard_inputs.size(), 4u) << "slots 0 and 1 hold sources; 2 and 3 are empty";
  EXPECT_EQ(heard_inputs[0].slot, 0);
  EXPECT_EQ(heard_inputs[1].slot, 1);
  for (const heard& h : heard_inputs) {
    EXPECT_EQ(h.kind, INPUT_MIDI);
    EXPECT_EQ(h.received, 1) << "the controller is marked while the slots hear it";
  }
  EXPECT_EQ(heard_inputs[2].controller, 41);
  // The knob flag outlasts the handling, while the received mark of the same controller is gone by
  // now.
  EXPECT_EQ(input_event.midi_knob_changed[1], 1);
  EXPECT_EQ(input_event.midi_received[41], 0) << "and unmarked after";
  EXPECT_EQ(input_event.midi_values[12], 31);
}

TEST_F(MidiHandling, MidiRecordsReplayWithoutBeingRecordedAgain) {
  for (const char* word : {"midiOFF", "midi", "midioff"}) {
    heard_inputs.clear();
    // The modifiers start at 0, so the 1 heard below can only come from the word lctrl in the
    // record.
    input_event.left_ctrl = 0;
    input_event.ctrl = 0;
    record r{};
    r.command = const_cast<char*>(word);
    std::string value = "midi_mixer_xfade2,lctrl-100";
    // The record borrows this string's writable buffer, so the string must live until
    // record_execute returns.
    r.value = value.data();
    record_execute(&r);
    ASSERT_EQ(heard_inputs.size(), 2u) << word;
    EXPECT_EQ(heard_inputs[0].controller, 12);
    EXPECT_EQ(heard_inputs[0].value, 100);
    EXPECT_EQ(heard_inputs[0].left_ctrl, 1) << "the modifier words hold during the handling";
    EXPECT_EQ(input_event.left_ctrl, 0) << "and are put back after";
  }
  heard_inputs.clear();
  record r{};
  r.command = const_cast<char*>("midi");
  std::string value = "77,5";
  r.value = value.data();
  record_execute(&r);
  ASSERT_FALSE(heard_inputs.empty());
  EXPECT_EQ(heard_inputs[0].controller, 77) << "an unnamed controller comes back by its number";
  // Covers all four replays of this test: a replay that recorded itself would leave its text here.
  EXPECT_TRUE(midi_records().empty());
}

TEST_F(MidiHandling, SlotWordSubstitutionKeepsToItsCapacity) {
  char out[32];
  // Slots 0 to 2 become s1 to s3 and slot 3 becomes mst. The result is 1 when the whole text
  // fitted and 0 when it was cut.
  EXPECT_EQ(slot_word_subst(out, sizeof out, "source,%source%,plasma", 2), 1);
  EXPECT_STREQ(out, "source,s3,plasma");
  EXPECT_EQ(slot_word_subst(out, sizeof out, "%source%%source%", 3), 1);
  EXPECT_STREQ(out, "mstmst");
  char small[8];
  // "state," takes 6 of the 8 bytes. The word s1 and the closing zero need 3 more, so the copy
  // stops there, and the text after the word is not taken either.
  EXPECT_EQ(slot_word_subst(small, sizeof small, "state,%source%,speed,50", 0), 0);
  EXPECT_STREQ(small, "state,") << "cut, never past the buffer; a word goes in whole or not at all";
  // "ab", "mst" and the closing zero would need 6 bytes where 5 are given.
  EXPECT_EQ(slot_word_subst(small, 5, "ab%source%", 3), 0);
  EXPECT_STREQ(small, "ab") << "a word that does not fit is left out whole";
}

}  // namespace

namespace {

// The named control "midi_posteffects_outline" sets the contour step of every
// chain straight from its controller's value, below the key's floor of 16
// too; other controllers, and the control while unconfigured, leave it.
class MidiOutline : public ::testing::Test {
 protected:
  void SetUp() override {
    control_state_reset();
    launchpad_input_device = -1;
    pfx_module_reset(64, 48);
    control_hooks_install();
  }
  void TearDown() override {
    source_host_reset();
    ini_clear();
    midi_mapper_init();
    control_state_reset();
  }
  // Gives all four chains one known value. The tests use 77, which no case sends as a controller
  // value, so an untouched chain cannot be taken for one that was set.
  static void steps_set(int32_t v) {
    for (int s = 0; s < 4; s++) pfx_chain(s)->countour_step = v;
  }
  static void expect_steps(int32_t v) {
    for (int s = 0; s < 4; s++) EXPECT_EQ(pfx_chain(s)->countour_step, v) << "chain " << s;
  }
};

TEST_F(MidiOutline, ItsControllerSetsEveryChainsContourStep) {
  ini_lines({"midi_posteffects_outline=20"});
  midi_mapper_init();
  struct outline_case {
    uint8_t controller, value;
    int32_t step;  // 77 when left
  } cases[] = {
      {20, 5, 5}, {20, 0, 0}, {20, 127, 127}, {20, 16, 16}, {21, 5, 77}, {0, 5, 77},
  };
  for (const outline_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.controller) + "," + std::to_string(c.value));
    steps_set(77);
    midi_control_event(c.controller, c.value);
    expect_steps(c.step);
  }
  // After the knob that also moves it: the control's value has the last word.
  input_event.right_ctrl = 1;
  input_event.shift = 1;
  steps_set(200);
  // With the block starting at 13, controller 20 is knob 20 - 13 = 7. As a relative step the value
  // 3 would mean -61, so ending on exactly 3 shows that the absolute control is applied last.
  midi_relative_blocks[1] = {13, 1};  // controller 20 is also knob 7 of slot 1
  midi_control_event(20, 3);
  // The block table is global, so the entry is taken out again by hand.
  midi_relative_blocks[1] = {};
  expect_steps(3);
}

TEST_F(MidiOutline, UnconfiguredItFiresForNoController) {
  midi_mapper_init();
  // Controller 0 is the telling case: the unconfigured row holds number 0, and only its enabled
  // flag keeps it from firing.
  for (uint8_t controller : {0, 1, 20, 127}) {
    steps_set(77);
    midi_control_event(controller, 5);
    expect_steps(77);
  }
}

}  // namespace
