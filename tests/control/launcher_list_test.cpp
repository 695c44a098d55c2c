// The launcher list: sections, positions and items into the launch pad's
// cells, records overflowing into the next table, the saved states with and
// without icons, and the count of records targets.
#include "control/launcher_list.h"

#include <gtest/gtest.h>

#include "../core/data_test_folder.h"
#include "control/launchpad.h"
#include "control_test_support.h"

namespace {

// write_file takes these paths with forward slashes and the leading dat folder. The log lines and
// stored names checked below give the same files from vexaline on, with backslashes.
const std::string LIST = "dat/vexaline/launcher/list.txt";
const std::string SOURCES = "dat/vexaline/launcher/sources/";
const std::string RECORDS = "dat/vexaline/launcher/records/";

// A 1 x 1 uncompressed true-colour TGA: an 18-byte header, then 4 bytes for the one 32-bit pixel.
// In the header, 0x28 means 8 alpha bits and the top row first. Width and height are set through
// their low bytes only.
std::string tiny_tga() {
  std::string t(18, '\0');
  t[2] = 2, t[12] = 1, t[14] = 1, t[16] = 32, t[17] = 0x28;
  return t + std::string(4, '\x40');
}

// The launch pad tables are global and outlive a test, so they are emptied before and after each
// one; cells left over would make the counts and the "already taken" checks wrong.
class LauncherList : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    control_state_reset();
    log_set_capture(&DataFolderTest::capture, this);
    launchpad_tables_clear();
  }
  void TearDown() override {
    launchpad_tables_clear();
    control_state_reset();
    DataFolderTest::TearDown();
  }
  // The script text held by table t, row r, column c, or null for an empty cell. The indexes are
  // not checked, so callers must stay within 8 rows and 8 columns.
  static const char* cell(int t, int r, int c) { return launchpad_state.targets[t][r][c]; }
  // Counts the non-null cells of one table, so a full table gives 8 x 8 = 64.
  static int filled(int t) {
    int n = 0;
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) n += cell(t, r, c) ? 1 : 0;
    return n;
  }
  // Builds n identical item lines; items(2, "a.vxs") gives "_ a.vxs\n_ a.vxs\n". One script file
  // can fill many cells, because the list may repeat a name.
  static std::string items(int n, const char* name) {
    std::string s;
    for (int i = 0; i < n; i++) s += std::string("_ ") + name + "\n";
    return s;
  }
};

TEST_F(LauncherList, SourcesFillRowByRowAndFollowLines) {
  // Each file's text ends with its own name, so the text found in a cell tells which file was
  // loaded there.
  for (const char* n : {"a.vxs", "b.vxs", "c.vxs"}) write_file(SOURCES + n, std::string("source,%source%,") + n);
  write_file(LIST,
             "# the sources page\n"
             "$scene,sources\n" +
                 items(8, "a.vxs") +
                 "_ B.vxs\n"
                 "$line, 8\n"
                 "_ c.vxs\n"
                 "_ missing.vxs\n"
                 "_ a.vxs\n"
                 "$line,0\n"
                 "_ a.vxs\n"
                 "$load,whatever\n"
                 "$line,16\n_ a.vxs\n$line,-1\n_ a.vxs\n"
                 "$scene,nowhere\n"
                 "_ c.vxs\n"
                 "$line,5\n"
                 "_" + std::string(130, 'x') + "\n"
                 "_ " + std::string(130, 'y') + "\n"
                 "_\n");
  ASSERT_EQ(launcher_list_load(), 1);
  for (int c = 0; c < 8; c++) EXPECT_NE(cell(0, 0, c), nullptr) << c;
  EXPECT_STREQ(cell(0, 1, 0), "source,%source%,b.vxs") << "the ninth item starts row 1; names are lowercased";
  EXPECT_STREQ(cell(1, 0, 0), "source,%source%,c.vxs") << "line 8 is table 1 row 0";
  EXPECT_TRUE(logged("launcher source: error loading target vexaline\\launcher\\sources\\missing.vxs"));
  EXPECT_STREQ(cell(1, 0, 1), "source,%source%,a.vxs") << "a failed item leaves the cell to the next";
  EXPECT_TRUE(logged("launcher source: assigning vexaline\\launcher\\sources\\a.vxs on already taken target"));
  EXPECT_EQ(filled(0), 9);
  EXPECT_EQ(filled(1), 2) << "lines 16 and -1 drop items; an unknown scene restarts at line 0 (taken)";
  EXPECT_TRUE(logged("launcher source: error loading target vexaline\\launcher\\sources\\" + std::string(130, 'y')))
      << "names over 127 characters are refused";
  EXPECT_TRUE(logged("launcher source: error loading target vexaline\\launcher\\sources\\"))
      << "an item with no space has an empty name";
  EXPECT_EQ(launchpad_state.names[0][0][0], nullptr) << "sources keep no name";
  EXPECT_EQ(launchpad_state.record_count.load(), 0);
}

