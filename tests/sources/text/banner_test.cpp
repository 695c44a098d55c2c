/*
 * Drives the banner source through banner_dispatch the way a host does and checks the parsed rows,
 * key handling, saved lines and drawn pixels. Each test writes its texts first, then start()
 * writes the list, runs startup and defaults, and copies banner_static into the fixture's block.
 * After that, load, key, render and save each build a fresh source_ctx around that same block.
 * What carries over between commands is therefore the block, the module's own tables and
 * engine_now, which the tests set by hand.
 */
#include "sources/text/banner.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/data_test_folder.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
#include "picture/truetype_text.h"

namespace {

// Copied in SetUp with copy_file, which throws when the source is absent, so these tests need this
// font installed at this path.
const char* const font_file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// FNV-style hash over bytes. n counts pixels, hence n * 4, and the unsigned product is meant to
// wrap at 64 bits.
uint64_t fnv(const uint32_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n * 4; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

class BannerTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    gfxlib_init();
    ft_init();
    banner_reset();
    frame_width = 160;
    frame_height = 120;
    // 120 visible rows, one spare row and a final guard word: 160 * 121 + 1 = 19361 words.
    frame.assign(size_t(160) * 121 + 1, 0);
    frame.back() = 0xDEADBEEFu;
    engine_now = 0;
    std::filesystem::create_directories("dat/banner");
    std::filesystem::copy_file(font_file, "dat/banner/sans.ttf");
  }
  void TearDown() override {
    banner_reset();
    DataFolderTest::TearDown();
  }
  // Returns the failed flag of startup alone, since defaults gets its own context. 0 means the
  // list was read.
  uint8_t start(const std::string& list) {
    write_file("dat/banner/list.txt", list);
    source_ctx ctx{};
    banner_dispatch(cmd_startup, &ctx);
    source_ctx d{};
    banner_dispatch(cmd_defaults, &d);
    block = banner_static;
    return ctx.failed;
  }
  void load(const std::string& line) {
    source_ctx ctx{};
    ctx.slot_buffer = &block;
    ctx.line = line.c_str();
    banner_dispatch(cmd_load, &ctx);
  }
  void key(uint8_t k, uint8_t ctrl = 0) {
    input_record ev{};
    ev.kind = INPUT_KEY_DOWN;
    ev.key = k;
    ev.ctrl = ctrl;
    source_ctx ctx{};
    ctx.event = &ev;
    ctx.slot_buffer = &block;
    banner_dispatch(cmd_input, &ctx);
  }
  // Hashes only the visible pixels, leaving out the spare row and the guard. The buffer is not
  // cleared here between calls.
  uint64_t render() {
    uint32_t* f = frame.data();
    source_ctx ctx{};
    ctx.slot_buffer = &block;
    ctx.frame = &f;
    banner_dispatch(cmd_render, &ctx);
    EXPECT_EQ(frame.back(), 0xDEADBEEFu);
    return fnv(frame.data(), size_t(frame_width) * frame_height);
  }
  // Static because line_writer is a plain function pointer and cannot carry the fixture; save()
  // empties it first so calls don't mix.
  static std::vector<std::string> saved;
  static void writer(const char* line) { saved.push_back(line); }
  std::vector<std::string> save() {
    saved.clear();
    source_ctx ctx{};
    ctx.slot_buffer = &block;
    ctx.line_writer = writer;
    banner_dispatch(cmd_save, &ctx);
    return saved;
  }
  int lit() const {
    int n = 0;
    for (int i = 0; i < frame_width * frame_height; ++i) n += (frame[i] & 0xFFFFFF) != 0;
    return n;
  }
  banner_params block{};
  std::vector<uint32_t> frame;
};
std::vector<std::string> BannerTest::saved;

