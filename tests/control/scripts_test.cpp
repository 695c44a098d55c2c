// Script text: line forms, split parts, constants, file reading and writing.
#include <sys/stat.h>

#include "../core/data_test_folder.h"
#include "../picture/picture_test_util.h"
#include "control_test_support.h"
#include "core/data_pack.h"
#include "core/pack_writer.h"
#include "support/utf16_text.h"

namespace {

// Parsing files records into a list shared by the whole process, with the constants and
// script_time_base beside it, so the control state is reset on both sides of each test. The tests
// read results back through records_as_text.
class ScriptLines : public testing::Test {
 protected:
  log_lines log;
  void SetUp() override { control_state_reset(); }
  void TearDown() override { control_state_reset(); }
  // One line through script_line_parse from time t; returns its result.
  int parse(const std::string& text, int32_t* t, int split = 0) {
    // script_line_parse takes a writable buffer, so it gets a copy and the caller's text stays as
    // it was.
    std::string line = text;
    return script_line_parse(t, line.data(), split);
  }
};

// A time counts only when a comma follows it directly: "00:00:01.000" alone, or with a space
// before the comma, is filed as a command at the current time. Comments and empty lines file
// nothing, yet still return 1.
TEST_F(ScriptLines, LineFormsGiveTheirTimesCommandsAndValues) {
  struct Case {
    const char* line;
    int32_t start;
    int32_t base;
    const char* record;  // "time|command|value|done", or "" for none
    int32_t after;
  } cases[] = {
      {"00:00:01.500,source,down,plasma", 0, -1, "1500|source|down,plasma|0", 1500},
      {"00:00:01.500,source,down,plasma", 0, 10000, "11500|source|down,plasma|0", 11500},
      {"00:00:01.000", 7, -1, "7|00:00:01.000|-|0", 7},
      {"00:00:01.000 ,mixer,x", 7, -1, "7|00:00:01.000|mixer,x|0", 7},
      {"+250,fader,cross", 1000, -1, "1250|fader|cross|0", 1250},
      {"+-200,end", 1000, -1, "800|end|-|0", 800},
      {"+250", 1000, -1, "1250||-|0", 1250},
      {"Source,Down,Plasma", 3, -1, "3|source|down,plasma|0", 3},
      {"  log , a;b ", 3, -1, "3|log| a;b|0", 3},
      {"# comment", 3, -1, "", 3},
      {"; comment", 3, -1, "", 3},
      {"", 3, -1, "", 3},
  };
  for (const Case& c : cases) {
    records_clear();
    // With -1 a written time is taken as it stands; with 10000 it is moved, so 1500 becomes 11500.
    // It is set for each case, or the second case's base would reach the later ones.
    script_time_base = c.base;
    int32_t t = c.start;
    EXPECT_EQ(parse(c.line, &t), 1) << c.line;
    EXPECT_EQ(t, c.after) << c.line;
    // An empty expectation means an empty list, not a list holding one empty text.
    texts want = c.record[0] ? texts{c.record} : texts{};
    EXPECT_EQ(records_as_text(), want) << c.line;
  }
}

TEST_F(ScriptLines, ConstantsMoveRelativeTimesAndTheFirstDefinitionCounts) {
  define_add("beat", 500);
  // This second value is ignored: the next line moves from 1000 to 1500, by 500 and not by 900.
  define_add("beat", 900);
  int32_t t = 1000;
  parse("+$beat,nop", &t);
  EXPECT_EQ(t, 1500);
  // The minus sign stands before the "$" and negates the constant: 1500 - 500 = 1000.
  parse("+-$beat,end", &t);
  EXPECT_EQ(t, 1000);
  parse("+beat,nop", &t);  // without its "$" a name reads 0
  EXPECT_EQ(t, 1000);
  EXPECT_EQ(define_value("-$beat"), -500);
  EXPECT_EQ(define_value_clamped("$beat", 0, 100), 100);
  EXPECT_TRUE(define_exists("$beat"));
  std::string long_name(80, 'n');
  define_add(long_name.c_str(), 7);
  // The "$" is not part of the 62 characters, so the cut name is found by "$" and its first 62
  // letters.
  EXPECT_EQ(define_value(("$" + long_name.substr(0, 62)).c_str()), 7);
  EXPECT_EQ(log.count("WARNING ($define) >> name over 62 characters cut: " + long_name), 1);
}

TEST_F(ScriptLines, SplitModeReadsPartsUntilAnEmptyPartOrEof) {
  int32_t t = 100;
  // The time carries from part to part: the first is filed at 100, the second at 100 + 500 = 600.
  // t keeps 600 for the parses below.
  EXPECT_EQ(parse("source,down,plasma;+500,end", &t, 1), 1);
  EXPECT_EQ(records_as_text(), (texts{"100|source|down,plasma|0", "600|end|-|0"}));
  records_clear();
  // The empty part ends the line, so b is not filed, but the result is still 1; only an EOF part
  // gives 0.
  EXPECT_EQ(parse("a;;b", &t, 1), 1);
  EXPECT_EQ(records_as_text(), (texts{"600|a|-|0"}));
  records_clear();
  EXPECT_EQ(parse("a;EOF;b", &t, 1), 0);
  EXPECT_EQ(records_as_text(), (texts{"600|a|-|0"}));
  EXPECT_EQ(parse("eof", &t), 0);
}

TEST_F(ScriptLines, TimeTexts) {
  EXPECT_TRUE(time_text_check("00:00:01.000"));
  EXPECT_FALSE(time_text_check("00:00:01.00"));
  // 1 h is 3600000, 2 min are 120000 and 3.456 s are 3456, which add up to 3723456.
  EXPECT_EQ(time_text_to_ms("01:02:03.456"), 3723456);
  char text[32];
  ms_to_time_text(text, 3723456);
  EXPECT_STREQ(text, "01:02:03.456");
  // 360000000 / 3600000 is 100 hours: the hours field grows to three digits instead of wrapping.
  ms_to_time_text(text, 360000000);
  EXPECT_STREQ(text, "100:00:00.000");
}

TEST_F(ScriptLines, FileTextStopsAtEofAndKeepsLongLinesWhole) {
  std::string value(1100, 'v');
  // Both line endings are mixed on purpose. Lines without a time keep the last one, 1000 + 500 =
  // 1500, and the nop after EOF must not be filed.
  schedule_text("00:00:01.000,mixer,cross_fade,128\r\n+500,blur,3\nlog\nlog," + value + "\nEOF\nnop\n");
  texts got = records_as_text();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "1000|mixer|cross_fade,128|0");
  EXPECT_EQ(got[1], "1500|blur|3|0");
  EXPECT_EQ(got[2], "1500|log|-|0");
  // A line over the limit is cut, never split into a second command.
  EXPECT_EQ(got[3], "1500|log|" + value.substr(0, SCRIPT_LINE_MAX - 4) + "|0");
  EXPECT_EQ(log.count("WARNING (script) >> line over 1023 characters cut in test"), 1);
}

