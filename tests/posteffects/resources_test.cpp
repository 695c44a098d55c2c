// The effects' start-up resources: the font and offset-map lists with their
// bad rows, the tables the lens, twirl and offset effects index, and the
// per-slot buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "control/combos.h"
#include "core/data_files.h"
#include "core/data_test_folder.h"
#include "core/frames.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "picture/image_cache.h"
#include "picture/tga.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

namespace {

// Runs each test against a data folder of its own with the global frame set to 640 x 480, the size
// the tests' literal pixel indices assume. The helpers write list files and pictures,
// pfx_init_once loads them into globals, and the tests then compare those globals with plain
// reference formulas.
class PfxResourcesTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    log_set_stderr(false);
    saved_w_ = frame_width;
    saved_h_ = frame_height;
    frame_width = 640;
    frame_height = 480;
  }
  // The loaded fonts, maps and buffers are globals, so they are freed here to keep one test's
  // resources from reaching the next. The base class, set up first, is torn down last.
  void TearDown() override {
    pfx_resources_free();
    frame_width = saved_w_;
    frame_height = saved_h_;
    DataFolderTest::TearDown();
  }
  static void font_list(const std::string& rows) { write_file("dat/vexaline/posteffects/font/list.txt", rows); }
  static void font_file(const std::string& name, const std::string& bytes) {
    write_file("dat/vexaline/posteffects/font/" + name, bytes);
  }
  static void offset_list(const std::string& rows) { write_file("dat/vexaline/posteffects/offset/list.txt", rows); }
  // An 8-bit picture under dat/vexaline/posteffects/offset/.
  static void grey_picture(const std::string& name, int w, int h, uint8_t (*f)(int x, int y)) {
    // The folder is made under dat/, while the name given to tga_write starts below dat/. A failed
    // ASSERT returns from this helper only, so the calling test carries on after it.
    std::filesystem::create_directories("dat/vexaline/posteffects/offset");
    std::vector<uint8_t> px(size_t(w) * h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) px[size_t(y) * w + x] = f(x, y);
    ASSERT_EQ(tga_write(("vexaline/posteffects/offset/" + name).c_str(), px.data(), w, h, 1, 1), 0);
  }
  int32_t saved_w_ = 0, saved_h_ = 0;
};

// The brightness map the font loader must produce (the loader's rule,
// written out plainly).
std::vector<uint8_t> reference_brightness(const std::vector<uint8_t>& bytes, int gw, int gh) {
  // A glyph is one bit per pixel, so g is its size in bytes: 16x16 gives 2 * 16 = 32. The division
  // drops a partial glyph at the end, as with 3205 bytes, which count as 100 glyphs.
  const int g = (gw / 8) * gh, count = int(bytes.size()) / g;
  uint8_t t[256] = {};
  int vmax = 0, vmin = 255;
  for (int i = 0; i < count; i++) {
    int sum = 0;
    for (int k = 0; k < g; k++) sum += bytes[size_t(i) * g + k];
    const int v = sum / g;
    // The first glyph found at an average keeps it. Zero also marks an empty entry, so where glyph
    // 0 is the first at an average, the next glyph with that average replaces it.
    if (t[v] == 0) t[v] = uint8_t(i);
    if (v > vmax) vmax = v;
    // Blank glyphs raise no lower bound: vmin is the least average above 0, so the map starts from
    // the darkest glyph that has any bits in its average.
    if (v != 0 && v < vmin) vmin = v;
  }
  // Averages no glyph has take the glyph of the level below. Going upwards carries it across a
  // whole gap: with glyphs at 10 and 13 only, levels 11 and 12 both get the one from 10. The test
  // on j keeps level 0 from reading t[-1].
  for (int j = 0; j < vmax; j++)
    if (t[j] == 0) t[j] = j ? t[j - 1] : 0;
  std::vector<uint8_t> map(256);
  // Stretches the inputs 0 to 255 over the range the font really covers. With vmin 100 and vmax
  // 151, input 0 reads t[100], 128 reads t[100 + 25] and 255 reads t[151].
  for (int k = 0; k < 256; k++) map[k] = t[vmin + k * (vmax - vmin) / 255];
  return map;
}

