/*
 * Drives the mixer's keyboard handling by filling the global input event, running key_command() on
 * it and reading back what changed. Results show up in three places: mixer state, request
 * variables such as slot_op_request, and the list of recorded commands. All of these are
 * process-wide, so the base fixture resets them around each test. The derived fixtures add a
 * stubbed source or a temporary folder of show files, and they run the base set-up first and the
 * base tear-down last. Commands recorded as not yet done take effect only when a test calls
 * records_replay().
 */
#include "mixer/key_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/executor.h"
#include "core/records.h"
#include "control/snapshot.h"
#include "core/config_store.h"
#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "engine/engine_test_support.h"
#include "core/source_host.h"
#include "faders/fader_maps.h"
#include "gui/gui_state.h"
#include "mixer/master_blur.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"
#include "mixer/monoscope.h"
#include "support/temp_folder.h"

namespace {

// Modifier words of a key event.
enum : unsigned {
  LCTRL = 1,
  RCTRL = 2,
  SHIFT = 4,
  ALT = 8,
  RALT = 16,
  WIN = 32,
  // A flag of its own beside the key code: the command line tests pass code 13 together with this
  // bit.
  ENTER = 64,
};

// Flattens the record list to "command|value|done" strings so that a whole sequence compares in
// one expectation; a null value prints as "-". The last part tells whether the key already did the
// work: "blur|luma|1" was applied at once, while "mixer|gray,1|0" still waits for a replay.
std::vector<std::string> recorded() {
  std::vector<std::string> out;
  for (const record* r = records_first(); r; r = r->next)
    out.push_back(std::string(r->command) + "|" + (r->value ? r->value : "-") + "|" + std::to_string(r->done));
  return out;
}

class KeyCommands : public testing::Test {
 protected:
  // The general resets come first and the explicit values after them. A clock of 5000 with
  // right_key_time 0 keeps a first right-Ctrl+Right outside the 200 ms double-press window. Target
  // 5 is fader 1, so tests that set no target act on that fader.
  void SetUp() override {
    engine_test_reset();
    mixer_reset_button();
    command_line_enabled = 0;
    right_key_time = 0;
    engine_now = 5000;
    slot_op_request = 0;
    record_mode = 0;
    state_snapshot_request = 0;
    control_target = 5;
  }
  // The mixer reset also closes a command line left open. The function key names are cleared
  // because they are shared by all tests.
  void TearDown() override {
    mixer_reset_button();
    engine_settings.key_char_hook = nullptr;
    record_mode = 0;
    slot_op_request = 0;
    state_snapshot_request = 0;
    control_target = 0;
    for (auto& f : fkey_source) f = nullptr;
    records_clear();
  }
  // Writes every modifier field on each call, so nothing held in one press leaks into the next.
  // The side-neutral ctrl and alt fields are derived from the two sides: RCTRL | RALT gives
  // right_ctrl, ctrl, right_alt and alt as 1 and both left fields as 0.
  void press(uint8_t code, unsigned mods = 0) {
    input_record& e = input_event;
    e.kind = INPUT_KEY_DOWN;
    e.key = code;
    e.left_ctrl = mods & LCTRL ? 1 : 0;
    e.right_ctrl = mods & RCTRL ? 1 : 0;
    e.ctrl = e.left_ctrl || e.right_ctrl;
    e.right_alt = mods & RALT ? 1 : 0;
    e.left_alt = mods & ALT ? 1 : 0;
    e.alt = e.left_alt || e.right_alt;
    e.shift = mods & SHIFT ? 1 : 0;
    e.left_windows = mods & WIN ? 1 : 0;
    e.enter = mods & ENTER ? 1 : 0;
    key_command();
  }
};

TEST_F(KeyCommands, RightCtrlRightChoosesMasterFaderThreeOrTool) {
  struct {
    // last is put into right_key_time before the press and stored is what must be there
    // afterwards. The window is strict: 10000 - 9801 = 199 ms counts as a double press and gives
    // target 7, while 10000 - 9800 = 200 ms gives target 3 and starts a new window.
    int32_t now, last;
    unsigned mods;
    int32_t target, stored;
  } const cases[] = {{10000, 9801, RCTRL, 7, 0},
                     {10000, 9800, RCTRL, 3, 10000},
                     {10000, 9900, RCTRL | RALT, 8, 0},
                     {10000, 0, RCTRL, 3, 10000}};
  for (const auto& c : cases) {
    engine_now = c.now;
    right_key_time = c.last;
    control_target = 0;
    press(39, c.mods);
    EXPECT_EQ(control_target, c.target) << c.last;
    EXPECT_EQ(right_key_time, c.stored);
  }
  // Three presses within 200 ms: master layer, fader 3, master layer.
  right_key_time = 0;
  engine_now = 1000;
  // A double press stores 0, which is why the third press starts over: at 1000 the time is stored,
  // at 1050 the gap of 50 selects 7 and clears it, and at 1100 the gap is measured from 0.
  int32_t want[] = {3, 7, 3};
  for (int32_t w : want) {
    press(39, RCTRL);
    EXPECT_EQ(control_target, w);
    engine_now += 50;
  }
  // Plain arrows, whatever Alt and Shift say.
  const struct {
    uint8_t code;
    int32_t target;
  } arrows[] = {{40, 0}, {38, 1}, {37, 5}, {39, 2}};
  for (const auto& a : arrows) {
    press(a.code, ALT | SHIFT);
    EXPECT_EQ(control_target, a.target);
  }
  // Right Ctrl turns Left from fader 1 (target 5) into fader 2 (target 6).
  press(37, RCTRL);
  EXPECT_EQ(control_target, 6);
}

// Each row lists the full set of options after one press, so a key that changes an extra field
// fails too. Untouched columns show the reset values: rotate_add 32 and both directions 1.
TEST_F(KeyCommands, FaderKeysChangeFaderTwoOnlyInItsTarget) {
  struct {
    int32_t target;
    uint8_t code;
    unsigned mods;
    int f;  // fader index changed
    int32_t rotate, rotate_add, rotate_dir, invert, outline, outline_fade, outline_fade_dir;
  } const cases[] = {
      {5, 36, 0, 0, 0, 32, -1, 1, 0, 0, 1},        // Home: invert, direction turns
      {7, 36, 0, 0, 0, 32, -1, 1, 0, 0, 1},        // fader 3's target moves fader 1
      {6, 36, SHIFT, 1, 0, 32, 1, 1, 0, 0, 1},     // Shift: invert only
      {0, 45, 0, 0, 1, 32, 1, 0, 0, 0, 1},         // Insert toggles rotate (slot target too)
      {5, 46, 0, 0, 0, 1, 1, 0, 0, 0, 1},          // Delete resets the rotation
      {5, 46, SHIFT, 0, 0, 33, 1, 0, 0, 0, 1},     // Shift+Delete speeds up
      {5, 45, SHIFT, 0, 0, 31, 1, 0, 0, 0, 1},     // Shift+Insert slows down
      {5, 19, 0, 0, 0, 32, 1, 0, 1, 0, 1},         // Pause: outline
      {5, 19, ALT, 0, 0, 32, 1, 0, 0, 0, -1},      // Alt+Pause: fade direction
      {6, 19, SHIFT | ALT, 1, 0, 32, 1, 0, 0, 1, -1},  // both in one press
  };
  for (const auto& c : cases) {
    // Most of these keys toggle or step a value, so without a reset per row the results would
    // depend on the row order.
    mixer_reset();
    control_target = c.target;
    press(c.code, c.mods);
    const fader_options& o = mixer_state.fader_opt[c.f];
    SCOPED_TRACE(std::to_string(c.code) + " target " + std::to_string(c.target));
    EXPECT_EQ(o.rotate, c.rotate);
    EXPECT_EQ(o.rotate_add, c.rotate_add);
    EXPECT_EQ(o.rotate_dir, c.rotate_dir);
    EXPECT_EQ(o.invert, c.invert);
    EXPECT_EQ(o.outline, c.outline);
    EXPECT_EQ(o.outline_fade, c.outline_fade);
    EXPECT_EQ(o.outline_fade_dir, c.outline_fade_dir);
    const fader_options& other = mixer_state.fader_opt[1 - c.f];
    EXPECT_EQ(other.invert + other.rotate + other.outline, 0) << "the other fader stays";
  }
  // Speed bounds: 0 stays 0, 255 stays 255, 127 becomes 128.
  control_target = 5;
  // Target 5 addresses fader index 0, so this reference sees the presses below. No reset runs in
  // the loop; each pass sets its own starting speed.
  fader_options& o = mixer_state.fader_opt[0];
  for (auto [from, code, to] : {std::tuple{0, 45, 0}, {255, 46, 255}, {127, 46, 128}}) {
    o.rotate_add = from;
    press(static_cast<uint8_t>(code), SHIFT);
    EXPECT_EQ(o.rotate_add, to);
  }
}

TEST_F(KeyCommands, MapKeysMatchTheFaderMapCharacter) {
  // The map table is global, so the count and the three borrowed keys are saved here and put back
  // at the end. The checks between are EXPECT, which carry on after a failure, so the restore is
  // still reached.
  int32_t saved = fader_map_count;
  uint8_t keys[3] = {fader_maps[0].key, fader_maps[1].key, fader_maps[2].key};
  fader_map_count = 3;
  fader_maps[0].key = 'A';
  fader_maps[1].key = 'Q';
  fader_maps[2].key = 'q';  // the mask row
  control_target = 6;
  // Code 113 is both F2 and the character code of "q". The match is case-sensitive, so it finds
  // row 2, whereas 'Q' (81) finds row 1. The modifier picks which map is set: Shift the fader's
  // own, Alt the time distortion's.
  press(113, SHIFT);  // F2: the character "q"
  EXPECT_EQ(mixer_state.fader2_map, 2);
  press(113, ALT);
  EXPECT_EQ(mixer_state.time_distort_map, 2);
  press('Q', SHIFT);
  EXPECT_EQ(mixer_state.fader2_map, 1);
  // Row 1 is still selected from the press before, so an accidental fall back to row 0 would show.
  press(0xF1, SHIFT);  // no row for codes of 128 and above
  EXPECT_EQ(mixer_state.fader2_map, 1);
  control_target = 5;
  press('3', LCTRL);
  EXPECT_EQ(mixer_state.fader_map_3rd, 1);
  fader_map_count = saved;
  for (int i = 0; i < 3; ++i) fader_maps[i].key = keys[i];
}

TEST_F(KeyCommands, ModeBlurAndSwitchKeys) {
  records_clear();
  control_target = 7;
  press('8');  // lumakey on fader 3
  const fader_mode_text& f3 = mixer_state.fader_mode[2];
  EXPECT_STREQ(f3.mode_name, "lumakey");
  // f3 refers to live state, so the expected text has to be copied before the next press changes
  // the mode. The comma appears only when the mode has parameters.
  std::string value = f3.param_text[0] ? std::string("lumakey,") + f3.param_text : "lumakey";
  press('2');
  EXPECT_EQ(recorded(), (std::vector<std::string>{"fader3|" + value + "|1", "fader3|strobo|1"}));
  records_clear();
  // Row 7 is the last of the ring: the selection is stored there and the write index wraps to 0.
  mixer_state.blur_seq_write = 7;
  press('C');
  EXPECT_STREQ(mixer_state.blur_mode_name, "luma");
  EXPECT_STREQ(mixer_state.blur_seq_rows[7], "luma");
  EXPECT_EQ(mixer_state.blur_seq_write, 0);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"blur|luma|1"}));
  press('0');
  EXPECT_EQ(mixer_state.fader_opt[2].seq_play, 1);
  press('M');
  EXPECT_EQ(mixer_state.blur_seq_play, 1);
  // Pressing the key of the active type switches it off, while another type's key replaces it
  // directly: Y then U goes from 2 to 3 without passing through 0.
  struct {
    uint8_t code;
    int32_t type;
  } const types[] = {{'T', 1}, {'T', 0}, {'Y', 2}, {'U', 3}, {'U', 0}};
  for (const auto& t : types) {
    press(t.code, RCTRL);
    EXPECT_EQ(mixer_state.time_distort_type, t.type);
  }
  press('B', RCTRL);
  EXPECT_EQ(monoscope_on, 1);
  press('G', RCTRL | RALT);
  EXPECT_EQ(mixer_state.gray, 0) << "right Alt stops the right-Ctrl commands";
  press('G', RCTRL);
  EXPECT_EQ(mixer_state.gray, 1);
  // R must clear both switches turned on above, which is why they are left on until here.
  press('R', RCTRL);
  EXPECT_EQ(monoscope_on, 0);
  EXPECT_EQ(mixer_state.gray, 0);
}

