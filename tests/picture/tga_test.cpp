/*
 * Checks the TGA reader, the TGA writers and the decoder for pack entries against exact bytes. The
 * reading tests build a file in memory, store it in the test folder through the fixture and read
 * it into a picture record. The writing tests go the other way and compare the stored bytes before
 * reading them back. Stored rows run bottom first while pictures in memory run top first, so most
 * expected values pair a stored row with its opposite. Log lines and the running allocation total
 * are state that outlives a single call, so tests clear the one or take differences of the other.
 */
#include "picture/tga.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "core/data_test_folder.h"
#include "core/le_io.h"
#include "core/memory.h"
#include "core/pack_writer.h"
#include "picture_fixtures.h"

namespace {

class Tga : public DataFolderTest {
 protected:
  // The string is built from an iterator range, so its length is explicit and the zero bytes that
  // fill a TGA header survive.
  void save(const std::string& path, const std::vector<uint8_t>& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
  }
  std::vector<uint8_t> load(const std::string& path) {
    std::string s = read_whole(path);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  bool logged_part(const std::string& part) const { return any_line_has(logged_, part); }
  std::string abs(const std::string& name) const { return root_ + "/" + name; }
};

// Output of a command run in the test folder, empty when it fails.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // Appending by count rather than as a C string keeps zero bytes, which raw video output
  // contains.
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The status is collected only after the output has been read to its end. A command that
  // succeeds but prints nothing gives the same empty string as one that fails.
  int status = pclose(p);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

TEST_F(Tga, WriterHeaderBytesAndRoundTrip) {
  // The fourth byte is 0x7F so that its loss in a 24-bit file shows: the picture must come back
  // with 255 there. Green peaks at 2 * 40 + 100 = 180, so it never spills into red.
  picture pic = make_picture32(3, 2, [](int x, int y) { return 0x7F000000u | static_cast<uint32_t>(x * 40 + y * 100) << 8 | static_cast<uint32_t>(x + 1); });
  // With a last argument of 1 the bare name ends up under dat/, where the next line loads it; the
  // calls that pass a full path use 0.
  ASSERT_EQ(tga_write("colour.tga", pic.pixels, 3, 2, 2, 1), 0);
  std::vector<uint8_t> f = load("dat/colour.tga");
  ASSERT_EQ(f.size(), 18u + 3 * 2 * 3);
  // Type 2 is true colour; width 3 and height 2 are little-endian words at bytes 12 and 14,
  // followed by 24 bits per pixel.
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0};
  EXPECT_EQ(0, memcmp(f.data(), header, 18));
  // First stored row is the picture's bottom row, pixels as B, G, R.
  EXPECT_EQ(f[18], pixel32(pic, 0, 1) & 0xFF);
  // Pixel (0, 1) is 0x7F006401, so the file's first two pixel bytes are 1 and 100.
  EXPECT_EQ(f[19], (pixel32(pic, 0, 1) >> 8) & 0xFF);
  picture back{};
  // The backslash is deliberate: the reader has to find the file that was just loaded as
  // dat/colour.tga.
  ASSERT_EQ(tga_read("dat\\colour.tga", &back), 0);
  ASSERT_EQ(back.type, 2);
  ASSERT_EQ(back.width, 3);
  ASSERT_EQ(back.height, 2);
  EXPECT_EQ(back.alpha, 0);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) EXPECT_EQ(pixel32(back, x, y), (pixel32(pic, x, y) & 0xFFFFFF) | 0xFF000000u);

  picture grey = make_picture8(5, 3, [](int x, int y) { return static_cast<uint8_t>(x * 50 + y); });
  ASSERT_EQ(tga_write(abs("grey.tga").c_str(), grey.pixels, 5, 3, 1, 0), 0);
  f = load("grey.tga");
  EXPECT_EQ(f[2], 3);
  EXPECT_EQ(f[16], 8);
  picture gback{};
  ASSERT_EQ(tga_read(abs("grey.tga").c_str(), &gback), 0);
  ASSERT_EQ(gback.type, 1);
  EXPECT_EQ(0, memcmp(gback.pixels, grey.pixels, 15));  // grey files are not inverted
  release(pic), release(back), release(grey), release(gback);
}