// A linear congruential generator on wrapping 32-bit arithmetic, so a seed gives the same bytes on
// every run. It takes bits 16 to 23 because the low bits of such a generator repeat after short
// periods.
std::string pseudo_random_bytes(size_t n, uint32_t seed) {
  std::string s(n, 0);
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = char((seed >> 16) & 0xFF);
  }
  return s;
}

// Three of the six rows survive and take slots 0 to 2 without gaps. The others fail on an
// unsupported size, a file under one glyph and a missing file. The long name also shows the cut to
// eight characters.
TEST_F(PfxResourcesTest, FontRowsLoadInOrderAndBadRowsAreSkipped) {
  font_list(
      "odd.fnt 12x12\n"
      "abcdefghijk.fnt 8x8\n"
      "short.fnt 16x16\n"
      "missing.fnt 8x8\n"
      "dark.fnt 8x16\n"
      "rand.fnt 16x16\n");
  font_file("odd.fnt", std::string(2048, '\x55'));
  font_file("abcdefghijk.fnt", pseudo_random_bytes(2048, 7));
  font_file("short.fnt", std::string(31, '\xff'));  // under one 32-byte glyph
  font_file("dark.fnt", std::string(4096, '\0'));
  // One hundred whole 32-byte glyphs and five bytes over. If the tail counted as a glyph, index
  // 100 could turn up in the map, which the check below rules out.
  const std::string rnd = pseudo_random_bytes(32 * 100 + 5, 11);
  font_file("rand.fnt", rnd);
  pfx_init_once();
  ASSERT_EQ(pfx_font_count, 3);
  EXPECT_STREQ(pfx_font_names[0], "abcdefgh");
  EXPECT_EQ(pfx_mosaic_fonts[0].glyph_width, 8);
  EXPECT_EQ(pfx_mosaic_fonts[0].glyph_height, 8);
  EXPECT_STREQ(pfx_font_names[1], "dark");
  EXPECT_EQ(pfx_mosaic_fonts[1].glyph_width, 8);
  EXPECT_EQ(pfx_mosaic_fonts[1].glyph_height, 16);
  for (int k = 0; k < 256; k++) EXPECT_EQ(pfx_mosaic_fonts[1].brightness[k], 0) << k;
  const std::vector<uint8_t> want = reference_brightness(std::vector<uint8_t>(rnd.begin(), rnd.end()), 16, 16);
  for (int k = 0; k < 256; k++) {
    EXPECT_EQ(pfx_mosaic_fonts[2].brightness[k], want[k]) << k;
    EXPECT_LT(pfx_mosaic_fonts[2].brightness[k], 100) << "a glyph past the file's 100";
  }
  EXPECT_TRUE(logged(". posteffects: 3 fonts"));
}

TEST_F(PfxResourcesTest, A2048ByteFontOf8x8HoldsAll256Glyphs) {
  // Glyph i's bytes are all i: brightness i, so every glyph is found.
  std::string bytes;
  for (int i = 0; i < 256; i++) bytes += std::string(8, char(i));
  EXPECT_TRUE(pfx_font_adopt(0, reinterpret_cast<const uint8_t*>(bytes.data()), 2048, 8, 8, "ramp.fnt"));
  EXPECT_STREQ(pfx_font_names[0], "ramp");
  // Glyph 0 averages 0 and so stays out of the lower bound, which is 1. Input 0 therefore reads
  // level 1 + 0 * 254 / 255 = 1, and input 255 reads level 1 + 254 = 255.
  EXPECT_EQ(pfx_mosaic_fonts[0].brightness[0], 1);
  EXPECT_EQ(pfx_mosaic_fonts[0].brightness[255], 255);
  EXPECT_EQ(0, memcmp(pfx_mosaic_fonts[0].glyphs + 8 * 200, bytes.data() + 8 * 200, 8));
}

TEST_F(PfxResourcesTest, SizeWords) {
  const struct {
    const char* word;
    bool ok;
    int w, h;
  } cases[] = {{"8x8", true, 8, 8}, {"16x16", true, 16, 16}, {"8x16", true, 8, 16},
               {"16x8", false, 0, 0}, {"12x12", false, 0, 0}, {"", false, 0, 0}};
  for (const auto& c : cases) {
    // Both start at 0 and the refused cases expect 0, so a refused word must also leave the
    // outputs untouched or zero.
    int32_t w = 0, h = 0;
    EXPECT_EQ(pfx_font_size_word(c.word, &w, &h), c.ok) << c.word;
    EXPECT_EQ(w, c.w) << c.word;
    EXPECT_EQ(h, c.h) << c.word;
  }
}

