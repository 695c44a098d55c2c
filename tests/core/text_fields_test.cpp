/*
 * Checks the small text helpers: cutting a line into fields, turning text into numbers and
 * switches, looking up words in a "|" list, measuring directions and recognising UTF-16. The tests
 * are mostly tables of input and expected output, and the rows carry the edge cases: empty text,
 * absent fields, numbers out of range and names too long for their buffer. Output buffers are
 * filled with junk first where an empty result has to be told from one that was not written. The
 * UTF-16 test also watches the log through a capture callback.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_fields.h"

namespace {

// text_trim_lower works in place, so the literal is copied into a writable buffer first.
std::string trim_lower(const char* text) {
  char buf[256];
  snprintf(buf, sizeof buf, "%s", text);
  text_trim_lower(buf);
  return buf;
}

}  // namespace

// Spaces are the sole characters trimmed: in "a\r " the space goes and the CR stays. The byte C4
// passes unchanged while the X after it is folded, so bytes above ASCII are left alone.
TEST(TextFields, TrimLowerKeepsTabsAndFoldsOnlyAtoZ) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"   ", ""},
      {"", ""},
      {"\tWord", "\tword"},
      {"  MiXeD Case  ", "mixed case"},
      {"\xC4X", "\xC4x"},
      {"a\r ", "a\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_lower(c.in), c.out) << "[" << c.in << "]";
}

TEST(TextFields, CommaFieldsByNumber) {
  using Fn = void (*)(const char*, char*, size_t);
  // Index f holds the function for field f + 1, which lets one row of expected texts drive all
  // five.
  Fn fns[] = {text_field_first, text_field2, text_field3, text_field4, text_field5};
  struct Case {
    const char* line;
    const char* fields[5];
  } cases[] = {
      {"Key , Value,3,4,5,6", {"key", "value", "3", "4", "5"}},
      {"no comma", {"no comma", "", "", "", ""}},
      {"ends,", {"ends", "", "", "", ""}},
      {"a,,c", {"a", "", "c", "", ""}},
      {"", {"", "", "", "", ""}},
  };
  for (const auto& c : cases)
    for (int f = 0; f < 5; f++) {
      char out[TEXT_FIELD_MAX];
      // Without the junk a helper that left the buffer alone for an absent field could pass; the
      // expected "" must really be written.
      memset(out, 'x', sizeof out);
      fns[f](c.line, out, sizeof out);
      EXPECT_STREQ(out, c.fields[f]) << c.line << " field " << f + 1;
    }
}

// Fields are numbered from 0 here and a negative number reads as 0. The trim flag also folds to
// lower case: " Third Field " becomes "third field" with it and stays as it is without. A field
// past the end gives an empty text, not the old buffer content.
TEST(TextFields, GeneralFieldsWithSeparatorAndTrimFlag) {
  struct Case {
    const char* line;
    int n;
    char sep;
    int trim;
    const char* out;
  } cases[] = {
      {"a;b; Third Field ;d", 2, ';', 0, " Third Field "},
      {"a;b; Third Field ;d", 2, ';', 1, "third field"},
      {"a;b;c", 3, ';', 0, ""},
      {"a;b;c", 9, ';', 0, ""},
      {"a;b;", 2, ';', 0, ""},
      {"first;b", 0, ';', 0, "first"},
      {"first;b", -3, ';', 0, "first"},
      {"x;;z", 1, ';', 0, ""},
  };
  for (const auto& c : cases) {
    char out[TEXT_FIELD_MAX] = "stale";
    text_field_nth(c.line, out, c.n, c.sep, c.trim, sizeof out);
    EXPECT_STREQ(out, c.out) << c.line << " n=" << c.n;
  }
}

// A quoted field runs to its closing quote, or to the end of the line if there is none, and the
// quotes are not part of the result. One separator after the closing quote belongs to that field,
// so field 1 of "12 \"My File.TGA\" 7" is the name and field 2 is the 7. The result is folded to
// lower case.
TEST(TextFields, QuotedFieldsKeepSeparatorsInsideQuotes) {
  struct Case {
    const char* line;
    int n;
    const char* out;
  } cases[] = {
      {"12 \"My File.TGA\" 7", 1, "my file.tga"},
      {"12 \"My File.TGA\" 7", 2, "7"},
      {"\"a b\" c", 0, "a b"},
      {"\"a b\"  c", 1, ""},  // a second separator after the quote is an empty field
      {"\"unclosed field", 0, "unclosed field"},
      {"\"unclosed field", 1, ""},
      {"\"x\"", 1, ""},
      {"a b", 5, ""},
  };
  for (const auto& c : cases) {
    char out[TEXT_FIELD_MAX] = "stale";
    text_field_nth_quoted(c.line, out, c.n, ' ', '"', sizeof out);
    EXPECT_STREQ(out, c.out) << c.line << " n=" << c.n;
  }
}

TEST(TextFields, CopiesAreBoundedByTheDestination) {
  std::string line = std::string(500, 'A') + "," + std::string(300, 'b');
  char out[16];
  char guard[8];
  memset(guard, 0x5A, sizeof guard);
  // Both members are char arrays, so tail begins right after buf, and a write of even one byte too
  // many would change its 0x5A filling.
  struct {
    char buf[16];
    char tail[8];
  } box;
  memset(box.tail, 0x5A, sizeof box.tail);
  // The source field has 500 characters; 15 of them and the closing NUL fill the 16 bytes.
  text_field_first(line.c_str(), box.buf, sizeof box.buf);
  EXPECT_EQ(std::string(box.buf), std::string(15, 'a'));
  EXPECT_EQ(memcmp(box.tail, guard, sizeof guard), 0);
  // The second field starts after 501 characters, so the line must be searched beyond the size of
  // the destination.
  text_field2(line.c_str(), box.buf, sizeof box.buf);
  EXPECT_EQ(std::string(box.buf), std::string(15, 'b'));
  // With the trim flag at 0 the letters keep their case, unlike in text_field_first.
  text_field_nth(line.c_str(), box.buf, 0, ',', 0, sizeof box.buf);
  EXPECT_EQ(std::string(box.buf), std::string(15, 'A'));
  std::string quoted = "\"" + std::string(400, 'q') + "\"";
  text_field_nth_quoted(quoted.c_str(), box.buf, 0, ' ', '"', sizeof box.buf);
  EXPECT_EQ(std::string(box.buf), std::string(15, 'q'));
  EXPECT_EQ(memcmp(box.tail, guard, sizeof guard), 0);
  // Leading spaces beyond the capacity do not push the text out.
  std::string spaced = std::string(100, ' ') + "Word";
  text_field_first(spaced.c_str(), out, sizeof out);
  EXPECT_STREQ(out, "word");
}

// Leading white space is skipped and reading stops at the first character that is no digit, so "
// -17xyz" gives -17. Values beyond the int range stick at INT_MAX or INT_MIN instead of wrapping.
TEST(TextValues, DecimalConversionLikeTheCLibraryWithoutOverflow) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"42", 42},        {"  -17xyz", -17}, {"+5", 5},           {"\t\n 9", 9},
      {"abc", 0},        {"", 0},           {"-", 0},            {"2147483647", INT_MAX},
      {"99999999999999999999", INT_MAX},  {"-2147483648", INT_MIN}, {"-99999999999999", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(text_atoi(c.text), c.value) << c.text;
}

TEST(TextValues, IntegerFieldUsesOnly31Characters) {
  EXPECT_EQ(text_field_nth_int("a, 12 ,c", 1, ','), 12);
  EXPECT_EQ(text_field_nth_int("a,b", 5, ','), 0);
  // Thirty zeros and the 1 make 31 characters, so the field is read as 1 and not as 12.
  std::string digits = std::string(30, '0') + "12";  // the 2 is the 32nd character
  EXPECT_EQ(text_field_nth_int(digits.c_str(), 0, ','), 1);
}

TEST(TextValues, IsIntHexAndClamp) {
  // An empty text and a lone minus count as integers here, while a plus sign or a leading space
  // does not, although text_atoi accepts both of those.
  struct IsIntCase {
    const char* text;
    int result;
  } is_int[] = {{"-", 1}, {"", 1}, {"-12", 1}, {"+12", 0}, {"12a", 0}, {" 1", 0}};
  for (const auto& c : is_int) EXPECT_EQ(text_is_int(c.text), c.result) << c.text;

  // The text is folded to upper case in place, hence the "after" column and the writable copy in
  // the loop. More than eight digits give 0. A character that is no hex digit still takes a place
  // worth 0, so "1g" is 1 * 16 + 0 = 0x10.
  struct HexCase {
    const char* text;
    uint32_t value;
    const char* after;
  } hex[] = {
      {"ff", 255, "FF"},
      {"123456789", 0, "123456789"},
      {"", 0, ""},
      {"FFFFFFFF", 0xFFFFFFFFu, "FFFFFFFF"},
      {"1g", 0x10, "1G"},
  };
  for (const auto& c : hex) {
    char buf[32];
    snprintf(buf, sizeof buf, "%s", c.text);
    EXPECT_EQ(text_hex_to_int(buf), c.value) << c.text;
    EXPECT_STREQ(buf, c.after);
  }
  EXPECT_EQ(clamp_int(-5, 0, 10), 0);
  EXPECT_EQ(clamp_int(50, 0, 10), 10);
  EXPECT_EQ(text_to_int_clamped("77", 1, 6), 6);
  EXPECT_EQ(text_to_int_clamped("3", 1, 6), 3);
}

// The three readers treat the same word differently. text_on_off knows "on" and numbers other than
// 0 and takes the rest as off, while text_to_bool answers -1 for what is neither on/1 nor off/0.
// For the selector just "off" gives 0: "0", "-1" and unknown words give 1, pairs such as 34 stay
// whole, and 7, 76 and 77 end at 6.
TEST(TextValues, SwitchWordsAndGeneratorSelector) {
  struct Case {
    const char* text;
    int on_off, to_bool, gen;
  } cases[] = {
      {"on", 1, 1, 1},  {"off", 0, 0, 0}, {"On", 0, -1, 1}, {"2", 1, -1, 2},  {"-1", 1, -1, 1},
      {"0", 0, 0, 1},   {"1", 1, 1, 1},   {"yes", 0, -1, 1}, {"34", 1, -1, 34}, {"76", 1, -1, 6},
      {"77", 1, -1, 6}, {"12", 1, -1, 12}, {"56", 1, -1, 56}, {"7", 1, -1, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_on_off(c.text), c.on_off) << c.text;
    EXPECT_EQ(text_to_bool(c.text), c.to_bool) << c.text;
    EXPECT_EQ(gen_select_parse(c.text), c.gen) << c.text;
  }
}

TEST(TextChoices, IndexByNumberOrByName) {
  // The positions are add 0, sub 1, mul 2, an empty entry 3 and late 4. The empty one can neither
  // be chosen by number nor passed by a search for a name.
  const char* list = " Add | Sub |Mul||late";
  struct Case {
    const char* value;
    uint8_t before;
    int result;
    uint8_t after;
  } cases[] = {
      {"1", 9, 1, 1},      // a number selects its entry
      {"5", 9, 0, 9},      // past the end: nothing stored
      {"3", 9, 0, 9},      // an empty entry is not stored
      {"", 9, 1, 0},       // empty text reads as 0
      {"sub", 9, 1, 1},    // names compare trimmed and lowercased
      {"mul", 9, 1, 2},
      {"late", 9, 0, 9},   // the search ends at the empty entry
      {"Sub", 9, 0, 9},    // the value itself is not lowercased
      {"nothing", 9, 0, 9},
      {"99999999999", 9, 0, 9},
  };
  for (const auto& c : cases) {
    // Starts from the "before" value so that a failed lookup can be seen to leave the variable
    // alone.
    uint8_t out = c.before;
    EXPECT_EQ(choice_index(&out, c.value, list), c.result) << c.value;
    EXPECT_EQ(out, c.after) << c.value;
  }
  uint8_t out = 7;
  EXPECT_EQ(choice_index(&out, "b", "a|b"), 1);
  EXPECT_EQ(out, 1);
  // A number the list has no position for may still be one of its words.
  EXPECT_EQ(choice_index(&out, "16", "8|8_interpol|8_smooth|16"), 1);
  EXPECT_EQ(out, 3);
  EXPECT_EQ(choice_index(&out, "8", "8|8_interpol|8_smooth|16"), 1);
  EXPECT_EQ(out, 0);
}

// A name is followed by a comma even when the index is past the end and the entry is empty. With a
// null name the comma is left out as well.
TEST(TextChoices, ChoiceTextWritesNameAndEntry) {
  struct Case {
    const char* name;
    int index;
    const char* out;
  } cases[] = {
      {"mode", 1, "mode,sub"},
      {"mode", 7, "mode,"},
      {nullptr, 0, "add"},
      {nullptr, 7, ""},
  };
  for (const auto& c : cases) {
    char out[TEXT_FIELD_MAX];
    choice_text(out, c.name, c.index, " ADD | Sub ", sizeof out);
    EXPECT_STREQ(out, c.out);
  }
  // Entries are cut at 63 characters; the output at its capacity.
  std::string long_list = std::string(100, 'x') + "|y";
  char out[TEXT_FIELD_MAX];
  choice_text(out, nullptr, 0, long_list.c_str(), sizeof out);
  EXPECT_EQ(std::string(out), std::string(63, 'x'));
  char small[8];
  // Seven characters and the NUL fill the 8 bytes: "name," takes five, which leaves two for the
  // entry.
  choice_text(small, "name", 0, long_list.c_str(), sizeof small);
  EXPECT_STREQ(small, "name,xx");
  uint8_t idx = 5;
  std::string long_entry_list = "a|" + std::string(100, 'z');
  // The list entry is cut to 63 characters before the comparison, so the full 100 no longer match
  // it, while a value of exactly 63 does.
  EXPECT_EQ(choice_index(&idx, std::string(100, 'z').c_str(), long_entry_list.c_str()), 0);
  EXPECT_EQ(choice_index(&idx, std::string(63, 'z').c_str(), long_entry_list.c_str()), 1);
  EXPECT_EQ(idx, 1);
}

// Angles grow clockwise on the screen, as y points down. Straight right gives the last step, 511
// or 1023, and not 0. A vector without length gives 256 on one scale and 0 on the other. For (10,
// 5) the exact angle is 0.4636 / 6.2832 * 512 = 37.8, which is cut to 37.
TEST(TextDirections, AnglesIn512And1024Steps) {
  struct Case {
    int x1, y1, x2, y2;
    int a512, a1024;
  } cases[] = {
      {5, 5, 5, 5, 256, 0},        // zero length
      {0, 0, 10, 0, 511, 1023},    // right
      {0, 0, 0, 10, 129, 257},     // down
      {0, 0, 0, -10, 383, 767},    // up
      {0, 0, -10, 0, 256, 512},    // left
      {0, 0, 10, 5, 37, 74},       // down-right: atan(0.5) = 0.4636
      {0, 0, -10, 5, 219, 438},    // down-left
      {0, 0, -10, -5, 293, 586},   // up-left
      {0, 0, 10, -5, 474, 949},    // up-right
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vector_angle_512(c.x1, c.y1, c.x2, c.y2), c.a512) << c.x2 << "," << c.y2;
    EXPECT_EQ(vector_angle_1024(c.x1, c.y1, c.x2, c.y2), c.a1024) << c.x2 << "," << c.y2;
  }
}

namespace {
// The callback reaches its vector through this pointer instead of the user argument, and drops
// messages while it is null.
std::vector<std::string>* utf16_seen = nullptr;
void utf16_capture(const char* text, void*) {
  if (utf16_seen) utf16_seen->push_back(text);
}
}  // namespace

TEST(TextMarks, AUtf16TextIsNamedOnceAndAnyOtherPassesInSilence) {
  const struct {
    const char* bytes;
    // The size is given apart from the bytes because the texts contain NULs, at which a string
    // length would stop.
    size_t size;
    const char* mark;  // null: not UTF-16
  } cases[] = {
      {"\xFF\xFEr\0e\0", 6, "UTF-16 LE"},
      {"\xFE\xFF\0r\0e", 6, "UTF-16 BE"},
      // Without a mark: a NUL beside every character of the first line.
      {"r\0e\0", 4, "UTF-16 LE"},
      {"\0r\0e", 4, "UTF-16 BE"},
      {"a\0\r\0\n\0\x01\x02\x03", 9, "UTF-16 LE"},  // a one-character line; what follows is not judged
      {"\0a\0\n", 4, "UTF-16 BE"},
      {"\xE9\0t\0\xE9\0", 6, "UTF-16 LE"},  // Latin-1 letters
      {"\xEF\xBB\xBFreplay", 9, nullptr},  // UTF-8's mark is stepped over, not refused
      {"replay", 6, nullptr},
      {"a\r\n", 3, nullptr},        // a one-character line of 8-bit text
      {"a\0", 2, nullptr},           // one character beside a NUL says nothing
      {"fps\0max=1\n", 11, nullptr},  // a NUL inside an 8-bit line
      {"r\0e\0xy\n\0", 8, nullptr},  // the pattern breaks before the line ends
      {"\x01\0\x02\0", 4, nullptr},  // control bytes: binary, not text
      {"\0\0\x02\0\0\0", 6, nullptr},
      {"\n\0\n\0", 4, nullptr},      // nothing but line ends
      {"\xFF", 1, nullptr},  // too short to hold a mark
      {"", 0, nullptr},
  };
  std::vector<std::string> seen;
  utf16_seen = &seen;
  log_set_capture(utf16_capture, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bytes, c.size));
    seen.clear();
    const char* mark = text_utf16_mark(c.bytes, c.size);
    EXPECT_STREQ(mark ? mark : "", c.mark ? c.mark : "");
    // Repeats the decision of text_utf16_mark and logs the file name when it refuses. Both calls
    // come before the count below, so together they may write one line and no more.
    EXPECT_EQ(text_utf16_refused(c.bytes, c.size, "show.ctl"), c.mark != nullptr);
    if (c.mark) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_NE(seen[0].find("show.ctl: saved as UTF-16; save it as UTF-8"), std::string::npos) << seen[0];
    } else {
      EXPECT_TRUE(seen.empty());
    }
  }
  log_set_capture(nullptr, nullptr);
  // seen is about to go out of scope, so the pointer must not outlive it.
  utf16_seen = nullptr;
}
