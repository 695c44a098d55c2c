/*
 * Checks the clip reader by writing clips into a data folder, opening them into the fixture's one
 * reader and fetching frames out of order. The clips carry their frame number in the picture, so
 * clip_frame_index can tell from the pixels alone whether the right frame came back. Bad input is
 * made by patching or cutting the bytes of a good clip, and a refusal is recognised by the return
 * value, is_open and the log line. Files are written with forward slashes but opened by backslash
 * paths.
 */
#include "sources/media/aviplay/avi_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/data_test_folder.h"
#include "sources/media/aviplay/clip_maker.h"

namespace {

class AviFileTest : public DataFolderTest {
 protected:
  void TearDown() override {
    avi_close(&reader_);
    DataFolderTest::TearDown();
  }
  // Offset of a chunk id in a file's bytes, npos when absent.
  static size_t find(const std::string& bytes, const char* id) { return bytes.find(id); }
  // Overwrites four bytes in place, lowest byte first as RIFF files store numbers: 30000 is 0x7530
  // and goes in as 30 75 00 00. The length stays the same, so chunk sizes and later offsets remain
  // true.
  static void put32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  }
  avi_reader reader_{};
};

struct reader_case {
  const char* codec;
  int32_t width, height, frames;
  uint32_t rate, scale;
  double fps;
};

class AviReaderCases : public AviFileTest, public ::testing::WithParamInterface<reader_case> {};

// Every frame carries its own index whatever order it is asked for in; the
// frame past the end and negative frames are none.
TEST_P(AviReaderCases, FramesCarryTheirIndexInAnyOrder) {
  const reader_case& c = GetParam();
  ASSERT_TRUE(make_clip("dat/aviplay/c.avi", c.codec, c.width, c.height, c.frames, c.rate, c.scale, 12));
  ASSERT_EQ(avi_open("dat\\aviplay\\c.avi", &reader_), 0);
  ASSERT_EQ(reader_.is_open, 1);
  EXPECT_DOUBLE_EQ(reader_.fps, c.fps);
  EXPECT_EQ(reader_.length, c.frames);
  EXPECT_EQ(reader_.width, c.width);
  EXPECT_EQ(reader_.height, c.height);
  EXPECT_EQ(reader_.last_index, 0);
  // Mixes steps forward, single steps back, long jumps and both ends; for 40 frames the computed
  // entries are 39, 20, 38 and 39. Going back is the hard part with mpeg4, where a frame can
  // depend on earlier ones. The fixed entry 30 means a case needs at least 31 frames.
  const int order[] = {0, 1, 2, 3, c.frames - 1, 5, 4, 17, 16, 30, 2, c.frames / 2, 0, c.frames - 2, c.frames - 1};
  for (int k : order) {
    const uint32_t* px = avi_fetch(&reader_, k);
    ASSERT_NE(px, nullptr) << "frame " << k;
    EXPECT_EQ(clip_frame_index(px, c.width, c.height), k) << "frame " << k;
  }
  EXPECT_EQ(avi_fetch(&reader_, c.frames), nullptr);
  EXPECT_EQ(avi_fetch(&reader_, -1), nullptr);
  // The reader still serves frames after a refused fetch.
  const uint32_t* px = avi_fetch(&reader_, 7);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(clip_frame_index(px, c.width, c.height), 7);
}

INSTANTIATE_TEST_SUITE_P(Clips, AviReaderCases,
                         ::testing::Values(reader_case{"mjpeg", 320, 240, 40, 25, 1, 25.0},
                                           reader_case{"mpeg4", 640, 360, 40, 25, 1, 25.0},
                                           reader_case{"mjpeg", 320, 240, 40, 30000, 1001, 29.97002997002997}));

TEST_F(AviFileTest, PatchedHeaderRateGivesExactFps) {
  ASSERT_TRUE(make_clip("dat/aviplay/p.avi", "mjpeg", 320, 240, 10));
  std::string bytes = read_whole("dat/aviplay/p.avi");
  size_t strh = find(bytes, "strh");
  // Without this stop a missing chunk would go unnoticed: npos + 28 wraps round to 27, and the
  // patch would land in the file's first bytes.
  ASSERT_NE(strh, std::string::npos);
  // Offsets count from the chunk id: 8 bytes of id and size, then 20 bytes into the stream header
  // for the scale and 24 for the rate.
  put32(bytes, strh + 28, 1001);   // scale
  put32(bytes, strh + 32, 30000);  // rate
  write_file("dat/aviplay/p.avi", bytes);
  ASSERT_EQ(avi_open("dat\\aviplay\\p.avi", &reader_), 0);
  EXPECT_DOUBLE_EQ(reader_.fps, 29.97002997002997);
  EXPECT_EQ(reader_.length, 10);
}