TEST_F(KeyCommands, WindowsKeyBlocksEveryKeyButMInFaderTargets) {
  press('G', RCTRL | WIN);
  press('C', WIN);
  press('M', WIN);
  EXPECT_EQ(mixer_state.gray, 0);
  // "motion" is the mode in place after set-up; C without the Windows key would have made it
  // "luma".
  EXPECT_STREQ(mixer_state.blur_mode_name, "motion");
  EXPECT_EQ(mixer_state.blur_seq_play, 0) << "M closes the MIDI inputs and ends there";
  control_target = 0;
  // Tab on a slot target asks for a swap, request 2, and names the pair, here slots 0 and 1.
  press(9, WIN);
  EXPECT_EQ(slot_op_request, 2) << "a slot target blocks nothing";
  EXPECT_EQ(gui_state.op_slot_a, 0);
  EXPECT_EQ(gui_state.op_slot_b, 1);
}

TEST_F(KeyCommands, RequestsFromEndTabAndSnapshots) {
  press(35);
  EXPECT_EQ(record_mode, 0) << "End while idle changes nothing";
  // End moves a running recording from 1 to 2; the idle value 0 above must not be turned into a
  // stop request.
  record_mode = 1;
  press(35);
  EXPECT_EQ(record_mode, 2);
  press('S', RCTRL);
  EXPECT_EQ(state_snapshot_request, 1);
  EXPECT_EQ(gui_state.state_snapshot_flash, 0) << "no GUI shown";
  press(9, LCTRL);
  EXPECT_EQ(slot_op_request, 0) << "Ctrl+Tab asks for no swap";
  control_target = 0;
  press(40, RCTRL);
  EXPECT_EQ(slot_op_request, 0) << "slot 1 empty: no copy";
}

