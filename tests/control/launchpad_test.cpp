// The launch pad: the LED messages of the set-up, redraws, selections and
// shutdown as a capture sink sees them, and the pads' actions on each page.
#include "control/launchpad.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "../core/data_test_folder.h"
#include "control/combos.h"
#include "control/midi_control.h"
#include "control_test_support.h"
#include "core/frames.h"
#include "engine/midi_input.h"
#include "engine/midi_output.h"

namespace {

// Holds the packed messages in sending order. Tests clear it just before the step they measure, so
// indexes and sizes count from that step.
std::vector<uint32_t> sent;
void capture_sink(uint32_t packed) { sent.push_back(packed); }

// Packs the status in the low byte, the key in the next and the value from bit 16 up. The key is
// 16 * row + col, so row 2, column 3 is key 35, and column 8 is the scene button beside the row.
uint32_t note(int row, int col, int value) { return midi_pack(144, 16 * row + col, value); }
// The top row uses status 176 with controllers 104 to 111, one for each page.
uint32_t top(int col, int value) { return midi_pack(176, 104 + col, value); }

class LaunchPad : public DataFolderTest {
 protected:
  // One row longer than the picture. SetUp fills it with ones so that a clear can be seen, and
  // frame_cleared reads the first frame_height rows only.
  std::vector<uint32_t> frame;
  // Device 0 must be set here, because with -1 the set-up sends nothing and the sink would stay
  // empty.
  void SetUp() override {
    DataFolderTest::SetUp();
    control_state_reset();
    log_set_capture(&DataFolderTest::capture, this);
    midi_short_out_set_sink(capture_sink);
    sent.clear();
    launchpad_input_device = 0;
    launchpad_state.page = 0;
    launchpad_combo_count = 0;
    for (auto& c : combo_slot) c.used = 0;
    frame.assign(static_cast<size_t>(frame_width) * (frame_height + 1), 0xFFFFFFFF);
    frame_work = frame.data();
  }
  // The sink and frame_work are taken away here because frame_work points into this fixture's own
  // vector, which is gone once the test object is destroyed.
  void TearDown() override {
    launchpad_tables_clear();
    launchpad_state.page = 0;
    launchpad_input_device = -1;
    launchpad_combo_count = 0;
    midi_short_out_set_sink(nullptr);
    frame_work = nullptr;
    control_state_reset();
    DataFolderTest::TearDown();
  }
  // Stores the message in the mailbox and handles it at once on the calling thread, so a test may
  // check the state on its next line.
  static void press(uint32_t status, uint32_t d1, uint32_t d2) {
    launchpad_event_set(int32_t(status), int32_t(d1), int32_t(d2));
    launchpad_message();
  }
  static void pad(int row, int col) { press(144, 16 * row + col, 127); }
  static void page(int p) { press(176, 104 + p, 127); }
  // Scene s is column 8 of row s: scene 4 is key 72. The value has to be 127, since a weaker press
  // is ignored.
  static void scene(int s) { press(144, 16 * s + 8, 127); }
  // A records target in a cell, as the list or a snapshot puts it there.
  static void target(int table, int row, int col, const char* text, const char* name) {
    // The copy made by strdup passes to the table; the fixture keeps no pointer to it, and
    // TearDown empties the tables.
    launchpad_cell_fill(table, row, col, strdup(text), name);
  }
  bool frame_cleared() const {
    for (size_t i = 0; i < static_cast<size_t>(frame_width) * frame_height; i++)
      if (frame[i]) return false;
    return true;
  }
};

TEST_F(LaunchPad, WithoutADeviceNothingIsSent) {
  launchpad_input_device = -1;
  launchpad_setup();
  launchpad_leds_off();
  EXPECT_TRUE(sent.empty());
  // The missing log line shows that the set-up turned back before it tried to read the list, not
  // merely that sending was suppressed.
  EXPECT_FALSE(logged("launcher list access error")) << "no list is opened";
}

TEST_F(LaunchPad, SetUpWithoutAListSendsGridTopRowAndSceneColumn) {
  launchpad_setup();
  EXPECT_TRUE(logged("> midi < launch pad init"));
  EXPECT_TRUE(logged("launcher list access error"));
  // The set-up order is 64 pads row by row, then the top row, then the scene column, 80 in all.
  // Unlit LEDs carry the bare 12; page 0 and scene 0 are lit, with 0x13 | 12 = 0x1F and 0x03 | 12
  // = 0x0F.
  std::vector<uint32_t> expect;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) expect.push_back(note(r, c, 12));
  for (int c = 0; c < 8; c++) expect.push_back(top(c, c == 0 ? 0x13 | 12 : 12));
  for (int r = 0; r < 8; r++) expect.push_back(note(r, 8, r == 0 ? 0x03 | 12 : 12));
  EXPECT_EQ(sent, expect);
}

