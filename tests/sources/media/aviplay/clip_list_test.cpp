/*
 * Feeds single lines of the clip list to the parser and checks the records, the bank counters and
 * the state that places clips automatically. A line gives bank, key, file and options; an accepted
 * one is appended to clips[] and raises clip_count, a refused one leaves the table as it was. With
 * "_ _" the parser picks bank and key itself, from into_bank or, when that is -1, by searching
 * from bank_free. The files named must exist, but they need not be real clips, since nothing here
 * opens them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sources/media/aviplay/clip_table_fixture.h"

namespace {

class ClipListTest : public ClipTableTest {
 protected:
  void SetUp() override {
    ClipTableTest::SetUp();
    for (const char* f : {"intro.avi", "a.avi", "b.avi", "c.avi", "my clip.avi", "noext"}) dummy_file(f);
  }
};

// What one line should produce. Refused lines carry null strings, so the test must stop before it
// compares them.
struct line_case {
  const char* line;
  int clips_added;
  int bank;
  char key;
  const char* file;
  const char* thumb;
  const char* name;
};

TEST_F(ClipListTest, LinesGiveTheirRecords) {
  // Keys are stored in upper case. A second space leaves the key empty, which gives a record with
  // a bank but no file. Text that is no number counts as bank 0, while 100 and -1 fall outside
  // 0..99 and are refused.
  const line_case cases[] = {
      {"3 q intro.avi noloop name=opener", 1, 3, 'Q', "dat\\aviplay\\intro.avi", "dat\\aviplay\\intro.tga", "opener"},
      {"3 q intro.avi", 1, 3, 'Q', "dat\\aviplay\\intro.avi", "dat\\aviplay\\intro.tga", "intro"},
      {"3  q intro.avi", 1, 3, 0, "", "", ""},
      {"5", 1, 5, 0, "", "", ""},
      {"abc", 1, 0, 0, "", "", ""},
      {"", 0, 0, 0, "", "", ""},
      {"3 - intro.avi", 1, 3, '-', "dat\\aviplay\\intro.avi", "dat\\aviplay\\intro.tga", "intro"},
      {"3 1 intro.avi", 1, 3, '1', "dat\\aviplay\\intro.avi", "dat\\aviplay\\intro.tga", "intro"},
      {"2 w \"my clip.avi\" pingpong", 1, 2, 'W', "dat\\aviplay\\my clip.avi", "dat\\aviplay\\my clip.tga",
       "my clip"},
      {"4 e noext", 1, 4, 'E', "dat\\aviplay\\noext", "dat\\aviplay\\noext.tga", "n"},
      {"3 q missing.avi", 0, 0, 0, nullptr, nullptr, nullptr},
      {"100 q intro.avi", 0, 0, 0, nullptr, nullptr, nullptr},
      {"-1 q intro.avi", 0, 0, 0, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Starting from an empty table makes clips[0] the record of the current line.
    reset_table();
    add(c.line);
    // This case is checked on its own and does not read the row's clips_added.
    if (c.line[0] == 0) {
      // An empty line (from the "load" parameter line) is an empty clip in bank 0.
      ASSERT_EQ(clip_count, 1);
      EXPECT_EQ(clips[0].bank, 0);
      EXPECT_EQ(clips[0].key, 0);
      continue;
    }
    ASSERT_EQ(clip_count, c.clips_added);
    if (!c.clips_added) continue;
    const avi_clip& r = clips[0];
    EXPECT_EQ(r.bank, c.bank);
    EXPECT_EQ(r.key, static_cast<uint8_t>(c.key));
    EXPECT_STREQ(r.file, c.file);
    EXPECT_STREQ(r.thumb_file, c.thumb);
    EXPECT_STREQ(r.name, c.name);
    // Only records with a file count towards their bank: "5" adds a record in bank 5 but leaves
    // that bank's counter at 0.
    EXPECT_EQ(bank_counts[c.bank], r.file[0] ? 1 : 0);
  }
}

TEST_F(ClipListTest, OptionsSetTheirFields) {
  // Times become milliseconds, so 1 min 30.5 s is 90500. The MIDI note is read as hexadecimal.
  add("3 q intro.avi start_frame=25 end_frame=100 group=drums start_time=00:01:30.500 midi=3f");
  add("3 w intro.avi noloop pingpong preload nostretch zoom_all deinterlace direct_stream even_field");
  // Of even_field and odd_field the later word wins, which the next line checks the other way
  // round. A relative sound path gets the clip folder in front, a path with a drive letter stays
  // as it is.
  add("3 e intro.avi odd_field even_field sound=music\\loop.wav next=b prev=a xname=z");
  add("3 r intro.avi even_field odd_field sound=c:\\s.wav end_time=00:00:01.000");
  // Hexadecimal 80 is 128, one above the highest MIDI note, and the single digit 7 is not taken
  // either.
  add("3 t intro.avi start_frame=-5 end_time=-00:00:01.000 start_time=1:2 midi=80 midi=7");
  ASSERT_EQ(clip_count, 5);
  EXPECT_EQ(clips[0].start_frame, 25);
  EXPECT_EQ(clips[0].end_frame, 100);
  EXPECT_STREQ(clips[0].group, "drums");
  EXPECT_EQ(clips[0].start_time, 90500);
  EXPECT_EQ(clips[0].midi_note, 0x3f);
  EXPECT_EQ(clips[0].loop, 1);
  const avi_clip& f = clips[1];
  EXPECT_EQ(f.loop, 0);
  EXPECT_EQ(f.pingpong + f.preload + f.nostretch + f.zoom_all + f.deinterlace + f.direct_stream + f.even_field, 7);
  EXPECT_EQ(clips[2].even_field, 1);
  EXPECT_STREQ(clips[2].sound, "dat\\aviplay\\music\\loop.wav");
  EXPECT_EQ(clips[2].has_sound, 1);
  EXPECT_STREQ(clips[2].next, "b");
  EXPECT_STREQ(clips[2].prev, "a");
  EXPECT_STREQ(clips[2].name, "z");  // a word holding a valued keyword anywhere sets it
  EXPECT_EQ(clips[3].even_field, 0);
  EXPECT_STREQ(clips[3].sound, "c:\\s.wav");
  EXPECT_EQ(clips[3].end_time, 1000);
  // Negative frames and times, malformed times and out-of-range MIDI notes stay unset.
  EXPECT_EQ(clips[4].start_frame, -1);
  EXPECT_EQ(clips[4].end_time, -1);
  EXPECT_EQ(clips[4].start_time, -1);
  EXPECT_EQ(clips[4].midi_note, -1);
}

TEST_F(ClipListTest, OverlongWordsAreCutOrRefused) {
  // Names of 60 characters are cut to 31, and the line itself is still accepted.
  const std::string long_name(60, 'n');
  add("3 q intro.avi name=" + long_name + " group=" + long_name + " next=" + long_name + " prev=" + long_name);
  ASSERT_EQ(clip_count, 1);
  EXPECT_EQ(strlen(clips[0].name), 31u);
  EXPECT_EQ(strlen(clips[0].group), 31u);
  EXPECT_EQ(strlen(clips[0].next), 31u);
  EXPECT_EQ(strlen(clips[0].prev), 31u);
  // A path over 127 characters refuses the line; nothing is written past a field.
  const std::string deep(120, 'd');
  // The file is created so that only its length can refuse the line: 12 characters of folder, 120
  // of name and 4 of extension make 136.
  dummy_file(deep + ".avi");
  add("3 w " + deep + ".avi");
  add("3 e intro.avi sound=" + std::string(200, 's'));
  add("3 r " + std::string(590, 'x'));
  EXPECT_EQ(clip_count, 1);
  EXPECT_EQ(bank_counts[3], 1);
}

TEST_F(ClipListTest, AutomaticLinesFillBanks) {
  // into_bank takes the number mod 100; below 1 counts as 0.
  add("into_bank=107");
  EXPECT_EQ(into_bank, 7);
  for (const char* f : {"a.avi", "b.avi", "c.avi"}) add(std::string("_ _ ") + f);
  ASSERT_EQ(clip_count, 3);
  EXPECT_EQ(clips[0].bank, 7);
  EXPECT_EQ(std::string() + char(clips[0].key) + char(clips[1].key) + char(clips[2].key), "QWE");
  add("into_bank=-3");
  EXPECT_EQ(into_bank, 0);
  // A missing file keeps its bank and key free for the next line.
  add("_ _ missing.avi");
  EXPECT_TRUE(logged("AVIPLAY: aviplay\\missing.avi does not exists!"));
  add("_ _ a.avi");
  EXPECT_EQ(clips[3].bank, 0);
  EXPECT_EQ(clips[3].key, 'Q');

  // bank_free searches from its bank for one with room.
  reset_table();
  // 26 clips fill a bank, one for each letter key. With banks 2 and 3 full, the search from 2 ends
  // at bank 4.
  bank_counts[2] = bank_counts[3] = 26;
  add("bank_free=2");
  EXPECT_EQ(into_bank, -1);
  EXPECT_EQ(bank_free, 2);
  add("_ _ a.avi");
  ASSERT_EQ(clip_count, 1);
  EXPECT_EQ(clips[0].bank, 4);
  EXPECT_EQ(clips[0].key, 'Q');
  // A bank_free outside 0..99 is refused.
  add("bank_free=250");
  EXPECT_EQ(bank_free, 2);
  // No bank with room: the automatic line adds nothing, silently.
  for (auto& n : bank_counts) n = 26;
  // The message about the missing file is still in the log and would fail the check for silence.
  logged_.clear();
  add("_ _ b.avi");
  EXPECT_EQ(clip_count, 1);
  EXPECT_TRUE(logged_.empty());
}

TEST_F(ClipListTest, FullIntoBankBankGetsKeyQ) {
  add("into_bank=5");
  // The 26th line takes the last letter, M. The 27th finds no free key, yet into_bank does not
  // move on to another bank, so it shares Q and the counter goes to 27.
  for (int i = 0; i < 27; ++i) add("_ _ a.avi");
  ASSERT_EQ(clip_count, 27);
  EXPECT_EQ(clips[25].key, 'M');
  EXPECT_EQ(clips[26].key, 'Q');
  EXPECT_EQ(clips[26].bank, 5);
  EXPECT_EQ(bank_counts[5], 27);
}

TEST_F(ClipListTest, NameOverrideReplacesTheLastPart) {
  std::filesystem::create_directories("dat/aviplay/sub");
  write_file("dat/aviplay/sub/x1.avi", "x");
  // Called directly because add passes no override. The second argument stands in for "*.avi", and
  // the folder part of the line is kept.
  aviplay_list_line("1 q sub\\*.avi", "x1.avi", bank_keys);
  ASSERT_EQ(clip_count, 1);
  EXPECT_STREQ(clips[0].file, "dat\\aviplay\\sub\\x1.avi");
  EXPECT_STREQ(clips[0].name, "x1");
}

TEST(ClipListHash, MatchesKnownValues) {
  uint32_t h = 0;
  avi_list_hash(&h, "abc", 3);
  EXPECT_EQ(h, 0x03F51077u);
  // The running value is carried in h, so hashing "ab" and then "c" must equal hashing "abc" at
  // once.
  uint32_t split = 0;
  avi_list_hash(&split, "ab", 2);
  avi_list_hash(&split, "c", 1);
  EXPECT_EQ(split, h);
  uint32_t other = 0;
  avi_list_hash(&other, "abd", 3);
  EXPECT_NE(other, h);
}

}  // namespace
