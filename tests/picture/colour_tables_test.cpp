#include "picture/colour_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "core/data_pack.h"
#include "core/data_files.h"
#include "core/pack_writer.h"
#include "core/data_test_folder.h"
#include "picture_fixtures.h"

namespace {

class ColourTables : public DataFolderTest {
 protected:
  // Opens a pack holding the given entries (as show.dat in the test folder).
  static pack_source_entry entry(const std::string& name, const std::vector<uint8_t>& bytes) {
    return {name, bytes, pack_entry_is_raw(name)};
  }
  // A strip of n 32-bit pixels, colour c = 0x00RRGGBB with R = c, G = 2c, B = 3c.
  static std::vector<uint8_t> strip(int n) {
    std::vector<uint8_t> data;
    for (int c = 0; c < n; c++) {
      data.push_back(static_cast<uint8_t>(3 * c));
      data.push_back(static_cast<uint8_t>(2 * c));
      data.push_back(static_cast<uint8_t>(c));
      data.push_back(0x55);
    }
    return tga_bytes(2, n, 1, 32, data);
  }
  static uint32_t strip_colour(int c) { return static_cast<uint32_t>((c << 16) | ((2 * c) << 8) | (3 * c)); }
  void TearDown() override {
    gfxlib_gui_shown = 0;
    DataFolderTest::TearDown();
  }
};

TEST_F(ColourTables, ColourTableComesFromItsFileWithTheMirroredTail) {
  std::vector<uint8_t> file(65536);
  for (int k = 0; k < 65536; k++) file[k] = static_cast<uint8_t>(k * 7 + k / 256);
  open_test_pack({entry("vexaline\\coltab.dat", file), entry("vexaline\\dotcol.tga", strip(32))});
  gfxlib_init();
  ASSERT_NE(coltab, nullptr);
  EXPECT_EQ(0, memcmp(coltab, file.data(), 65536));
  for (int k = 0; k < 128; k++) ASSERT_EQ(0, memcmp(coltab + (256 + k) * 256, file.data() + (127 - k) * 256, 256)) << k;
  EXPECT_EQ(0, memcmp(coltab + 383 * 256, file.data(), 256));
}

// Missing or short files leave no undefined rows: the computed table stands in.
TEST_F(ColourTables, MissingOrShortFileGivesTheComputedTable) {
  for (int bytes : {-1, 1000}) {
    if (bytes < 0)
      open_test_pack({entry("vexaline\\other.txt", {1, 2, 3})});
    else
      open_test_pack({entry("vexaline\\coltab.dat", std::vector<uint8_t>(bytes, 9))});
    logged_.clear();
    gfxlib_init();
    ASSERT_NE(coltab, nullptr);
    EXPECT_TRUE(any_line_has(logged_, "coltab.dat missing or short")) << bytes;
    for (int v = 0; v < 256; v += 15) {
      EXPECT_EQ(coltab[0 * 256 + v], 0);
      EXPECT_EQ(coltab[127 * 256 + v], v);
      EXPECT_EQ(coltab[100 * 256 + v], v * 100 / 127);
      EXPECT_EQ(coltab[255 * 256 + v], 255);
      EXPECT_EQ(coltab[256 * 256 + v], v);  // row 256 = row 127
      EXPECT_EQ(coltab[383 * 256 + v], 0);  // row 383 = row 0
    }
    datapack_close();
  }
}

TEST_F(ColourTables, SampleGridOnlyWithTheGui) {
  gfxlib_gui_shown = 0;
  gfxlib_init();
  EXPECT_EQ(thumb_sample_grid, nullptr);
  gfxlib_gui_shown = 1;
  gfxlib_init();
  ASSERT_NE(thumb_sample_grid, nullptr);
  struct known {
    int index, value;
  } table[] = {{0, 0}, {35, 79}, {36, 160}, {971, 4799}};
  for (const auto& k : table) EXPECT_EQ(thumb_sample_grid[k.index], k.value) << k.index;
}

TEST_F(ColourTables, WeightAndFactorialTables) {
  gfxlib_init();
  struct known {
    int entry;
    uint8_t w[4];
  } table[] = {{0, {255, 0, 0, 0}}, {8 * 16 + 8, {63, 63, 63, 63}}, {15 * 16 + 15, {0, 14, 14, 224}}, {8, {127, 127, 0, 0}}};
  for (const auto& k : table)
    for (int b = 0; b < 4; b++) EXPECT_EQ(bilinear_weight_table[k.entry][b], k.w[b]) << k.entry << " byte " << b;
  EXPECT_EQ(factorial_table[0], 1.0);
  EXPECT_EQ(factorial_table[10], 3628800.0);
  EXPECT_EQ(factorial_table[20], 2432902008176640000.0);
  EXPECT_NEAR(factorial_table[32] / 2.6313083693369353e35, 1.0, 1e-15);
}

// Alpha of dot [c][s] at pixel (p, r).
int dot_alpha(int c, int s, int p, int r) {
  const picture& d = dot_sprites[c][s];
  return static_cast<int>(pixel32(d, p, r) >> 24);
}

TEST_F(ColourTables, DotSpritesAreDitheredDiscsInTheStripColours) {
  open_test_pack({entry("vexaline\\dotcol.tga", strip(32))});
  gfxlib_init();
  for (int s = 0; s < 40; s++) {
    ASSERT_EQ(dot_sprites[5][s].width, 3 * s + 8);
    ASSERT_EQ(dot_sprites[5][s].height, 3 * s + 8);
    ASSERT_EQ(dot_sprites[5][s].type, 2);
  }
  EXPECT_EQ(dot_alpha(0, 0, 3, 3), 52);  // N = 8: no flat core, centre 128 - 768 / 10
  // N = 125, R = 62, centre (62, 62): flat core inside d < 23, nothing beyond d > 62.
  for (int r = 0; r < 125; r += 3)
    for (int p = 0; p < 125; p += 2) {
      int dx = p - 62, dy = r - 62;
      int d = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy))) + (r + p) % 2;
      if (d < 23) {
        EXPECT_EQ(dot_alpha(7, 39, p, r), 128) << p << "," << r;
      }
      if (d > 62) {
        EXPECT_EQ(dot_alpha(7, 39, p, r), 0) << p << "," << r;
      }
    }
  // Checkerboard dither: (30, 0) and (30, 1) from the centre share the integer
  // distance 30, but the second is one dither step further out.
  EXPECT_EQ(dot_alpha(0, 39, 62 + 30, 62), 128 - (128 * 30 - 128 * 23) / 39);
  EXPECT_EQ(dot_alpha(0, 39, 62 + 30, 63), 128 - (128 * 31 - 128 * 23) / 39);
  for (int c = 0; c < 32; c++) EXPECT_EQ(pixel32(dot_sprites[c][4], 10, 10) & 0xFFFFFF, strip_colour(c)) << c;
}

