/*
 * Drives the picliner source through the shared DistortionTest fixture. A test adds its pictures
 * first, then calls start, which builds picliner_pictures, then defaults for a slot, and only then
 * edits the block, loads text lines or sends keys. Results are read back from output(), from the
 * block or from saved lines, and one test calls picliner_line_of directly to check the pan
 * numbers. The golden and two-slot tests pin whole renders rather than single pixels.
 */
#include "sources/picture/picliner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distortion_fixture.h"

namespace {

// The base SetUp has to run before the dispatcher and size are chosen. Pixel indexes in the tests,
// such as 119 * 160 + 159, and the golden values depend on the 160x120 layer.
class PiclinerTest : public DistortionTest {
 protected:
  void SetUp() override {
    DistortionTest::SetUp();
    use(picliner_dispatch);
    size(160, 120);
  }
  picliner_params& p(int slot = 0) { return block<picliner_params>(slot); }
  // Names run pic0, pic1 and so on, which lets "photo,pic1" lines find them. The index also goes
  // into pattern, and the top byte is forced to 0xFF.
  void pictures(int n, int w = 160, int h = 120) {
    for (int i = 0; i < n; ++i)
      add32("pic" + std::to_string(i), w, h, [i](int x, int y) { return 0xFF000000u | pattern(x, y, i); });
  }
};

TEST_F(PiclinerTest, NoLinesShowTheKeptFrame) {
  pictures(1);
  start("picliner");
  defaults(0);
  uint32_t* keep = slot_keep_frame(0);
  ASSERT_NE(keep, nullptr);
  // The factor times 63 is at most 189 in a byte, so no byte carries into the next. Pixel 77 holds
  // 13 times the factor, 0x000D1A27.
  for (int i = 0; i < 160 * 120; ++i) keep[i] = 0x00010203u * (i & 63);
  p().v1 = 0;
  p().ver = 1;
  render(0);
  for (int i : {0, 77, 160 * 120 - 1}) EXPECT_EQ(output()[i], 0x00010203u * (i & 63));
}

TEST_F(PiclinerTest, MirroredLineZeroDrawsTheRightmostColumn) {
  pictures(1);
  start("picliner");
  defaults(0);
  p().v1 = 1;
  p().v4 = 0;
  p().dirh = 1;
  // Without the kept background, pixels no line touches stay at the sentinel. One line then
  // accounts for exactly 120 pixels, and the two corner checks put it in column 159.
  p().keep_bg = 0;
  p().v12 = 0;  // level 255
  render(0);
  EXPECT_EQ(count_not(DistortionTest::SENTINEL), 120u);
  EXPECT_NE(output()[159], DistortionTest::SENTINEL);
  EXPECT_NE(output()[119 * 160 + 159], DistortionTest::SENTINEL);
}

TEST_F(PiclinerTest, PanFollowsTheWidth) {
  pictures(1, 160, 300);  // as wide as the layer: pans rows
  pictures(0);
  add32("wide", 400, 120, [](int x, int y) { return 0xFF000000u | pattern(x, y, 5); });
  start("picliner");
  defaults(0);
  p().v9 = 512;
  p().v8 = 4000;
  const picture* tall = picture_list_at(&picliner_pictures, 0);
  const picture* wide = picture_list_at(&picliner_pictures, 1);
  // The tall picture has 300 - 120 = 180 spare rows, so the pan swings 90 around 90. Time 1000 is
  // a quarter of v8's 4000, which gives 90 + 90 = 180. The wide one has 400 - 160 = 240 spare
  // columns and reaches 240 in the same way.
  const picliner_line a = picliner_line_of(&p(), tall, true, 0, 1000);
  EXPECT_EQ(a.pan_x, 0);
  EXPECT_EQ(a.pan_y, 180);  // amp 90, sine at its top
  const picliner_line b = picliner_line_of(&p(), wide, true, 0, 1000);
  EXPECT_EQ(b.pan_y, 0);
  EXPECT_EQ(b.pan_x, 240);
}

TEST_F(PiclinerTest, PhotoLinesFallBackToNumbers) {
  pictures(5, 8, 8);
  start("picliner");
  defaults(0);
  // The value is tried as a picture name first, which logs the miss, and only then as a number. A
  // number past the last picture, like 9 of 5, gives 0 instead of being clamped to 4.
  load(0, "photo,3");
  EXPECT_TRUE(logged("Picliner: image 3 not found"));
  EXPECT_EQ(p().picture, 3);
  load(0, "photo,pic1");
  EXPECT_EQ(p().picture, 1);
  load(0, "photo,abc");
  EXPECT_EQ(p().picture, 0);
  load(0, "photo,9");
  EXPECT_EQ(p().picture, 0);
  // A flag line stores 1 for a non-zero value; keeping just the low byte of 256 would give 0.
  load(0, "hor,256");
  EXPECT_EQ(p().hor, 1);
  p().picture = 4;
  key(0, 'W');
  EXPECT_EQ(p().picture, 0);
  key(0, 'Q');
  EXPECT_EQ(p().picture, 4);
  const std::vector<std::string> lines = save(0);
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[16], "photo,pic4");
  EXPECT_EQ(lines[21], "keep_bg,1");
  defaults(1);
  for (const std::string& l : lines) load(1, l);
  // The comparison covers the whole struct, padding included, so it also needs defaults to leave
  // identical bytes in both blocks.
  EXPECT_EQ(memcmp(&p(0), &p(1), sizeof(picliner_params)), 0);
}

