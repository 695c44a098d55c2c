// The mode table and the faders' mode operations.
#include "faders/mix_modes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/records.h"
#include "faders/layer_buffers.h"
#include "faders/mode_fixture.h"

namespace {

using FaderModes = ModeTest;

TEST_F(FaderModes, TableRowsAndLookup) {
  // Names and keys run in table order and share one index: row 0 is "cross" on key 1 and row 25 is
  // "alfa" on key A.
  const char* names[] = {"cross",    "strobo",   "stripe",     "fatstripe", "shift1",   "shift2",  "map",
                         "lumakey",  "lumashade", "1hstripe",  "1vstripe",  "mapalfa",  "mapalfarot",
                         "movebox",  "hstripes", "vstripes",   "flash",     "lumacut",  "lumacutinv", "add",
                         "addsatur", "dif",      "offset",     "colorkey",  "colorize", "alfa"};
  const char keys[] = "123456789QWERTYUSGHIOPFKLA";
  for (int i = 0; i < MIX_MODE_COUNT; i++) {
    EXPECT_STREQ(mix_modes_table[i].name, names[i]);
    // Only the low byte is compared, so the field may carry more in its upper bits.
    EXPECT_EQ(mix_modes_table[i].key & 255, keys[i]) << names[i];
    EXPECT_EQ(mix_mode_index(names[i]), i);
  }
  // The row after the last mode has a null handler, which marks the end of the table.
  EXPECT_EQ(mix_modes_table[MIX_MODE_COUNT].handler, nullptr);
  // The lookup needs the exact name, case included, and returns -1 for anything else.
  EXPECT_EQ(mix_mode_index(""), -1);
  EXPECT_EQ(mix_mode_index("ALFA"), -1);
  EXPECT_EQ(mix_mode_index("alfa"), 25);
  // Every mode writes its default text; only the luma modes have one.
  for (int i = 0; i < MIX_MODE_COUNT; i++) {
    mix_ctx ctx{};
    // Filled with junk so that a handler which leaves the text alone fails, even where the
    // expected default is empty.
    strcpy(ctx.param, "junk");
    mix_modes_table[i].handler(MIX_DEFAULT, &ctx);
    const bool luma = strncmp(names[i], "luma", 4) == 0;
    EXPECT_STREQ(ctx.param, luma ? "luma" : "") << names[i];
  }
}

// Applying a mode sets the fader's name and default text, then writes the entry at history_next
// and moves it on, wrapping after eight.
TEST_F(FaderModes, ApplyingWritesTheRingOfEight) {
  fader_mode_apply("lumacut");
  EXPECT_STREQ(mixer_state.fader_mode[0].mode_name, "lumacut");
  EXPECT_STREQ(mixer_state.fader_mode[0].param_text, "luma");
  strcpy(mixer_state.fader_mode[0].param_text, "rgb");
  fader_mode_apply("lumacut");  // the same mode: back to its default
  EXPECT_STREQ(mixer_state.fader_mode[0].param_text, "luma");
  // Applying the same mode again still takes an entry of its own.
  EXPECT_EQ(mixer_state.fader_opt[0].history_next, 2);
  const char* nine[] = {"add", "dif", "map", "flash", "alfa", "offset", "cross", "strobo", "stripe"};
  mixer_state.fader_opt[1].history_next = 0;
  // Nine names go into eight entries: "stripe", the ninth, replaces "add" in entry 0, "dif" stays
  // in entry 1, and the next position is 1.
  for (const char* n : nine) fader2_mode_apply(n);
  EXPECT_STREQ(mixer_state.fader_opt[1].history_mode[0], "stripe");
  EXPECT_STREQ(mixer_state.fader_opt[1].history_mode[1], "dif");
  EXPECT_EQ(mixer_state.fader_opt[1].history_next, 1);
  // An unknown name leaves the fader as it was.
  fader3_mode_apply("cross");
  // Refused for its capital letter, so neither the mode nor the ring position moves.
  fader3_mode_apply("Cross");
  EXPECT_STREQ(mixer_state.fader_mode[2].mode_name, "cross");
  EXPECT_EQ(mixer_state.fader_opt[2].history_next, 1);
}

// Records and the input event are global, so they are cleared on both sides of each test.
class FaderEvents : public ModeTest {
 protected:
  void SetUp() override {
    ModeTest::SetUp();
    records_clear();
    input_event = {};
  }
  void TearDown() override {
    records_clear();
    input_event = {};
    ModeTest::TearDown();
  }
  // Rebuilds the whole event, so nothing carries over from the previous key. The general ctrl
  // field is set even when left_ctrl is false, which shows that the handler looks at the left key
  // itself.
  void key(char k, bool left_ctrl = true) {
    input_event = {};
    input_event.kind = INPUT_KEY_DOWN;
    input_event.key = static_cast<uint8_t>(k);
    input_event.left_ctrl = left_ctrl;
    input_event.ctrl = 1;
  }
};

TEST_F(FaderEvents, EditsAreStoredRecordedAndWrittenToTheNewestEntry) {
  // Eight entries bring the position round to 0, which makes entry 7 the newest and tests the step
  // back across the wrap.
  for (int i = 0; i < 8; i++) fader_mode_apply("lumakey");  // ring back at 0
  ASSERT_EQ(mixer_state.fader_opt[0].history_next, 0);
  key('Z');  // "luma" already: no change
  fader_mode_event();
  EXPECT_EQ(records_count(), 0);
  key('X', false);  // without the left Ctrl key nothing happens
  fader_mode_event();
  EXPECT_STREQ(mixer_state.fader_mode[0].param_text, "luma");
  key('X');
  fader_mode_event();
  EXPECT_STREQ(mixer_state.fader_mode[0].param_text, "rgb");
  // The edit goes to the entry just before history_next, here 7, and leaves the older one in 6
  // alone.
  EXPECT_STREQ(mixer_state.fader_opt[0].history_param[7], "rgb");
  EXPECT_STREQ(mixer_state.fader_opt[0].history_param[6], "luma");
  // One record in all: neither the unchanged text nor the key without left Ctrl added any.
  ASSERT_EQ(records_count(), 1);
  EXPECT_STREQ(records_get(0)->command, "fader_param");
  EXPECT_STREQ(records_get(0)->value, "rgb");
}

// Key-level keys given to fader 2's mode set fader 2's key level, not
// fader 1's.
TEST_F(FaderEvents, KeyLevelKeysReachTheServedFader) {
  // Two different starting levels, neither of them a value the keys set, so a write to the wrong
  // fader shows up.
  mixer_state.fader_key_level = 5;
  mixer_state.fader2_key_level = 6;
  fader2_mode_apply("lumashade");
  key('L');
  fader2_mode_event();
  EXPECT_EQ(mixer_state.fader_key_level, 5);
  EXPECT_EQ(mixer_state.fader2_key_level, 127);
  fader_mode_apply("lumakey");
  key('G');
  fader_mode_event();
  EXPECT_EQ(mixer_state.fader_key_level, 64);
  EXPECT_EQ(mixer_state.fader2_key_level, 127);
}

// These calls number faders from 1 while the state arrays start at 0, so fader 1 is index 0.
TEST_F(FaderModes, ExecutorTextOperations) {
  fader_mode_apply("stripe");
  // Writes the current text and the newest history entry, which is 0 after the single apply above.
  fader_param_set(1, "16");
  EXPECT_STREQ(mixer_state.fader_mode[0].param_text, "16");
  EXPECT_STREQ(mixer_state.fader_opt[0].history_param[0], "16");
  EXPECT_STREQ(mixer_state.fader_opt[0].history_mode[0], "stripe");
  fader_seq_set(3, 12, "cross");  // rows clamp into 0..7
  EXPECT_STREQ(mixer_state.fader_opt[2].history_mode[7], "cross");
  // Row -4 becomes 0, and the 40 characters are cut to 29.
  fader_param_seq_set(2, -4, std::string(40, 'x').c_str());
  EXPECT_EQ(strlen(mixer_state.fader_opt[1].history_param[0]), 29u);
  // Writing a row directly does not advance the ring.
  EXPECT_EQ(mixer_state.fader_opt[1].history_next, 0);
  // Fader numbers 4 and 0 are ignored, so the text stays "16".
  fader_param_set(4, "9");  // no fader 4
  fader_param_set(0, "9");
  EXPECT_STREQ(mixer_state.fader_mode[0].param_text, "16");
}

TEST_F(FaderModes, InputPicturesFromTheLastOutputs) {
  uint32_t* saved[LAYER_BUFFER_COUNT];
  // The table is global and will point at a local array below, so it is saved here and put back at
  // the end.
  memcpy(saved, layer_buffers, sizeof saved);
  uint32_t marker[4];
  layer_buffers[4] = marker;
  picture out{}, given{};
  given.type = 1, given.width = 3, given.height = 2;
  // A marker width: if it is still 77 after a refused call, the output picture was not touched.
  out.width = 77;
  // Selector -1 stands for slot 0's last output, which slot 0 itself may not take as input; slot 1
  // receives it from layer_buffers[4] as a picture of frame size.
  EXPECT_EQ(input_picture_select(0, -1, &out, &given, 1), 0);  // its own output
  EXPECT_EQ(out.width, 77);
  EXPECT_EQ(input_picture_select(1, -1, &out, &given, 1), 1);
  EXPECT_EQ(out.pixels, reinterpret_cast<uint8_t*>(marker));
  EXPECT_EQ(out.type, 2);
  EXPECT_EQ(out.width, frame_width);
  EXPECT_EQ(mixer_state.slot_input_use[1][0], 1);
  EXPECT_EQ(input_picture_select(4, -1, &out, &given, 1), 1);  // the tool slot records nothing
  EXPECT_EQ(input_picture_select(2, -5, &out, &given, 1), 0);
  out.width = 77;
  // With 0 as the last argument selector 3 is refused even though a picture is passed; with 1 the
  // given picture is handed over.
  EXPECT_EQ(input_picture_select(2, 3, &out, &given, 0), 0);
  EXPECT_EQ(out.width, 77);
  EXPECT_EQ(input_picture_select(2, 3, &out, &given, 1), 1);
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(input_picture_select(9, -1, &out, &given, 1), 0);
  memcpy(layer_buffers, saved, sizeof saved);
}

}  // namespace
