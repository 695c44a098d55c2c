// Batch difference analysis over generated PNG sequences in a temporary
// working folder, read back from the picture it writes.
#include "tools/difhisto/difhisto.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/data_test_folder.h"
#include "picture/picture.h"
#include "picture/tga.h"
#include "tools/png_fixture.h"

namespace {

class Difhisto : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // Comes after the base set-up, as the path is relative to the working folder.
    std::filesystem::create_directory("difhisto");
  }
  void TearDown() override {
    picture_free(&out_);
    DataFolderTest::TearDown();
  }
  // Writes a frame of one flat colour, so the average difference between two frames is simply the
  // difference of their colours.
  static void frame(int i, int w, int h, uint32_t colour) {
    char name[64];
    snprintf(name, sizeof name, "difhisto/orlisk_exp_%04d.png", i);
    ASSERT_TRUE(png_write(name, w, h, 3, [&](int, int) { return colour; }));
  }
  // Runs the analysis and loads its picture, which has one column for each frame number.
  void run() {
    difhisto_run();
    ASSERT_EQ(tga_read("difoutput.tga", &out_), 0);
    ASSERT_EQ(out_.width, DIFHISTO_FRAMES);
    ASSERT_EQ(out_.height, DIFHISTO_HEIGHT);
  }
  // Pixels are four bytes with blue first; the result is 0xRRGGBB and the fourth byte is ignored.
  uint32_t rgb(int x, int y) const {
    const uint8_t* p = out_.pixels + (size_t(y) * out_.width + x) * 4;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
  }
  picture out_{};
};

TEST_F(Difhisto, NoFirstFrameStillWritesThePicture) {
  run();
  EXPECT_TRUE(logged("process difhisto\\orlisk_exp_0000.png"));
  EXPECT_TRUE(logged("errrorr difhisto\\orlisk_exp_0000.png"));
  EXPECT_EQ(rgb(0, 0), 0xFF0000u) << "column 0: a full-height red bar";
  EXPECT_EQ(rgb(0, 255), 0xFFFFFFu);
  EXPECT_EQ(rgb(0, 300), 0xFF0000u) << "and a red strip";
  // Columns without a frame keep only the white base line at row 255, with no bar above and a
  // black strip below.
  for (int x : {1, 100, DIFHISTO_FRAMES - 1}) {
    EXPECT_EQ(rgb(x, 255), 0xFFFFFFu) << x;
    EXPECT_EQ(rgb(x, 254), 0u) << x;
    EXPECT_EQ(rgb(x, 400), 0u) << x;
  }
}

TEST_F(Difhisto, DifferencesBecomeBarsAndStrips) {
  frame(0, 16, 8, rgba(50, 60, 70));
  frame(1, 16, 8, rgba(50, 60, 70));  // identical
  frame(2, 16, 8, rgba(60, 60, 70));  // red + 10
  frame(3, 16, 8, rgba(60, 63, 90));  // green + 3, blue + 20
  run();
  EXPECT_TRUE(logged("res 16 8"));
  EXPECT_TRUE(logged("0 0 0"));
  EXPECT_TRUE(logged("10 0 0"));
  EXPECT_TRUE(logged("0 20 3")) << "red, blue, green";
  EXPECT_TRUE(logged("errrorr difhisto\\orlisk_exp_0004.png"));
  EXPECT_EQ(rgb(1, 255), 0xFFFFFFu);
  EXPECT_EQ(rgb(1, 254), 0u);
  EXPECT_EQ(rgb(1, 300), 0u);
  // A difference of 10 raises the bar from row 255 to 245, and the strip below holds the value
  // itself, 0x0A.
  EXPECT_EQ(rgb(2, 245), 0xFF0000u);
  EXPECT_EQ(rgb(2, 244), 0u);
  EXPECT_EQ(rgb(2, 300), 0x0A0000u);
  // Green shows the blue difference, blue the green one.
  EXPECT_EQ(rgb(3, 235), 0x00FF00u);
  // Row 252 is 255 - 3, where the bars of 20 and 3 overlap and their colours add; at row 235 only
  // the taller one is left.
  EXPECT_EQ(rgb(3, 252), 0x00FFFFu);
  // 0x14 is the blue difference of 20 and 0x03 the green one of 3.
  EXPECT_EQ(rgb(3, 300), 0x001403u);
  EXPECT_EQ(difhisto_result.blue[3], 20);
}

TEST_F(Difhisto, AFrameOfAnotherSizeEndsTheSequence) {
  frame(0, 16, 8, rgba(0, 0, 0));
  frame(1, 16, 8, rgba(8, 0, 0));
  // Both shapes have 128 pixels, so comparing pixel counts alone would let this frame through.
  frame(2, 8, 16, rgba(200, 0, 0));  // same pixel count, other shape
  frame(3, 16, 8, rgba(200, 0, 0));
  run();
  EXPECT_EQ(difhisto_result.red[1], 8);
  EXPECT_EQ(difhisto_result.red[2], 0);
  // Frame 3 has the first size again, but the sequence has already ended, so it is not even
  // opened.
  EXPECT_EQ(difhisto_result.red[3], 0);
  EXPECT_FALSE(logged("process difhisto\\orlisk_exp_0003.png"));
  EXPECT_EQ(rgb(2, 254), 0u);
}

TEST_F(Difhisto, LargeFramesSumWithoutOverflow) {
  // 8.6 million pixels of 255 difference pass the signed 32-bit range.
  frame(0, 4100, 2100, rgba(0, 0, 0));
  // 4100 x 2100 is 8,610,000 pixels, so each channel sums to 2,195,550,000, above the signed limit
  // of 2,147,483,647; the average must still come out as 255.
  frame(1, 4100, 2100, rgba(255, 255, 255));
  run();
  EXPECT_EQ(difhisto_result.red[1], 255);
  EXPECT_EQ(difhisto_result.green[1], 255);
  EXPECT_EQ(difhisto_result.blue[1], 255);
}

}  // namespace
