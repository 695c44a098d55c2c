#include "faders/fader_maps.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/config_store.h"
#include "core/data_test_folder.h"
#include "core/frames.h"
#include "faders/layer_buffers.h"
#include "faders/level_tables.h"
#include "picture/tga.h"

namespace {

class FaderMapsTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    saved_w_ = frame_width, saved_h_ = frame_height;
    frame_width = 64, frame_height = 48;
    ini_clear();
    reads.clear();
  }
  void TearDown() override {
    fader_maps_free();
    ini_clear();
    frame_width = saved_w_, frame_height = saved_h_;
    DataFolderTest::TearDown();
  }
  int load(const std::string& text) {
    fader_maps_free();
    return fader_maps_load_list(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                                stub_reader);
  }
  // Every name ending in ".tga" reads as an 8-bit picture of the asked size
  // holding the name's length; other names fail. "rgb.jpg" is 32-bit.
  static int stub_reader(const char* name, picture* pic, int width, int height) {
    reads.push_back(name);
    const size_t n = strlen(name);
    if (n > 4 && strcmp(name + n - 4, ".tga") == 0) {
      picture_alloc8(pic, width, height);
      memset(pic->pixels, static_cast<int>(n), static_cast<size_t>(width) * height);
      return 0;
    }
    if (strcmp(name, "vexaline\\fadermaps\\rgb.jpg") == 0) {
      picture_alloc32(pic, width, height);
      uint32_t* px = reinterpret_cast<uint32_t*>(pic->pixels);
      for (int i = 0; i < width * height; i++) px[i] = 0xFF0000FFu;  // pure blue
      return 0;
    }
    return 1;
  }
  static inline std::vector<std::string> reads;
  int32_t saved_w_ = 0, saved_h_ = 0;
};

TEST_F(FaderMapsTest, ListRowsTakeKeysAndNames) {
  const std::string list =
      "# maps\n"
      "   ;x.tga\n"
      "\n"
      "ab one.tga\n"
      "b missing.png\n"
      "c\n"
      "d two.tga\r\n"
      "e rgb.jpg\n";
  EXPECT_EQ(load(list), 3);
  EXPECT_EQ(fader_maps[0].key, 'A');
  EXPECT_STREQ(fader_maps[0].name, "vexaline\\fadermaps\\one.tga");
  EXPECT_EQ(fader_maps[1].key, 'D');
  EXPECT_STREQ(fader_maps[1].name, "vexaline\\fadermaps\\two.tga");
  EXPECT_EQ(fader_maps[2].key, 'E');
  EXPECT_EQ(fader_maps[2].map.type, 1);
  EXPECT_EQ(fader_maps[2].map.pixels[5], 27);  // blue 255 by the luma rule
  // The key-only line asked for the folder itself, which fails.
  EXPECT_NE(std::find(reads.begin(), reads.end(), "vexaline\\fadermaps\\"), reads.end());
  ASSERT_NE(fader_maps[0].thumbnail.pixels, nullptr);
  EXPECT_EQ(fader_maps[0].thumbnail.width, 32);
  EXPECT_EQ(fader_maps[0].thumbnail.height, 24);
  EXPECT_EQ(fader_maps[0].thumbnail.pixels[0], strlen("vexaline\\fadermaps\\one.tga"));
}

TEST_F(FaderMapsTest, SeventyLinesGiveSixtyFourRows) {
  std::string list;
  for (int i = 0; i < 70; i++) list += "k m" + std::to_string(i) + ".tga\n";
  EXPECT_EQ(load(list), FADER_MAP_MAX);
  EXPECT_EQ(reads.size(), 64u);  // lines after the 64th row are not read
  EXPECT_STREQ(fader_maps[63].name, "vexaline\\fadermaps\\m63.tga");
}

TEST_F(FaderMapsTest, LongLinesAreCutAndReadOn) {
  std::string list = "a " + std::string(130, 'x') + ".tga\n";
  load(list);
  ASSERT_GE(reads.size(), 1u);
  EXPECT_EQ(reads[0].size(), strlen("vexaline\\fadermaps\\") + 125);
}

TEST_F(FaderMapsTest, WithoutAListTheBlankRowStands) {
  faders_init();
  EXPECT_TRUE(logged("faders: load error"));
  ASSERT_EQ(fader_map_count, 1);
  EXPECT_EQ(fader_maps[0].key, 'q');
  EXPECT_STREQ(fader_maps[0].name, "missing-fader");
  ASSERT_NE(fader_maps[0].map.pixels, nullptr);
  EXPECT_EQ(fader_maps[0].map.width, 64);
  for (int i = 0; i < LAYER_BUFFER_COUNT; i++) EXPECT_NE(layer_buffers[i], nullptr);
  EXPECT_NE(colorkey_table, nullptr);
  EXPECT_EQ(level_rows_flat_of(2)[259], 256);
}

TEST_F(FaderMapsTest, WithoutAListTheMaskReadIsFreed) {
  // The fallback path still reads motionblur/mask.tga as before; nothing keeps
  // it, so set-ups run again and again do not pile up its 4 MB.
  std::vector<uint8_t> grey(2048 * 2048, 9);
  std::filesystem::create_directories("dat/vexaline/motionblur");
  ASSERT_EQ(tga_write("dat/vexaline/motionblur/mask.tga", grey.data(), 2048, 2048, 1, 0), 0);
  faders_init();
  auto in_use = [] {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<int64_t>(m.uordblks + m.hblkhd);
  };
  const int64_t before = in_use();
  for (int i = 0; i < 4; i++) faders_init();
  EXPECT_LT(in_use() - before, 2048 * 2048);
  ASSERT_EQ(fader_map_count, 1);
  EXPECT_STREQ(fader_maps[0].name, "missing-fader");
}

TEST_F(FaderMapsTest, AListWithoutReadablePicturesStillGivesOneRow) {
  write_file("dat/vexaline/fadermaps/list.txt", "a none.tga\nb gone.tga\n");
  faders_init();
  EXPECT_FALSE(logged("faders: load error"));
  ASSERT_EQ(fader_map_count, 1);
  EXPECT_STREQ(fader_maps[0].name, "missing-fader");
  // Indexes past the rows read as an all-zero map.
  const uint8_t* plane = fader_map_plane(5);
  ASSERT_NE(plane, nullptr);
  for (int i = 0; i < 64 * 48; i++) ASSERT_EQ(plane[i], 0);
  EXPECT_EQ(fader_map_plane(-1), plane);
}

TEST_F(FaderMapsTest, MapsUnderDatAreRead) {
  std::vector<uint8_t> grey(64 * 48, 200);
  grey[64 * 20 + 31] = 7;
  std::filesystem::create_directories("dat/vexaline/fadermaps");
  ASSERT_EQ(tga_write("dat/vexaline/fadermaps/small.tga", grey.data(), 64, 48, 1, 0), 0);
  write_file("dat/vexaline/fadermaps/other.txt", "z small.tga\n");
  ini_add_line("fader_list=other.txt");
  faders_init();
  ASSERT_EQ(fader_map_count, 1);
  EXPECT_EQ(fader_maps[0].key, 'Z');
  EXPECT_EQ(fader_maps[0].map.width, 64);
  EXPECT_EQ(fader_map_plane(0)[64 * 20 + 30], 200);
  EXPECT_EQ(fader_map_plane(0)[64 * 20 + 31], 7);
}

}  // namespace
