#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/le_io.h"
#include "picture/avi_writer.h"
#include "picture_test_util.h"

using bytes = std::vector<uint8_t>;
using picture_test::TempDir;

namespace {

uint32_t u32(const bytes& f, size_t at) { return rd_u32le(f.data() + at); }
std::string cc(const bytes& f, size_t at) { return std::string(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + 4)); }

// A frame whose pixel (x, y) is B = x, G = y, R = x + y, A = 0x55.
std::vector<uint32_t> pattern(int w, int h, int shift) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      px[static_cast<size_t>(y) * w + x] = 0x55000000u | (((x + y + shift) & 255) << 16) | ((y & 255) << 8) | (x & 255);
  return px;
}

bytes write_avi(const std::string& path, int w, int h, int fps, int frames) {
  EXPECT_EQ(avi_write_open(path.c_str(), w, h, fps), 1);
  for (int i = 0; i < frames; i++) {
    auto px = pattern(w, h, i);
    EXPECT_EQ(avi_write_frame(px.data(), static_cast<int64_t>(w) * 4), 1);
  }
  EXPECT_EQ(avi_write_index(), 1);
  return picture_test::read_all(path);
}

}  // namespace

TEST(AviWriter, HeaderSizesAndCounts) {
  TempDir dir;
  struct avi_case {
    int w, h, fps, frames;
    uint32_t us, riff, movi;
  } cases[] = {
      {4, 2, 25, 0, 40000, 2048, 4},
      {4, 2, 30, 2, 33333, 2144, 2 * (24 + 8) + 4},
      {5, 3, 25, 1, 40000, 2048 + 48 + 24, 48 + 8 + 4},  // rows of 15 bytes padded to 16
  };
  int n = 0;
  for (const auto& c : cases) {
    bytes f = write_avi(dir.file("h" + std::to_string(n++) + ".avi"), c.w, c.h, c.fps, c.frames);
    ASSERT_EQ(f.size(), c.riff + 8u);
    EXPECT_EQ(cc(f, 0), "RIFF");
    EXPECT_EQ(u32(f, 4), c.riff);
    EXPECT_EQ(u32(f, 32), c.us);
    EXPECT_EQ(u32(f, 128), c.us);
    EXPECT_EQ(u32(f, 132), 1000000u);
    EXPECT_EQ(u32(f, 48), static_cast<uint32_t>(c.frames));
    EXPECT_EQ(u32(f, 140), static_cast<uint32_t>(c.frames));
    EXPECT_EQ(cc(f, 2036), "LIST");
    EXPECT_EQ(u32(f, 2040), c.movi);
    EXPECT_EQ(cc(f, 2044), "movi");
    size_t idx = 2048 + (c.movi - 4);
    EXPECT_EQ(cc(f, idx), "idx1");
    EXPECT_EQ(u32(f, idx + 4), 16u * c.frames);
    uint32_t fs = (c.movi - 4) / (c.frames ? c.frames : 1) - 8;
    for (int i = 0; i < c.frames; i++) {
      EXPECT_EQ(cc(f, idx + 8 + 16 * i), "00db");
      EXPECT_EQ(u32(f, idx + 12 + 16 * i), 16u);
      EXPECT_EQ(u32(f, idx + 16 + 16 * i), 4 + i * (fs + 8));
      EXPECT_EQ(u32(f, idx + 20 + 16 * i), fs);
    }
  }
}

// Frame data: bottom row first, B, G, R per pixel, rows padded to 4 bytes.
TEST(AviWriter, FrameDataIsBottomUpBgrWithPaddedRows) {
  TempDir dir;
  bytes f = write_avi(dir.file("p.avi"), 5, 3, 25, 1);
  EXPECT_EQ(cc(f, 2048), "00db");
  ASSERT_EQ(u32(f, 2052), 48u);
  const uint8_t* d = f.data() + 2056;
  auto px = pattern(5, 3, 0);
  for (int r = 0; r < 3; r++) {
    const uint8_t* row = d + (2 - r) * 16;
    for (int x = 0; x < 5; x++) {
      uint32_t p = px[static_cast<size_t>(r) * 5 + x];
      EXPECT_EQ(row[x * 3], p & 255);
      EXPECT_EQ(row[x * 3 + 1], (p >> 8) & 255);
      EXPECT_EQ(row[x * 3 + 2], (p >> 16) & 255);
    }
    EXPECT_EQ(row[15], 0);
  }
}

// A rectangle inside a wider frame is read with the frame's row length.
TEST(AviWriter, RectangleOfALargerFrame) {
  TempDir dir;
  std::string path = dir.file("rect.avi");
  auto big = pattern(640, 4, 0);
  ASSERT_EQ(avi_write_open(path.c_str(), 100, 2, 25), 1);
  EXPECT_EQ(avi_write_frame(big.data() + 640 + 7, 2560), 1);
  EXPECT_EQ(avi_write_index(), 1);
  bytes f = picture_test::read_all(path);
  const uint8_t* bottom = f.data() + 2056;  // source row 1 of the rectangle = frame row 2
  EXPECT_EQ(bottom[0], 7);
  EXPECT_EQ(bottom[1], 2);
  EXPECT_EQ(bottom[99 * 3], 106);
}

