#include "sources/picture/noise.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/config_store.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "picture/tga.h"
#include "picture_source_fixture.h"

namespace {

class Noise : public PictureSourceTest {
 protected:
  void begin() {
    use(noise_dispatch);
    ASSERT_TRUE(start("noise"));
    defaults(0);
  }
  noise_param_block& p(int slot = 0) { return block<noise_param_block>(slot); }
  // A 32-bit (with alpha) or 8-bit TGA under dat/noise/.
  static void tga(const std::string& name, int w, int h, int bytes) {
    std::vector<uint8_t> data(static_cast<size_t>(w) * h * bytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> b = tga_bytes(bytes == 4 ? 2 : 3, w, h, bytes * 8, data, 0, bytes == 4 ? 8 : 0);
    write_file("dat/noise/" + name, std::string(b.begin(), b.end()));
  }
};

// The frame is 192 x 108 (a tenth of 1920 x 1080): pictures at least that
// large are taken as they are, a 32-bit picture whose height at the frame's
// width reaches the frame is scaled up, others are refused.
TEST_F(Noise, ListAdmitsScalesAndRefuses) {
  size(192, 108);
  tga("full.tga", 192, 108, 4);
  tga("wide.tga", 204, 120, 1);
  tga("up.tga", 128, 80, 4);      // 192 x 120 once scaled
  tga("low.tga", 128, 70, 4);     // 105 rows at the frame's width: refused
  tga("grey.tga", 128, 80, 1);    // 8-bit and small: refused
  write_file("dat/noise/broken.tga", "\x00\x00\x02\x00");
  write_file("dat/noise/list.txt",
             "# a comment\n\n;another\nfull.tga\nwide.tga\nup.tga\nlow.tga\ngrey.tga\nbroken.tga\nmissing.jpg\n" +
                 std::string(600, 'x') + "\n");
  add32("foreign", 192, 20, [](int, int) { return 0xFF000000u; });
  add32("narrow", 128, 200, [](int, int) { return 0u; });
  begin();
  ASSERT_EQ(picture_list_count(&noise_picture_list), 4);
  const picture* up = picture_list_at(&noise_picture_list, 2);
  EXPECT_EQ(up->width, 192);
  EXPECT_EQ(up->height, 120);
  EXPECT_EQ(picture_list_at(&noise_picture_list, 1)->type, 1);
  EXPECT_EQ(picture_list_at(&noise_picture_list, 3)->height, 20);  // adopted unscaled
  EXPECT_TRUE(logged("can't load noise\\low.tga to noise source"));
  EXPECT_TRUE(logged("can't load noise\\grey.tga to noise source"));
  EXPECT_TRUE(logged("noise error load noise\\broken.tga"));
  EXPECT_TRUE(logged("noise error load noise\\missing.jpg"));
  load(0, "pic,noise\\up.tga");
  EXPECT_EQ(p().pic, 2);
  EXPECT_EQ(save(0)[0], "pic,noise\\up.tga");
  for (int k = 0; k < 3; ++k) {
    load(0, "pic," + std::to_string(k));
    render(0);
    EXPECT_TRUE(guard_intact());
  }
}

// The show's own noise pictures as the build packs them: every listed picture
// is taken at the show's render size, so starting the source logs no refusal
// (refusals are shown by the fixture above, not by the show's data).
TEST_F(Noise, TheShippedListIsTakenWholeAtTheShowsSize) {
  const std::string pack = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";
  if (access(pack.c_str(), R_OK) != 0) GTEST_SKIP() << "no built pack";
  std::filesystem::create_symlink(pack, "vexaline.dat");
  ASSERT_EQ(datapack_open(""), 0);
  uint8_t* text = nullptr;
  const int32_t n = data_read_file("noise\\list.txt", &text, 0);
  ASSERT_GT(n, 0);
  int listed = 0;
  std::string line;
  for (int32_t i = 0; i <= n; ++i) {
    if (i < n && text[i] != '\n') {
      line += static_cast<char>(text[i]);
      continue;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    listed += !line.empty() && line[0] != '#' && line[0] != ';';
    line.clear();
  }
  free(text);
  size(1920, 1080);
  begin();
  EXPECT_GT(listed, 0);
  EXPECT_EQ(picture_list_count(&noise_picture_list), listed);
  EXPECT_FALSE(any_line_has(logged_, "can't load"));
  EXPECT_FALSE(any_line_has(logged_, "error load"));
}

TEST_F(Noise, MissingListAndAConfiguredName) {
  size(64, 32);
  ini_clear();
  ini_add_line("noise_list=other.txt");
  begin();
  ini_clear();
  EXPECT_TRUE(logged("noise error access noise\\other.txt"));
  EXPECT_EQ(picture_list_count(&noise_picture_list), 0);
}

TEST_F(Noise, ALongListStopsAtItsLimit) {
  size(8, 4);
  tga("p.tga", 8, 4, 4);
  std::string list;
  for (int i = 0; i < 1100; ++i) list += "p.tga\n";
  write_file("dat/noise/list.txt", list);
  begin();
  EXPECT_EQ(picture_list_count(&noise_picture_list), 1024);
}

TEST_F(Noise, LinesKeysAndSequence) {
  size(64, 32);
  for (int i = 0; i < 3; ++i) add_pattern("n" + std::to_string(i), i);
  begin();
  struct load_case {
    const char* line;
    int32_t noise_param_block::*field;
    int32_t want;
  } cases[] = {
      {"pic,7", &noise_param_block::pic, 2},
      {"pic,-9", &noise_param_block::pic, -4},
      {"attr_hadd,5000", &noise_param_block::attr_hadd, 5000},
      {"attr_hadd_freq,0", &noise_param_block::attr_hadd_freq, 0},
  };
  for (const auto& c : cases) {
    load(0, c.line);
    EXPECT_EQ(p().*c.field, c.want) << c.line;
  }
  load(0, "seq,12,5");
  EXPECT_EQ(p().seq[7], 5);
  load(0, "seq,-3,5");
  EXPECT_EQ(p().seq[0], 5);
  load(0, "pic_rand,1.9");
  EXPECT_EQ(p().pic_rand, 1);
  load(0, "attr_pos,123.5");
  EXPECT_DOUBLE_EQ(p().attr_pos, 123.5);
  load(0, "attr_pos,nan");
  EXPECT_DOUBLE_EQ(p().attr_pos, 0.0);
  p().pic = -2;
  const std::vector<std::string> lines = save(0);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "pic,-2");
  EXPECT_EQ(lines[3], "seq,0,5");
  EXPECT_EQ(lines[11], "attr_pos,0.000000");

  p().seq_pos = 7;
  key(0, '4');  // index 3 of three pictures: nothing
  EXPECT_EQ(p().seq_pos, 7);
  key(0, '3');
  EXPECT_EQ(p().pic, 2);
  EXPECT_EQ(p().seq[7], 2);
  EXPECT_EQ(p().seq_pos, 0);
  key(0, 'W');
  EXPECT_EQ(p().pic, 0);
  key(0, 'Q');
  EXPECT_EQ(p().pic, 2);
  p().attr_add = 3;
  key(0, 'S');
  EXPECT_EQ(p().attr_add, 1);
  key(0, 'S');
  EXPECT_EQ(p().attr_add, 1);
  p().attr_blur = 127;
  key(0, 'L');
  EXPECT_EQ(p().attr_blur, 127);
  key(0, 'V');
  key(0, 'V');
  EXPECT_EQ(p().attr_hadd_rand, 0);
  key(0, '1', true);
  EXPECT_EQ(p().pic, 2);
}

// 1070 x 1920 / 19 per elapsed millisecond, 20 ms: 2,162,526.3 pixels, wrapped
// into the 1072 x 1920 span of a frame-high view.
TEST_F(Noise, ScrollStepWrapsIntoTheSpan) {
  size(1920, 1080);
  add32("big", 1920, 1200, [](int, int) { return 0u; });
  begin();
  load(0, "pic,-1");
  load(0, "attr_add,1070");
  load(0, "attr_addw,1920");
  tick(0, 20);
  const double step = 20.0 * (1070.0 * 1920.0) / 19.0;
  EXPECT_NEAR(step, 2162526.3, 0.1);
  EXPECT_NEAR(p().attr_pos, std::fmod(step, 1072.0 * 1920.0), 1e-6);
  // A low adopted picture (8 rows) does not scroll.
  picture_list_append(&noise_picture_list, add32("low", 1920, 8, [](int, int) { return 0u; }));
  load(0, "pic,1");
  ASSERT_EQ(p().pic, 1);
  p().attr_pos = 5;
  tick(0, 20);
  EXPECT_DOUBLE_EQ(p().attr_pos, 5.0);
  render(0);
  EXPECT_TRUE(guard_intact());
}

// Row starts: a constant step of +-1/256 pixel slants the picture one column
// every 256 rows; seen here on a picture whose pixel value is its column.
TEST_F(Noise, ShearAndBurn) {
  size(16, 600);
  add32("cols", 16, 700, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x + 16 * (y & 1)); });
  begin();
  load(0, "attr_blur,0");  // the new pixel through row 127: a plain copy
  load(0, "attr_static,1");
  struct shear_case {
    int32_t hadd;
    int row, x, want;  // the blue byte at (x, row)
  } cases[] = {
      {256, 1, 0, 1 + 16}, {256, 2, 0, 2}, {-1, 1, 5, 4 + 16}, {-1, 255, 5, 4 + 16}, {-1, 257, 5, 3 + 16}, {0, 3, 5, 5 + 16},
  };
  for (const auto& c : cases) {
    p().attr_hadd = c.hadd;
    render(0);
    EXPECT_EQ(output()[c.row * 16 + c.x] & 255, static_cast<uint32_t>(c.want)) << c.hadd << " row " << c.row;
  }
  // Burn: old and new bytes both through row 127, their sum wrapping.
  load(0, "attr_hadd,0");
  load(0, "attr_blur_type,1");
  load(0, "attr_blur,127");
  render(0);
  const uint32_t first = output()[16 + 9] & 255;
  render(0);
  EXPECT_EQ(output()[16 + 9] & 255, (first + 9 + 16) & 255);
}