// These tests work on real files, so the data folder is set up first and taken down last, around
// the control state. Log lines go to the fixture, where logged() searches them.
class ScriptFiles : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    control_state_reset();
    log_set_capture(&DataFolderTest::capture, this);
  }
  void TearDown() override {
    control_state_reset();
    DataFolderTest::TearDown();
  }
};

TEST_F(ScriptFiles, SavedBytesEndInEofWithModeOwnerOnlyAndASecondSaveIsNumbered) {
  // The done flag is not saved: this record, filed as done, is written in the same form as the two
  // that are not.
  record_event(1000, "mixer", "cross_fade,128", 1);
  record_event(1500, "blur", "3", 0);
  record_event(1500, "log", nullptr, 0);
  records_save("rec.vxs");
  const std::string bytes = "00:00:01.000,mixer,cross_fade,128\r\n00:00:01.500,blur,3\r\n00:00:01.500,log\r\nEOF";
  EXPECT_EQ(read_whole("dat/rec.vxs"), bytes);
  struct stat st;
  ASSERT_EQ(stat("dat/rec.vxs", &st), 0);
  // The mask drops the file type bits, leaving read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  records_save("rec.vxs");
  EXPECT_EQ(read_whole("dat/rec001.vxs"), bytes);
  EXPECT_EQ(read_whole("dat/rec.vxs"), bytes);
}

