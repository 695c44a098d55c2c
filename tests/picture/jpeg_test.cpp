#include "picture/jpeg.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/data_test_folder.h"
#include "picture_fixtures.h"

namespace {

class Jpeg : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  }
  static void make(const std::string& args) { ASSERT_EQ(std::system(("convert " + args + " 2>/dev/null").c_str()), 0) << args; }
  std::vector<uint8_t> bytes(const std::string& path) {
    std::string s = read_whole(path);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  bool logged_part(const std::string& part) const { return any_line_has(logged_, part); }
};

// JPEGs made by an independent encoder decode to the expected pixels within
// JPEG tolerance.
TEST_F(Jpeg, ColourAndGreyPictures) {
  make("-size 16x8 xc:'#ff0000' -quality 95 red.jpg");
  make("-size 16x8 gradient:black-white -colorspace Gray -quality 95 grey.jpg");
  picture red{};
  ASSERT_EQ(jpeg_decode_file("red.jpg", 0, &red), 1);
  EXPECT_EQ(red.type, 2);
  EXPECT_EQ(red.width, 16);
  EXPECT_EQ(red.height, 8);
  EXPECT_EQ(red.alpha, 0);
  for (int k = 0; k < 16 * 8; k++) {
    uint32_t p = reinterpret_cast<uint32_t*>(red.pixels)[k];
    ASSERT_EQ(p >> 24, 255u);
    ASSERT_NEAR(static_cast<int>((p >> 16) & 255), 255, 4);
    ASSERT_NEAR(static_cast<int>((p >> 8) & 255), 0, 4);
    ASSERT_NEAR(static_cast<int>(p & 255), 0, 4);
  }
  picture grey{};
  ASSERT_EQ(jpeg_decode_file("grey.jpg", 0, &grey), 1);
  EXPECT_EQ(grey.type, 1);
  EXPECT_LT(grey.pixels[0], 20);           // top row black
  EXPECT_GT(grey.pixels[7 * 16 + 5], 235);  // bottom row white
  release(red), release(grey);
}

TEST_F(Jpeg, TailOffsetFindsARecordInsideALargerFile) {
  make("-size 8x8 xc:'#0000ff' blue.jpg");
  std::vector<uint8_t> jpg = bytes("blue.jpg");
  // The record sits between other bytes, as in a pack.
  write_file("blob.dat", std::string(777, '\x42') + read_whole("blue.jpg") + std::string(300, '\x17'));
  picture pic{};
  ASSERT_EQ(jpeg_decode_file("blob.dat", static_cast<int64_t>(jpg.size()) + 300, &pic), 1);
  EXPECT_NEAR(static_cast<int>(pixel32(pic, 3, 3) & 255), 255, 4);
  release(pic);
  ASSERT_EQ(jpeg_decode_range("blob.dat", static_cast<int64_t>(jpg.size()) + 300, static_cast<int64_t>(jpg.size()), &pic), 1);
  release(pic);
}

// Failures are logged, leave the record as it was and keep nothing.
TEST_F(Jpeg, FailuresLeaveTheRecordUntouched) {
  make("-size 8x8 xc:'#00ff00' -colorspace CMYK cmyk.jpg");
  make("-size 64x64 plasma:fractal -quality 90 big.jpg");
  std::vector<uint8_t> big = bytes("big.jpg");
  std::vector<uint8_t> damaged = big;
  for (size_t k = damaged.size() / 3; k < damaged.size() / 3 + 40; k++) damaged[k] = 0xFF;
  write_file("damaged.jpg", std::string(damaged.begin(), damaged.end()));
  write_file("cut.jpg", std::string(big.begin(), big.begin() + 300));
  write_file("text.jpg", "this is not a picture at all");
  struct failing {
    const char* file;
    const char* message;
  } table[] = {{"cmyk.jpg", "not decoded"}, {"text.jpg", "ERROR (jpeg)"}, {"missing.jpg", nullptr}};
  for (const auto& f : table) {
    logged_.clear();
    picture pic{};
    pic.width = 5;
    EXPECT_EQ(jpeg_decode_file(f.file, 0, &pic), 0) << f.file;
    EXPECT_EQ(pic.pixels, nullptr) << f.file;
    EXPECT_EQ(pic.width, 5) << f.file;
    if (f.message) {
      EXPECT_TRUE(logged_part(f.message)) << f.file;
    }
  }
  // Damaged or cut streams either decode with a warning or fail cleanly.
  for (const char* name : {"damaged.jpg", "cut.jpg"}) {
    picture pic{};
    int r = jpeg_decode_file(name, 0, &pic);
    if (r) {
      EXPECT_EQ(pic.width, 64) << name;
      release(pic);
    } else {
      EXPECT_EQ(pic.pixels, nullptr) << name;
    }
  }
}

// A frame header claiming more than the picture cap is refused before any
// pixel block is made.
TEST_F(Jpeg, OversizedFrameHeaderIsRefused) {
  make("-size 8x8 xc:'#808080' small.jpg");
  std::vector<uint8_t> b = bytes("small.jpg");
  size_t sof = 0;
  for (size_t k = 0; k + 9 < b.size(); k++)
    if (b[k] == 0xFF && (b[k + 1] == 0xC0 || b[k + 1] == 0xC1 || b[k + 1] == 0xC2)) {
      sof = k;
      break;
    }
  ASSERT_NE(sof, 0u);
  b[sof + 5] = 0x4E, b[sof + 6] = 0x20;  // height 20000
  b[sof + 7] = 0x4E, b[sof + 8] = 0x20;  // width 20000
  picture pic{};
  logged_.clear();
  EXPECT_EQ(jpeg_decode_buffer(b.data(), b.size(), &pic, "big"), 0);
  EXPECT_EQ(pic.pixels, nullptr);
  EXPECT_TRUE(logged_part("size 20000 x 20000 not decoded"));
}

}  // namespace