// The file is readable by independent readers with the same size (ImageMagick)
// and pixels (FFmpeg, which honours the bottom-up row order).
TEST_F(Tga, WrittenFileReadsTheSameInIndependentReaders) {
  // Both lookups must succeed for any output to remain, so a machine lacking either tool skips the
  // test instead of failing it.
  if (run("command -v identify && command -v ffmpeg").empty()) GTEST_SKIP() << "ImageMagick or FFmpeg not installed";
  // The largest values are 180, 180 and 6 * 3 * 9 = 162, so each channel stays within its own
  // byte.
  picture pic = make_picture32(7, 4, [](int x, int y) { return static_cast<uint32_t>((x * 30) << 16 | (y * 60) << 8 | (x * y * 9)); });
  ASSERT_EQ(tga_write(abs("im.tga").c_str(), pic.pixels, 7, 4, 2, 0), 0);
  EXPECT_EQ(run("identify -format '%w %h' im.tga"), "7 4");
  std::string rgb = run("ffmpeg -loglevel error -i im.tga -f rawvideo -pix_fmt rgb24 -");
  ASSERT_EQ(rgb.size(), 7u * 4 * 3);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 7; x++) {
      uint32_t p = pixel32(pic, x, y);
      // The raw rgb24 output has its top row first, three bytes a pixel and no padding, so it is
      // indexed like the picture in memory.
      const uint8_t* q = reinterpret_cast<const uint8_t*>(rgb.data()) + (y * 7 + x) * 3;
      EXPECT_EQ(q[0], (p >> 16) & 0xFF);
      EXPECT_EQ(q[1], (p >> 8) & 0xFF);
      EXPECT_EQ(q[2], p & 0xFF);
    }
  release(pic);
}

TEST_F(Tga, ReaderTable) {
  // 2 x 2, stored rows (bottom) A B then (top) C D.
  const std::vector<uint8_t> rows24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The two corners are enough to catch a wrong row or byte order. In rows24 the top-left pixel is
  // the third one stored, bytes 7, 8, 9 as B, G, R, giving 0xFF090807; the bottom-right is the
  // second, 4, 5, 6, giving 0xFF060504. With 32 bits the third pixel is 9, 10, 11, 12 and its last
  // byte becomes the alpha, 0x0C.
  struct reads {
    const char* what;
    std::vector<uint8_t> file;
    uint8_t type, alpha;
    uint32_t top_left, bottom_right;
  } table[] = {
      {"24-bit flips rows, alpha 255", tga_bytes(2, 2, 2, 24, rows24), 2, 0, 0xFF090807, 0xFF060504},
      {"origin bit ignored", tga_bytes(2, 2, 2, 24, rows24, 0, 0x20), 2, 0, 0xFF090807, 0xFF060504},
      {"ID field read as pixels", tga_bytes(2, 2, 2, 24, rows24, 3), 2, 0, 0xFF090807, 0xFF060504},
      {"32-bit keeps alpha, flag 2",
       tga_bytes(2, 2, 2, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), 2, 2, 0x0C0B0A09, 0x08070605},
      {"grey", tga_bytes(3, 2, 2, 8, {10, 20, 30, 40}), 1, 0, 30, 20},
  };
  for (const auto& r : table) {
    save("t.tga", r.file);
    picture pic{};
    ASSERT_EQ(tga_read("t.tga", &pic), 0) << r.what;
    EXPECT_EQ(pic.type, r.type) << r.what;
    EXPECT_EQ(pic.alpha, r.alpha) << r.what;
    EXPECT_EQ(pic.width, 2);
    EXPECT_EQ(pic.height, 2);
    uint32_t tl = pic.type == 2 ? pixel32(pic, 0, 0) : pic.pixels[0];
    uint32_t br = pic.type == 2 ? pixel32(pic, 1, 1) : pic.pixels[3];
    EXPECT_EQ(tl, r.top_left) << r.what;
    EXPECT_EQ(br, r.bottom_right) << r.what;
    release(pic);
  }
}