TEST(AviWriter, RefusesWhatItCannotWrite) {
  TempDir dir;
  log_lines log;
  EXPECT_EQ(avi_write_open(dir.file("a.avi").c_str(), 4, 4, 0), 0);
  EXPECT_EQ(avi_write_open(dir.file("a.avi").c_str(), 0, 4, 25), 0);
  EXPECT_EQ(avi_write_open(dir.file("no/folder/a.avi").c_str(), 4, 4, 25), 0);
  uint32_t px[16] = {};
  EXPECT_EQ(avi_write_frame(px, 16), 0);
  EXPECT_EQ(avi_write_index(), 0);
  // An existing file is never overwritten.
  std::string mine = dir.file("mine.avi");
  picture_test::write_all(mine, {1, 2, 3});
  if (avi_write_open(mine.c_str(), 4, 4, 25)) avi_write_index();
  EXPECT_EQ(picture_test::read_all(mine), (bytes{1, 2, 3}));
}

// The writer names the numbered file it made in place of a taken name, and a
// discarded file (open or just closed) goes while the taken one stays.
TEST(AviWriter, DiscardRemovesOnlyTheFileItMade) {
  TempDir dir;
  std::string mine = dir.file("mine.avi");
  picture_test::write_all(mine, {1, 2, 3});
  uint32_t px[16] = {};
  ASSERT_EQ(avi_write_open(mine.c_str(), 4, 4, 25), 1);
  std::string made = avi_write_name();
  EXPECT_EQ(made, dir.file("mine001.avi"));
  EXPECT_EQ(avi_write_frame(px, 16), 1);
  avi_write_discard();
  EXPECT_FALSE(std::filesystem::exists(made));
  ASSERT_EQ(avi_write_open(mine.c_str(), 4, 4, 25), 1);
  EXPECT_EQ(avi_write_index(), 1);
  avi_write_discard();
  EXPECT_FALSE(std::filesystem::exists(dir.file("mine001.avi")));
  EXPECT_EQ(picture_test::read_all(mine), (bytes{1, 2, 3}));
}

