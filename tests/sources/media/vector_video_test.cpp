/*
 * Pins the bytes that vector recordings consist of, first through the encoders alone and then
 * through the recorder that writes them to files under dat/. Drawing calls reach the recorder
 * through vec_record_hook(), which opens a file at the first drawing and picks a record type;
 * vec_frame_end_write() closes a frame and vec_record_close() the file. The recorder's state is
 * global and kept per slot, with vec_record_select() choosing the slot that later calls act on.
 * Tests close a recording before they read its file.
 */
#include "sources/media/vector_video.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/data_test_folder.h"
#include "core/frames.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The render size is fixed at 640 x 480 because it decides every coordinate byte. The recorders
// are reset on both sides of a test, since open files and frame counts would otherwise carry over.
class RecorderTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    frame_width = 640;
    frame_height = 480;
    vec_recorders_reset();
  }
  void TearDown() override {
    vec_recorders_reset();
    DataFolderTest::TearDown();
  }
  std::vector<uint8_t> file(const char* name) { return bytes_of(read_whole(std::string("dat/") + name)); }
  const uint8_t red[3] = {200, 10, 20};
  const uint8_t blue[3] = {5, 6, 250};
};

// The values fit pixel * 255 / size, cut to a whole number: 639 * 255 / 640 is 254.6 and gives
// 0xFE. Going back loses a little, 254 * 640 / 255 being 637. The last pixel stops at 0xFE, which
// leaves 0xFF free to mark records.
TEST(VectorVideoFormat, CoordinateBytesFollowTheRenderSize) {
  EXPECT_EQ(vec_coord_byte(639, 640), 0xFE);
  EXPECT_EQ(vec_coord_byte(479, 480), 0xFE);
  EXPECT_EQ(vec_coord_byte(0, 640), 0);
  EXPECT_EQ(vec_coord_pixel(0xFE, 640), 637);
  EXPECT_EQ(vec_coord_pixel(0xFE, 480), 478);
  EXPECT_EQ(vec_coord_pixel(0xFE, 1920), 1912);
  EXPECT_EQ(vec_coord_pixel(255, 640), 640);
}

TEST(VectorVideoFormat, EncodersWriteTheRecordBytes) {
  uint8_t out[VEC_GRID_SIZE];
  const uint8_t rgb[3] = {0x11, 0x22, 0x33};
  // Two 0xFF marks, four coordinate bytes, red, green, blue and alpha. x 10 gives 10 * 255 / 640 =
  // 3, and y 20 gives 20 * 255 / 480 = 10, or 0x0A.
  ASSERT_EQ(vec_put_segment(out, 10, 20, 30, 40, rgb, 255, 640, 480), 10u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 10),
            (std::vector<uint8_t>{0xFF, 0xFF, 0x03, 0x0A, 0x0B, 0x15, 0x11, 0x22, 0x33, 0xFF}));
  ASSERT_EQ(vec_put_point(out, 50, 60, 640, 480), 2u);
  EXPECT_EQ(out[0], 0x13);
  EXPECT_EQ(out[1], 0x1F);
  ASSERT_EQ(vec_put_triangle(out, 0, 0, 639, 0, 0, 479, 200, 640, 480), 7u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 7), (std::vector<uint8_t>{0, 0, 0xFE, 0, 0, 0xFE, 0xC8}));
  uint32_t grid[VEC_GRID_CELLS] = {};
  grid[0] = 0xFF112233u;
  ASSERT_EQ(vec_put_frame_end(out), 7u);
  // Two size bytes, 30 and 17, then 30 * 17 cells of three bytes: 2 + 1530 = 1532. With the 7
  // bytes of the frame end this makes the 1539 that the file sizes below count per line frame.
  ASSERT_EQ(vec_put_grid(out, grid), 1532u);
  EXPECT_EQ(out[0], 30);
  EXPECT_EQ(out[1], 17);
  EXPECT_EQ(out[2], 0x33);  // blue, green, red
  EXPECT_EQ(out[3], 0x22);
  EXPECT_EQ(out[4], 0x11);
}

TEST_F(RecorderTest, LinesBecomeOneSegmentAndItsPointsAndAFrameEndCarriesTheGrid) {
  const uint8_t rgb[3] = {1, 2, 3};
  vec_record_hook(VEC_KIND_LINE, 10, 20, 30, 40, 0, 0, rgb, 255);
  // Starts where the first line ended, in the same colour and alpha, so only its end point is
  // stored, in two bytes.
  vec_record_hook(VEC_KIND_LINE, 30, 40, 50, 60, 0, 0, rgb, 255);
  vec_frame_end_write();
  vec_record_close();
  std::vector<uint8_t> f = file("coldmere.vec");
  ASSERT_EQ(f.size(), 10u + 2 + 1539);
  EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 12),
            (std::vector<uint8_t>{0xFF, 0xFF, 0x03, 0x0A, 0x0B, 0x15, 1, 2, 3, 0xFF, 0x13, 0x1F}));
  // Seven 0xFF bytes end the frame; the grid's width and height follow directly.
  for (int i = 12; i < 19; ++i) EXPECT_EQ(f[i], 0xFF);
  EXPECT_EQ(f[19], 0x1E);
  EXPECT_EQ(f[20], 0x11);
  EXPECT_TRUE(logged("frame 1"));
}