TEST_F(BannerTest, ListLinesMakeRows) {
  write_file("dat/banner/a.txt", "hello world");
  // The explicit length 6 keeps the embedded zero bytes, which would otherwise end the string.
  // Less the 2-byte mark, that leaves the length of 4 expected below.
  write_file("dat/banner/u.txt", std::string("\xFF\xFEh\0i\0", 6));
  ASSERT_EQ(start("; comment\n"
                  "a a.txt name=first font=sans.ttf size=20 spacing=1.0 shift=1.2\n"
                  "\n"
                  "b  a.txt name=never\n"
                  "A A.TXT NAME=Second FONT=sans.ttf SIZE=40=2\n"
                  "u u.txt unicode font=sans.ttf size=12 name=" +
                  std::string(60, 'n') + "\n"),
            0);
  // Six lines give five rows, because the comment line adds none.
  ASSERT_EQ(banner_count, 5);
  const banner_entry& a = banner_entries[0];
  EXPECT_EQ(a.key, 'A');
  EXPECT_STREQ(a.text_path, "banner\\a.txt");
  EXPECT_STREQ(a.name, "first");
  EXPECT_STREQ(a.font, "banner\\sans.ttf");
  EXPECT_EQ(a.size, 20);
  EXPECT_FLOAT_EQ(a.spacing, 1.0f);
  EXPECT_FLOAT_EQ(a.shift, 1.2f);
  EXPECT_EQ(a.present, 1);
  EXPECT_EQ(a.length, 11);
  // The blank line takes a row of its own.
  EXPECT_EQ(banner_entries[1].present, 0);
  // Two spaces end the line: no text file.
  EXPECT_EQ(banner_entries[2].present, 0);
  EXPECT_EQ(banner_entries[2].text_path[0], 0);
  // This row got no spacing or shift, so these are the defaults.
  EXPECT_FLOAT_EQ(banner_entries[2].spacing, 1.1f);
  EXPECT_FLOAT_EQ(banner_entries[2].shift, 1.6f);
  // Lower-cased; "size=40=2" reads 40.
  EXPECT_STREQ(banner_entries[3].name, "second");
  EXPECT_EQ(banner_entries[3].size, 40);
  // Unicode: the mark is not counted; the long name is cut to 31.
  EXPECT_EQ(banner_entries[4].unicode, 1);
  EXPECT_EQ(banner_entries[4].length, 4);
  EXPECT_EQ(std::string(banner_entries[4].name), std::string(31, 'n'));
}

TEST_F(BannerTest, MissingListFailsStartAndHostileLinesAreRefused) {
  // Calls startup directly, because start() would create the very list that has to be missing.
  source_ctx ctx{};
  banner_dispatch(cmd_startup, &ctx);
  EXPECT_EQ(ctx.failed, 1);
  EXPECT_TRUE(logged("Banner: error load dat\\banner\\list.txt"));
  logged_.clear();
  std::string long_path = "a " + std::string(2000, 'x') + ".txt size=10\n";
  std::string long_font = "b a.txt font=" + std::string(124, 'f') + " size=10\n";
  write_file("dat/banner/a.txt", "x");
  ASSERT_EQ(start(long_path + long_font), 0);
  // The over-long line comes in pieces; the path that does not fit is refused.
  EXPECT_TRUE(logged("Banner: text file name too long, refused"));
  bool font_refused = logged("Banner: font name too long, refused");
  EXPECT_TRUE(font_refused);
  for (int i = 0; i < banner_count; ++i) EXPECT_LT(strlen(banner_entries[i].text_path), 128u);
  // "load" lines that climb out of the data root are refused.
  int before = banner_count;
  load("load,x ../../etc/passwd size=10");
  load("load,x /etc/passwd size=10");
  EXPECT_EQ(banner_count, before);
  EXPECT_TRUE(logged("Banner: load x ../../etc/passwd size=10 refused"));
  load("load,x a.txt name=loaded size=10 font=sans.ttf");
  // An accepted line is appended, so the new row's index is the old count.
  EXPECT_EQ(banner_count, before + 1);
  EXPECT_EQ(banner_entries[before].present, 1);
}