// Pages 2 and 7 leave the grid alone and send 8 top-row and 8 scene messages; the other pages
// tested add the 64 pads.
TEST_F(LaunchPad, RedrawsSendEightyOrSixteen) {
  struct {
    int page;
    size_t messages;
  } cases[] = {{0, 80}, {1, 80}, {2, 16}, {3, 80}, {6, 80}, {7, 16}};
  for (const auto& c : cases) {
    page(c.page);
    // A page press only raises the request. The LEDs go out when launchpad_leds_refresh runs,
    // which also takes the request down.
    EXPECT_EQ(launchpad_state.refresh_request.load(), 1);
    sent.clear();
    launchpad_leds_refresh();
    EXPECT_EQ(launchpad_state.refresh_request.load(), 0);
    ASSERT_EQ(sent.size(), c.messages) << "page " << c.page;
    // A redraw starts with the top row, unlike the set-up, so index c.page is the page's own
    // button and index 8 is the first scene button.
    EXPECT_EQ(sent[c.page], top(c.page, launchpad_page_colour[c.page] | 12));
    EXPECT_EQ(sent[8], note(0, 8, launchpad_bright[c.page][0] | 12)) << "the scene row lit";
  }
  press(176, 105, 0);
  EXPECT_EQ(launchpad_state.page.load(), 1) << "a top-row release chooses the page too";
}

TEST_F(LaunchPad, SceneNotesNeedAFullPress) {
  page(3);
  // The page press has raised the request already; without this reset the check below could not
  // tell that the weak press raised none.
  launchpad_state.refresh_request = 0;
  press(144, 72, 100);
  // The scene is kept per page, here under index 3, so changing pages does not mix their scenes.
  EXPECT_EQ(launchpad_state.scene[3].load(), 0);
  EXPECT_EQ(launchpad_state.refresh_request.load(), 0);
  press(144, 72, 127);
  EXPECT_EQ(launchpad_state.scene[3].load(), 4);
  EXPECT_EQ(launchpad_state.refresh_request.load(), 1);
  press(144, 16 * 8 + 3, 127);  // row 8 is off the grid
  press(128, 0, 127);           // note-off
  EXPECT_TRUE(sent.empty());
}

TEST_F(LaunchPad, TheCombosPageLightsPadZeroToTheCount) {
  launchpad_combo_count = 3;
  // The used slots are scattered on purpose: the pads are lit by the count alone, so pads 0 to 3
  // light although slots 4, 9 and 30 are the ones in use.
  for (int i : {4, 9, 30}) combo_slot[i].used = 1;
  page(1);
  sent.clear();
  launchpad_grid_refresh();
  ASSERT_EQ(sent.size(), 64u);
  for (int i = 0; i < 64; i++) EXPECT_EQ(sent[i], note(i / 8, i % 8, i <= 3 ? (0x01 | 12) : 12)) << i;
  scene(1);
  sent.clear();
  launchpad_grid_refresh();
  for (uint32_t m : sent) EXPECT_EQ(m >> 16, 12u) << "the second half holds no combo";
  scene(2);
  sent.clear();
  pad(0, 5);
  EXPECT_TRUE(sent.empty()) << "past the count nothing happens";
  pad(0, 2);
  EXPECT_EQ(sent, (std::vector<uint32_t>{note(0, 2, 0x30 | 12)})) << "the pressed pad lit";
  sent.clear();
  pad(0, 0);
  // Choosing a new pad sends two messages in this order: the old pad falls to 0x10 | 12, then the
  // new one gets 0x30 | 12.
  EXPECT_EQ(sent, (std::vector<uint32_t>{note(0, 2, 0x10 | 12), note(0, 0, 0x30 | 12)})) << "the old pad dims";
}

TEST_F(LaunchPad, SourcePadsRunTheirTargetForTheScenesSlot) {
  target(1, 2, 3, "source,%source%,plasma\n", nullptr);
  // On page 0 a scene stands for both slot and table, as 2 * slot + table: scene 5 is slot 2 with
  // table 1, scene 4 is slot 2 with table 0. Slot 2 is written s3 in the record.
  scene(5);
  pad(2, 3);
  EXPECT_EQ(records_as_text(), (texts{"0|source|s3,plasma|0"})) << "table 1, slot 2";
  // The stored row counts through both tables, 8 * table + row, so row 2 of table 1 is kept as 10.
  EXPECT_EQ(launchpad_state.selection[0][2].row.load(), 8 + 2);
  scene(4);
  sent.clear();
  pad(2, 3);
  EXPECT_TRUE(sent.empty()) << "table 0 has no target there";
}