// Reaches exactly 255 at column 639. Wider pictures would wrap the byte, from column 642 on, so
// this one is for widths up to 640.
uint8_t ramp_x(int x, int) { return uint8_t(x * 255 / 639); }
// The sine term keeps the value between 7 and 247 at any coordinates, so the cast cannot wrap and
// the function suits every picture size. bumps_x likewise stays between 17 and 237.
uint8_t wave_y(int x, int y) { return uint8_t(127 + 120 * std::sin((x + 2 * y) / 37.0)); }
uint8_t bumps_x(int x, int y) { return uint8_t(127 + 110 * std::cos(x / 23.0) * std::sin(y / 31.0)); }

// The OFFSET table at level 255 with smoothing, written out plainly.
int32_t reference_entry(const picture& px, const picture& py, int x, int y) {
  const int w = px.width, h = px.height;
  auto at = [](const picture& p, int c, int r) { return int(p.pixels[r * p.width + c]); };
  // Seventeen samples: five along the centre row and three on each of the two rows above and
  // below. Their greatest sum is 17 * 255 = 4335, the divisor that scales the sum to 0 up to w - 1
  // or h - 1.
  static const int taps[17][2] = {{-2, 0}, {-1, 0}, {0, 0}, {1, 0},  {2, 0},   {-1, -1}, {0, -1}, {1, -1}, {-1, 1},
                                  {0, 1},  {1, 1},  {-2, -2}, {0, -2}, {2, -2}, {-2, 2},  {0, 2},  {2, 2}};
  int tx, ty;
  // The taps reach two pixels out and at() checks no bounds, so the two-pixel border uses its own
  // single sample, with 255 as the divisor.
  if (x >= 2 && x < w - 2 && y >= 2 && y < h - 2) {
    int sx = 0, sy = 0;
    for (const auto& t : taps) {
      sx += at(px, x + t[0], y + t[1]);
      sy += at(py, x + t[0], y + t[1]);
    }
    tx = (w - 1) * sx / 4335;
    ty = (h - 1) * sy / 4335;
  } else {
    tx = (w - 1) * at(px, x, y) / 255;
    ty = (h - 1) * at(py, x, y) / 255;
  }
  // At strength 255 the factor cancels and the source is exactly (tx, ty). The result is a byte
  // offset into 32-bit pixels, hence the 4: source (3, 2) in a 640-wide frame gives 4 * (2 * 640 +
  // 3) = 5132.
  const int sx = x + 255 * (tx - x) / 255, sy = y + 255 * (ty - y) / 255;
  return 4 * (sy * w + sx);
}