TEST_F(AviFileTest, MissingFileIsRefusedAndCloseIsHarmless) {
  EXPECT_NE(avi_open("dat\\aviplay\\none.avi", &reader_), 0);
  EXPECT_EQ(reader_.is_open, 0);
  EXPECT_TRUE(logged("error AVIFileOpen"));
  avi_close(&reader_);
  EXPECT_EQ(reader_.is_open, 0);
  EXPECT_EQ(avi_fetch(&reader_, 0), nullptr);
}

TEST_F(AviFileTest, CloseTwiceAndReopenReleaseOnce) {
  ASSERT_TRUE(make_clip("dat/aviplay/a.avi", "mjpeg", 320, 240, 4));
  ASSERT_EQ(avi_open("dat\\aviplay\\a.avi", &reader_), 0);
  // Opening into an open reader closes it first (no handle is lost).
  ASSERT_EQ(avi_open("dat\\aviplay\\a.avi", &reader_), 0);
  avi_close(&reader_);
  EXPECT_EQ(reader_.avi_file, nullptr);
  avi_close(&reader_);
  EXPECT_EQ(reader_.is_open, 0);
}

struct hostile_case {
  const char* name;
  const char* message;  // the open's log line, null when the file opens
};

// Hostile clips: a log line, no crash, fetches give no frame or a frame.
TEST_F(AviFileTest, HostileClipsAreRefusedOrServeSafely) {
  ASSERT_TRUE(make_clip("dat/aviplay/good.avi", "mjpeg", 320, 240, 20));
  const std::string good = read_whole("dat/aviplay/good.avi");
  size_t strh = find(good, "strh"), strf = find(good, "strf");
  ASSERT_NE(strh, std::string::npos);
  ASSERT_NE(strf, std::string::npos);

  // Each copy spoils one field. In strf, offset 12 is 8 bytes of id and size plus the 4-byte
  // header size, which leads to the picture width.
  std::string zero_rate = good;
  put32(zero_rate, strh + 32, 0);
  std::string zero_scale = good;
  put32(zero_scale, strh + 28, 0);
  std::string huge = good;
  put32(huge, strf + 12, 40000);
  std::string narrow = good;
  put32(narrow, strf + 12, 0);
  std::string garbage(5000, '\0');
  // A fixed formula instead of a random source, so the same bytes come out on each run and a
  // failure repeats.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
  std::string garbage_riff = "RIFF\x10\0\0\0AVI LIST" + garbage;
  struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), nullptr},
      {"header_only", good.substr(0, 300), nullptr},
      {"garbage", garbage, "error AVIFileOpen"},
      {"garbage_riff", garbage_riff, "error AVIFileOpen"},
      {"zero_rate", zero_rate, "error AVIStreamInfo"},
      {"zero_scale", zero_scale, "error AVIStreamInfo"},
      {"huge", huge, "error AVIStreamInfo"},
      {"narrow", narrow, "error AVIStreamInfo"},
      {"not_avi", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\4\0\4\0\x20\0", 18) + std::string(64, '\x7f'),
       "error AVIFileOpen"},
      {"empty", "", "error AVIFileOpen"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, or a message logged by an earlier clip could satisfy this one.
    logged_.clear();
    std::string path = std::string("dat/aviplay/") + c.name + ".avi";
    write_file(path, c.bytes);
    int r = avi_open((std::string("dat\\aviplay\\") + c.name + ".avi").c_str(), &reader_);
    // A null message asks for neither outcome: the cut clips may open or be refused, and only what
    // follows an open is checked.
    if (c.message) {
      EXPECT_NE(r, 0);
      EXPECT_EQ(reader_.is_open, 0);
      EXPECT_TRUE(logged(c.message));
    }
    if (reader_.is_open) {
      // The length is the reader's own claim; a claim of 20 gives 0, 10, 19, 3, 1 and 25. When a
      // picture does come back, reading its index walks the pixels by the reader's width and
      // height.
      for (int k : {0, reader_.length / 2, reader_.length - 1, 3, 1, reader_.length + 5}) {
        const uint32_t* px = avi_fetch(&reader_, k);
        if (px) {
          EXPECT_GE(clip_frame_index(px, reader_.width, reader_.height), -1);
        }
      }
    }
    avi_close(&reader_);
  }
}

TEST_F(AviFileTest, DirectoriesAndClimbingNamesAreNotOpened) {
  // The directory exists and has the right ending, so neither test alone would refuse it. The
  // climbing name likewise begins with the allowed folder.
  std::filesystem::create_directories("dat/aviplay/dir.avi");
  EXPECT_NE(avi_open("dat\\aviplay\\dir.avi", &reader_), 0);
  EXPECT_NE(avi_open("dat\\..\\..\\etc\\passwd", &reader_), 0);
  EXPECT_EQ(reader_.is_open, 0);
}

}  // namespace