TEST(AviWriterInterop, FfmpegReadsFramesSizeAndPixels) {
  if (!picture_test::tool_present("ffprobe") || !picture_test::tool_present("ffmpeg"))
    GTEST_SKIP() << "ffprobe/ffmpeg not installed";
  TempDir dir;
  struct size_case {
    int w, h, frames;
  } cases[] = {{64, 48, 5}, {33, 17, 3}, {7, 5, 2}};
  for (const auto& c : cases) {
    std::string path = dir.file(std::to_string(c.w) + ".avi");
    write_avi(path, c.w, c.h, 25, c.frames);
    int rc = 0;
    std::string out = picture_test::run_tool("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                             "stream=width,height,nb_read_frames -of csv=p=0 '" + path + "'", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, std::to_string(c.w) + "," + std::to_string(c.h) + "," + std::to_string(c.frames) + "\n");
    std::string raw = path + ".bgra";
    picture_test::run_tool("ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt bgra '" + raw + "'", &rc);
    ASSERT_EQ(rc, 0);
    bytes got = picture_test::read_all(raw);
    ASSERT_EQ(got.size(), static_cast<size_t>(c.w) * c.h * 4 * c.frames) << c.w;
    int wrong = 0;
    for (int i = 0; i < c.frames; i++) {
      auto px = pattern(c.w, c.h, i);
      for (size_t p = 0; p < px.size(); p++)
        wrong += memcmp(&got[(static_cast<size_t>(i) * px.size() + p) * 4], &px[p], 3) != 0;
    }
    EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
  }
}

namespace {

// Frames of 8 x 4 pixels: 96 bytes of data, 104 bytes with the chunk heading.
constexpr uint32_t small_frame = 96;
constexpr uint64_t small_chunk = small_frame + 8;

// The frames a reader finds: the movie list walked chunk by chunk, checked
// against the RIFF and list sizes, the header's counts and, when present,
// the index. -1 when the file does not hold together.
int frames_in(const bytes& f) {
  if (f.size() < 2048 || cc(f, 0) != "RIFF" || u32(f, 4) + 8u != f.size() || cc(f, 2044) != "movi") return -1;
  size_t movi_end = 2044 + u32(f, 2040);
  if (movi_end > f.size()) return -1;
  int n = 0;
  for (size_t at = 2048; at < movi_end; n++) {
    if (cc(f, at) != "00db" || at + 8 + u32(f, at + 4) > movi_end) return -1;
    at += 8 + u32(f, at + 4);
  }
  if (u32(f, 48) != static_cast<uint32_t>(n) || u32(f, 140) != static_cast<uint32_t>(n)) return -1;
  bool indexed = (u32(f, 44) & 0x10) != 0;
  if (indexed && (movi_end + 8 > f.size() || cc(f, movi_end) != "idx1" || u32(f, movi_end + 4) != 16u * n ||
                  movi_end + 8 + 16u * n != f.size()))
    return -1;
  if (!indexed && movi_end != f.size()) return -1;
  return n;
}

int ffprobe_frames(const std::string& path) {
  int rc = 0;
  std::string out = picture_test::run_tool(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" + path + "'", &rc);
  return rc == 0 && !out.empty() ? atoi(out.c_str()) : -1;
}

}  // namespace

// A write that fails part-way (the disk full) is cut back: the file ends
// after its last whole frame and finishes with every frame before it; with
// no room left even for the index it finishes without one, still readable.
TEST(AviWriter, AFailedWriteLeavesAFileWithEveryWholeFrame) {
  struct fail_case {
    const char* what;
    uint64_t room_after_three;  // bytes the file may grow past three frames
    bool indexed;
  } cases[] = {
      {"mid-frame, room for the index", small_chunk - 1, true},
      {"a few bytes into the frame heading", 5, false},
      {"mid-frame, the index does not fit", 8 + 16 * 3 - 1, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    log_lines log;
    std::string path = dir.file("cut.avi");
    ASSERT_EQ(avi_write_open(path.c_str(), 8, 4, 25), 1);
    int written = 0;
    {
      picture_test::FileSizeLimit cap(2048 + 3 * small_chunk + c.room_after_three);
      for (int i = 0; i < 5; i++) {
        auto px = pattern(8, 4, i);
        written += avi_write_frame(px.data(), 32);
      }
      EXPECT_EQ(avi_write_error(), EFBIG) << c.what;
      EXPECT_EQ(avi_write_frames(), 3) << c.what;
      EXPECT_EQ(avi_write_index(), 1) << c.what;
    }
    EXPECT_EQ(written, 3) << c.what;
    bytes f = picture_test::read_all(path);
    EXPECT_EQ(frames_in(f), 3) << c.what;
    EXPECT_EQ((u32(f, 44) & 0x10) != 0, c.indexed) << c.what;
    EXPECT_EQ(picture_test::logged(log, "no room for the index"), !c.indexed) << c.what;
    // The third frame holds the third frame's pixels: its first bytes are the
    // bottom source row's first pixel, B, G, R.
    ASSERT_GE(f.size(), 2048 + 3 * small_chunk);
    const uint32_t p = pattern(8, 4, 2)[3 * 8];
    const uint8_t* d = f.data() + 2048 + 2 * small_chunk + 8;
    EXPECT_EQ((uint32_t{d[0]} | d[1] << 8 | d[2] << 16), p & 0xFFFFFF) << c.what;
    if (picture_test::tool_present("ffprobe")) {
      EXPECT_EQ(ffprobe_frames(path), 3) << c.what;
    }
  }
}

// The size limit refuses the frame that would pass it, before writing a byte,
// and the file finishes whole; a limit too low for one frame refuses the file.
TEST(AviWriter, TheSizeLimitRefusesTheFrameThatWouldPassIt) {
  TempDir dir;
  log_lines log;
  const uint64_t two = 2048 + 2 * (small_frame + 24);
  avi_write_set_size_limit(two);
  std::string path = dir.file("limit.avi");
  ASSERT_EQ(avi_write_open(path.c_str(), 8, 4, 25), 1);
  auto px = pattern(8, 4, 0);
  EXPECT_EQ(avi_write_full(), 0);
  EXPECT_EQ(avi_write_frame(px.data(), 32), 1);
  EXPECT_EQ(avi_write_frame(px.data(), 32), 1);
  EXPECT_EQ(avi_write_full(), 1);
  EXPECT_EQ(avi_write_frame(px.data(), 32), 0);
  EXPECT_EQ(avi_write_error(), 0);
  EXPECT_EQ(avi_write_index(), 1);
  bytes f = picture_test::read_all(path);
  EXPECT_EQ(frames_in(f), 2);
  EXPECT_EQ(u32(f, 4), two);

  avi_write_set_size_limit(2048 + small_frame + 23);
  EXPECT_EQ(avi_write_open(dir.file("none.avi").c_str(), 8, 4, 25), 0);
  EXPECT_FALSE(picture_test::file_exists(dir.file("none.avi")));
  avi_write_set_size_limit(0);
}

// A header that does not fit leaves no file and no file open: the next
// recording opens as usual.
TEST(AviWriter, AHeaderThatDoesNotFitLeavesNothing) {
  TempDir dir;
  log_lines log;
  {
    picture_test::FileSizeLimit cap(1000);
    EXPECT_EQ(avi_write_open(dir.file("h.avi").c_str(), 8, 4, 25), 0);
  }
  EXPECT_FALSE(picture_test::file_exists(dir.file("h.avi")));
  EXPECT_STREQ(avi_write_name(), "");
  ASSERT_EQ(avi_write_open(dir.file("h.avi").c_str(), 8, 4, 25), 1);
  EXPECT_EQ(avi_write_index(), 1);
  EXPECT_EQ(frames_in(picture_test::read_all(dir.file("h.avi"))), 0);
}