TEST_F(PfxResourcesTest, OffsetRowsNeedTwo8BitPicturesAndBuildTheFullTable) {
  grey_picture("ax.tga", 640, 480, ramp_x);
  grey_picture("ay.tga", 640, 480, wave_y);
  grey_picture("bx.tga", 320, 240, bumps_x);  // scaled to the frame on reading
  grey_picture("by.tga", 320, 240, wave_y);
  std::vector<uint32_t> colour(640 * 480, 0x00804020u);
  ASSERT_EQ(tga_write("vexaline/posteffects/offset/colour.tga", colour.data(), 640, 480, 2, 1), 0);
  // Only the first and last rows load. The rest name a missing file or put the 32-bit picture in
  // either place, so the pair from bx.tga and by.tga must become map 1, not map 4.
  offset_list(
      "ax.tga ay.tga\n"
      "ax.tga nothere.tga\n"
      "colour.tga ay.tga\n"
      "ax.tga colour.tga\n"
      "bx.tga by.tga\n");
  pfx_init_once();
  ASSERT_EQ(pfx_offset_map_count, 2);
  EXPECT_TRUE(logged(". posteffects: 2 offset maps"));
  for (int m = 2; m < PFX_OFFSET_PAIR_MAX; m++) {
    EXPECT_EQ(pfx_offset_full_tables[m], nullptr) << m;
    EXPECT_EQ(pfx_offset_pictures[m][0].pixels, nullptr) << m;
  }
  for (int m = 0; m < 2; m++) {
    const picture& px = pfx_offset_pictures[m][0];
    const picture& py = pfx_offset_pictures[m][1];
    ASSERT_EQ(px.width, 640);
    ASSERT_EQ(py.height, 480);
    // The start-up has built the map's full table.
    const int32_t* table = pfx_offset_full_tables[m];
    ASSERT_NE(table, nullptr) << m;
    // Asking for the table again must give back the same pointer as the one made at start-up.
    EXPECT_EQ(pfx_offset_full_table(m), table) << m;
    // Mismatches are counted and checked once, so a broken table gives one failure instead of up
    // to 307200.
    int wrong = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) wrong += table[y * 640 + x] != reference_entry(px, py, x, y);
    EXPECT_EQ(wrong, 0) << m;
    // The preview's grid, bent by the maps.
    const picture& pv = pfx_offset_previews[m];
    ASSERT_EQ(pv.width, 32);
    ASSERT_EQ(pv.height, 24);
    for (int y = 0; y < 24; y++)
      for (int x = 0; x < 32; x++) {
        auto X = [&](int c, int r) { return int(px.pixels[r * 640 + c]); };
        auto Y = [&](int c, int r) { return int(py.pixels[r * 640 + c]); };
        // Each preview pixel stands for a 20 x 20 cell and averages the map at the cell's corner
        // and its centre. Each sample is scaled and truncated before the averaging, so merging the
        // divisions would change some results.
        int u = (31 * X(20 * x, 20 * y) / 255 + 31 * X(20 * x + 10, 20 * y + 10) / 255) / 2;
        int v = (23 * Y(20 * x, 20 * y) / 255 + 23 * Y(20 * x + 10, 20 * y + 10) / 255) / 2;
        // Folds the coordinates into mirrored ramps: a runs 0 to 7 and back every 16 columns, b
        // runs 0 to 11 and back over 24 rows. For example u = 28 gives 12, then 3. The peaks 7 and
        // 11 give 128 + 127 = 255, which still fits a byte.
        int a = u % 16;
        if (a >= 8) a = 15 - a;
        int b = v >= 12 ? 23 - v : v;
        EXPECT_EQ(pv.pixels[y * 32 + x], 128 * a / 7 + 127 * b / 11) << x << "," << y;
      }
  }
}

