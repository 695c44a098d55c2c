#include "picture/jpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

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

// The reader asks the library for B, G, R, 255 straight into the picture's
// rows, several at a time: the bytes are those of the library's own RGB
// output reordered, on a size that ends in a partial row group, in both
// chroma samplings.
TEST_F(Jpeg, ColourBytesAreTheLibrarysRgbReordered) {
  for (const char* sampling : {"4:2:0", "4:4:4"}) {
    make(std::string("-seed 7 -size 37x21 plasma: -sampling-factor ") + sampling + " -quality 90 noise.jpg");
    std::vector<uint8_t> data = bytes("noise.jpg");
    picture pic{};
    ASSERT_EQ(jpeg_decode_buffer(data.data(), data.size(), &pic, "noise"), 1);
    ASSERT_EQ(pic.width, 37);
    ASSERT_EQ(pic.height, 21);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    std::vector<uint8_t> line(37 * 3);
    for (int y = 0; y < 21; y++) {
      JSAMPROW row = line.data();
      ASSERT_EQ(jpeg_read_scanlines(&cinfo, &row, 1), 1u);
      for (int x = 0; x < 37; x++) {
        const uint8_t* p = pic.pixels + (y * 37 + x) * 4;
        ASSERT_EQ(p[0], line[3 * x + 2]) << sampling << " " << x << "," << y;
        ASSERT_EQ(p[1], line[3 * x + 1]) << sampling << " " << x << "," << y;
        ASSERT_EQ(p[2], line[3 * x]) << sampling << " " << x << "," << y;
        ASSERT_EQ(p[3], 255) << sampling << " " << x << "," << y;
      }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    release(pic);
  }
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

// Offset of the first marker of the given kinds, 0 when there is none.
size_t marker_at(const std::vector<uint8_t>& b, std::initializer_list<uint8_t> kinds, size_t from = 2) {
  for (size_t k = from; k + 1 < b.size(); k++)
    if (b[k] == 0xFF)
      for (uint8_t m : kinds)
        if (b[k + 1] == m) return k;
  return 0;
}

// A bomb: a few hundred bytes whose frame header declares a picture of
// hundreds of megabytes. Refused from the header, whether the count passes
// the pixel cap or only what the bytes could hold.
TEST_F(Jpeg, DeclaredSizesBeyondTheBytesAreRefused) {
  make("-size 8x8 xc:'#808080' -colorspace Gray -strip small.jpg");
  std::vector<uint8_t> b = bytes("small.jpg");
  ASSERT_LT(b.size(), 400u);
  size_t sof = marker_at(b, {0xC0, 0xC1, 0xC2});
  ASSERT_NE(sof, 0u);
  struct {
    uint16_t w, h;
  } sizes[] = {{11523, 16130}, {4096, 4096}};
  for (const auto& s : sizes) {
    b[sof + 5] = static_cast<uint8_t>(s.h >> 8), b[sof + 6] = static_cast<uint8_t>(s.h);
    b[sof + 7] = static_cast<uint8_t>(s.w >> 8), b[sof + 8] = static_cast<uint8_t>(s.w);
    picture pic{};
    logged_.clear();
    EXPECT_EQ(jpeg_decode_buffer(b.data(), b.size(), &pic, "bomb"), 0) << s.w;
    EXPECT_EQ(pic.pixels, nullptr);
    EXPECT_TRUE(logged_part("size " + std::to_string(s.w) + " x " + std::to_string(s.h) + " from")) << s.w;
  }
}

// A large flat picture is small on disk yet well inside what its bytes hold.
TEST_F(Jpeg, LargeFlatPicturesStillDecode) {
  make("-size 3000x2000 xc:'#406080' -interlace JPEG flat.jpg");
  std::vector<uint8_t> b = bytes("flat.jpg");
  picture pic{};
  ASSERT_EQ(jpeg_decode_buffer(b.data(), b.size(), &pic, "flat"), 1);
  EXPECT_EQ(pic.width, 3000);
  EXPECT_EQ(pic.height, 2000);
  release(pic);
}

// A progressive file whose scans repeat without end is stopped by the scan
// count, not decoded for ever.
TEST_F(Jpeg, EndlessScansAreStopped) {
  make("-size 16x16 gradient:black-white -colorspace Gray -interlace JPEG -strip prog.jpg");
  std::vector<uint8_t> b = bytes("prog.jpg");
  size_t first = marker_at(b, {0xDA});
  size_t second = marker_at(b, {0xDA}, first + 2);
  ASSERT_NE(second, 0u);
  size_t end = marker_at(b, {0xDA, 0xD9}, second + 2);
  ASSERT_NE(end, 0u);
  std::vector<uint8_t> scan(b.begin() + static_cast<long>(second), b.begin() + static_cast<long>(end));
  std::vector<uint8_t> bomb(b.begin(), b.begin() + static_cast<long>(end));
  for (int i = 0; i < 600; i++) bomb.insert(bomb.end(), scan.begin(), scan.end());
  bomb.insert(bomb.end(), b.begin() + static_cast<long>(end), b.end());
  picture pic{};
  logged_.clear();
  EXPECT_EQ(jpeg_decode_buffer(bomb.data(), bomb.size(), &pic, "scans"), 0);
  EXPECT_EQ(pic.pixels, nullptr);
  EXPECT_TRUE(logged_part("more than 500 scans"));
  // The file as made, with its handful of scans, decodes.
  ASSERT_EQ(jpeg_decode_buffer(b.data(), b.size(), &pic, "prog"), 1);
  release(pic);
}

}  // namespace