TEST_F(BannerTest, KeysSelectShowAndHide) {
  write_file("dat/banner/a.txt", "first");
  write_file("dat/banner/b.txt", "second");
  ASSERT_EQ(start("x missing.txt name=gone size=10\n"
                  "x a.txt name=one font=sans.ttf size=16\n"
                  "x b.txt name=two font=sans.ttf size=16\n"),
            0);
  key('X');
  EXPECT_EQ(block.entry, 1);  // the first present row with that key
  EXPECT_EQ(block.state, 0);
  EXPECT_EQ(block.time_show, 5000);
  render();
  EXPECT_EQ(lit(), 0);
  key('S');
  EXPECT_EQ(block.state, 1);
  // The show began at time 0 and lasts 5000, so at 6000 the whole text is out.
  engine_now = 6000;
  render();
  EXPECT_GT(lit(), 0);
  key('X', 1);  // Ctrl: no selection, S/H still count
  EXPECT_EQ(block.state, 1);
  key('H');
  EXPECT_EQ(block.state, 2);
  // Saved lines name the row; without a row the name is empty.
  EXPECT_EQ(save(), (std::vector<std::string>{"banner,one", "time_show,5000", "show"}));
  block.entry = -1;
  EXPECT_EQ(save(), (std::vector<std::string>{"banner,", "time_show,5000", "show"}));
  // Lines: "banner" selects by name and restores the placement.
  load("pos_x,10");
  load("pos_y,-20");
  EXPECT_EQ(block.pos_y, -20);
  // Selecting a banner resets pos_x from 10 to -1, so position lines must follow the banner line
  // to have an effect.
  load("banner,two");
  EXPECT_EQ(block.entry, 2);
  EXPECT_EQ(block.pos_x, -1);
  load("banner,nobody");
  EXPECT_EQ(block.entry, 2);
  // Values above 9999999 are clamped, not refused.
  load("time_show,99999999");
  EXPECT_EQ(block.time_show, 9999999);
  load("banner,");  // the empty name saved without a row selects nothing
  EXPECT_EQ(block.entry, 2);
}

// The wanted values fit 1 + (length - 1) * elapsed / time_show, rounded down: 1 + 10 * 2500 / 5000
// = 6. A negative elapsed time still gives 1, a zero show time gives everything and an empty text
// gives 0. The last case multiplies to about 2 * 10^16, far beyond 32 bits.
TEST(BannerReveal, CountsBytesOverTheShowTime) {
  struct reveal_case {
    int32_t length, elapsed, time_show, want;
  } cases[] = {
      {11, 2500, 5000, 6}, {11, 0, 5000, 1}, {11, 5000, 5000, 11}, {11, 123, 0, 11},
      {11, -50, 5000, 1},  {0, 10, 5000, 0}, {2000000000, 9999998, 9999999, 1999999799},
  };
  for (const auto& c : cases)
    EXPECT_EQ(banner_reveal_count(c.length, c.elapsed, c.time_show), c.want) << c.length << " " << c.elapsed;
}

TEST_F(BannerTest, SizeZeroDrawsNothingWithOneLogLine) {
  write_file("dat/banner/a.txt", "text");
  ASSERT_EQ(start("a a.txt name=z font=sans.ttf\n"), 0);
  // Logged while the list is read, before any key selects the row.
  EXPECT_TRUE(logged("Banner: banner\\a.txt has no size, not drawn"));
  key('A');
  key('S');
  render();
  EXPECT_EQ(lit(), 0);
}

TEST_F(BannerTest, GoldenRevealAndOddSizes) {
  write_file("dat/banner/a.txt", "hello\nnight sky");
  ASSERT_EQ(start("a a.txt name=one font=sans.ttf size=18\n"), 0);
  load("banner,one");
  load("time_show,4000");
  load("show");
  std::vector<uint64_t> h;
  // By the reveal rule above, 15 bytes over 4000 ms give 1, 4, 8 and 15 bytes at these times. The
  // hashes are compared with each other, not with stored values.
  for (int t : {0, 1000, 2000, 4000}) {
    engine_now = t;
    h.push_back(render());
  }
  EXPECT_NE(h[0], h[1]);
  EXPECT_NE(h[2], h[3]);
  // A wider banner than the frame is clipped on both sides.
  const int sizes[][2] = {{8, 8}, {1, 1}, {3, 200}};
  // The clock stays at 4000, so the full text is drawn each time. The check here is the guard test
  // inside render(); at 1x1 the buffer is just one pixel, one spare and the guard.
  for (const auto& s : sizes) {
    frame_width = s[0];
    frame_height = s[1];
    frame.assign(size_t(s[0]) * (s[1] + 1) + 1, 0);
    frame.back() = 0xDEADBEEFu;
    render();
  }
}

}  // namespace