// The tables OFFSET at full strength and 3D SPHERE look up are there once
// the start-up has run: the first frame with either effect allocates
// nothing and builds nothing (a show's first use of them mid-performance
// neither waits for the build nor meets a failed allocation then), and it
// draws.
TEST_F(PfxResourcesTest, StartUpBuildsTheFullOffsetAndSphereTablesForTheFirstFrame) {
  grey_picture("ax.tga", 640, 480, ramp_x);
  grey_picture("ay.tga", 640, 480, wave_y);
  offset_list("ax.tga ay.tga\n");
  pfx_init_once();
  ASSERT_EQ(pfx_offset_map_count, 1);
  ASSERT_NE(pfx_offset_full_tables[0], nullptr);
  ASSERT_NE(sphere_angle_table, nullptr);
  ASSERT_NE(sphere_distance_table, nullptr);
  ASSERT_NE(sphere_ray_table, nullptr);
  for (int s = 0; s < 4; s++) EXPECT_NE(sphere_height_buffer[s], nullptr) << s;
  // Filled, not just made: a pixel right of the centre points along ray 511.
  EXPECT_EQ(sphere_angle_table[240 * 640 + 321], 511 * 512);
  // Pixel (330, 240) lies ten columns from the centre at (320, 240).
  EXPECT_EQ(sphere_distance_table[240 * 640 + 330], 10);
  EXPECT_EQ(sphere_ray_length[0], 320);
  EXPECT_EQ(pfx_offset_full_tables[0][0], reference_entry(pfx_offset_pictures[0][0], pfx_offset_pictures[0][1], 0, 0));

  std::vector<uint32_t> frame(640 * 480 + 640), spare(640 * 480 + 640);
  // The multiplier is odd, so all the pixel values differ modulo 2^32 and any displaced pixel
  // shows up in the comparison.
  for (size_t i = 0; i < frame.size(); i++) frame[i] = uint32_t(i * 2654435761u);
  uint32_t* const saved_spare = slot_spare_frame[0];
  pfx_params rec{};
  pfx_reset(&rec);
  rec.offset_level = 255;
  rec.offset_map = 0;
  rec.sphere3d_size = 128;
  const struct {
    const char* name;
    void (*apply)(source_ctx*);
  } effects[] = {{"OFFSET", pfx_offset_apply}, {"3D SPHERE", pfx_3dsphere_apply}};
  for (const auto& e : effects) {
    SCOPED_TRACE(e.name);
    slot_spare_frame[0] = spare.data();
    uint32_t* layer = frame.data();
    const std::vector<uint32_t> before(frame);
    source_ctx ctx{};
    ctx.slot = 0;
    ctx.slot_buffer = &rec;
    ctx.frame = &layer;
    ctx.plus_slot = -1;
    // Read straight before the call, after the test's own vectors are made, so the difference
    // covers the effect alone.
    const int64_t handed_out = alloc_total.load();
    e.apply(&ctx);
    EXPECT_EQ(alloc_total.load(), handed_out);
    ASSERT_EQ(layer, spare.data()) << "the effect drew into the spare frame and took it";
    EXPECT_FALSE(std::equal(before.begin(), before.begin() + 640 * 480, spare.begin()));
    // The vectors trade storage, so the next effect starts from the picture just drawn and the old
    // source serves as its spare frame. The top of the loop sets the global pointer again to
    // match.
    frame.swap(spare);
  }
  // The global must not go on pointing into a vector that dies with this test.
  slot_spare_frame[0] = saved_spare;
  EXPECT_TRUE(sphere_tables_ready());
}

// The rows' pictures are read on several threads: the maps keep list
// order and the log reads as the rows one after another, each row's lines
// (and a line the list itself logged between rows) in their place. A row
// whose first picture fails never reads its second. Run a few times, as a
// wrong order would show only now and then.
TEST_F(PfxResourcesTest, OffsetRowsReadTogetherKeepListAndLogOrder) {
  grey_picture("ax.tga", 640, 480, ramp_x);
  grey_picture("ay.tga", 640, 480, wave_y);
  grey_picture("bx.tga", 320, 240, bumps_x);
  grey_picture("by.tga", 800, 600, wave_y);
  grey_picture("cut.tga", 640, 480, ramp_x);
  const std::string cut = read_whole("dat/vexaline/posteffects/offset/cut.tga");
  // A third of the file keeps the header but not all the pixels, so this picture fails while being
  // read, not for being absent.
  write_file("dat/vexaline/posteffects/offset/cut.tga", cut.substr(0, cut.size() / 3));
  // Counting from 0, rows 0, 4 and 6 load. Row 3 is the 1100-character name, too long for the list
  // reader, which logs its own line about it. Rows 1, 2 and 5 each have a picture that fails.
  offset_list(
      "bx.tga by.tga\n"
      "gone.tga lost.tga\n"
      "ax.tga cut.tga\n" +
      std::string(1100, 'x') + " ay.tga\n" +
      "ay.tga ax.tga\n"
      "ax.tga gone.tga\n"
      "ax.tga ay.tga\n");
  auto has = [](const std::string& line, const char* word) { return line.find(word) != std::string::npos; };
  std::vector<std::string> first_log;
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    // Each round loads everything again through pfx_init_once, so the lines of the round before
    // must go first or they would be matched twice.
    logged_.clear();
    pfx_init_once();
    ASSERT_EQ(pfx_offset_map_count, 3);
    std::vector<std::string> log;
    for (const std::string& l : logged_)
      if (has(l, "offset") || has(l, "OFFSET")) log.push_back(l);
    // Rows 0, 4 and 6 of the list, each picture as one read of its own
    // (scaled to the frame where it is not of the frame's size).
    const char* const pairs[3][2] = {{"bx.tga", "by.tga"}, {"ay.tga", "ax.tga"}, {"ax.tga", "ay.tga"}};
    for (int m = 0; m < 3; m++) {
      for (int k = 0; k < 2; k++) {
        picture alone = {};
        const std::string name = std::string("vexaline\\posteffects\\offset\\") + pairs[m][k];
        ASSERT_EQ(data_read_picture(name.c_str(), &alone, 640, 480), 0);
        const picture& got = pfx_offset_pictures[m][k];
        ASSERT_EQ(got.width, 640);
        ASSERT_EQ(got.height, 480);
        EXPECT_EQ(memcmp(got.pixels, alone.pixels, 640 * 480), 0) << m << " " << pairs[m][k];
        picture_free(&alone);
      }
    }
    for (int m = 0; m < 3; m++) {
      picture made = {};
      // Moves the start-up preview out and leaves an empty picture for the builder to fill. The
      // test now owns the old pixels and frees them below, while the rebuilt preview stays with
      // the globals.
      std::swap(made, pfx_offset_previews[m]);
      pfx_offset_preview_build(m);
      ASSERT_NE(made.pixels, nullptr);
      EXPECT_EQ(memcmp(made.pixels, pfx_offset_previews[m].pixels, 32 * 24), 0) << m;
      picture_free(&made);
    }
    // The warnings of rows 1, 2 and 5 in list order, the list's own line
    // between rows 2 and 4, the count last.
    std::vector<size_t> at;
    // Each search begins after the line found last, so the words must appear in this order, and
    // the two gone.tga warnings must be two separate lines. A word not found leaves fewer than
    // five positions.
    for (const char* word : {"gone.tga is not", "cut.tga is not", "longer than", "gone.tga is not", "3 offset maps"})
      for (size_t i = at.empty() ? 0 : at.back() + 1; i < log.size(); i++)
        if (has(log[i], word)) {
          at.push_back(i);
          break;
        }
    ASSERT_EQ(at.size(), 5u);
    EXPECT_EQ(at.back(), log.size() - 1);
    for (const std::string& l : log) EXPECT_FALSE(has(l, "lost.tga")) << l;
    if (round == 0)
      first_log = log;
    else
      EXPECT_EQ(log, first_log);
  }
}