TEST_F(LauncherList, RecordsOverflowIntoTheNextTable) {
  // The list's 65 records need one cell more than table 4 has. The records3 section starts at
  // table 6 and has no table to spill into, so six of its 70 items are dropped.
  write_file(RECORDS + "r.vxs", "mixer,blur,1\n");
  write_file(LIST, "$scene,records\n" + items(65, "r.vxs") + "$scene,records3\n" + items(70, "r.vxs") +
                       "$scene,samples\n_ kick.wav\n_ snare.wav\n$scene,mixer\n_ fader\n");
  ASSERT_EQ(launcher_list_load(), 1);
  EXPECT_EQ(filled(4), 64);
  EXPECT_EQ(filled(5), 1);
  EXPECT_NE(cell(5, 0, 0), nullptr) << "the 65th record starts table 5 at row 0, column 0";
  EXPECT_STREQ(launchpad_state.names[5][0][0], "vexaline\\launcher\\records\\r.vxs");
  EXPECT_EQ(filled(6), 64) << "records3 stops at 64";
  EXPECT_TRUE(logged("launcher samples: error initializing sample kick.wav"));
  EXPECT_TRUE(logged("launcher samples: error initializing sample snare.wav"));
  // The sample and mixer items must not end up in the tables on either side of the records bank,
  // which spans tables 4 to 6.
  EXPECT_EQ(filled(3) + filled(7), 0);
  // 64 + 1 + 64: the overflowed record counts, the six dropped ones do not.
  EXPECT_EQ(launchpad_state.record_count.load(), 129);
}

TEST_F(LauncherList, RecordsLineEightMeetsRowZeroAgain) {
  write_file(RECORDS + "r.vxs", "x\n");
  write_file(LIST, "$scene,records\n_ r.vxs\n$line,8\n_ r.vxs\n");
  ASSERT_EQ(launcher_list_load(), 1);
  EXPECT_TRUE(logged("launcher records: assigning vexaline\\launcher\\records\\r.vxs on already taken target"));
  EXPECT_EQ(launchpad_state.record_count.load(), 1);
}

TEST_F(LauncherList, StatesFillTheFreeRecordsCellsWithTheirIcons) {
  write_file(RECORDS + "r.vxs", "x\n");
  write_file(LIST, "$scene,records\n_ r.vxs\n");
  // Only a.vxs has a picture beside it. State b must still get its cell and its text, with null
  // icon pixels and a log line about the missing file.
  write_file("mystates/a.vxs", "mixer,blur,1\n");
  write_file("mystates/a.tga", tiny_tga());
  write_file("mystates/b.vxs", "mixer,blur,2\n");
  // The state_dir setting replaces the folder named state, which the later tests use without
  // setting it.
  ini_lines({"launchpad_load_states", "state_dir=mystates"});
  ASSERT_EQ(launcher_list_load(), 1);
  // The list is placed first and holds column 0, so the states start at column 1. The cell keeps
  // the file's text whole, including its line end.
  EXPECT_STREQ(cell(4, 0, 1), "mixer,blur,1\n");
  EXPECT_STREQ(launchpad_state.names[4][0][1], "mystates\\a.vxs");
  EXPECT_EQ(launchpad_state.icons[4][0][1].width, 1);
  EXPECT_STREQ(cell(4, 0, 2), "mixer,blur,2\n");
  EXPECT_EQ(launchpad_state.icons[4][0][2].pixels, nullptr);
  EXPECT_TRUE(logged("presets launcher: error loading icon mystates\\b.tga"));
  EXPECT_EQ(launchpad_state.record_count.load(), 3) << "list records and states both count";
}

TEST_F(LauncherList, AFullRecordsBankTakesNoStates) {
  write_file(RECORDS + "r.vxs", "x\n");
  // 192 is 3 x 64, which fills tables 4, 5 and 6 from a single records section and leaves no free
  // cell for the state below.
  write_file(LIST, "$scene,records\n" + items(192, "r.vxs"));
  write_file("state/a.vxs", "mixer,blur,1\n");
  ini_lines({"launchpad_load_states"});
  ASSERT_EQ(launcher_list_load(), 1);
  EXPECT_EQ(filled(4) + filled(5) + filled(6), 192);
  EXPECT_EQ(launchpad_state.record_count.load(), 192);
  for (int t = 4; t <= 6; t++) EXPECT_NE(launchpad_state.names[t][7][7], nullptr);
  // The last cell still carries the list record's name, so the state did not overwrite it.
  EXPECT_STREQ(launchpad_state.names[6][7][7], "vexaline\\launcher\\records\\r.vxs");
}

TEST_F(LauncherList, StatePathsOverTheLimitAreRefused) {
  // The section is empty on purpose: the list file must exist for states to be loaded at all, and
  // the records cells must be free.
  write_file(LIST, "$scene,records\n");
  const std::string long_name = std::string(250, 'z') + ".vxs";  // state\ + 254 = 260 characters
  write_file("state/" + long_name, "mixer,blur,1\n");
  write_file("state/a.vxs", "mixer,blur,2\n");
  ini_lines({"launchpad_load_states"});
  ASSERT_EQ(launcher_list_load(), 1);
  EXPECT_TRUE(logged("launcher records: error loading target state\\" + long_name));
  EXPECT_STREQ(cell(4, 0, 0), "mixer,blur,2\n");
  // Only one cell is used, so the refused path neither took a cell nor left a gap, and the count
  // below stays at 1.
  EXPECT_EQ(cell(4, 0, 1), nullptr);
  EXPECT_EQ(launchpad_state.record_count.load(), 1);
}

TEST_F(LauncherList, AMissingListLoadsNothing) {
  write_file("state/a.vxs", "mixer,blur,1\n");
  ini_lines({"launchpad_load_states"});
  // Returns 0 where a loaded list returns 1. States are switched on and one is present, yet the
  // records table stays empty, so a missing list stops the load before the states.
  EXPECT_EQ(launcher_list_load(), 0);
  EXPECT_TRUE(logged("launcher list access error"));
  EXPECT_EQ(filled(4), 0);
}

}  // namespace