// A stored index v is read as 255 - v, and the palette is reversed with it so that each pixel
// keeps its colour. File entry 9 holds B 9, G 4, R 200 and must appear at entry 246, both in the
// R, G, B triples and in the three planes of 256 bytes.
TEST_F(Tga, ColourMappedIndicesAndPalettesAreMirrored) {
  std::vector<uint8_t> data;
  for (int v = 0; v < 256; v++) data.insert(data.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v / 2), 200});
  data.insert(data.end(), {0, 1, 2, 3, 4, 5});  // 3 x 2, bottom row 0 1 2
  save("m.tga", tga_bytes(1, 3, 2, 8, data));
  picture pic{};
  ASSERT_EQ(tga_read("m.tga", &pic), 0);
  ASSERT_EQ(pic.type, 1);
  EXPECT_EQ(pic.pixels[3], 255);  // bottom-left: index 0
  EXPECT_EQ(pic.pixels[0], 252);  // top-left: index 3
  ASSERT_NE(pic.palette_rgb, nullptr);
  ASSERT_NE(pic.palette_planes, nullptr);
  EXPECT_EQ(pic.palette_rgb[255 * 3 + 0], 200);  // entry 255 = file entry 0 as R, G, B
  EXPECT_EQ(pic.palette_rgb[255 * 3 + 2], 0);
  EXPECT_EQ(pic.palette_rgb[(255 - 9) * 3 + 1], 4);
  EXPECT_EQ(pic.palette_planes[255 - 9], 9);        // blue plane
  EXPECT_EQ(pic.palette_planes[511 - 9], 4);        // green plane
  EXPECT_EQ(pic.palette_planes[767 - 9], 200);      // red plane
  release(pic);
}

// Damaged or unsupported files are refused with a log line and leave the
// record as it was.
TEST_F(Tga, DamagedFilesAreRefused) {
  // Each row breaks one thing. The truncated picture needs 100 * 100 * 3 = 30000 bytes and has
  // 500; the truncated colour map needs 768 and has 700. The size cap row claims 65535 * 65535
  // pixels with none present, and must be refused for its size, not reported as truncated.
  struct bad {
    const char* what;
    std::vector<uint8_t> file;
    const char* message;
  } table[] = {
      {"short header", {0, 0, 2, 0, 0}, "no TGA header"},
      {"truncated pixels", tga_bytes(2, 100, 100, 24, std::vector<uint8_t>(500, 1)), "truncated"},
      {"truncated colour map", tga_bytes(1, 2, 2, 8, std::vector<uint8_t>(700, 1)), "truncated"},
      {"run-length type", tga_bytes(10, 2, 2, 24, std::vector<uint8_t>(12, 1)), "not decoded"},
      {"16-bit true colour", tga_bytes(2, 2, 2, 16, std::vector<uint8_t>(8, 1)), "not decoded"},
      {"zero width", tga_bytes(2, 0, 2, 24, {}), "refused"},
      {"beyond the size cap", tga_bytes(3, 65535, 65535, 8, {}), "refused"},
  };
  for (const auto& b : table) {
    save("bad.tga", b.file);
    // Two rows expect the same message, so without clearing, a line left by the first could
    // satisfy the second.
    logged_.clear();
    picture pic{};
    // An arbitrary width that a failed read must leave in place.
    pic.width = 77;
    EXPECT_EQ(tga_read("bad.tga", &pic), -1) << b.what;
    EXPECT_EQ(pic.pixels, nullptr) << b.what;
    EXPECT_EQ(pic.width, 77) << b.what;
    EXPECT_TRUE(logged_part(b.message)) << b.what;
  }
  picture pic{};
  EXPECT_EQ(tga_read("missing.tga", &pic), -1);
}

TEST_F(Tga, TailOffsetReadsAPictureAtTheEndOfALargerFile) {
  std::vector<uint8_t> file(1000, 0xEE);
  std::vector<uint8_t> tga = tga_bytes(3, 2, 1, 8, {5, 6});
  file.insert(file.end(), tga.begin(), tga.end());
  save("blob.bin", file);
  picture pic{};
  // The offset counts back from the end of the file: 18 + 2 = 20 bytes before the end of 1020 is
  // byte 1000, where the header starts.
  ASSERT_EQ(tga_read("blob.bin", static_cast<int64_t>(tga.size()), &pic), 0);
  EXPECT_EQ(pic.width, 2);
  EXPECT_EQ(pic.pixels[1], 6);
  release(pic);
  EXPECT_EQ(tga_read("blob.bin", 5000, &pic), -1);  // starts before the file
}