TEST_F(PfxResourcesTest, EmptyDataFolderLeavesNoFontsNoMapsAndTheBuffersMade) {
  pfx_init_once();
  EXPECT_EQ(pfx_font_count, 0);
  EXPECT_EQ(pfx_offset_map_count, 0);
  for (int s = 0; s < PFX_CHAIN_COUNT; s++) {
    const pfx_slot_buffers& b = pfx_buffers[s];
    EXPECT_NE(b.hold_frame, nullptr);
    EXPECT_NE(b.feedback_frame, nullptr);
    EXPECT_NE(b.merge_frame, nullptr);
    EXPECT_NE(b.emboss_light_map, nullptr);
    EXPECT_NE(b.gapper_frames_pair[0], nullptr);
    EXPECT_NE(b.gapper_frames_pair[1], nullptr);
    EXPECT_NE(b.offset_table, nullptr);
    EXPECT_NE(pfx_zoom_maps[s], nullptr);
    // The frames take the layer's shape: the spare row is writable.
    b.merge_frame[640 * 480 + 639] = 1;
    b.hold_frame[640 * 480] = 1;
  }
  ASSERT_NE(pfx_row_offsets, nullptr);
  EXPECT_EQ(pfx_row_offsets[0], 0);
  // Row offsets are in bytes, four to a pixel.
  EXPECT_EQ(pfx_row_offsets[479], 479 * 640 * 4);
  EXPECT_EQ(frame_row_offsets, pfx_row_offsets);
  for (int s = 0; s < 768; s++) ASSERT_EQ(grey_sum_table[s], s / 3);
  // TearDown frees once more after this, so the call has to cope with resources that are already
  // gone.
  pfx_resources_free();
  EXPECT_EQ(pfx_buffers[0].hold_frame, nullptr);
  EXPECT_EQ(pfx_row_offsets, nullptr);
}

TEST_F(PfxResourcesTest, PictureChoiceListTakesTheFirst512) {
  const int32_t saved = img_cache.count;
  // More than the 512 the list takes, so the count has to be clamped. The real value is put back
  // as soon as the start-up returns.
  img_cache.count = 600;  // the count is all the rebuild reads
  pfx_init_once();
  img_cache.count = saved;
  EXPECT_EQ(picture_choice_count, 512);
  EXPECT_EQ(picture_choice_list[511], 511);
}