// The bytes of every blend the layer makes, pinned: the plain blend with and
// without its random level, the burn through weight rows below and above the
// middle of the table, a shear that moves each row's start, a grey picture,
// and a table whose rows are not the computed ones. The frame is odd-sized
// so the last pixels of each row are not a whole group.
TEST_F(Noise, GoldenBlendsAtAnOddSize) {
  size(37, 23);
  tga("p32.tga", 37, 40, 4);
  tga("g8.tga", 41, 30, 1);
  write_file("dat/noise/list.txt", "p32.tga\ng8.tga\n");
  begin();
  struct blend_case {
    std::vector<std::string> lines;
    bool own_table;
    uint64_t want;
  };
  const blend_case cases[] = {
      {{}, false, 5034801712019551810u},
      {{"attr_blur_rand,20"}, false, 9658052070976565351u},
      {{"attr_blur,0"}, false, 2568513039873759720u},
      {{"attr_blur,127"}, false, 3845927142275746280u},
      {{"attr_blur_type,1", "attr_blur,40"}, false, 7901504273930767632u},
      {{"attr_blur_type,1", "attr_blur,200"}, false, 13739129162266604652u},
      {{"attr_blur_type,1", "attr_blur_rand,20"}, false, 1705212627039927859u},
      {{"attr_blur_type,1", "attr_blur,120", "attr_blur_rand,60"}, false, 15735975754786253838u},
      {{"attr_hadd,100", "attr_hadd_amp,300", "attr_hadd_freq,77", "attr_hadd_rand_line,50", "attr_hadd_line,9"},
       false, 3383911368464101499u},
      {{"pic,1"}, false, 6856182353648377044u},
      {{"pic,1", "attr_blur_type,1", "attr_blur,150"}, false, 17045718770525950621u},
      {{}, true, 10784150213922574600u},
      {{"attr_blur_type,1", "attr_blur,200"}, true, 7753744446410158971u},
  };
  for (const blend_case& c : cases) {
    defaults(0);
    for (const std::string& l : c.lines) load(0, l);
    if (c.own_table)
      for (int r = 0; r < 256; ++r) coltab[r * 256 + (r * 5 & 255)] ^= 0x11;
    uint64_t h = 1469598103934665603ull;
    for (int f = 0; f < 3; ++f) {
      engine_now += 40;
      tick(0, 40);
      render(0);
      h = fnv_pixels(output(), size_t(37) * 23, h);
    }
    if (c.own_table)
      for (int r = 0; r < 256; ++r) coltab[r * 256 + (r * 5 & 255)] ^= 0x11;
    std::string text;
    for (const std::string& l : c.lines) text += l + " ";
    EXPECT_EQ(h, c.want) << text << (c.own_table ? "own table" : "");
  }
}

