#include "sources/picture/slider_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/data_pack.h"
#include "engine/engine_clock.h"
#include "gui/gui_state.h"
#include "sources/picture/slider_banks.h"
#include "sources/picture/slider_panel.h"
#include "sources/picture/slider_render.h"
#include "slide_fixture.h"

namespace {

constexpr int ROW_Q = 10 + ('Q' - 'A');
constexpr int ROW_E = 10 + ('E' - 'A');

uint32_t colour_of(int i) { return 0xFF000000u | (0x102030u * static_cast<uint32_t>(i + 1)); }

class SliderTest : public SlideFixture {
 protected:
  void SetUp() override {
    SlideFixture::SetUp();
    use(slider_dispatch);
  }
  void TearDown() override {
    for (int s = 0; s < SLOT_COUNT; ++s)
      if (slot_buffer(s)) command(s, cmd_release);
    SlideFixture::TearDown();
  }
  // A bank folder of n flat frame-size pictures, picture i in colour_of(i).
  void bank_folder(const std::string& folder, int n, int w = 0, int h = 0) {
    std::string list;
    for (int i = 0; i < n; ++i) {
      const std::string name = "p" + std::to_string(i) + ".tga";
      flat_tga("slider\\" + folder + "\\" + name, w ? w : frame_width, h ? h : frame_height, colour_of(i));
      list += name + "\n";
    }
    dat_text("slider/" + folder + "/list.txt", list);
  }
  slider_params& p(int slot) { return block<slider_params>(slot); }
  // Start-up, then slot 0 on bank `row` at time t.
  // A slot showing pictures lets them go first, as the host does before it
  // puts a source on a slot again.
  void play(int slot, int row, int32_t t = 0) {
    if (slot_buffer(slot)) command(slot, cmd_release);
    defaults(slot);
    p(slot).bank = row;
    p(slot).time = t;
  }
  uint32_t shown() const { return output()[0] | 0xFF000000u; }
};

// ------------------------------------------------------------ bank lists

TEST_F(SliderTest, BankListLines) {
  bank_folder("winter", 2);
  bank_folder("summer", 1);
  dat_text("slider/list.txt",
           "# banks\n"
           "7 winter 3000 1000 RAND\n"
           "q  summer 10 10\n"
           "-1 summer 10 10\n"
           "; 2 summer 10 10\n"
           "e summer 0 0\n"
           "7 summer 5 5\n");
  start();
  EXPECT_EQ(slider_banks[7].key, '7');
  EXPECT_STREQ(slider_banks[7].name, "winter");
  EXPECT_EQ(slider_banks[7].still_ms.load(), 3000);
  EXPECT_EQ(slider_banks[7].cross_ms.load(), 1000);
  EXPECT_EQ(slider_banks[7].random.load(), 1);
  EXPECT_EQ(slider_banks[7].count, 2);  // the second line for key 7 is refused
  EXPECT_TRUE(any_line_has(logged_, "bank key 7 given twice"));
  // Two spaces make an empty second field.
  EXPECT_EQ(slider_banks[ROW_Q].key, 'Q');
  EXPECT_STREQ(slider_banks[ROW_Q].name, "");
  EXPECT_EQ(slider_banks[2].key, 0);  // comment line
  EXPECT_EQ(slider_picture_count, 3);
  // A bank with pictures but a step of 0 cannot be played.
  EXPECT_EQ(slider_banks[ROW_E].count, 1);
  EXPECT_FALSE(slider_bank_playable(ROW_E));
  EXPECT_TRUE(slider_bank_playable(7));
}

// As the program reads them: the lists the build packs (deflated records),
// not loose files under dat/.
TEST_F(SliderTest, BankListsReadThroughTheBuiltPack) {
  const std::string pack = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";
  if (access(pack.c_str(), R_OK) != 0) GTEST_SKIP() << "no built pack";
  std::filesystem::create_symlink(pack, "vexaline.dat");
  ASSERT_EQ(datapack_open(""), 0);
  ASSERT_NE(datapack_find("slider\\list.txt"), 0);
  size(96, 54);
  start();
  const struct {
    int row;
    char key;
    const char* folder;
    int32_t still, cross;
    uint8_t random;
  } banks[] = {{1, '1', "summer", 3000, 1000, 0}, {2, '2', "winter", 2000, 500, 1}, {ROW_Q, 'Q', "city", 3000, 1000, 0}};
  for (const auto& b : banks) {
    const slider_bank& got = slider_banks[b.row];
    EXPECT_EQ(got.key, b.key) << b.folder;
    EXPECT_STREQ(got.name, b.folder);
    EXPECT_EQ(got.still_ms.load(), b.still) << b.folder;
    EXPECT_EQ(got.cross_ms.load(), b.cross) << b.folder;
    EXPECT_EQ(got.random.load(), b.random) << b.folder;
    EXPECT_EQ(got.count, 6) << b.folder;  // six lines, each a picture the pack holds
    EXPECT_TRUE(slider_bank_playable(b.row)) << b.folder;
  }
  // The show's own lists name no file the show then misses.
  EXPECT_FALSE(any_line_has(logged_, "doesn't exist"));
  EXPECT_EQ(slider_picture_count, 18);
  EXPECT_FALSE(any_line_has(logged_, "given twice"));
  // The bank plays: a packed JPEG read, fitted and shown, and a different one
  // a step later.
  play(0, 1, 0);
  render(0);
  ASSERT_NE(output()[0], SENTINEL);
  const std::vector<uint32_t> first(output(), output() + 96 * 54);
  p(0).time = 4000;
  render(0);
  ASSERT_NE(output()[0], SENTINEL);
  EXPECT_NE(std::vector<uint32_t>(output(), output() + 96 * 54), first);
}

TEST_F(SliderTest, PictureListsEndAtEmptyLineAndSkipMissingFiles) {
  bank_folder("a", 3);
  dat_text("slider/a/list.txt", "p0.tga\n;c\n#c\ngone.jpg\np1.tga\n\np2.tga\n");
  bank_folder("b", 0);
  dat_text("slider/b/list.txt", "nothere.tga\n");
  dat_text("slider/list.txt", "1 a 100 100\n2 b 100 100\n3 nofolder 100 100\n");
  start();
  EXPECT_EQ(slider_banks[1].count, 2);
  EXPECT_TRUE(logged("!slider! file slider\\a\\gone.jpg doesn't exist!"));
  EXPECT_EQ(slider_banks[2].count, 0);
  EXPECT_EQ(slider_banks[2].has_pictures, 0);
  EXPECT_EQ(slider_banks[3].count, 0);
  defaults(0);
  key(0, '2');
  EXPECT_EQ(p(0).bank, -1);  // the key of a bank without pictures does nothing
}

TEST_F(SliderTest, PictureTableKeepsFirst2048) {
  for (const char* f : {"a", "b"}) std::filesystem::create_directories(std::string("dat/slider/") + f);
  std::string la, lb;
  for (int i = 0; i < 2050; ++i) {
    const std::string name = "f" + std::to_string(i) + ".jpg";
    std::string& l = i < 1500 ? la : lb;
    write_file(std::string("dat/slider/") + (i < 1500 ? "a/" : "b/") + name, "x");
    l += name + "\n";
  }
  dat_text("slider/a/list.txt", la);
  dat_text("slider/b/list.txt", lb);
  dat_text("slider/list.txt", "a a 10 10\nb b 10 10\n");
  start();
  EXPECT_EQ(slider_picture_count, 2048);
  EXPECT_EQ(slider_banks[10].count, 1500);
  EXPECT_EQ(slider_banks[11].count, 548);
  EXPECT_STREQ(slider_pictures[2047].path, "slider\\b\\f2047.jpg");
}

TEST_F(SliderTest, HostileListLinesAreRefused) {
  bank_folder("ok", 1);
  write_file("dat/secret.tga", "x");
  dat_text("slider/ok/list.txt", "p0.tga\n../../secret.tga\n" + std::string(300, 'z') + ".tga\n");
  dat_text("slider/list.txt", "1 .. 10 10\n2 ok 10 10\n3 " + std::string(300, 'y') + " 10 10\n");
  start();
  EXPECT_EQ(slider_banks[1].key, 0);
  EXPECT_TRUE(any_line_has(logged_, "bank folder refused"));
  EXPECT_EQ(slider_banks[2].count, 1);
  for (int32_t i = 0; i < slider_picture_count; ++i) EXPECT_EQ(strstr(slider_pictures[i].path, ".."), nullptr);
}

TEST_F(SliderTest, MissingBankListLeavesNoBanks) {
  start();
  EXPECT_TRUE(logged("!slider! can't open slider\\list.txt file"));
  EXPECT_EQ(slider_picture_count, 0);
  defaults(0);
  render(0);
  EXPECT_EQ(count_not(0), 0u);
}

// ------------------------------------------------------------ thumbnails

TEST_F(SliderTest, ThumbnailPaths) {
  struct path_case {
    const char* picture;
    const char* thumb;
  };
  const path_case cases[] = {{"slider\\summer\\beach01.jpg", "slider\\summer\\beach01_t.tga"},
                             {"slider\\a.b\\photo", "slider\\a.b\\photo_t.tga"},
                             {"slider\\a\\x.y.jpeg", "slider\\a\\x.y_t.tga"},
                             {"slider\\a\\noext", "slider\\a\\noext_t.tga"}};
  for (const path_case& c : cases) {
    char out[SLIDER_NAME_SIZE];
    ASSERT_TRUE(slider_thumb_path(out, sizeof out, c.picture)) << c.picture;
    EXPECT_STREQ(out, c.thumb);
  }
  char out[SLIDER_NAME_SIZE];
  const std::string long_name = "slider\\a\\" + std::string(120, 'n');
  EXPECT_FALSE(slider_thumb_path(out, sizeof out, long_name.c_str()));
}

TEST_F(SliderTest, ThumbnailsMadeReusedAndReplaced) {
  gfxlib_gui_shown = 1;
  bank_folder("a", 1);
  bank_folder("b", 1);
  bank_folder("c", 1);
  dat_text("slider/list.txt", "1 a 10 10\n2 b 10 10\n3 c 10 10\n");
  flat_tga("slider\\b\\p0_t.tga", 36, 27, 0xFF112233u);  // a cached thumbnail
  flat_tga("slider\\c\\p0_t.tga", 40, 30, 0xFF445566u);  // the wrong size
  const std::string cached = read_whole("dat/slider/b/p0_t.tga");
  start();
  EXPECT_EQ(read_whole("dat/slider/b/p0_t.tga"), cached);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(slider_banks[2].thumb.pixels)[0] & 0xFFFFFF, 0x112233u);
  for (const char* f : {"dat/slider/a/p0_t.tga", "dat/slider/c/p0_t.tga"}) {
    picture t{};
    ASSERT_EQ(tga_read(f, &t), 0) << f;
    EXPECT_EQ(t.width, 36);
    EXPECT_EQ(t.height, 27);
    release(t);
    const std::string cmd = std::string("identify -format '%w %h' ") + f + " 2>/dev/null";
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
      char buf[64] = {};
      const size_t n = fread(buf, 1, sizeof buf - 1, pipe);
      pclose(pipe);
      if (n) {
        EXPECT_STREQ(buf, "36 27") << f;
      }
    }
  }
  EXPECT_EQ(slider_banks[3].thumb.width, 36);
  EXPECT_NEAR(reinterpret_cast<uint32_t*>(slider_banks[1].thumb.pixels)[0] & 0xFF, colour_of(0) & 0xFF, 2);
}