// Points carry no colour, and a frame or file may not start with one: each of
// these lines starts where the last one ended, yet must be a segment.
TEST_F(RecorderTest, AContinuedLineIsASegmentAtAFrameStartAFileStartOrAChangeOfLook) {
  vec_record_hook(VEC_KIND_LINE, 0, 0, 64, 48, 0, 0, red, 255);
  vec_frame_end_write();
  vec_record_hook(VEC_KIND_LINE, 64, 48, 128, 96, 0, 0, red, 255);    // new frame
  vec_record_hook(VEC_KIND_LINE, 128, 96, 192, 144, 0, 0, blue, 255); // colour
  vec_record_hook(VEC_KIND_LINE, 192, 144, 256, 192, 0, 0, blue, 128); // alpha
  vec_record_hook(VEC_KIND_LINE, 256, 192, 320, 240, 0, 0, blue, 128); // a point
  vec_record_close();
  vec_record_hook(VEC_KIND_LINE, 320, 240, 384, 288, 0, 0, blue, 128); // new file
  vec_record_close();
  std::vector<uint8_t> a = file("coldmere.vec");
  ASSERT_EQ(a.size(), 10u + 1539 + 10 + 10 + 10 + 2);
  // Skips the first frame, its one segment and its end with grid. After the loop, at stands on the
  // last record, so a[at - 1] is the alpha of the third segment and a[at] the first byte of the
  // point.
  size_t at = 10 + 1539;
  for (int i = 0; i < 3; ++i, at += 10) {
    EXPECT_EQ(a[at], 0xFF) << i;
    EXPECT_EQ(a[at + 1], 0xFF) << i;
  }
  EXPECT_EQ(a[at - 1], 128);
  EXPECT_NE(a[at], 0xFF);
  std::vector<uint8_t> b = file("coldmere001.vec");
  ASSERT_EQ(b.size(), 10u);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0xFF);
}

TEST_F(RecorderTest, TriangleRecordingsCarryNoGridAndTakeNoLines) {
  // The first drawing settles the kind of the recording. The two lines after it are refused but
  // reported only once, and the unknown kind leaves no bytes at all.
  vec_record_hook(VEC_KIND_TRIANGLE, 0, 0, 639, 0, 0, 479, red, 255);
  vec_record_hook(VEC_KIND_LINE, 0, 0, 10, 10, 0, 0, red, 255);
  vec_record_hook(VEC_KIND_LINE, 10, 10, 20, 20, 0, 0, red, 255);
  vec_frame_end_write();
  vec_record_hook(VEC_KIND_TRIANGLE + 1, 0, 0, 1, 1, 2, 2, red, 255);  // ignored kind
  vec_record_close();
  std::vector<uint8_t> f = file("aviplay.vec");
  // The triangle keeps one shade byte, 0xC8, which is the 200 of red's first component. Seven 0xFF
  // bytes then end the frame, with no grid behind them.
  EXPECT_EQ(f, (std::vector<uint8_t>{0, 0, 0xFE, 0, 0, 0xFE, 0xC8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  int reports = 0;
  for (const auto& l : logged_) reports += l.find("another kind") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

TEST_F(RecorderTest, EachSlotRecordsItsOwnFileAndNoneExistsBeforeAFirstDrawing) {
  vec_record_select(1);
  // With nothing drawn yet, a frame end must not create a file.
  vec_frame_end_write();
  EXPECT_FALSE(std::filesystem::exists("dat/coldmere.vec"));
  vec_record_hook(VEC_KIND_LINE, 0, 0, 10, 10, 0, 0, red, 255);
  vec_record_select(2);
  vec_record_hook(VEC_KIND_LINE, 10, 10, 20, 20, 0, 0, red, 255);
  vec_frame_end_write();
  EXPECT_EQ(vec_recorders[1].frames, 0);
  EXPECT_EQ(vec_recorders[2].frames, 1);
  // Closing acts on the selected slot alone, so both slots are closed in turn before their files
  // are read.
  vec_record_close();
  vec_record_select(1);
  vec_record_close();
  EXPECT_EQ(file("coldmere.vec").size(), 10u);
  EXPECT_EQ(file("coldmere001.vec").size(), 10u + 1539);
}

TEST_F(RecorderTest, AFailedWriteIsReportedOnceAndClosesTheFile) {
  vec_record_hook(VEC_KIND_LINE, 0, 0, 10, 10, 0, 0, red, 255);
  vec_recorder* r = vec_record_current();
  ASSERT_GE(r->fd, 0);
  close(r->fd);
  r->fd = open("/dev/null", O_RDONLY);  // every write now fails
  // The first of these writes fails and closes the file. The second line and the frame end must
  // then neither report again nor start coldmere001.vec; only after vec_record_close() does a
  // drawing open a file.
  vec_record_hook(VEC_KIND_LINE, 10, 10, 20, 20, 0, 0, red, 255);
  vec_record_hook(VEC_KIND_LINE, 20, 20, 30, 30, 0, 0, red, 255);
  vec_frame_end_write();
  EXPECT_EQ(r->fd, -1);
  int reports = 0;
  for (const auto& l : logged_) reports += l.find("write failed") != std::string::npos;
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(std::filesystem::exists("dat/coldmere001.vec"));
  vec_record_close();
  vec_record_hook(VEC_KIND_LINE, 0, 0, 10, 10, 0, 0, red, 255);  // a new recording opens again
  EXPECT_GE(r->fd, 0);
}

}  // namespace