TEST_F(Tga, HeaderOnlyReportsKindAndSize) {
  struct header {
    int image_type;
    uint8_t type;
  } table[] = {{3, 1}, {1, 1}, {2, 2}};
  for (const auto& h : table) {
    // The files stop after the header, so success shows that no pixel data is needed. The depth is
    // 24 even for the grey and mapped kinds, so the reported type must follow the image type. Both
    // 300 and 6500 need two bytes, which exercises the high byte of each size field.
    save("h.tga", tga_bytes(h.image_type, 300, 65000 / 10, 24, {}));
    picture pic{};
    ASSERT_EQ(tga_read_header("h.tga", &pic), 0);
    EXPECT_EQ(pic.type, h.type);
    EXPECT_EQ(pic.width, 300);
    EXPECT_EQ(pic.height, 6500);
    EXPECT_EQ(pic.pixels, nullptr);
  }
  save("h.tga", {0, 0, 2});
  picture pic{};
  EXPECT_EQ(tga_read_header("h.tga", &pic), -1);
}

TEST_F(Tga, PackPictureEntries) {
  const std::vector<uint8_t> tga32 =
      tga_bytes(2, 2, 1, 32, {1, 2, 3, 4, 5, 6, 7, 8});
  std::vector<uint8_t> entry = pack_make_record(tga32);
  std::vector<uint8_t> file(50, 0x11);
  file.insert(file.end(), entry.begin(), entry.end());
  file.insert(file.end(), 30, 0x22);  // the pack goes on after the entry
  save("pack.bin", file);
  // The position is again a distance from the end: the entry plus the 30 bytes after it, which
  // leads to byte 50.
  const int64_t position = static_cast<int64_t>(entry.size()) + 30;
  picture pic{};
  ASSERT_EQ(read_scrambled_picture("pack.bin", position, static_cast<int64_t>(entry.size()), &pic), 0);
  EXPECT_EQ(pic.type, 2);
  EXPECT_EQ(pic.alpha, 0);  // 32-bit inside the pack: flag 0
  EXPECT_EQ(pixel32(pic, 1, 0), 0x08070605u);
  release(pic);

  EXPECT_EQ(read_scrambled_picture("pack.bin", position, 4, &pic), -1);  // size word only
  // A damaged stream or a damaged size word fails without a picture.
  std::vector<uint8_t> broken = entry;
  // Both changed bytes lie beyond the four-byte size word, so the size is still right and the
  // stream itself has to cause the failure.
  broken[broken.size() / 2] ^= 0x5A;
  broken[6] ^= 0xFF;
  EXPECT_EQ(scrambled_picture_decode(broken.data(), broken.size(), &pic, "broken"), -1);
  broken = entry;
  broken[3] ^= 0x40;
  EXPECT_EQ(scrambled_picture_decode(broken.data(), broken.size(), &pic, "size"), -1);
  // Colour-mapped pictures are not decoded from the pack.
  std::vector<uint8_t> mapped_data(768 + 4, 0);
  // The map and all four indices are present, so the refusal comes from the picture's kind and not
  // from missing data.
  std::vector<uint8_t> mapped = pack_make_record(tga_bytes(1, 2, 2, 8, mapped_data));
  EXPECT_EQ(scrambled_picture_decode(mapped.data(), mapped.size(), &pic, "mapped"), -1);
  EXPECT_EQ(pic.pixels, nullptr);
}

