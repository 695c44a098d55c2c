/*
 * Checks how pictures are read by name from loose files under dat/ and from a data pack, through
 * data_read_picture and data_read_picture_info. A typical test writes small TGA files, may pack
 * their bytes with open_test_pack, then reads by name and checks the return code (0 good, 1
 * failed), size, pixels and logged lines. The order of setup matters: bytes for a pack are taken
 * from dat/ before the loose file is removed or shadowed. Log lines and error_flag outlast a
 * single call, so tests clear or preset them where a stale value could decide a check.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/memory.h"
#include "core/pack_writer.h"
#include "core/data_test_folder.h"
#include "picture/picture.h"
#include "picture/tga.h"
#include "../picture/picture_fixtures.h"

namespace {

class DataPicture : public DataFolderTest {
 protected:
  // Runs once before the first test of the suite, not before each test.
  static void SetUpTestSuite() { ensure_gfxlib(); }
  // A 32-bit 8 x 4 picture in dat/ under the given name.
  static void write_tga(const std::string& name) {
    // The largest value is 7 * 30 + 3 * 7 = 231, so the sum stays in the lowest byte and each
    // pixel's value tells its position.
    picture p = make_picture32(8, 4, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 30 + y * 7); });
    // A failed ASSERT returns from this helper only, which must therefore be void; the calling
    // test goes on.
    ASSERT_EQ(tga_write(name.c_str(), p.pixels, 8, 4, 2, 1), 0);
    release(p);
  }
  // Takes a real path with the dat/ prefix and forward slashes, unlike write_tga, whose names are
  // relative to dat/.
  static std::vector<uint8_t> bytes_of(const std::string& path) {
    std::string s = read_whole(path);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  static bool have_convert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }
};

TEST_F(DataPicture, RequestedSizeIsHonouredWhenEitherSideDiffers) {
  std::filesystem::create_directories("dat/pics");
  write_tga("pics\\p.tga");
  // -1 x -1 keeps the file's own 8 x 4. The last two rows change one side only: 8 x 2 the height,
  // 3 x 4 the width.
  struct request {
    int w, h, out_w, out_h;
  } table[] = {{-1, -1, 8, 4}, {8, 4, 8, 4}, {16, 8, 16, 8}, {8, 2, 8, 2}, {3, 4, 3, 4}};
  for (const auto& r : table) {
    picture pic{};
    ASSERT_EQ(data_read_picture("PICS\\P.TGA", &pic, r.w, r.h), 0) << r.w << "x" << r.h;
    EXPECT_EQ(pic.width, r.out_w);
    EXPECT_EQ(pic.height, r.out_h);
    EXPECT_EQ(pic.type, 2);
    release(pic);
  }
  // Without a pack every picture is one the pack lacks, also when dat/ has it.
  EXPECT_TRUE(logged("Datapack picture not found: pics\\p.tga"));
}

// The not-found line says the pack lacks a picture; dat/ is read after it.
TEST_F(DataPicture, APictureThePackLacksIsSaidMissingThenReadFromDat) {
  write_tga("own.tga");
  write_tga("packed.tga");
  // The pack entry is built from the loose file's bytes, so this must come before the remove
  // below, which leaves the pack as the only source of packed.tga.
  open_test_pack({{"packed.tga", bytes_of("dat/packed.tga"), false}});
  std::filesystem::remove("dat/packed.tga");
  struct where {
    const char* name;
    bool pack_lacks;
  } table[] = {{"OWN.TGA", true}, {"Packed.tga", false}};
  for (const auto& w : table) {
    SCOPED_TRACE(w.name);
    const std::string line = std::string("Datapack picture not found: ") + (w.pack_lacks ? "own.tga" : "packed.tga");
    // Cleared before each call, so that a line from the picture read cannot satisfy the check on
    // the info read.
    logged_.clear();
    picture pic{};
    ASSERT_EQ(data_read_picture(w.name, &pic, -1, -1), 0);
    EXPECT_EQ(pic.width, 8);
    release(pic);
    EXPECT_EQ(logged(line), w.pack_lacks);
    logged_.clear();
    ASSERT_EQ(data_read_picture_info(w.name, &pic), 0);
    EXPECT_EQ(pic.height, 4);
    EXPECT_EQ(logged(line), w.pack_lacks);
  }
  // A bad copy under dat/: the line comes first, then the read's failure.
  write_file("dat/own.tga", "short");
  logged_.clear();
  picture pic{};
  EXPECT_EQ(data_read_picture("own.tga", &pic, -1, -1), 1);
  ASSERT_GE(logged_.size(), 3u);  // the reader names what it found in between
  EXPECT_EQ(logged_.front(), "Datapack picture not found: own.tga");
  EXPECT_EQ(logged_.back(), "FILEREAD ERROR: own.tga");
}

// The result is this call's own, whatever a flag left set elsewhere says.
TEST_F(DataPicture, GoodReadSucceedsWhileTheSharedFlagIsSet) {
  write_tga("p.tga");
  // Set beforehand to show that a good read does not take its result from this shared flag.
  error_flag = 1;
  picture pic{};
  EXPECT_EQ(data_read_picture("p.tga", &pic, -1, -1), 0);
  EXPECT_NE(pic.pixels, nullptr);
  EXPECT_FALSE(logged("FILEREAD ERROR: p.tga"));
  // The flag is global, so it is put back for the tests that follow.
  error_flag = 0;
  release(pic);
}

TEST_F(DataPicture, FailuresAreLoggedAndClearTheFlag) {
  write_file("dat/p.png", "not read");
  write_file("dat/bad.tga", "short");
  // In turn: a .png holding plain text, a file that does not exist, a TGA cut short, and a path
  // climbing out of dat/. The error lines quote each name just as it was passed.
  for (const char* name : {"p.png", "missing.tga", "bad.tga", "..\\..\\etc\\x.tga"}) {
    picture pic{};
    // Preset to 1, so the 0 expected below can only come from the failed read clearing it.
    error_flag = 1;
    EXPECT_EQ(data_read_picture(name, &pic, -1, -1), 1) << name;
    EXPECT_EQ(pic.pixels, nullptr) << name;
    EXPECT_TRUE(logged(std::string("FILEREAD ERROR: ") + name)) << name;
    EXPECT_EQ(error_flag, 0) << name;
    if (!strcmp(name, "missing.tga")) {
      EXPECT_TRUE(logged("Datapack picture not found: missing.tga"));
    }
    EXPECT_EQ(data_read_picture_info(name, &pic), 1) << name;
    EXPECT_TRUE(logged(std::string("FILEREAD PIC HEADER ERROR: ") + name)) << name;
  }
}

TEST_F(DataPicture, JpegNamesFromDiskAndFromThePack) {
  if (!have_convert()) GTEST_SKIP() << "ImageMagick not installed";
  ASSERT_EQ(std::system("convert -size 12x6 xc:'#00ff00' dat/g.jpeg && cp dat/g.jpeg dat/g2.jpg"), 0);
  picture pic{};
  ASSERT_EQ(data_read_picture("g.jpeg", &pic, -1, -1), 0);
  EXPECT_EQ(pic.type, 2);
  EXPECT_EQ(pic.width, 12);
  // The colour is 0xAARRGGBB: bits 8 to 15 are green, the low byte blue. JPEG is lossy, hence the
  // tolerance of 3.
  uint32_t p = pixel32(pic, 5, 3);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 255), 255, 3);
  EXPECT_NEAR(static_cast<int>(p & 255), 0, 3);
  release(pic);
  // The pack holds JPEGs raw and TGA pictures as packed records.
  write_tga("t.tga");
  open_test_pack({{"vexaline\\g.jpg", bytes_of("dat/g.jpeg"), true},
             {"vexaline\\t.tga", bytes_of("dat/t.tga"), false},
             {"vexaline\\after.txt", std::vector<uint8_t>(3000, 7), false}});
  // Twice the stored 12 x 6, so a JPEG from the pack is scaled to the requested size too.
  ASSERT_EQ(data_read_picture("vexaline\\g.jpg", &pic, 24, 12), 0);
  EXPECT_EQ(pic.width, 24);
  EXPECT_EQ(pic.height, 12);
  release(pic);
  ASSERT_EQ(data_read_picture("vexaline\\t.tga", &pic, -1, -1), 0);
  EXPECT_EQ(pic.width, 8);
  EXPECT_EQ(pixel32(pic, 3, 2), 0xFF000000u | (3 * 30 + 2 * 7));
  release(pic);
  EXPECT_FALSE(logged("Datapack picture not found: vexaline\\t.tga"));
}

TEST_F(DataPicture, APictureUnderDatComesBeforeThePacksCopy) {
  write_tga("t.tga");
  open_test_pack({{"vexaline\\t.tga", bytes_of("dat/t.tga"), false}});
  std::filesystem::create_directories("dat/vexaline");
  // 3 x 2 against the pack's 8 x 4, so the width alone shows which copy was read.
  picture small = make_picture32(3, 2, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x + 10 * y); });
  ASSERT_EQ(tga_write("vexaline\\t.tga", small.pixels, 3, 2, 2, 1), 0);
  release(small);
  picture pic{};
  ASSERT_EQ(data_read_picture("VEXALINE\\T.TGA", &pic, -1, -1), 0);
  EXPECT_EQ(pic.width, 3);
  EXPECT_EQ(pic.height, 2);
  // x + 10 * y at (2, 1) is 12.
  EXPECT_EQ(pixel32(pic, 2, 1), 0xFF000000u | 12u);
  release(pic);
  // The line depends on the pack alone: it has this picture, so nothing is logged although the
  // loose copy was used.
  EXPECT_FALSE(logged("Datapack picture not found: vexaline\\t.tga"));
  // With the loose copy gone the same name now gives the pack's 8 x 4 picture, so the source is
  // chosen anew at each read.
  std::filesystem::remove("dat/vexaline/t.tga");
  ASSERT_EQ(data_read_picture("vexaline\\t.tga", &pic, -1, -1), 0);
  EXPECT_EQ(pic.width, 8);
  release(pic);
}

TEST_F(DataPicture, InfoReportsKindAndSizeWithoutPixels) {
  write_tga("t.tga");
  // An 8-bit picture, written as type 1 where the 32-bit ones are type 2, so the reported type
  // must come from the file.
  picture grey = make_picture8(5, 9, [](int, int) { return uint8_t{1}; });
  ASSERT_EQ(tga_write("grey.tga", grey.pixels, 5, 9, 1, 1), 0);
  release(grey);
  open_test_pack({{"packed.tga", bytes_of("dat/t.tga"), false}});
  struct info {
    const char* name;
    uint8_t type;
    int w, h;
  } table[] = {{"t.tga", 2, 8, 4}, {"grey.tga", 1, 5, 9}, {"packed.tga", 2, 8, 4}};
  for (const auto& i : table) {
    picture pic{};
    ASSERT_EQ(data_read_picture_info(i.name, &pic), 0) << i.name;
    EXPECT_EQ(pic.type, i.type) << i.name;
    EXPECT_EQ(pic.width, i.w) << i.name;
    EXPECT_EQ(pic.height, i.h) << i.name;
    EXPECT_EQ(pic.pixels, nullptr) << i.name;
  }
}

}  // namespace

namespace {

// A named pipe or a device as a loose picture is refused at once (the alarm
// ends the test process should an open wait for a writer).
TEST_F(DataPicture, PipesAndDevicesAreNoPictures) {
  for (const char* name : {"dat/pipe.tga", "dat/pipe.jpg", "dat/pipe.gif"}) ASSERT_EQ(mkfifo(name, 0600), 0);
  alarm(10);
  // The two devices would supply bytes without end, where the pipes would block on opening.
  for (const char* name : {"pipe.tga", "pipe.jpg", "pipe.gif", "/dev/zero", "/dev/urandom"}) {
    SCOPED_TRACE(name);
    picture pic{};
    EXPECT_EQ(data_read_picture(name, &pic, -1, -1), 1);
    EXPECT_EQ(pic.pixels, nullptr);
  }
  // Cancels the pending alarm, which would otherwise end the process during a later test.
  alarm(0);
}

}  // namespace