// Swaps the dispatch function of the "plasma" row for a stub, so that selecting the source runs
// none of its real code.
class KeyCommandSources : public KeyCommands {
 protected:
  // The block is static because the context keeps a pointer to it after the call returns. All
  // slots share this one integer.
  static void quiet_dispatch(uint8_t, source_ctx* ctx) {
    static int32_t block;
    ctx->param_block = &block;
    ctx->param_size = sizeof block;
  }
  void SetUp() override {
    KeyCommands::SetUp();
    row = source_row_find("plasma");
    ASSERT_GE(row, 0);
    saved = sources_table[row];
    sources_table[row].dispatch = quiet_dispatch;
    sources_table[row].load_state = 1;
  }
  // Restores the table row and empties the four slots, so no later test finds a slot naming a
  // source that was set up through the stub.
  void TearDown() override {
    sources_table[row] = saved;
    for (int s = 0; s < 4; ++s) source_slots[s].source = -1;
    KeyCommands::TearDown();
  }
  int row = -1;
  source_entry saved{};
};

TEST_F(KeyCommandSources, FunctionKeyPutsTheSourceOnBothSlotsOfTargetFour) {
  records_clear();
  fkey_source[0] = "plasma";
  control_target = 4;
  press(112);
  // Target 4 stands for the slot pair 0 and 1, yet the key leaves one record per slot, "down"
  // first, both already carried out.
  EXPECT_EQ(recorded(), (std::vector<std::string>{"source|down,plasma|1", "source|up,plasma|1"}));
  EXPECT_EQ(source_slots[0].source, row);
  EXPECT_EQ(source_slots[1].source, row);
  EXPECT_EQ(source_slots[0].pending[0], 0);
  // Alt or Shift, the tool target and fader targets do nothing; Ctrl uses cf1.
  records_clear();
  // The Ctrl case stays silent because only the plain F1 name was set. One check after the loop
  // suffices, since records would pile up across the presses.
  const std::pair<int32_t, unsigned> others[] = {{0, ALT}, {0, SHIFT}, {8, 0}, {5, 0}, {0, LCTRL}};
  for (const auto& [target, mods] : others) {
    control_target = target;
    press(112, mods);
  }
  EXPECT_TRUE(recorded().empty());
  // A name longer than the queue holds names no source.
  fkey_source[1] = "plasma_plasma_plasma";
  control_target = 2;
  press(113);
  EXPECT_EQ(source_slots[2].source, -1);
  EXPECT_TRUE(recorded().empty());
}

