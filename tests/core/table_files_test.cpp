/*
 * Exercises the table reader and writer on short texts held in memory and on files in a scratch
 * folder. A column array ties the fields of a line to variables, so loading a row writes straight
 * into the bound record, which the tests then compare with expected text. A table is opened,
 * loaded until the call returns 0, and closed; saving works the other way, with a callback that
 * binds the columns to the row about to be written. Log lines are captured into a vector, because
 * dropped lines and files that cannot be opened are reported there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/log.h"
#include "core/table_files.h"
#include "support/temp_folder.h"
#include "support/utf16_text.h"

namespace {

// The user pointer must be the vector given to log_set_capture. The text is copied into a
// std::string, so the logger may reuse its buffer afterwards.
void capture(const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }

// A table with one column of each stored type, bound to one row record.
struct row_record {
  char key;
  char name[8];
  int32_t number;
  uint8_t byte;
  char file[32];
};

class TableFile : public ::testing::Test {
 protected:
  row_record rec{};
  // The value pointers lead into rec, so a parsed line changes the fixture's own record. The
  // ignored column has no variable but still uses up a field, which is why the test lines carry an
  // "x" before the file name.
  confman_column columns[7] = {
      {CONFMAN_KEY, "key", &rec.key, 0, 0, 0},
      {CONFMAN_TEXT, "name", rec.name, 0, 0, sizeof rec.name},
      {CONFMAN_NUMBER, "number", &rec.number, 0, 0, 0},
      {CONFMAN_BYTE, "byte", &rec.byte, 0, 0, 0},
      {CONFMAN_IGNORED, "skip", nullptr, 0, 0, 0},
      {CONFMAN_FILE, "file", rec.file, 0, 0, sizeof rec.file},
      {CONFMAN_END, nullptr, nullptr, 0, 0, 0},
  };
  // The 4 is the row limit that the five-line case in RowsCommentsAndLineEnds runs into.
  confman_table table{"TEST", "", "test.txt", nullptr, 4, 0, 0, nullptr, 0, {}};
  std::vector<std::string> logged;

  void SetUp() override { log_set_capture(capture, &logged); }
  // The capture holds a pointer to the member logged, so it has to be detached before the fixture
  // is destroyed.
  void TearDown() override {
    confman_close(&table);
    log_set_capture(nullptr, nullptr);
  }

  std::string text_of_record() const {
    std::ostringstream s;
    s << rec.key << "|" << rec.name << "|" << rec.number << "|" << int(rec.byte) << "|" << rec.file;
    return s.str();
  }

  // Loads all rows of a text and returns each as one string. The record starts with marker values
  // and is not reset between rows, so a column that a later short row does not reach would show
  // the value of the row before it.
  std::vector<std::string> rows(const std::string& content) {
    rec = row_record{'-', "old", 99, 99, "old"};
    EXPECT_EQ(confman_open_memory(&table, reinterpret_cast<const uint8_t*>(content.data()),
                                  static_cast<int32_t>(content.size())),
              1);
    std::vector<std::string> out;
    while (confman_load(&table, columns)) out.push_back(text_of_record());
    return out;
  }
};

}  // namespace

// A line starting with # or ; ends the table instead of being skipped: the row after "# header" is
// not returned, nor is row d after ";end". The expected strings also show that keys come back in
// upper case and names in lower case.
TEST_F(TableFile, RowsCommentsAndLineEnds) {
  struct Case {
    const char* content;
    std::vector<std::string> rows;
  } cases[] = {
      {"# header\nk a 1 2 x f\n", {}},
      {"a n1 1 1 x f1\r\nb n2 2 2 x f2\nc n3 3 3 x f3\n;end\nd n4 4 4 x f4\n",
       {"A|n1|1|1|f1", "B|n2|2|2|f2", "C|n3|3|3|f3"}},
      {"a N1 10 20 x File.TGA", {"A|n1|10|20|file.tga"}},  // last line without a line feed
      {"a n1 1 1 x f1\n\n\r\nb n2 2 2 x f2\n", {"A|n1|1|1|f1", "B|n2|2|2|f2"}},  // empty lines skipped
      {"a b 1 1 x f\nb b 1 1 x f\nc b 1 1 x f\nd b 1 1 x f\ne b 1 1 x f\n",
       {"A|b|1|1|f", "B|b|1|1|f", "C|b|1|1|f", "D|b|1|1|f"}},  // four rows at most
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(c.content), c.rows) << c.content;
}

// A line is taken whole or not at all. In "a n word 1 x f" the key and the name are good, yet the
// record keeps its old values because the number is not one. The key must be a single letter, so
// both "ab" and "1" are refused. A blank line is refused too, but without a log line.
TEST_F(TableFile, FieldsThatDoNotFitDropTheLineWithALogLine) {
  struct Case {
    const char* line;
    const char* record;  // after the line, starting from the "-|old" record
    bool logs;
  } cases[] = {
      {"a n 1 0 x f", "A|n|1|0|f", false},
      {"a n 1 256 x f", "-|old|99|99|old", true},  // low 8 bits 0 and no leading 0
      {"a n word 1 x f", "-|old|99|99|old", true},
      {"a n -5 1 x f", "A|n|-5|1|f", false},
      {"a n 0 1 x f", "A|n|0|1|f", false},
      {"ab n 1 1 x f", "-|old|99|99|old", true},
      {"1 n 1 1 x f", "-|old|99|99|old", true},
      {"a 12345678 1 1 x f", "-|old|99|99|old", true},  // text of capacity 8 holds 7
      {"a 1234567 1 1 x f", "A|1234567|1|1|f", false},
      {"a n 1 1 x \"My Pics\\Big File.tga\"", "A|n|1|1|my pics\\big file.tga", false},
      {"a n 1 1 x fffffffffffffffffffffffffffffff", "A|n|1|1|fffffffffffffffffffffffffffffff", false},  // a file name of 31 fits 32 bytes
      {"a n 1 1 x ffffffffffffffffffffffffffffffff", "-|old|99|99|old", true},
      {"a n 7", "A|n|7|99|old", false},  // a short line keeps the columns it does not reach
      {" a n 1 1 x f", "-|old|99|99|old", true},  // a leading space leaves no first field
      {"   ", "-|old|99|99|old", false},
  };
  for (const auto& c : cases) {
    // Each case needs the marker values back, otherwise the columns stored by an accepted line
    // would hide whether the next line was dropped.
    rec = row_record{'-', "old", 99, 99, "old"};
    logged.clear();
    int taken = confman_parse_row(c.line, columns);
    EXPECT_EQ(text_of_record(), c.record) << c.line;
    EXPECT_EQ(taken, c.record[0] == '-' ? 0 : 1) << c.line;  // "-" marks the untouched record
    EXPECT_EQ(logged.size(), c.logs ? 1u : 0u) << c.line;
  }
  // A dropped line between two good ones is not returned as a row.
  EXPECT_EQ(rows("a n 1 1 x f\nb n 2 256 x g\nc n 3 3 x h\n"),
            (std::vector<std::string>{"A|n|1|1|f", "C|n|3|3|h"}));
}

// The first column ends at the first space even inside quotes, which gives "first with its opening
// quote. The second column counts quoted names as single fields, so it gets the whole second name
// and not the rest of the first.
TEST_F(TableFile, QuotedFileNameIsWholeOnlyAfterTheFirstColumn) {
  char file1[260] = "";
  char file2[260] = "";
  confman_column two_files[] = {
      {CONFMAN_FILE, "file1", file1, 0, 0, sizeof file1},
      {CONFMAN_FILE, "file2", file2, 0, 0, sizeof file2},
      {CONFMAN_END, nullptr, nullptr, 0, 0, 0},
  };
  EXPECT_EQ(confman_parse_row("\"first file.tga\" \"Second File.tga\"", two_files), 1);
  EXPECT_STREQ(file1, "\"first");
  EXPECT_STREQ(file2, "second file.tga");
}

// The first line has 10 + 1100 = 1110 characters. Its tail must not come back as a row of its own,
// so row B is the sole result and one log line covers the whole drop.
TEST_F(TableFile, LinesBeyond1023CharactersAreDroppedWhole) {
  std::string content = "a n 1 1 x " + std::string(1100, 'f') + "\nb n 2 2 x g\n";
  EXPECT_EQ(rows(content), (std::vector<std::string>{"B|n|2|2|g"}));
  ASSERT_EQ(logged.size(), 1u);
}

// With limits 1..100 the numbers 500 and -5 become 100 and 1; with 10..20 the bytes 3 and 200
// become 10 and 20. A column whose min and max are both 0 is not clamped, which is how -5 survives
// in the earlier field test.
TEST_F(TableFile, ClampingWhenMinAndMaxDiffer) {
  columns[2].min = 1;
  columns[2].max = 100;
  columns[3].min = 10;
  columns[3].max = 20;
  EXPECT_EQ(rows("a n 500 3 x f\na n -5 200 x f\n"),
            (std::vector<std::string>{"A|n|100|10|f", "A|n|1|20|f"}));
}

namespace {

// A fresh folder per test, the working directory while it runs.
class TableFileOnDisk : public ::testing::Test {
 protected:
  std::string old_cwd;
  std::string dir;
  std::vector<std::string> logged;

  // The tables are opened and saved by relative path, so the working directory decides which files
  // they touch. The configuration is shared by the whole program and is emptied here and in
  // TearDown, so that a line such as list_file= does not reach another test.
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd = cwd;
    const std::string tmpl = temp_folder_make("vexaline_table_");
    ASSERT_FALSE(tmpl.empty());
    dir = tmpl;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(mkdir("dat", 0700), 0);
    ini_clear();
    log_set_capture(capture, &logged);
  }
  void TearDown() override {
    log_set_capture(nullptr, nullptr);
    ini_clear();
    // Leave the folder before removing it, as it is still the working directory here.
    EXPECT_EQ(chdir(old_cwd.c_str()), 0);
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  // Binary mode keeps the CR LF pairs visible to the comparison. A file that cannot be opened
  // reads as an empty string.
  static std::string read_all(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

struct timeline_entry {
  char preset[128];
  int32_t time;
  uint8_t xfade;
  int32_t xfade_time;
  char xfade_type[16];
  uint8_t active;
};

timeline_entry timeline[2] = {
    {"intro", 0, 1, 2000, "cross", 1},
    {"drop", 64000, 0, 500, "blow", 0},
};
// The target for loading is kept apart from the rows that are saved, so a read that stored nothing
// could not pass by finding the saved values still in place.
timeline_entry bound;
// The capacities 128 and 16 repeat the array sizes in timeline_entry and have to change with them.
confman_column timeline_columns[] = {
    {CONFMAN_TEXT, "preset", bound.preset, 0, 0, 128},
    {CONFMAN_NUMBER, "time", &bound.time, 0, 0, 0},
    {CONFMAN_BYTE, "xfade", &bound.xfade, 0, 0, 0},
    {CONFMAN_NUMBER, "xfade_time", &bound.xfade_time, 0, 0, 0},
    {CONFMAN_TEXT, "xfade_type", bound.xfade_type, 0, 0, 16},
    {CONFMAN_BYTE, "active", &bound.active, 0, 0, 0},
    {CONFMAN_END, nullptr, nullptr, 0, 0, 0},
};
// The indices follow the order of timeline_columns; a column inserted there shifts them. The end
// marker at index 6 has no variable to bind.
void point_at(timeline_entry& e) {
  timeline_columns[0].value = e.preset;
  timeline_columns[1].value = &e.time;
  timeline_columns[2].value = &e.xfade;
  timeline_columns[3].value = &e.xfade_time;
  timeline_columns[4].value = e.xfade_type;
  timeline_columns[5].value = &e.active;
}
// Passed to confman_save, which hands it a row number so that the columns point at that row when
// it is written.
void point_at_row(int row) { point_at(timeline[row]); }
// Needed before a load that follows a save: the columns would still point into timeline, and
// loading would overwrite the rows that other tests save.
void point_at_bound() { point_at(bound); }

}  // namespace

// The table names a bare "timeline.ctd", yet the file appears under dat, with fields parted by one
// space and lines ended by CR LF.
TEST_F(TableFileOnDisk, SavedTimelineIsWrittenUnderDatAndReadBackFirst) {
  confman_table table{"TIMELINE", "", "timeline.ctd", nullptr, 1024, 0, 0, nullptr, 0, {}};
  confman_save(&table, timeline_columns, 2, point_at_row);
  EXPECT_EQ(read_all("dat/timeline.ctd"), "intro 0 1 2000 cross 1\r\ndrop 64000 0 500 blow 0\r\n");

  point_at_bound();
  ASSERT_EQ(confman_open(&table), 1);
  std::vector<std::string> got;
  while (confman_load(&table, timeline_columns))
    got.push_back(std::string(bound.preset) + "/" + std::to_string(bound.time) + "/" + std::to_string(bound.xfade) +
                  "/" + std::to_string(bound.xfade_time) + "/" + bound.xfade_type + "/" + std::to_string(bound.active));
  confman_close(&table);
  EXPECT_EQ(got, (std::vector<std::string>{"intro/0/1/2000/cross/1", "drop/64000/0/500/blow/0"}));
  EXPECT_EQ(table.buffer, nullptr);

  // Saving again replaces the file rather than adding a numbered one.
  confman_save(&table, timeline_columns, 1, point_at_row);
  // The second row of the first save must be gone, so the file is cut to the new content and not
  // just overwritten from the start.
  EXPECT_EQ(read_all("dat/timeline.ctd"), "intro 0 1 2000 cross 1\r\n");
}

TEST_F(TableFileOnDisk, ConfiguredFileFallsBackToTheDefault) {
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the table is opened.
  std::ofstream("dat/default.txt") << "z zed\n";
  char key = 0;
  char name[16] = "";
  confman_column cols[] = {
      {CONFMAN_KEY, "key", &key, 0, 0, 0},
      {CONFMAN_FILE, "file1", name, 0, 0, sizeof name},
      {CONFMAN_END, nullptr, nullptr, 0, 0, 0},
  };
  confman_table table{"LIST", "", "default.txt", "list_file", 8, 0, 0, nullptr, 0, {}};
  ini_add_line("list_file=missing.txt");
  ASSERT_EQ(confman_open(&table), 1);
  bool found = false;
  // Other log lines may come before or after, so the message is searched for and not expected at a
  // fixed position.
  for (const auto& line : logged) found |= line == "LIST: can't open config: missing.txt defined by 'list_file'";
  EXPECT_TRUE(found);
  ASSERT_EQ(confman_load(&table, cols), 1);
  EXPECT_EQ(key, 'Z');
  EXPECT_STREQ(name, "zed");
  confman_close(&table);

  ini_clear();
  ini_add_line("list_file=default.txt");
  // The default no longer exists, so a successful open can come from the configured name alone.
  table.file = "absent.txt";
  logged.clear();
  ASSERT_EQ(confman_open(&table), 1);  // the configured name is found
  confman_close(&table);

  // The list_file line is still set and names a file that exists. The open fails all the same,
  // because without a key the table does not look it up.
  table.key = nullptr;
  logged.clear();
  EXPECT_EQ(confman_open(&table), 0);
  found = false;
  for (const auto& line : logged) found |= line == "LIST: can't open default config: absent.txt";
  EXPECT_TRUE(found);
}

// A timeline saved as UTF-16 (with its mark or without) would give no rows
// and, in silence, a black show: it is named once and read as a table that
// cannot be opened.
TEST_F(TableFileOnDisk, ATimelineSavedAsUtf16IsNamedAndReadsAsNoFile) {
  for (int kind = 0; kind < 4; ++kind) {
    // Bit 0 picks the byte order and kinds 0 and 1 carry the mark: 0 is LE with it, 1 BE with it,
    // 2 LE without, 3 BE without.
    const bool big_endian = kind & 1, mark = kind < 2;
    SCOPED_TRACE(std::string(big_endian ? "BE" : "LE") + (mark ? " with its mark" : " without a mark"));
    std::ofstream("dat/timeline.ctd", std::ios::binary)
        << utf16_text("intro 0 1 2000 cross 1\r\n", big_endian, mark);
    confman_table table{"TIMELINE", "", "timeline.ctd", nullptr, 1024, 0, 0, nullptr, 0, {}};
    logged.clear();
    point_at_bound();
    EXPECT_EQ(confman_open(&table), 0);
    confman_close(&table);
    int named = 0;
    for (const auto& line : logged) named += line.find("saved as UTF-16") != std::string::npos;
    EXPECT_EQ(named, 1);
    const std::string want = std::string("WARNING (file) >> dat/timeline.ctd: saved as UTF-16; save it as UTF-8 ") +
                             (big_endian ? "(UTF-16 BE)" : "(UTF-16 LE)");
    EXPECT_NE(std::find(logged.begin(), logged.end(), want), logged.end()) << want;
  }
}

// The folder is not created beforehand, so the file cannot be written. The message names the table
// and the file, but not the folder.
TEST_F(TableFileOnDisk, SaveFailureIsLogged) {
  confman_table table{"TIMELINE", "no_such_folder\\", "timeline.ctd", nullptr, 1024, 0, 0, nullptr, 0, {}};
  confman_save(&table, timeline_columns, 2, point_at_row);
  // The save may have left the columns pointing into timeline, so they are bound to the spare
  // record again.
  point_at_bound();
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back(), "confman: error saving config TIMELINE to file timeline.ctd");
}

// Reads the list in the source tree, so a row added to that list needs a matching entry in the
// expected vector. The table's folder is relative, hence the change to the source directory and
// back.
TEST(TableFileData, ShaderListReadsItsRows) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(VEXALINE_SOURCE_DIR), 0);
  char key = 0;
  char file1[260] = "";
  confman_column cols[] = {
      {CONFMAN_KEY, "key", &key, 0, 0, 0},
      {CONFMAN_FILE, "file1", file1, 0, 0, sizeof file1},
      {CONFMAN_END, nullptr, nullptr, 0, 0, 0},
  };
  confman_table table{"SHADERS", "vexaline\\shaders\\", "list.txt", nullptr, 26, 0, 0, nullptr, 0, {}};
  ASSERT_EQ(confman_open(&table), 1);
  std::vector<std::string> got;
  while (confman_load(&table, cols)) got.push_back(std::string(1, key) + " " + file1);
  confman_close(&table);
  EXPECT_EQ(chdir(cwd), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"I invert.frag", "S scanlines.frag"}));
}