// The sprites are built on a few threads, a size at a time: every one of
// the 32 x 40 is there, its alpha the disc formula's at every pixel and its
// colour the strip's.
TEST_F(ColourTables, EverySizeAndColourOfDotIsBuilt) {
  open_test_pack({entry("vexaline\\dotcol.tga", strip(32))});
  gfxlib_init();
  for (int s = 0; s < 40; s++) {
    const int n = 3 * s + 8, radius = n / 2, fade = n / 4 + 8, core = radius - fade;
    std::vector<uint32_t> alpha(size_t(n) * n);
    for (int r = 0; r < n; r++)
      for (int p = 0; p < n; p++) {
        const int dx = radius - (n - 1) + p, dy = radius - (n - 1) + r;
        const int d = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy))) + (r + p) % 2;
        const int a = d > radius ? 0 : d < core ? 128 : std::max(0, 128 - (128 * d - 128 * core) / fade);
        alpha[size_t(r) * n + p] = uint32_t(a) << 24;
      }
    for (int c = 0; c < 32; c++) {
      const picture& d = dot_sprites[c][s];
      ASSERT_NE(d.pixels, nullptr) << c << "," << s;
      ASSERT_EQ(d.width, n);
      ASSERT_EQ(d.height, n);
      int wrong = 0;
      for (int r = 0; r < n; r++)
        for (int p = 0; p < n; p++) wrong += pixel32(d, p, r) != (alpha[size_t(r) * n + p] | strip_colour(c));
      EXPECT_EQ(wrong, 0) << "colour " << c << " size " << s;
    }
  }
}

// A strip with fewer than 32 pixels gives what it holds and fallback colours
// for the rest instead of reading past its end.
TEST_F(ColourTables, ShortOrMissingStripUsesFallbackColours) {
  open_test_pack({entry("vexaline\\dotcol.tga", strip(12))});
  logged_.clear();
  gfxlib_init();
  EXPECT_TRUE(any_line_has(logged_, "dotcol.tga holds 12 of 32 colours"));
  for (int c = 0; c < 12; c++) EXPECT_EQ(pixel32(dot_sprites[c][0], 3, 3) & 0xFFFFFF, strip_colour(c));
  uint32_t fallback = pixel32(dot_sprites[20][0], 3, 3) & 0xFFFFFF;
  EXPECT_NE(fallback, 0u);
  datapack_close();
  gfxlib_init();  // no pack, no dat/ file at all
  EXPECT_EQ(pixel32(dot_sprites[20][0], 3, 3) & 0xFFFFFF, fallback);
  EXPECT_EQ(dot_alpha(20, 0, 3, 3), 52);
}

}  // namespace

namespace {

// The build's pack carries the dot colour strip with its 32 colours.
TEST(BuiltPackPictures, DotColourStripHasThirtyTwoColours) {
  std::string pack = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";
  ASSERT_EQ(datapack_open(pack.c_str()), 0);
  picture strip{};
  ASSERT_EQ(data_read_picture("vexaline\\dotcol.tga", &strip, -1, -1), 0);
  EXPECT_EQ(strip.type, 2);
  EXPECT_GE(strip.width, 32);
  for (int c = 1; c < 32; c++) EXPECT_NE(pixel32(strip, c, 0), pixel32(strip, c - 1, 0)) << c;
  release(strip);
  datapack_close();
}

}  // namespace

// The row check the fast blends ask before working a row out in lanes: every
// row of the computed table passes, one changed byte or no table fails.
TEST(ColourTableRows, OnlyTheComputedRowsPassTheRowCheck) {
  std::vector<uint8_t> rows(256 * 256);
  coltab_default_rows(rows.data());
  uint8_t* saved = coltab;
  coltab = rows.data();
  for (int r : {0, 1, 64, 127, 128, 200, 255}) EXPECT_TRUE(coltab_row_computed(r)) << r;
  EXPECT_TRUE(coltab_weights_computed());
  rows[127 * 256 + 255] = 254;
  EXPECT_FALSE(coltab_row_computed(127));
  EXPECT_TRUE(coltab_row_computed(126));
  EXPECT_FALSE(coltab_weights_computed());
  rows[200 * 256] = 1;
  EXPECT_FALSE(coltab_row_computed(200));
  coltab = nullptr;
  EXPECT_FALSE(coltab_row_computed(0));
  coltab = saved;
}