TEST_F(SliderTest, ThumbnailsNeverOverwriteUserFiles) {
  gfxlib_gui_shown = 1;
  // A picture named without an extension (its thumbnail path once was its
  // own), a file that is no TGA where a thumbnail would go, a directory in
  // its place, and a corrupt first picture.
  dat_text("slider/a/photo", "a user's file");
  dat_text("slider/a/list.txt", "photo\n");
  bank_folder("b", 1);
  dat_text("slider/b/p0_t.tga", "my notes, not a picture");
  bank_folder("c", 1);
  std::filesystem::create_directories("dat/slider/c/p0_t.tga");
  dat_text("slider/d/broken.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + "garbage");
  dat_text("slider/d/list.txt", "broken.jpg\n");
  dat_text("slider/list.txt", "1 a 10 10\n2 b 10 10\n3 c 10 10\n4 d 10 10\n");
  const auto before = tree("dat");
  start();
  const auto after = tree("dat");
  for (const auto& [path, bytes] : before) {
    ASSERT_TRUE(after.count(path)) << path;
    EXPECT_EQ(after.at(path), bytes) << path;
  }
  for (const auto& [path, bytes] : after)
    if (!before.count(path)) {
      EXPECT_EQ(path.substr(path.size() - 6), "_t.tga") << path;
    }
  EXPECT_TRUE(any_line_has(logged_, "is not a thumbnail"));
  EXPECT_TRUE(logged("SLIDER PIC slider\\d\\broken.jpg CORRUPTED ? can't create thumbnail.."));
  EXPECT_EQ(slider_banks[4].thumb.pixels, nullptr);
}

TEST_F(SliderTest, NoThumbnailsWithoutGui) {
  bank_folder("a", 1);
  dat_text("slider/list.txt", "1 a 10 10\n");
  start();
  EXPECT_FALSE(std::filesystem::exists("dat/slider/a/p0_t.tga"));
  EXPECT_EQ(slider_banks[1].thumb.pixels, nullptr);
}

// ------------------------------------------------------------ commands

TEST_F(SliderTest, DefaultsAndParameterLines) {
  bank_folder("a", 2);
  dat_text("slider/list.txt", "c a 100 100\n");
  start();
  defaults(0);
  EXPECT_EQ(save(0), (std::vector<std::string>{"bank,<none>", "time,0", "paused,0", "scroll,1"}));
  render(0);
  EXPECT_EQ(count_not(0), 0u);
  load(0, "bank,12");
  EXPECT_EQ(p(0).bank, 12);
  load(0, "time,-1");
  load(0, "paused,2");
  load(0, "scroll,256");
  EXPECT_EQ(p(0).paused, 1);
  EXPECT_EQ(p(0).scroll, 0);
  EXPECT_EQ(save(0), (std::vector<std::string>{"bank,12", "time,-1", "paused,1", "scroll,0"}));
  // A negative time is brought into the cycle before drawing: the last
  // picture's transition into the first.
  render(0);
  EXPECT_EQ(p(0).time, 399);
  load(0, "bank,<none>");
  EXPECT_EQ(p(0).bank, -1);
  // Banks that cannot be played are ignored with a log line.
  for (const char* line : {"bank,36", "bank,-5", "bank,3"}) {
    load(0, "bank,12");
    logged_.clear();
    load(0, line);
    EXPECT_EQ(p(0).bank, 12) << line;
    EXPECT_TRUE(any_line_has(logged_, "can't be played")) << line;
  }
}

TEST_F(SliderTest, TickWrapsInTheCycle) {
  bank_folder("a", 2);
  dat_text("slider/list.txt", "1 a 400 100\n2 a 0 0\n");
  start();
  struct tick_case {
    int32_t time;
    uint8_t elapsed;
    int32_t speed;
    uint8_t paused;
    int32_t want;
  };
  const tick_case cases[] = {{0, 20, -30, 0, 990}, {995, 20, 0, 0, 15}, {500, 20, 0, 1, 500}, {-2500, 0, 0, 0, 500}};
  for (const tick_case& c : cases) {
    play(0, 1, c.time);
    p(0).speed = c.speed;
    p(0).paused = c.paused;
    tick(0, c.elapsed);
    EXPECT_EQ(p(0).time, c.want) << c.time << " " << int(c.elapsed) << " " << c.speed;
  }
  // A bank with a step of 0 is never ticked (no remainder by 0).
  play(0, 2, 7);
  tick(0, 20);
  EXPECT_EQ(p(0).time, 7);
  render(0);
  EXPECT_EQ(count_not(0), 0u);
}

TEST_F(SliderTest, KeysChooseBanksAndTransitions) {
  bank_folder("a", 2);
  dat_text("slider/list.txt", "1 a 400 100\n2 a 400 100\n");
  start();
  defaults(0);
  key(0, '1');
  EXPECT_EQ(p(0).bank, 1);
  p(0).time = 300;
  key(0, ' ');
  EXPECT_EQ(p(0).paused, 1);
  key(0, '1');  // the bank on show: not restarted
  EXPECT_EQ(p(0).time, 300);
  key(0, '2', true);  // Ctrl with a bank key
  EXPECT_EQ(p(0).bank, 1);
  key(0, '2');
  EXPECT_EQ(p(0).bank, 2);
  EXPECT_EQ(p(0).time, 0);
  EXPECT_EQ(p(0).paused, 0);
  key(0, '9');  // no such bank
  EXPECT_EQ(p(0).bank, 2);
  const struct {
    char key;
    uint8_t blend;
  } blends[] = {{'S', SLIDER_BLEND_ADS}, {'L', SLIDER_BLEND_LUM}, {'C', SLIDER_BLEND_CROSS}};
  for (const auto& c : blends) {
    key_mod(0, c.key, 1, 0);
    EXPECT_EQ(slider_banks[2].blend.load(), c.blend) << c.key;
  }
  key_mod(0, 'V', 1, 0);
  EXPECT_EQ(p(0).scroll, 0);
  key_mod(0, 'V', 0, 0, 1, 0);  // right Ctrl: nothing
  EXPECT_EQ(p(0).scroll, 0);
}

TEST_F(SliderTest, KnobsAndTouchPad) {
  bank_folder("a", 2);
  dat_text("slider/list.txt", "1 a 50 150\n");
  start();
  play(1, 1);
  knob(1, 0, -3);
  EXPECT_EQ(slider_banks[1].still_ms.load(), 0);
  knob(1, 1, -1);
  EXPECT_EQ(slider_banks[1].cross_ms.load(), 100);
  knob(1, 0, 4);
  EXPECT_EQ(slider_banks[1].still_ms.load(), 100);
  touchpad_on(1);
  struct pad_case {
    int controller, value;
    int32_t speed, offset;
  };
  const pad_case cases[] = {{40, 0, 315, 99},   {40, 63, 0, 99},  {40, 127, -320, 99}, {41, 60, 0, 99},
                            {41, 47, 0, 0},     {41, 48, 0, 1},   {41, 80, 0, 1},      {41, 0, 0, -47},
                            {41, 127, 0, 48}};
  for (const pad_case& c : cases) {
    p(1).speed = 0;
    p(1).offset = 99;
    midi_value(1, c.controller, c.value);
    EXPECT_EQ(p(1).speed, c.speed) << c.controller << " " << c.value;
    EXPECT_EQ(p(1).offset, c.offset) << c.controller << " " << c.value;
  }
}

// ------------------------------------------------------------ rendering

TEST_F(SliderTest, PositionAndLevel) {
  bank_folder("a", 10);
  dat_text("slider/list.txt", "1 a 1000 500\n");
  start();
  struct pos_case {
    int32_t time, offset, count;
    int32_t ordinal, level;
  };
  // A bank of 3 is the first three pictures' worth of time in this bank.
  const pos_case cases[] = {{1600, 0, 10, 1, -1}, {2800, 0, 10, 1, 153}, {0, -1, 10, 9, -1}, {0, 12, 10, 2, -1}};
  for (const pos_case& c : cases) {
    play(0, 1, c.time);
    p(0).offset = c.offset;
    slider_position pos{};
    ASSERT_TRUE(slider_position_of(&p(0), &pos));
    EXPECT_EQ(pos.ordinal, c.ordinal) << c.time << " " << c.offset;
    EXPECT_EQ(pos.level, c.level) << c.time << " " << c.offset;
  }
  // What the frame shows: ordinal 9's colour, then the fade's level.
  play(0, 1, 0);
  p(0).offset = -1;
  render(0);
  EXPECT_EQ(shown(), colour_of(9));
  play(0, 1, 2800);
  render(0);
  const uint32_t a = colour_of(1) & 0xFF, b = colour_of(2) & 0xFF;
  EXPECT_EQ(output()[0] & 0xFF, a + ((b - a) * 153 >> 8));
  EXPECT_TRUE(guard_intact());
}

TEST_F(SliderTest, ScrollCentreAndBands) {
  const int w = frame_width, h = frame_height;
  // Row r of the tall picture carries r in its blue and green bytes.
  tga_file("slider\\t\\tall.tga", w, 2 * h, [](int, int y) { return 0xFF000000u | static_cast<uint32_t>(y); });
  flat_tga("slider\\w\\wide.tga", w, h / 2, 0xFF808080u);
  dat_text("slider/t/list.txt", "tall.tga\n");
  dat_text("slider/w/list.txt", "wide.tga\n");
  dat_text("slider/list.txt", "1 t 1500 500\n2 w 1500 500\n");
  start();
  play(0, 1, 500);
  render(0);
  // (the fit's bilinear rows may land a row or two off the exact row)
  EXPECT_NEAR(output()[0] & 0xFF, h / 4, 2);
  p(0).scroll = 0;
  render(0);
  EXPECT_NEAR(output()[0] & 0xFF, h / 2, 2);
  play(1, 2, 0);
  render(1);
  EXPECT_EQ(output()[0] & 0xFFFFFF, 0u);                                  // band above
  EXPECT_NEAR(output()[(h / 2) * w] & 0xFF, 0x80, 1);                      // the picture
  EXPECT_EQ(output()[(h - 1) * w] & 0xFFFFFF, 0u);                         // band below
}

TEST_F(SliderTest, HardCutAndMissingPictures) {
  bank_folder("a", 3);
  dat_text("slider/list.txt", "1 a 100 0\n");
  start();
  play(0, 1, 99);
  render(0);
  EXPECT_EQ(shown(), colour_of(0));  // a cross time of 0: no blend at the end of a step
  // Picture 2 goes missing: the frame keeps what it held, then the show goes on.
  std::filesystem::remove("dat/slider/a/p2.tga");
  p(0).time = 150;
  render(0);
  EXPECT_EQ(output()[0], SENTINEL);
  EXPECT_TRUE(logged("FILEREAD ERROR: slider\\a\\p2.tga"));
  p(0).time = 50;
  render(0);
  EXPECT_EQ(shown(), colour_of(0));
}

TEST_F(SliderTest, CorruptPictureStopsOnlyThatRender) {
  bank_folder("a", 2);
  dat_text("slider/a/bad.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + std::string(30, '\x07'));
  dat_text("slider/a/list.txt", "p0.tga\np1.tga\nbad.jpg\n");
  std::filesystem::create_directories("dat/slider/b/dir.jpg");
  dat_text("slider/b/list.txt", "dir.jpg\n");
  dat_text("slider/list.txt", "1 a 100 100\n2 b 100 100\n");
  start();
  play(0, 1, 50);
  const struct {
    int32_t time;
    bool drawn;
  } steps[] = {{50, true}, {250, false}, {450, false}, {550, false}, {50, true}};
  for (const auto& s : steps) {
    p(0).time = s.time;
    render(0);
    EXPECT_TRUE(guard_intact());
    if (s.drawn) {
      EXPECT_EQ(shown(), colour_of(0)) << s.time;
    } else {
      EXPECT_EQ(output()[0], SENTINEL) << s.time;
    }
  }
  EXPECT_TRUE(logged("FILEREAD ERROR: slider\\a\\bad.jpg"));
  play(1, 2, 0);
  if (slider_bank_playable(2)) render(1);
  EXPECT_TRUE(guard_intact());
}

// Eight frames at 160x120 through a whole transition of each kind.
TEST_F(SliderTest, GoldenTransitions) {
  size(160, 120);
  for (int i = 0; i < 3; ++i)
    tga_file("slider\\g\\g" + std::to_string(i) + ".tga", 160, 120 + 60 * i, [i](int x, int y) {
      return 0xFF000000u | static_cast<uint32_t>((x * (3 + i) + y * 5) & 255) << (8 * i) |
             static_cast<uint32_t>((x ^ y) & 255) << (8 * ((i + 1) % 3));
    });
  dat_text("slider/g/list.txt", "g0.tga\ng1.tga\ng2.tga\n");
  dat_text("slider/list.txt", "1 g 200 800\n");
  start();
  const uint64_t want[3] = {0x3396871357caa0e2ull, 0xe62cb4ddd259f179ull, 0x762d834eff09dfe2ull};
  for (uint8_t kind = 0; kind < 3; ++kind) {
    slider_banks[1].blend = kind;
    play(0, 1, 0);
    uint64_t h = 1469598103934665603ull;
    for (int f = 0; f < 8; ++f) {
      p(0).time = 250 + 100 * f;
      render(0);
      h = fnv_pixels(output(), 160 * 120, h);
    }
    EXPECT_EQ(h, want[kind]) << int(kind);
  }
}

// ------------------------------------------------------------ panel

TEST_F(SliderTest, PanelItemsAndCallbacks) {
  bank_folder("a", 2);
  const std::string long_name(40, 'x');
  bank_folder(long_name, 1);
  dat_text("slider/list.txt", "e a 400 0\n1 " + long_name + " 100 100\n");
  start();
  defaults(0);
  source_ctx ctx = command(0, cmd_panel);
  ASSERT_EQ(ctx.panel, &slider_window);
  EXPECT_STREQ(slider_window.title, "SLIDER");
  const uint32_t types[] = {item_custom,   item_callback,  item_custom,    item_picture,     item_text,
                            item_text_cb,  item_knob_cb,   item_number_cb, item_knob_cb,     item_number_cb,
                            item_choice_cb, item_spinner_cb, item_toggle,  item_toggle,      item_custom,
                            item_cell_grid};
  int n = 0;
  for (gui_item* it = slider_window.first; it; it = it->next, ++n)
    if (n < 16) {
      EXPECT_EQ(it->type, types[n]) << n;
    }
  EXPECT_EQ(n, 16);
  EXPECT_EQ(slider_cell_bank[12], ROW_E);  // E: row 1, column 2
  EXPECT_EQ(slider_cell_bank[0], 1);
  EXPECT_EQ(slider_cell_bank[1], -1);
  // No bank: the callbacks show 0 and ignore changes; the name reads none.
  slider_static = {};
  slider_static.bank = -1;
  EXPECT_EQ(slider_still_get(), 0);
  slider_still_set(10);
  EXPECT_EQ(std::string(slider_bank_label(0, nullptr)), "~174~none~175~" + std::string(33 - 14, ' '));
  // Bank E has a cross time of 0: STILL 10 stores 40 ms.
  slider_static.bank = ROW_E;
  slider_still_set(10);
  EXPECT_EQ(slider_banks[ROW_E].still_ms.load(), 40);
  slider_banks[ROW_E].cross_ms = 400;
  slider_still_set(10);
  EXPECT_EQ(slider_banks[ROW_E].still_ms.load(), 400);
  EXPECT_EQ(slider_cross_get(), 10);
  slider_rand_set(1);
  EXPECT_EQ(slider_banks[ROW_E].random.load(), 1);
  slider_blend_set(2);
  EXPECT_EQ(slider_blend_get(), 2);
  slider_static.bank = 1;
  EXPECT_EQ(std::string(slider_bank_label(0, nullptr)), std::string(33, 'X'));
  // A click on the bank on show restarts it from time 0, unpaused.
  slider_static.bank = ROW_E;
  slider_static.cur_index = slider_static.next_index = -1;
  slider_static.time = 300;
  slider_static.paused = 1;
  slider_cell_click(12, 1, 0);
  EXPECT_EQ(slider_static.time, 0);
  EXPECT_EQ(slider_static.paused, 0);
  slider_cell_click(1, 1, 0);  // no bank on that cell
  EXPECT_EQ(slider_static.bank, ROW_E);
}

TEST_F(SliderTest, PanelPreviewSamplesLastOutputWithoutRendering) {
  bank_folder("a", 2);
  dat_text("slider/list.txt", "e a 400 100\n");
  start();
  gfxlib_gui_shown = 1;
  gui_slot = 0;
  defaults(0);
  command(0, cmd_panel);
  slider_static = {};
  slider_static.bank = ROW_E;
  slider_static.cur_index = slider_static.next_index = -1;
  engine_now = 5000;
  slider_panel_update(2);
  EXPECT_EQ(slider_selected_cell, 12);
  EXPECT_EQ(slider_selected_since, 5000);
  // Nothing rendered the slot: the preview is the slot's last output and the
  // static block's show did not advance.
  EXPECT_EQ(reinterpret_cast<uint32_t*>(slider_previews.pics[0].pixels)[0], outputs[0][0]);
  EXPECT_EQ(slider_static.cur_index, -1);
  EXPECT_EQ(slider_cell_thumb.width, 36);
  // A render of the GUI slot samples its own frame and marks it fresh.
  play(0, ROW_E, 0);
  slider_static.bank = ROW_E;
  render(0);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(slider_previews.pics[0].pixels)[0], output()[0]);
  EXPECT_EQ(slider_previews.fresh[0].load(), 1);
  slider_panel_update(2);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(slider_previews.pics[0].pixels)[0], output()[0]);
  EXPECT_EQ(slider_previews.fresh[0].load(), 0);
}

}  // namespace