class KeyCommandStates : public KeyCommands {
 protected:
  void SetUp() override {
    KeyCommands::SetUp();
    const std::string tmpl = temp_folder_make("vexaline-states-");
    ASSERT_FALSE(tmpl.empty());
    root = tmpl;
    old_cwd = std::filesystem::current_path();
    // The show folder is looked up relative to the working directory, so the process moves into
    // the temporary root. Tear-down must move back before deleting that root.
    std::filesystem::current_path(root);
    std::filesystem::create_directories("dat/shows");
    // Created out of order to prove the sorting, with one other extension to prove the filter: the
    // listing is a, b, c.
    for (const char* n : {"c.vxs", "a.vxs", "b.vxs", "notes.txt"}) std::ofstream("dat/shows/" + std::string(n)) << "x\n";
    records_clear();
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd);
    std::filesystem::remove_all(root);
    KeyCommands::TearDown();
  }
  // Returns the newest record and empties the list, so each step sees only its own insert; no
  // record gives an empty string.
  std::string inserted() {
    std::vector<std::string> r = recorded();
    records_clear();
    return r.empty() ? "" : r.back();
  }
  std::filesystem::path root, old_cwd;
};

TEST_F(KeyCommandStates, WAndQStepThroughTheSortedListing) {
  ini_add_line("browse_states_dir=shows");
  // With three files the index wraps both ways: W from 2 gives 0 and Q from 0 gives 2. A stale
  // index of 7 goes to the first file on W and to the last on Q.
  struct {
    int32_t index;
    uint8_t code;
    int32_t after;
    const char* file;
  } const cases[] = {{0, 'W', 1, "b"}, {2, 'W', 0, "a"}, {0, 'Q', 2, "c"}, {2, 'Q', 1, "b"},
                     {7, 'W', 0, "a"}, {7, 'Q', 2, "c"}};  // beyond the listing (files removed)
  for (const auto& c : cases) {
    state_browse_index = c.index;
    press(c.code, RCTRL);
    EXPECT_EQ(state_browse_index, c.after);
    EXPECT_EQ(inserted(), std::string("insert|shows\\") + c.file + ".vxs|0");
  }
}