// Tiny frames and rows of fewer pixels than a group, in the plain blend and
// in the burn above the table's middle row, pinned.
TEST_F(Noise, GoldenBlendsOnTinyFrames) {
  tga("p32.tga", 9, 12, 4);
  write_file("dat/noise/list.txt", "p32.tga\n");
  struct tiny_case {
    int w, h;
    bool burn;
    uint64_t want;
  };
  const tiny_case cases[] = {
      {1, 1, false, 6831128010517310015ull}, {2, 1, false, 3477066791617285925ull},
      {5, 3, false, 12199448190781861096ull}, {1, 1, true, 12842185949582172210ull},
      {2, 1, true, 744039879789553594ull},    {5, 3, true, 7417638688340395691ull},
      {9, 7, true, 18340870097209732911ull},
  };
  bool started = false;
  for (const tiny_case& c : cases) {
    size(c.w, c.h);
    if (!started) begin(), started = true;
    defaults(0);
    if (c.burn) load(0, "attr_blur_type,1"), load(0, "attr_blur,200"), load(0, "attr_blur_rand,20");
    uint64_t h = 1469598103934665603ull;
    for (int f = 0; f < 3; ++f) {
      engine_now += 40;
      tick(0, 40);
      render(0);
      h = fnv_pixels(output(), size_t(c.w) * c.h, h);
    }
    EXPECT_EQ(h, c.want) << c.w << "x" << c.h << (c.burn ? " burn" : "");
  }
}

// Slot 0's spare frame is the composer's scratch between frames: the layer's
// persistence must not live there.
TEST_F(Noise, KeepsItsPersistenceOutsideTheSpareFrame) {
  size(32, 16);
  add_pattern("n0");
  begin();
  defaults(1);
  std::vector<uint32_t> a, b;
  for (int k = 0; k < 3; ++k) {
    engine_now = k * 20;
    memset(slot_spare_frame[0], 0xAB, 32 * 16 * 4);
    render_into(noise_dispatch, 0, slot_buffer(0), &input[0], &a);
    render_into(noise_dispatch, 1, slot_buffer(1), &input[1], &b);
    EXPECT_EQ(a, b) << k;
  }
  EXPECT_EQ(slot_spare_frame[0][0], 0xABABABABu);
}

}  // namespace