// A record list that does not fit (past a file-size limit) leaves no cut
// script to replay later: the file made goes, and the log says so.
TEST_F(ScriptFiles, ASaveThatDoesNotFitLeavesNoFile) {
  // Each line takes 35 bytes, so forty need 1400, well past the limit of 256 set below.
  for (int i = 0; i < 40; ++i) record_event(1000 * i, "mixer", "cross_fade,128", 1);
  {
    picture_test::FileSizeLimit limit(256);
    records_save("rec.vxs");
  }
  EXPECT_FALSE(std::filesystem::exists("dat/rec.vxs"));
  EXPECT_TRUE(logged("error saving records to rec.vxs"));
  // The failed save left the record list whole and the name free, so this one writes rec.vxs
  // itself and not a numbered copy.
  records_save("rec.vxs");
  EXPECT_EQ(read_whole("dat/rec.vxs").substr(read_whole("dat/rec.vxs").size() - 3), "EOF");
}

TEST_F(ScriptFiles, ASavedListReadsBackWithDefinesLongValuesAndDerivedComments) {
  write_file("dat/show.vxs", "$define,beat,250\r\n+$beat,nop\r\n00:00:02.000,log,a;b,c\r\n");
  ASSERT_EQ(records_load("show.vxs"), 1);
  EXPECT_EQ(records_as_text(), (texts{"0|$define|beat,250|1", "250|nop|-|0", "2000|log|a;b,c|0"}));
  std::string value(300, 'x');
  record_event(3000, "log", value.c_str(), 1);
  // Records filed while this flag is set are saved as "#" comments, so the end at 3500 is in the
  // file but missing from the list read back. It must be cleared again before the next record.
  record_filing_context.derived = 1;
  record_event(3500, "end", nullptr, 0);
  record_filing_context.derived = 0;
  // A time before zero is read back as 0, ahead of the $define line.
  record_event(-20, "early", nullptr, 0);
  records_save("back.vxs");
  // Without this the old constant would still answer, and the check for 250 below would not show
  // that the saved $define line restored it.
  defines_clear();
  ASSERT_EQ(records_load("back.vxs"), 1);
  EXPECT_EQ(records_as_text(), (texts{"0|early|-|0", "0|$define|beat,250|1", "250|nop|-|0", "2000|log|a;b,c|0",
                                      "3000|log|" + value + "|0"}));
  EXPECT_EQ(define_value("$beat"), 250);
  EXPECT_NE(read_whole("dat/back.vxs").find("#00:00:03.500,end\r\n"), std::string::npos);
}

// A performer's own copy of a packed script, under dat/, is the one read; the
// pack's copy serves while there is none.
TEST_F(ScriptFiles, AScriptUnderDatComesBeforeThePacksCopy) {
  write_file("src/show.ctl", "00:00:01.000,log,packed\r\n");
  std::string error;
  ASSERT_TRUE(pack_write_folder("src", "vexaline.dat", &error)) << error;
  ASSERT_EQ(datapack_open(""), 0);
  ASSERT_EQ(records_load("Show.ctl"), 1);
  EXPECT_EQ(records_as_text(), (texts{"1000|log|packed|0"}));
  // The pack stays open, so only the order of lookup can change the result.
  write_file("dat/show.ctl", "00:00:02.000,log,mine\r\n");
  ASSERT_EQ(records_load("Show.ctl"), 1);
  EXPECT_EQ(records_as_text(), (texts{"2000|log|mine|0"}));
  datapack_close();
}