TEST_F(LaunchPad, RecordsPagesMarkOrPlay) {
  target(4, 0, 0, "mixer,blur,1\n", "state\\a.vxs");
  target(4, 0, 1, "mixer,blur,2\n", "state\\b.vxs");
  page(4);
  scene(1);  // mark mode
  pad(0, 1);
  EXPECT_EQ(launchpad_state.marks[4][0][1].load(), 1);
  EXPECT_TRUE(frame_cleared());
  EXPECT_TRUE(records_as_text().empty()) << "mark mode chooses nothing";
  sent.clear();
  // Two presses set the mark and take it back, so the last message must show the dim colour.
  pad(0, 0);
  pad(0, 0);
  EXPECT_EQ(sent.back(), note(0, 0, launchpad_dim[4][0] | 12)) << "unmarked again";
  scene(0);  // play mode
  // The mark press has already cleared the frame, so it is filled again to prove that the play
  // press clears it too.
  std::fill(frame.begin(), frame.end(), 0xFFFFFFFF);
  pad(0, 0);
  EXPECT_TRUE(frame_cleared());
  EXPECT_EQ(records_as_text(), (texts{"0|mixer|blur,1|0"}));
  sent.clear();
  pad(5, 5);
  EXPECT_TRUE(sent.empty()) << "an empty pad does nothing";
}

TEST_F(LaunchPad, RandomTargetPicksAMarkedOne) {
  target(5, 1, 1, "mixer,blur,5\n", "x");
  target(5, 1, 2, "mixer,blur,6\n", "y");
  launchpad_state.record_count = 2;
  launchpad_random_target();
  EXPECT_TRUE(records_as_text().empty()) << "no marked target";
  // A single mark leaves one possible choice, which makes the random pick predictable: five calls
  // must give five equal records.
  launchpad_state.marks[5][1][2] = 1;
  for (int i = 0; i < 5; i++) launchpad_random_target();
  EXPECT_EQ(records_as_text().size(), 5u);
  for (const std::string& r : records_as_text()) EXPECT_EQ(r, "0|mixer|blur,6|0");
}

TEST_F(LaunchPad, OnlyTheNewerOfTwoMessagesIsHandled) {
  // The mailbox holds one message. Controller 106 would choose page 2, but 107 replaces it before
  // it is handled, so page 3 wins.
  launchpad_event_set(176, 106, 127);
  launchpad_event_set(176, 107, 127);
  launchpad_message();
  EXPECT_EQ(launchpad_state.page.load(), 3);
  launchpad_state.page = 0;
  launchpad_message();
  EXPECT_EQ(launchpad_state.page.load(), 0) << "the mailbox is empty";
}

TEST_F(LaunchPad, RecordAddAndReloadFollowTheSnapshots) {
  write_file("state/one.vxs", "mixer,blur,1\n");
  launchpad_record_add("state/one.vxs");
  EXPECT_EQ(launchpad_state.record_count.load(), 1);
  EXPECT_STREQ(launchpad_state.names[4][0][0], "state/one.vxs");
  EXPECT_EQ(sent.size(), 64u) << "the grid is redrawn";
  sent.clear();
  // A file that cannot be loaded leaves the count as it was and redraws nothing.
  launchpad_record_add("state/none.vxs");
  EXPECT_TRUE(logged("launcher records: error loading target state/none.vxs"));
  EXPECT_EQ(launchpad_state.record_count.load(), 1);
  EXPECT_TRUE(sent.empty());
  write_file("state/one.vxs", "mixer,blur,7\n");
  // The reload finds the cell by the snapshot's name and replaces its text in place.
  launchpad_record_reload("state/one.vxs");
  EXPECT_STREQ(launchpad_state.targets[4][0][0], "mixer,blur,7\n");
}

TEST_F(LaunchPad, TheMainThreadRedrawsWhileTheEngineHandlesPresses) {
  target(4, 0, 0, "nop\n", "a");
  target(0, 1, 1, "nop\n", nullptr);
  std::atomic<bool> stop{false};
  // This thread only redraws on request while the test thread handles presses, so both use the
  // page, the tables and the sink at the same time.
  std::thread main_thread([&] {
    while (!stop)
      if (launchpad_state.refresh_request.load()) launchpad_leds_refresh();
  });
  for (int i = 0; i < 300; i++) {
    page(i % 2 == 0 ? 4 : 0);
    scene(i % 3);
    pad(i % 2 == 0 ? 0 : 1, i % 2 == 0 ? 0 : 1);
  }
  stop = true;
  // The join has to come before sent is read, since until then the other thread may still be
  // adding to it.
  main_thread.join();
  for (uint32_t m : sent) {
    const uint32_t status = m & 0xFF;
    EXPECT_TRUE(status == 144 || status == 176) << "whole messages only";
  }
}

TEST_F(LaunchPad, ShutdownSwitchesEveryLedOff) {
  launchpad_leds_off();
  // Switching off goes nine messages a row, so row r, column c is at index 9 * r + c and the last
  // scene button is at 71. The top row follows at 72 to 79.
  ASSERT_EQ(sent.size(), 80u);
  EXPECT_EQ(sent[0], note(0, 0, 0));
  EXPECT_EQ(sent[8], note(0, 8, 0)) << "the scene column with each row";
  EXPECT_EQ(sent[71], note(7, 8, 0));
  EXPECT_EQ(sent[72], top(0, 0));
  EXPECT_EQ(sent[79], top(7, 0));
}

}  // namespace