TEST_F(KeyCommandStates, NoMatchingFileChangesNothing) {
  // No such folder was created under dat. The index must stay at 1 rather than drop to 0.
  ini_add_line("browse_states_dir=empty");
  state_browse_index = 1;
  press('W', RCTRL);
  EXPECT_EQ(state_browse_index, 1);
  EXPECT_EQ(inserted(), "");
}

// With norecord Q and W still move the index but insert nothing, and a line
// typed on the command line schedules nothing; the line still closes.
TEST_F(KeyCommandStates, WithNorecordQAndWMoveTheIndexAndNothingIsScheduled) {
  engine_settings.norecord = 1;
  ini_add_line("browse_states_dir=shows");
  state_browse_index = 0;
  press('W', RCTRL);
  EXPECT_EQ(state_browse_index, 1);
  // From 1 the two presses go to 0 and then wrap to 2, so stepping backwards works without records
  // as well.
  press('Q', RCTRL);
  press('Q', RCTRL);
  EXPECT_EQ(state_browse_index, 2);
  EXPECT_EQ(records_count(), 0);
  press('I', RCTRL);
  press(13, ENTER);
  // Stops the test if the line did not open, because the loop below calls through the character
  // hook.
  ASSERT_EQ(command_line_open, 1);
  for (char c : std::string("mixer,gray,1")) engine_settings.key_char_hook(c);
  press(13, ENTER);
  EXPECT_EQ(command_line_open, 0);
  EXPECT_EQ(records_count(), 0);
  records_replay(engine_now, trigger_record_callback, record_execute);
  EXPECT_EQ(mixer_state.gray, 0);
}

TEST_F(KeyCommands, CommandLineRunsATypedLineAndClosesWhenItCannotBeReached) {
  records_clear();
  press('I', RCTRL);
  ASSERT_EQ(command_line_enabled, 1);
  press(13, ENTER);
  ASSERT_EQ(command_line_open, 1);
  ASSERT_EQ(engine_settings.key_char_hook, command_line_append);
  press('G', RCTRL);
  EXPECT_EQ(mixer_state.gray, 0) << "while open every key command is off";
  for (char c : std::string("mixer,gray,1x")) engine_settings.key_char_hook(c);
  // Character 8 is backspace and removes the stray "x". The line then splits at its first comma
  // into command "mixer" and value "gray,1".
  engine_settings.key_char_hook(8);
  press(13, ENTER);
  EXPECT_EQ(command_line_open, 0);
  EXPECT_EQ(engine_settings.key_char_hook, nullptr);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"mixer|gray,1|0"}));
  records_replay(engine_now, trigger_record_callback, record_execute);
  EXPECT_EQ(mixer_state.gray, 1) << "the same frame's replay runs it";
  // At most 64 characters.
  press(13, ENTER);
  for (int i = 0; i < 80; ++i) command_line_append('a');
  EXPECT_EQ(strlen(command_line_text), 64u);
  // A target that leaves the faders, disabling and the reset all close it.
  control_target = 0;
  // Assigning control_target runs no code, so the line closes only when the next character arrives
  // and finds a slot target.
  command_line_append('b');
  EXPECT_EQ(command_line_open, 0);
  EXPECT_EQ(engine_settings.key_char_hook, nullptr);
  control_target = 5;
  press(13, ENTER);
  press('I', RCTRL);  // ignored while open
  mixer_reset_button();
  EXPECT_EQ(command_line_open, 0);
  EXPECT_EQ(command_line_enabled, 0);
  EXPECT_EQ(engine_settings.key_char_hook, nullptr);
}

}  // namespace
