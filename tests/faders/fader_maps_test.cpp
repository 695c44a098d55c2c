#include "faders/fader_maps.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/data_test_folder.h"
#include "core/frames.h"
#include "core/program_state.h"
#include "faders/layer_buffers.h"
#include "faders/level_tables.h"
#include "picture/tga.h"
#include "support/utf16_text.h"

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

// A list saved as UTF-16 (with its mark or without) is a list that cannot be
// read: one line names it, no read of its garbled rows is logged, and the
// blank row stands as for a missing list, also for the list that
// `fader_list` names.
TEST_F(FaderMapsTest, AListSavedAsUtf16IsNamedAndTheBlankRowStands) {
  for (const char* chosen : {"", "other.txt"}) {
    for (int kind = 0; kind < 4; ++kind) {
      const bool big_endian = kind & 1, mark = kind < 2;
      SCOPED_TRACE(std::string(chosen[0] ? chosen : "list.txt") + (big_endian ? " BE" : " LE") +
                   (mark ? " with its mark" : " without a mark"));
      ini_clear();
      if (chosen[0]) ini_add_line((std::string("fader_list=") + chosen).c_str());
      const std::string name = chosen[0] ? chosen : "list.txt";
      write_file("dat/vexaline/fadermaps/" + name, utf16_text("a one.tga\r\n", big_endian, mark));
      write_file("dat/vexaline/fadermaps/one.tga", "");
      logged_.clear();
      faders_init();
      int named = 0;
      for (const auto& line : logged_) {
        named += line.find("saved as UTF-16") != std::string::npos;
        // The blank row's own mask is the one file a failed read may name.
        if (line.find("FILEREAD ERROR") != std::string::npos) {
          EXPECT_EQ(line, "FILEREAD ERROR: vexaline\\motionblur\\mask.tga");
        }
      }
      EXPECT_EQ(named, 1);
      EXPECT_TRUE(logged("WARNING (file) >> vexaline\\fadermaps\\" + name +
                         ": saved as UTF-16; save it as UTF-8 (UTF-16 " + (big_endian ? "BE)" : "LE)")));
      EXPECT_TRUE(logged("faders: load error"));
      ASSERT_EQ(fader_map_count, 1);
      EXPECT_STREQ(fader_maps[0].name, "missing-fader");
    }
  }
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

// What a load left: every row's key, name, map and thumbnail pixels, and
// the log lines it wrote.
struct loaded_rows {
  std::vector<std::string> rows;
  std::vector<std::string> log;
  bool operator==(const loaded_rows&) const = default;
};

loaded_rows rows_now(const std::vector<std::string>& log) {
  loaded_rows out;
  out.log = log;
  for (int i = 0; i < fader_map_count; i++) {
    const fader_map_entry& r = fader_maps[i];
    std::string row = std::string(1, char(r.key)) + " " + (r.name ? r.name : "-") + " " +
                      std::to_string(r.map.width) + "x" + std::to_string(r.map.height) + ":";
    if (r.map.pixels) row.append(reinterpret_cast<const char*>(r.map.pixels), size_t(r.map.width) * r.map.height);
    row += "|";
    if (r.thumbnail.pixels) row.append(reinterpret_cast<const char*>(r.thumbnail.pixels), 32 * 24);
    out.rows.push_back(row);
  }
  return out;
}

// Pictures under dat/ read by the program's own reader on several threads:
// good maps of several sizes and kinds (each scaled to the frame on its
// thread), a missing file, a truncated and a damaged picture, and rows
// without a picture. The rows, pixels, thumbnails and log lines are those
// of the load on one thread, whatever the number of threads.
TEST_F(FaderMapsTest, RowsReadOnSeveralThreadsAreTheRowsReadOnOne) {
  std::filesystem::create_directories("dat/vexaline/fadermaps");
  auto grey = [](const std::string& name, int w, int h, int seed) {
    std::vector<uint8_t> px(size_t(w) * h);
    for (size_t i = 0; i < px.size(); i++) px[i] = uint8_t((i * 7 + (i / w) * 13 + seed * 31) & 255);
    ASSERT_EQ(tga_write(("dat/vexaline/fadermaps/" + name).c_str(), px.data(), w, h, 1, 0), 0);
  };
  auto colour = [](const std::string& name, int w, int h) {
    std::vector<uint32_t> px(size_t(w) * h);
    for (size_t i = 0; i < px.size(); i++) px[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
    ASSERT_EQ(tga_write(("dat/vexaline/fadermaps/" + name).c_str(), px.data(), w, h, 2, 0), 0);
  };
  grey("exact.tga", 64, 48, 1);
  grey("small.tga", 32, 24, 2);
  grey("wide.tga", 200, 50, 3);
  grey("tall.tga", 40, 90, 4);
  grey("large.tga", 300, 225, 5);
  colour("colour.tga", 100, 75);
  grey("cut.tga", 120, 90, 6);
  const std::string whole = read_whole("dat/vexaline/fadermaps/cut.tga");
  write_file("dat/vexaline/fadermaps/cut.tga", whole.substr(0, whole.size() / 2));
  write_file("dat/vexaline/fadermaps/junk.tga", std::string(18, '\xee') + std::string(500, '\x01'));
  const std::string list =
      "a exact.tga\n"
      "b missing.tga\n"
      "c small.tga\n"
      "d cut.tga\n"
      "e wide.tga\n"
      "f junk.tga\n"
      "g\n"
      "h tall.tga\n"
      "i colour.tga\n"
      "j large.tga\n"
      "k small.tga\n"
      "l none.jpg\n"
      "m exact.tga\n";
  auto load_on = [&](int workers) {
    fader_maps_free();
    logged_.clear();
    fader_maps_load_list(reinterpret_cast<const uint8_t*>(list.data()), int32_t(list.size()), nullptr, workers);
    return rows_now(logged_);
  };
  const loaded_rows one = load_on(1);
  ASSERT_EQ(one.rows.size(), 8u);
  EXPECT_EQ(one.rows[1].substr(0, 2), "C ");
  EXPECT_EQ(one.rows[2].substr(0, 2), "E ");
  EXPECT_FALSE(one.log.empty());
  for (int workers : {2, 4, 0}) {
    for (int round = 0; round < 3; round++) {
      SCOPED_TRACE(workers);
      const loaded_rows many = load_on(workers);
      EXPECT_EQ(many.log, one.log);
      ASSERT_EQ(many.rows.size(), one.rows.size());
      for (size_t i = 0; i < one.rows.size(); i++) EXPECT_TRUE(many.rows[i] == one.rows[i]) << "row " << i;
    }
  }
}

// A thread-safe reader: names with "bad" fail, others give a grey picture
// of the name's length. Every name asked is kept.
std::mutex asked_lock;
std::vector<std::string> asked;
int counting_reader(const char* name, picture* pic, int width, int height) {
  {
    std::lock_guard<std::mutex> hold(asked_lock);
    asked.push_back(name);
  }
  if (strstr(name, "bad")) return 1;
  picture_alloc8(pic, width, height);
  memset(pic->pixels, int(strlen(name)), size_t(width) * height);
  return 0;
}

std::vector<std::string> asked_sorted() {
  std::lock_guard<std::mutex> hold(asked_lock);
  std::vector<std::string> out = asked;
  std::sort(out.begin(), out.end());
  asked.clear();
  return out;
}

// With failing rows among more lines than rows, the threads read exactly
// the pictures the one-thread load reads: none past the 64th row.
TEST_F(FaderMapsTest, SeveralThreadsReadNoPictureBeyondTheLastRow) {
  std::string list;
  for (int i = 0; i < 90; i++) list += "k " + std::string(i % 5 == 2 ? "bad" : "m") + std::to_string(i) + ".tga\n";
  auto load_on = [&](int workers) {
    fader_maps_free();
    return fader_maps_load_list(reinterpret_cast<const uint8_t*>(list.data()), int32_t(list.size()),
                                counting_reader, workers);
  };
  ASSERT_EQ(load_on(1), FADER_MAP_MAX);
  const std::vector<std::string> one = asked_sorted();
  EXPECT_EQ(one.size(), 80u);  // 64 rows and the 16 failures among them
  const loaded_rows first = rows_now({});
  EXPECT_EQ(load_on(4), FADER_MAP_MAX);
  EXPECT_EQ(asked_sorted(), one);
  EXPECT_TRUE(rows_now({}) == first);
}

// A stop during the load: no picture is read after it, and the rows kept
// are the first rows of the list.
int stopping_reader(const char* name, picture* pic, int width, int height) {
  if (strstr(name, "m3.tga")) quit_state = 2;
  return counting_reader(name, pic, width, height);
}

TEST_F(FaderMapsTest, AStopEndsTheLoad) {
  std::string list;
  for (int i = 0; i < 40; i++) list += "k m" + std::to_string(i) + ".tga\n";
  for (int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    fader_maps_free();
    quit_state = 0;
    const int rows = fader_maps_load_list(reinterpret_cast<const uint8_t*>(list.data()), int32_t(list.size()),
                                          stopping_reader, workers);
    quit_state = 0;
    EXPECT_GE(rows, 4);
    EXPECT_LE(rows, 3 + workers);
    EXPECT_EQ(asked_sorted().size(), size_t(rows));
    for (int i = 0; i < rows; i++)
      EXPECT_EQ(std::string(fader_maps[i].name), "vexaline\\fadermaps\\m" + std::to_string(i) + ".tga");
  }
}

}  // namespace