// The lens and twirl tables the LENS/TWIRL effect indexes, from their
// formulas written out plainly.
int32_t lens_entry(double k, int r, int c) {
  // The map is 440 x 440 with its centre at 220, and dx and dy run from the pixel towards the
  // centre. That is why the source is found by subtracting from 220 again.
  const int dx = 220 - c, dy = 220 - r;
  const int d = int(std::floor(std::sqrt(double(dx * dx + dy * dy))));
  // Beyond the circle a pixel maps to itself. As d is rounded down, distances just under 221 still
  // count as inside; there dx * dx + dy * dy is at most 48840, so the root below stays well above
  // zero.
  if (d > 220) return r * 440 + c;
  // A larger k shrinks s and draws the source towards the centre, which magnifies the middle. Even
  // k = 0 is no identity: s is then 220/221, so row 220, column 0 reads column 220 - 219 = 1.
  const double s = 220.0 / (k * std::sqrt(double(60500 - dx * dx - dy * dy)) * (311 - d) / 311 + 221);
  return (220 - int(std::trunc(dy * s))) * 440 + (220 - int(std::trunc(dx * s)));
}
int32_t twirl_entry(double a, int r, int c) {
  const int dx = 220 - c, dy = 220 - r;
  const double d = std::sqrt(double(dx * dx + dy * dy));
  // Unlike in lens_entry the distance is not rounded down, so a pixel at 220.5 already maps to
  // itself.
  if (d > 220.0) return r * 440 + c;
  // The angle is in radians and falls with the square of the distance to the rim, where it reaches
  // 0 and joins the unturned surroundings. With a = 2, a pixel at distance 110 turns by 2 * 0.25 =
  // 0.5.
  const double t = -(a * (1 - d / 220) * (1 - d / 220));
  const int X = int(std::trunc(std::cos(t) * dx - std::sin(t) * dy));
  const int Y = int(std::trunc(std::sin(t) * dx + std::cos(t) * dy));
  return (220 - Y) * 440 + (220 - X);
}

TEST_F(PfxResourcesTest, LensAndTwirlTablesFollowTheirFormulas) {
  pfx_init_once();
  struct {
    const char* what;
    int32_t* const* maps;
    int32_t (*entry)(double, int, int);
    double factor;  // the start-up factor
    double (*factor_of)(int level);
  } cases[] = {
      {"lens", pfx_lens_maps, lens_entry, 1.0, [](int l) { return double(4.0f * (float(l) / 255.0f)); }},
      {"twirl", pfx_twirl_maps, twirl_entry, 2.0,
       [](int l) { return double(4.0f * (1.0f - float(l) * 0.0078125f)); }},
  };
  for (const auto& c : cases) {
    for (int s = 0; s < 4; s++) {
      ASSERT_NE(c.maps[s], nullptr);
      EXPECT_EQ(s == 0 ? 64 : pfx_lens_built_level[s], 64);
    }
    int wrong = 0;
    for (int r = 0; r < 440; r++)
      for (int col = 0; col < 440; col++) wrong += c.maps[3][r * 440 + col] != c.entry(c.factor, r, col);
    EXPECT_EQ(wrong, 0) << c.what << " at start-up";
    // The builders at a level's strength match too.
    for (int level : {0, 37, 200, 255}) {
      // The builders take the plain strength, while the reference factor is four times that. For
      // the twirl, level 0 gives a factor of 4, level 128 would give none, and level 255 gives
      // about -3.97, a turn the other way.
      if (c.entry == lens_entry)
        lens_map_build(1, 440, 440, float(level) / 255.0f);
      else
        twirl_map_build(1, 440, 440, 1.0f - float(level) * 0.0078125f);
      wrong = 0;
      for (int r = 0; r < 440; r++)
        for (int col = 0; col < 440; col++)
          wrong += c.maps[1][r * 440 + col] != c.entry(c.factor_of(level), r, col);
      EXPECT_EQ(wrong, 0) << c.what << " level " << level;
    }
  }
}

}  // namespace