// A replay or preset saved as UTF-16, with its byte-order mark or without,
// would read as no commands at all: it is refused as unreadable, with one
// line that names it and its encoding, from dat/ as from the pack, read as
// the replay script or inserted, and a show that runs it again adds no
// second line.
TEST_F(ScriptFiles, AScriptSavedAsUtf16IsNamedOnceAndNotRun) {
  const std::string script = "00:00:01.000,log,x\r\nEOF\r\n";
  for (bool inserted : {false, true}) {
    for (bool packed : {false, true}) {
      for (bool big_endian : {false, true}) {
        for (bool mark : {true, false}) {
          SCOPED_TRACE(std::string(inserted ? "inserted " : "replay ") + (packed ? "pack " : "dat/ ") +
                       (big_endian ? "BE" : "LE") + (mark ? " with its mark" : " without a mark"));
          control_state_reset();
          logged_.clear();
          // The name is the same in all sixteen combinations, and a script left under dat/ would
          // be read before the pack's copy.
          std::filesystem::remove_all("dat");
          std::filesystem::remove_all("src");
          std::filesystem::remove("vexaline.dat");
          datapack_close();
          write_file(packed ? "src/show.ctl" : "dat/show.ctl", utf16_text(script, big_endian, mark));
          if (packed) {
            std::string error;
            ASSERT_TRUE(pack_write_folder("src", "vexaline.dat", &error)) << error;
            ASSERT_EQ(datapack_open(""), 0);
          }
          // This gives the replay case a list to lose: a refused script must leave it empty, not
          // keep the old records.
          if (!inserted) record_event(1, "x", nullptr, 0);
          for (int run = 0; run < 2; run++) {
            if (inserted) {
              records_clear();
              record_event(0, "insert", "Show.ctl", 0);
              // The insert is marked done although it files nothing, so a refused script is not
              // tried again by the same record.
              records_replay(0, trigger_record_callback, record_execute);
              EXPECT_EQ(records_as_text(), (texts{"0|insert|Show.ctl|1"}));
            } else {
              EXPECT_EQ(records_load("Show.ctl"), 0);
              EXPECT_EQ(records_count(), 0);
            }
          }
          int named = 0;
          for (const auto& line : logged_) named += line.find("saved as UTF-16") != std::string::npos;
          EXPECT_EQ(named, 1);
          // The executor's fields come lowercased.
          EXPECT_TRUE(logged(std::string("WARNING (file) >> ") + (inserted ? "show.ctl" : "Show.ctl") +
                             ": saved as UTF-16; save it as UTF-8 (UTF-16 " + (big_endian ? "BE)" : "LE)")));
          if (!inserted) {
            EXPECT_TRUE(logged("ERROR (replay) >> can't read Show.ctl"));
          }
        }
      }
    }
  }
  datapack_close();
  // The same script in UTF-8, with or without its mark, runs.
  for (const char* mark : {"", "\xEF\xBB\xBF"}) {
    // The mark has to be skipped on reading, or its three bytes would stand before the time and
    // the line would not be filed at 1000.
    write_file("dat/show.ctl", mark + script);
    ASSERT_EQ(records_load("show.ctl"), 1);
    EXPECT_EQ(records_as_text(), (texts{"1000|log|x|0"}));
  }
}

TEST_F(ScriptFiles, AnUnreadableReplayScriptIsLoggedAndEmptiesTheList) {
  record_event(1, "x", nullptr, 0);
  EXPECT_EQ(records_load("missing.vxs"), 0);
  EXPECT_EQ(records_count(), 0);
  EXPECT_TRUE(logged("ERROR (replay) >> can't read missing.vxs"));
  // A path that climbs out of the data folder also gives 0, but with a log line of its own.
  EXPECT_EQ(records_load("../outside.vxs"), 0);
  EXPECT_TRUE(logged("data path refused: ../outside.vxs"));
}

}  // namespace
