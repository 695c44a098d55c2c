/*
 * Checks the settings store from text line to lookup: how lines are trimmed and split, how flags,
 * numbers and absent keys are answered, what happens at the length and row limits, and which rows
 * the built-in sets add. The tests share the global ini_rows and ini_row_count, so the fixture
 * clears them before and after each test. Log output is caught by a callback that appends to a
 * test's own vector, and that capture has to be taken off before the vector goes away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/log.h"

namespace {

class ConfigStore : public ::testing::Test {
 protected:
  void SetUp() override { ini_clear(); }
  void TearDown() override {
    ini_clear();
    // A failed ASSERT leaves a test early, possibly with the capture still pointing at its local
    // vector; this takes it off in that case too.
    log_set_capture(nullptr, nullptr);
  }
  // The user pointer must be the vector handed to log_set_capture(); the cast has no means of
  // checking it.
  static void capture(const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < ini_row_count; i++) out.push_back(std::string(ini_rows[i].key) + "|" + ini_rows[i].value);
    return out;
  }
};

}  // namespace

TEST_F(ConfigStore, LinesBecomeTrimmedLowercaseRows) {
  // A comment sign counts in the first column alone, so the line with a space before it becomes a
  // row. The first equals sign splits the line, which keeps b=c whole as a value. Trimming removes
  // spaces but not tabs, and a line of spaces still adds an empty row.
  struct Case {
    const char* line;
    const char* row;  // "key|value", or null when nothing is added
  } cases[] = {
      {"#comment", nullptr},
      {";comment", nullptr},
      {"", nullptr},
      {" #comment", "#comment|"},
      {"  Fps_Max  =  60 Hz ", "fps_max|60 hz"},
      {"a=b=c", "a|b=c"},
      {"=value", "|value"},
      {"   ", "|"},
      {"key\t=1", "key\t|1"},
      {"log", "log|"},
  };
  for (const auto& c : cases) {
    ini_clear();
    ini_add_line(c.line);
    if (!c.row) {
      EXPECT_EQ(ini_row_count, 0u) << c.line;
    } else {
      ASSERT_EQ(ini_row_count, 1u) << c.line;
      EXPECT_EQ(rows()[0], c.row) << c.line;
    }
  }
}

TEST_F(ConfigStore, LookupsOfFlagsNumbersAndAbsentKeys) {
  // With fps given twice, the first row wins and lookups return 30.
  for (const char* line : {"log", "fps=30", "fps=60", "big=500", "neg=-5", "word=Hello", "plus=+3"}) ini_add_line(line);
  // A key without a value is present but its flag is 0, and it passes as a number because it holds
  // no non-digit. A sign makes is_number 0 although get_int still reads it. Clamping to 1 to 120
  // turns 500 into 120 and -5 into 1, but an absent key stays -1. Lookups do not lower the key
  // they are given, so LOG is absent.
  struct Case {
    const char* key;
    int has, flag, get_int, is_number, clamped;
    const char* value;
  } cases[] = {
      {"log", 1, 0, 0, 1, 1, ""},
      {"fps", 1, 1, 30, 1, 30, "30"},
      {"big", 1, 1, 500, 1, 120, "500"},
      {"neg", 1, 1, -5, 0, 1, "-5"},
      {"word", 1, 1, 0, 0, 1, "hello"},
      {"plus", 1, 1, 3, 0, 3, "+3"},
      {"absent", 0, 0, -1, 0, -1, ""},
      {"LOG", 0, 0, -1, 0, -1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini_has(c.key), c.has) << c.key;
    EXPECT_EQ(ini_flag(c.key), c.flag) << c.key;
    EXPECT_EQ(ini_get_int(c.key), c.get_int) << c.key;
    EXPECT_EQ(ini_is_number(c.key), c.is_number) << c.key;
    EXPECT_EQ(ini_get_int_clamped(c.key, 1, 120), c.clamped) << c.key;
    // Absent keys give an empty text and not null, so callers can compare the result directly.
    ASSERT_NE(ini_get(c.key), nullptr);
    EXPECT_STREQ(ini_get(c.key), c.value) << c.key;
  }
  EXPECT_EQ(ini_equals("word", "hello"), 1);
  EXPECT_EQ(ini_equals("word", "Hello"), 0);
  // An absent key is not equal to the empty text, even though ini_get() returns one for it.
  EXPECT_EQ(ini_equals("absent", ""), 0);
}

TEST_F(ConfigStore, LongTextsAreCutAndAFullStoreRefusesWithALogLine) {
  std::string key(100, 'K');
  std::string value(100, 'v');
  ini_add_line((key + " = " + value).c_str());
  ASSERT_EQ(ini_row_count, 1u);
  // The 100 characters are cut to 63, and the key is lowered as well.
  EXPECT_EQ(std::string(ini_rows[0].key), std::string(63, 'k'));
  EXPECT_EQ(std::string(ini_rows[0].value), std::string(63, 'v'));
  // Spaces are trimmed before the cut, so padding does not eat the text.
  ini_add_line((std::string(80, ' ') + "padded=" + std::string(80, ' ') + "x").c_str());
  EXPECT_STREQ(ini_rows[1].key, "padded");
  EXPECT_STREQ(ini_rows[1].value, "x");

  ini_clear();
  for (int i = 0; i < INI_MAX_ROWS; i++) ini_add_line(("k" + std::to_string(i) + "=" + std::to_string(i)).c_str());
  ASSERT_EQ(ini_row_count, static_cast<uint32_t>(INI_MAX_ROWS));
  std::vector<std::string> seen;
  log_set_capture(capture, &seen);
  ini_add_line("overflow=1");
  log_set_capture(nullptr, nullptr);
  EXPECT_EQ(ini_row_count, static_cast<uint32_t>(INI_MAX_ROWS));
  EXPECT_EQ(ini_has("overflow"), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("overflow=1"), std::string::npos);
  // A row from the full store still reads back after the refusal.
  EXPECT_EQ(ini_get_int("k261"), 261);
}

TEST_F(ConfigStore, ShowLineSetsByCommandLineChoice) {
  // The choice changes the resolution, which display gets the output and whether gui_windowed is
  // added. The other rows of the tail are the same in the three cases.
  struct Case {
    ini_show_choice choice;
    std::vector<std::string> tail;  // rows from row 6 on
  } cases[] = {
      {{false, false, false},
       {"res_x|1920", "res_y|1080", "render_mth|4", "fps_max|60", "source_geoplay|", "sound_device|1",
        "timeline_music|intruder.mp3", "display_secondary|output"}},
      {{true, false, true},
       {"res_x|1280", "res_y|720", "render_mth|4", "fps_max|60", "source_geoplay|", "sound_device|1",
        "timeline_music|intruder.mp3", "display_primary|output"}},
      {{false, true, false},
       {"res_x|1920", "res_y|1080", "render_mth|4", "fps_max|60", "source_geoplay|", "sound_device|1",
        "timeline_music|intruder.mp3", "display_primary|output", "gui_windowed|"}},
  };
  for (const auto& c : cases) {
    ini_clear();
    EXPECT_EQ(ini_builtin_demo("ignored.ini", c.choice), 0);
    auto got = rows();
    // These six rows come first whatever the choice, and the file name passed in appears in none
    // of them.
    std::vector<std::string> expect = {"log|", "fastquit|", "no_shutdown_logo|", "master_with_fx|", "mmx|",
                                       "replay|envelope.ctl"};
    expect.insert(expect.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(got, expect);
  }
  ini_clear();
  ini_builtin_setup();
  // The order is part of the check, as the whole vectors are compared.
  std::vector<std::string> setup = {"log|",           "master_with_fx|",          "fps_nolimit|",   "mmx|",
                                    "interactive|",   "resolution|800x600",       "render_cores|4", "display_primary|gui",
                                    "display_secondary|output", "source_painter|", "source_copper|", "source_render|",
                                    "tool_painter|",  "replay|welcome.vxs"};
  EXPECT_EQ(rows(), setup);
}

TEST_F(ConfigStore, DumpLogsEveryRow) {
  ini_add_line("a=1");
  ini_add_line("b");
  std::vector<std::string> seen;
  log_set_capture(capture, &seen);
  ini_dump();
  log_set_capture(nullptr, nullptr);
  // A row without a value still gets the space after its key.
  EXPECT_EQ(seen, (std::vector<std::string>{"INI: a 1", "INI: b "}));
}