// Only grey and 24-bit files on disk count in the allocation total: a pack
// picture is counted once, by the picture loader, not here as well.
TEST_F(Tga, OnlyDiskGreyAndTrueColour24CountInTheAllocationTotal) {
  const int w = 3, h = 2;
  std::vector<uint8_t> grey(w * h, 9), rgb(w * h * 3, 9), rgba(w * h * 4, 9), mapped(768 + w * h, 9);
  struct kind {
    const char* what;
    std::vector<uint8_t> file;
    bool from_pack;
    // Bytes expected in the total: a grey picture counts 3 * 2 = 6, while a 24-bit one counts 24
    // because its pixels take four bytes each in memory.
    int64_t counted;
  } table[] = {
      {"grey on disk", tga_bytes(3, w, h, 8, grey), false, w * h},
      {"24-bit on disk", tga_bytes(2, w, h, 24, rgb), false, w * h * 4},
      {"32-bit on disk", tga_bytes(2, w, h, 32, rgba), false, 0},
      {"colour-mapped on disk", tga_bytes(1, w, h, 8, mapped), false, 0},
      {"grey in the pack", tga_bytes(3, w, h, 8, grey), true, 0},
      {"24-bit in the pack", tga_bytes(2, w, h, 24, rgb), true, 0},
      {"32-bit in the pack", tga_bytes(2, w, h, 32, rgba), true, 0},
  };
  for (const auto& k : table) {
    picture pic{};
    const int64_t before = alloc_total;
    if (k.from_pack) {
      std::vector<uint8_t> entry = pack_make_record(k.file);
      ASSERT_EQ(scrambled_picture_decode(entry.data(), entry.size(), &pic, k.what), 0) << k.what;
    } else {
      save("k.tga", k.file);
      ASSERT_EQ(tga_read("k.tga", &pic), 0) << k.what;
    }
    // The total runs on across pictures, so only the difference is compared, and it is taken
    // before the release so that freeing plays no part.
    EXPECT_EQ(alloc_total - before, k.counted) << k.what;
    release(pic);
  }
}

TEST_F(Tga, IndexedWriterStoresTheSixBitPalette) {
  std::vector<uint8_t> palette(768);
  for (int v = 0; v < 256; v++) {
    // The mask keeps components within 0..63, the range that the writer multiplies by 4; the
    // largest result, 252, still fits a byte.
    palette[v * 3] = static_cast<uint8_t>(v & 63);
    palette[v * 3 + 1] = 10;
    palette[v * 3 + 2] = 63;
  }
  const uint8_t px[6] = {0, 1, 2, 3, 4, 5};
  ASSERT_EQ(tga_write_indexed(abs("i.tga").c_str(), px, 3, 2, palette.data()), 0);
  std::vector<uint8_t> f = load("i.tga");
  ASSERT_EQ(f.size(), 18u + 768 + 6);
  // Byte 1 announces a colour map, and bytes 5 to 7 give its 256 entries of 24 bits each.
  const uint8_t header[18] = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 3, 0, 2, 0, 8, 8};
  EXPECT_EQ(0, memcmp(f.data(), header, 18));
  EXPECT_EQ(f[18 + 5 * 3 + 0], 252);  // entry 5: B = 63 x 4
  EXPECT_EQ(f[18 + 5 * 3 + 1], 40);
  EXPECT_EQ(f[18 + 5 * 3 + 2], 20);   // R = 5 x 4
  EXPECT_EQ(f[18 + 768], 3);          // bottom row first
  picture pic{};
  ASSERT_EQ(tga_read(abs("i.tga").c_str(), &pic), 0);
  // Index 0 comes back as 255, and the palette entry there is file entry 0, whose blue is 63 * 4 =
  // 252.
  EXPECT_EQ(pic.pixels[0], 255);
  EXPECT_EQ(pic.palette_rgb[255 * 3 + 2], 252);
  release(pic);
}

// Writing a small picture over a larger file leaves exactly the new file.
TEST_F(Tga, WriterReplacesALongerFileWhole) {
  // The old file is put under dat/ because the write below, with its last argument 1, goes there;
  // any leftover tail would make the size exceed 30.
  save("dat/over.tga", std::vector<uint8_t>(5000, 0xCC));
  picture pic = make_picture32(2, 2, [](int, int) { return 0u; });
  ASSERT_EQ(tga_write("over.tga", pic.pixels, 2, 2, 2, 1), 0);
  EXPECT_EQ(load("dat/over.tga").size(), 18u + 12);
  logged_.clear();
  EXPECT_EQ(tga_write("no/such/folder/x.tga", pic.pixels, 2, 2, 2, 1), -1);
  EXPECT_TRUE(logged("error saving no/such/folder/x.tga"));
  release(pic);
}

}  // namespace
