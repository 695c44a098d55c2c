// The layer clipboard: copy, paste requests and pastes of sources, chains and
// the mixer state, seen through recording modules on the four layer slots.
#include "tools/clipboard/clipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_test_support.h"
#include "core/memory.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "posteffects/pfx_params.h"
#include "sources/dos/msdos_source.h"
#include "sources/dos/pc_machine.h"

namespace {

// The block each recording source keeps in its slot buffer. Tests write value to tell which stored
// buffer a paste brought in.
struct rec_params {
  int32_t value;
  int32_t reader;  // index into readers, -1 none
};

// A shared resource a slot buffer refers to, with a use count the module
// keeps through attach and release (like a clip reader shared by slots).
struct shared_reader {
  // Goes up on attach and down on release; tests that write a buffer by hand set it by hand too.
  int32_t users;
  // How many times users came down to exactly 0.
  int32_t closes;
};
shared_reader readers[2];
uint8_t keyboard_taken;

struct seen {
  uint8_t command;
  int slot;
};
std::vector<seen> got;
rec_params rec_static;

// Logs the command, keeps the reader counts, and reports rec_static as the parameter block on
// every call, whatever the command.
void recording_dispatch(uint8_t command, source_ctx* ctx) {
  auto* p = static_cast<rec_params*>(ctx->slot_buffer);
  // Startup, piclist and panel calls stay out of the log, so the exact command lists the tests
  // compare hold only the slot commands.
  if (command != cmd_startup && command != cmd_piclist && command != cmd_panel) got.push_back({command, ctx->slot});
  switch (command) {
    case cmd_defaults:
      // Reader -1 means a freshly set source holds no shared reader, so its attach and release
      // leave the counts alone.
      rec_static = {7, -1};
      break;
    case cmd_attach:
      if (p && p->reader >= 0) readers[p->reader].users++;
      break;
    case cmd_release:
      // The decrement sits in the condition, after the reader check. A surplus release would take
      // users from 0 to -1 without another close, so the tests check both numbers.
      if (p && p->reader >= 0 && --readers[p->reader].users == 0) readers[p->reader].closes++;
      break;
    default:
      break;
  }
  ctx->param_block = &rec_static;
  ctx->param_size = sizeof rec_static;
}

// Stands for a source that takes the keyboard while it is on a slot.
void keyboard_dispatch(uint8_t command, source_ctx* ctx) {
  // Defaults and attach both raise the flag and only release lowers it, so after a paste it reads
  // 0 only if the replaced source was sent its release.
  if (command == cmd_defaults || command == cmd_attach) keyboard_taken = 1;
  if (command == cmd_release) keyboard_taken = 0;
  recording_dispatch(command, ctx);
}

std::vector<uint8_t> commands_of(int slot) {
  std::vector<uint8_t> out;
  for (const auto& s : got)
    if (s.slot == slot) out.push_back(s.command);
  return out;
}

class Clipboard : public testing::Test {
 protected:
  int rows[4];
  int keyboard_row;