TEST_F(PiclinerTest, EmptyListClearsAndSavesUnknown) {
  start("picliner");
  EXPECT_TRUE(logged("picliner error access picliner\\list.txt"));
  defaults(0);
  render(0);
  EXPECT_EQ(count_not(0), 0u);
  // With no pictures, stepping back must not leave the position at -1 or take a remainder by zero.
  key(0, 'Q');
  EXPECT_EQ(p().picture, 0);
  EXPECT_EQ(save(0)[16], "photo,unknown");
}

TEST_F(PiclinerTest, ListFileWithCommentsGreyPicturesAndItsKey) {
  tga32("picliner/a.tga", 160, 90, 1);
  tga8("picliner/g.tga", 10, 10, [](int x, int) { return static_cast<uint8_t>(x * 20); });
  // The comment lines and the blank one are skipped, leaving three names. The missing nope.tga is
  // logged and takes no list position, so the count is 2.
  write_file("dat/picliner/list.txt", "# pictures\n\n;x\na.tga\ng.tga\nnope.tga\n");
  start("picliner");
  ASSERT_EQ(picture_list_count(&picliner_pictures), 2);
  // The grey file is 8-bit on disk, yet its entry has type 2, the type 32-bit pictures carry.
  EXPECT_EQ(picture_list_at(&picliner_pictures, 1)->type, 2);
  EXPECT_TRUE(logged("picliner error load picliner\\nope.tga"));
  EXPECT_EQ(img_cache_find("picliner\\a.tga"), picture_list_at(&picliner_pictures, 0));
}

TEST_F(PiclinerTest, VerticalStripsClipNegativePans) {
  pictures(1, 40, 30);
  start("picliner");
  defaults(0);
  p().hor = 0;
  p().ver = 1;
  p().v9 = 512;
  p().keep_bg = 0;
  p().v12 = 0;
  // The picture is 40 wide in a 160 wide layer, so its spare width is 40 - 160 = -120 and pans go
  // negative. The checks after the loop read what the last render, at 250, leaves behind.
  for (int32_t t : {0, 500, 750, 250}) {  // at 250 the strip starts on the picture
    engine_now = t;
    render(0);
    EXPECT_TRUE(guard_intact());
  }
  EXPECT_GT(count_not(DistortionTest::SENTINEL), 0u);
  EXPECT_EQ(output()[10 * 160 + 59], DistortionTest::SENTINEL);  // left of the clipped strip
}

TEST_F(PiclinerTest, ZeroPeriodsFromLines) {
  pictures(1);
  start("picliner");
  defaults(0);
  // Going through load puts the loader's own limits under test together with the renderer's
  // handling of zero.
  for (const char* l : {"v2,0", "v3,0", "v8,0", "v9_s,0", "v11,0", "ver,1", "v1,100000"}) load(0, l);
  render(0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(PiclinerTest, DefaultsClearTheSpareFrame) {
  std::fill(slot_spare_frame[2], slot_spare_frame[2] + pixels(), 0xABu);
  defaults(2);
  // The last pixel is the one a clear that stops short would miss.
  EXPECT_EQ(slot_spare_frame[2][160 * 120 - 1], 0u);
}

TEST_F(PiclinerTest, GoldenFrames) {
  pictures(1, 300, 200);
  start("picliner");
  defaults(0);
  const uint64_t plain = eight_frames(0);
  for (const char* l : {"v1,12", "v7,13", "v5,40", "v3,700", "ver,1", "v9,300", "v8,900", "v12,200", "v11,300",
                        "v13,25", "dirh,1", "v9_a,100", "v9_s,333"})
    load(0, l);
  // The preset run follows the plain one on the same slot, and its lines change the block that
  // defaults set up.
  const uint64_t preset = eight_frames(0);
  EXPECT_EQ(plain, 16647210101568919703u);
  EXPECT_EQ(preset, 8589476125005158597u);
}

TEST_F(PiclinerTest, TwoSlotsRenderAtOnce) {
  pictures(1, 300, 200);
  start("picliner");
  defaults(0);
  p().ver = 1;
  p().v7 = 9;
  defaults(1);
  // The copy only equalises the parameters. defaults(1) is still needed before it, because
  // defaults also clears the slot's spare frame.
  p(1) = p(0);
  engine_now = 321;
  expect_parallel_equal(picliner_dispatch);
}

}  // namespace