  // Leaves slots 0 to 2 filled with rows 0 to 2 and values 100 to 102, slot 3 empty, and the
  // chains' nega at 10 to 13. Dispatch pointers and ini lines are set before sources_init runs.
  void SetUp() override {
    engine_test_reset();
    got.clear();
    readers[0] = readers[1] = {0, 0};
    keyboard_taken = 0;
    const char* names[] = {"plasma", "copper", "curves", "noise"};
    for (int i = 0; i < 4; i++) {
      rows[i] = source_row_find(names[i]);
      sources_table[rows[i]].dispatch = recording_dispatch;
      ini_add_line((std::string("source_") + names[i]).c_str());
    }
    keyboard_row = source_row_find("starfield");
    sources_table[keyboard_row].dispatch = keyboard_dispatch;
    ini_add_line("source_starfield");
    int tool = source_row_find("clipboard");
    sources_table[tool].dispatch = clipboard_dispatch;
    ini_add_line("tool_clipboard");
    faders_init();
    sources_init();
    posteffects_init();
    for (int s = 0; s < 3; s++) {
      slot_set_source(s, rows[s]);
      buffer(s)->value = 100 + s;
    }
    for (int c = 0; c < 4; c++) chain(c)->nega = uint8_t(10 + c);
    source_ctx ctx{};
    // Puts the tool's own flags and maps at their defaults, so each test sets just the entries it
    // needs.
    clipboard_dispatch(cmd_defaults, &ctx);
    // Placing the sources above went through the recording modules; clearing here leaves only what
    // the test itself causes.
    got.clear();
  }
  void TearDown() override {
    // The table is global and outlives the fixture, so the test modules are taken out of every
    // row.
    for (auto& row : sources_table) row.dispatch = nullptr;
    source_host_reset();
    clipboard_store_free();
    paste_request = 0;
  }
  static rec_params* buffer(int slot) { return reinterpret_cast<rec_params*>(source_slots[slot].buffer); }
  static pfx_params* chain(int c) { return reinterpret_cast<pfx_params*>(pfx_chains[c]); }
  // Plays the host's part: the button only raises paste_request, and the separate clipboard_paste
  // call does the work. The request is lowered here so that a second paste starts fresh.
  static void paste() {
    clipboard_buttons(1);
    if (paste_request) clipboard_paste();
    paste_request = 0;
  }
};

TEST_F(Clipboard, NothingHappensBeforeACopyOrWithDefaultFlags) {
  clipboard_buttons(1);
  EXPECT_EQ(paste_request, 0) << "paste before any copy";
  clipboard_paste();
  EXPECT_TRUE(got.empty());

  clipboard_buttons(0);
  EXPECT_TRUE(got.empty()) << "a copy sends no command";
  // Changed after the copy, so a paste that ignored the cleared flags would show by bringing back
  // 101.
  buffer(1)->value = 555;
  mixer_state.cross_fade = 99;
  clipboard_buttons(1);
  EXPECT_EQ(paste_request, 1);
  clipboard_paste();
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(buffer(1)->value, 555);
  EXPECT_EQ(mixer_state.cross_fade, 99);
}

TEST_F(Clipboard, OneStoredSourceIntoEverySlotFollowsTheSlotProtocol) {
  clipboard_copy();
  for (int t = 0; t < 4; t++) {
    // The maps are indexed by target slot and hold the stored entry to take, so all four targets
    // read entry 0.
    clipboard_static.source_map[t] = 0;
    clipboard_static.paste_source[t] = 1;
  }
  paste();
  // Slots 0 to 2 hold a source that must be released before the new one attaches; slot 3 is empty
  // and has nothing to release.
  const std::vector<uint8_t> replaced = {cmd_release, cmd_attach, cmd_refresh};
  const std::vector<uint8_t> was_empty = {cmd_attach, cmd_refresh};
  for (int t = 0; t < 4; t++) {
    EXPECT_EQ(source_slots[t].source, rows[0]) << t;
    EXPECT_EQ(buffer(t)->value, 100) << t;
    EXPECT_EQ(commands_of(t), t < 3 ? replaced : was_empty) << t;
  }
  EXPECT_TRUE(commands_of(4).empty()) << "the tool slot is never touched";
  // Slot by slot, in order.
  for (size_t i = 1; i < got.size(); i++) EXPECT_LE(got[i - 1].slot, got[i].slot);
}

TEST_F(Clipboard, ChainsReverseAndEachGetsTheRefreshMessage) {
  clipboard_copy();
  // Target t takes stored chain 3 - t, whose nega was 10 + (3 - t), hence the 13 - t expected
  // below.
  const uint8_t map[4] = {3, 2, 1, 0};
  for (int t = 0; t < 4; t++) {
    clipboard_static.pfx_map[t] = map[t];
    clipboard_static.paste_pfx[t] = 1;
    // Written after the copy, so a 77 still there would mean the paste had not reset the field.
    chain(t)->zoom_map_size = 77;
    chain(t)->offset_map_last = 77;
  }
  paste();
  for (int t = 0; t < 4; t++) {
    EXPECT_EQ(chain(t)->nega, 13 - t) << t;
    EXPECT_EQ(chain(t)->zoom_map_size, -1) << t << ": message 16 reached the chain";
    EXPECT_EQ(chain(t)->offset_map_last, -1) << t;
  }
  EXPECT_TRUE(got.empty()) << "no source command for a chain paste";
}

TEST_F(Clipboard, OneSlotRestoredTheRestUnchanged) {
  clipboard_copy();
  buffer(0)->value = 1;
  buffer(1)->value = 2;
  mixer_state.cross_fade = 42;
  chain(1)->nega = 99;
  // Only the flag is set; the default map already sends entry 1 to slot 1, which gives 101.
  clipboard_static.paste_source[1] = 1;
  paste();
  EXPECT_EQ(buffer(1)->value, 101);
  EXPECT_EQ(buffer(0)->value, 1);
  EXPECT_EQ(mixer_state.cross_fade, 42);
  EXPECT_EQ(chain(1)->nega, 99);
  EXPECT_EQ(commands_of(1), (std::vector<uint8_t>{cmd_release, cmd_attach, cmd_refresh}));
  EXPECT_TRUE(commands_of(0).empty());

  clipboard_static.paste_mixer = 1;
  // The copy was taken before cross_fade became 42 or 7, so the stored value is still the 0 of the
  // set-up.
  mixer_state.cross_fade = 7;
  paste();
  EXPECT_EQ(mixer_state.cross_fade, 0) << "the mixer state as copied";
}

TEST_F(Clipboard, StoredEmptySlotReleasesAndEmpties) {
  clipboard_copy();  // slot 3 is empty at the copy
  slot_set_source(3, rows[3]);
  got.clear();
  clipboard_static.source_map[3] = 3;
  clipboard_static.paste_source[3] = 1;
  paste();
  EXPECT_EQ(source_slots[3].source, -1);
  // An empty entry brings nothing to attach or refresh, so release is the only command.
  EXPECT_EQ(commands_of(3), (std::vector<uint8_t>{cmd_release}));
}

TEST_F(Clipboard, SharedReaderCountsStayBalanced) {
  buffer(0)->reader = 0;
  // The buffer was written directly, without an attach, so slot 0's use is counted by hand.
  readers[0].users = 1;
  clipboard_copy();
  clipboard_static.source_map[1] = 0;
  clipboard_static.paste_source[1] = 1;
  paste();
  // The first paste attaches slot 1, taking users from 1 to 2. The second releases it to 1 and
  // attaches it again to 2; a missing release would leave 3.
  paste();
  EXPECT_EQ(readers[0].users, 2);
  slot_clear(1);
  slot_clear(0);
  EXPECT_EQ(readers[0].users, 0);
  EXPECT_EQ(readers[0].closes, 1) << "closed once, not twice";
}

TEST_F(Clipboard, PasteOverAKeyboardSourceLetsTheKeyboardGo) {
  clipboard_copy();
  slot_set_source(2, keyboard_row);
  ASSERT_EQ(keyboard_taken, 1);
  clipboard_static.source_map[2] = 0;
  clipboard_static.paste_source[2] = 1;
  paste();
  EXPECT_EQ(keyboard_taken, 0);
  EXPECT_EQ(source_slots[2].source, rows[0]);
}

TEST_F(Clipboard, PasteOverTheEmulatedPcReleasesItsKeyboard) {
  clipboard_copy();
  int dos_row = source_row_find("ms-dos");
  sources_table[dos_row].dispatch = msdos_dispatch;  // placed without booting the machine
  slot_set_source(1, dos_row);
  ASSERT_EQ(dos_active, 1);
  clipboard_static.paste_source[1] = 1;
  paste();
  EXPECT_EQ(dos_active, 0);
  EXPECT_EQ(source_slots[1].source, rows[1]);
}

TEST_F(Clipboard, FailedFirstCopyLeavesTheStoreEmpty) {
  int32_t saved = params_size_max;
  params_size_max = -1;  // the slot-buffer blocks cannot be allocated
  clipboard_copy();
  // Restored before the checks, since the limit is a global that later tests share.
  params_size_max = saved;
  EXPECT_EQ(clipboard_store.has_content, 0);
  // A copy that fails must leave no block behind, neither chains nor buffers.
  for (int e = 0; e < 4; e++) {
    EXPECT_EQ(clipboard_store.stored_pfx[e], nullptr);
    EXPECT_EQ(clipboard_store.stored_buffer[e], nullptr);
  }
  clipboard_buttons(1);
  EXPECT_EQ(paste_request, 0);
  // Also global, so it is put back to 0 for the tests that follow.
  error_flag = 0;
}

TEST_F(Clipboard, PanelItemsInOrder) {
  source_ctx ctx{};
  clipboard_dispatch(cmd_panel, &ctx);
  ASSERT_NE(ctx.panel, nullptr);
  EXPECT_STREQ(ctx.panel->title, "CLIPBOARD");
  std::vector<uint32_t> types;
  for (gui_item* it = ctx.panel->first; it; it = it->next) types.push_back(it->type);
  std::vector<uint32_t> expected = {item_custom, item_text_menu, item_toggle, item_text};
  // Four items for each target follow the four fixed ones, 20 in all.
  for (int t = 0; t < 4; t++)
    for (uint32_t type : {item_spinner, item_toggle, item_spinner, item_toggle}) expected.push_back(type);
  EXPECT_EQ(types, expected);
  // The second item is the text menu, by the order just checked; its entry 1 is the paste that
  // clipboard_buttons takes as 1.
  auto* menu = static_cast<widget_text_menu*>(ctx.panel->first->next->data);
  EXPECT_STREQ(menu->entries[1].text, "#09#~133~paste~134~");
  EXPECT_EQ(menu->entries[1].x, 10);
  EXPECT_EQ(ctx.param_block, &clipboard_static);
}

}  // namespace
