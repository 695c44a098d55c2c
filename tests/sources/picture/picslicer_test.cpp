/*
 * Tests picslicer, which cuts a picture into slices across the layer in a vertical pass, a
 * horizontal pass or both. Tests add pictures, call start and defaults, change the block and
 * render; pixels still at the sentinel show which slices were left out. Other tests cover the text
 * lines, the kept background, the panel's colour link and the overlay command. Unlike the sources
 * that accept slot codes, the picture number here stays at 0 or above.
 */
#include "sources/picture/picslicer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distortion_fixture.h"
#include "gui/shared_colours.h"

namespace {

class PicslicerTest : public DistortionTest {
 protected:
  void SetUp() override {
    DistortionTest::SetUp();
    use(picslicer_dispatch);
    size(160, 120);
  }
  picslicer_params& p(int slot = 0) { return block<picslicer_params>(slot); }
  picture* same_size() { return add_pattern("same", 160, 120); }
  // Which 16-pixel slices along the frame were drawn over the sentinel.
  std::vector<int> drawn(bool columns) const {
    std::vector<int> got;
    // The division drops a partial slice at the end: 160 / 16 gives 10 columns, but 120 / 16 gives
    // 7 rows and the last 8 pixel rows are not sampled.
    const int n = (columns ? frame_width : frame_height) / 16;
    for (int k = 0; k < n; ++k) {
      // The first pixel of a slice stands for the whole slice, which holds only while slices are
      // 16 pixels wide and start at multiples of 16.
      const uint32_t v = columns ? output()[16 * k] : output()[16 * k * frame_width];
      if (v != DistortionTest::SENTINEL) got.push_back(k);
    }
    return got;
  }
};

TEST_F(PicslicerTest, SameSizePictureIsNotPanned) {
  picture* pic = same_size();
  start("picslicer");
  defaults(0);
  // Picture and layer are equal in size, so there is no room to pan and the frame must match the
  // picture byte for byte at any time.
  for (int32_t t : {0, 3333, 9999}) {
    engine_now = t;
    render(0);
    EXPECT_EQ(memcmp(output(), pic->pixels, 160 * 120 * 4), 0) << t;
  }
}

TEST_F(PicslicerTest, SkipPatternsRunOnAcrossBothPasses) {
  same_size();
  start("picslicer");
  defaults(0);
  p().skip = 3;
  render(0);
  EXPECT_EQ(drawn(true), (std::vector<int>{0, 3, 6, 9}));
  // skip_add is added to the slice number before the remainder is taken: slice 2 gives (2 + 1) % 3
  // = 0 and is drawn, while slice 0 gives 1 and is not.
  p().skip_add = 1;
  render(0);
  EXPECT_EQ(drawn(true), (std::vector<int>{2, 5, 8}));
  // The count carries on: 10 vertical slices, then rows 0.. are slices 10..
  p().dir_v = 0;
  // The vertical pass is off, so it adds nothing to the count and the rows are numbered from 0.
  // Rows 0, 3 and 6 are drawn.
  p().dir_h = 1;
  p().skip_add = 0;
  render(0);
  EXPECT_EQ(drawn(false), (std::vector<int>{0, 3, 6}));
}

TEST_F(PicslicerTest, DirLinesSwitchOnePassOn) {
  start("picslicer");
  defaults(0);
  p().dir_v = 0;
  // A non-zero value turns the horizontal pass on and zero turns the vertical one on. Neither line
  // turns the other pass off, so both are on at the end.
  load(0, "dir,7");
  EXPECT_EQ(p().dir_h, 1);
  EXPECT_EQ(p().dir_v, 0);
  load(0, "dir,0");
  EXPECT_EQ(p().dir_h, 1);
  EXPECT_EQ(p().dir_v, 1);
}

TEST_F(PicslicerTest, ThirtyOneLinesRoundTrip) {
  for (int i = 0; i < 3; ++i) add_pattern("p" + std::to_string(i), 32, 32, i);
  start("picslicer");
  defaults(0);
  // The values include a negative position and a level above 255, so a line that lost the sign or
  // kept one byte would fail the comparison below.
  p().photo = 2;
  p().pos_x = -7;
  p().level2_y = 300;
  p().col_g = 9;
  p().shade = 1;
  const std::vector<std::string> lines = save(0);
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[9], "photo,p2");
  EXPECT_EQ(lines[30], "col_b,255");
  defaults(1);
  for (const std::string& l : lines) load(1, l);
  EXPECT_EQ(memcmp(&p(0), &p(1), sizeof(picslicer_params)), 0);
  // Numbers are clamped to the list at both ends: 9 becomes 2, the last of three, and -3 becomes
  // 0.
  load(1, "photo,9");
  EXPECT_EQ(p(1).photo, 2);
  load(1, "photo,-3");
  EXPECT_EQ(p(1).photo, 0);
  load(1, "photo,elsewhere");
  EXPECT_TRUE(logged("Picslicer: image elsewhere not found"));
  load(1, "pos_x,99999");
  EXPECT_EQ(p(1).pos_x, 20000);
}

TEST_F(PicslicerTest, EmptyListClearsAndKeepsPhotoZero) {
  start("picslicer");
  defaults(0);
  render(0);
  EXPECT_EQ(count_not(0), 0u);
  key(0, 'Q');
  key(0, 'W');
  // Clamping to the last picture would give -1 when there are none, so 0 has to win.
  load(0, "photo,5");
  EXPECT_EQ(p().photo, 0);
  EXPECT_EQ(save(0)[9], "photo,unknown");
}

TEST_F(PicslicerTest, KeysWrap) {
  for (int i = 0; i < 3; ++i) add_pattern("p" + std::to_string(i), 32, 32, i);
  start("picslicer");
  defaults(0);
  // Q steps back and W steps on, each wrapping at its own end of the list.
  key(0, 'Q');
  EXPECT_EQ(p().photo, 2);
  key(0, 'W');
  EXPECT_EQ(p().photo, 0);
}

TEST_F(PicslicerTest, KeptBackgroundIsTheSlotsKeepFrameNotItsSpare) {
  picture* pic = same_size();
  start("picslicer");
  defaults(0);
  p().keep_bg = 1;
  p().levels = 128;
  std::fill(slot_spare_frame[0], slot_spare_frame[0] + pixels(), 0x77777777u);
  render(0);
  uint32_t* keep = slot_keep_frame(0);
  ASSERT_NE(keep, nullptr);
  // The frame is stored after the darkening, so keep and output agree to the byte.
  EXPECT_EQ(memcmp(keep, output(), 160 * 120 * 4), 0);
  EXPECT_EQ(slot_spare_frame[0][100], 0x77777777u);
  // Skipped slices show the kept frame, darkened again.
  p().skip = 2;
  // The value is read before rendering because the render overwrites the kept frame. Slice 1
  // starts at column 16 and is skipped, so it shows the old value times 128 / 256, half as bright.
  const uint32_t before = keep[16] & 255;  // slice 1 is skipped now
  render(0);
  EXPECT_EQ(output()[16] & 255, before * 128 / 256);
  (void)pic;
}

TEST_F(PicslicerTest, ShadeEdgesOfWidthOneAndWide) {
  add32("opaque", 160, 120, [](int x, int y) { return 0xFF000000u | pattern(x, y, 3); });
  start("picslicer");
  defaults(0);
  p().shade = 1;
  p().v9 = 1;
  p().photo_alfa = 254;
  render(0);
  // Only each slice's first column and the one after it are drawn.
  EXPECT_NE(output()[16], DistortionTest::SENTINEL);
  // Slice 1 covers columns 16 to 31, so column 20 lies inside it, well away from its edge.
  EXPECT_EQ(output()[20], DistortionTest::SENTINEL);
  // An edge as wide as the slice itself leaves no gap, so all 19200 pixels are drawn.
  p().v9 = 16;
  render(0);
  EXPECT_EQ(count_not(DistortionTest::SENTINEL), static_cast<size_t>(160 * 120));
  p().v9 = 100000;  // loaded far beyond the panel
  render(0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(PicslicerTest, ColourLinkAndOverlayCommand) {
  same_size();
  start("picslicer");
  defaults(0);
  colors_tool_rgb = {300, 20, 30};
  source_ctx ctx = command(0, cmd_panel);
  ASSERT_NE(ctx.panel, nullptr);
  // The link copies the shared colour into picslicer_static. 300 does not fit in a byte and
  // arrives as 300 - 256 = 44.
  for (gui_item* item = ctx.panel->first; item; item = item->next)
    if (item->type == item_link) static_cast<widget_link*>(item->data)->action();
  EXPECT_EQ(picslicer_static.col_r, 44);  // the low byte of 300
  EXPECT_EQ(picslicer_static.col_b, 30);
  // The shared colour is global, so it is put back before the rest of the test goes on.
  shared_colours_reset();
  p().overlay = 1;
  std::vector<uint32_t> f(pixels(), 0);
  uint32_t* target = f.data();
  ctx = for_slot(0);
  // The frame is passed as a pointer to a pointer, so both target and the vector behind it must
  // outlive the dispatch call.
  ctx.frame = &target;
  picslicer_dispatch(cmd_overlay, &ctx);
  size_t lit = 0;
  for (uint32_t v : f) lit += v != 0;
  EXPECT_GT(lit, 1000u);
}

TEST_F(PicslicerTest, GoldenFrames) {
  add_pattern("big", 300, 200, 1);
  start("picslicer");
  defaults(0);
  const uint64_t plain = eight_frames(0);
  for (const char* l : {"v3,40", "v2,300", "dir_h,1", "skip,3", "skip_add,1", "shade,1", "v9,6", "photo_alfa,200",
                        "levels,180", "overlay,1", "keep_bg,1", "level_x,300", "pos2_y,-20"})
    load(0, l);
  // With keep_bg on, a frame builds on the one before it, so a difference in an early frame
  // carries on into the later ones.
  const uint64_t preset = eight_frames(0);
  EXPECT_EQ(plain, 7603607825899530663u);
  EXPECT_EQ(preset, 1635314517053083234u);
}

TEST_F(PicslicerTest, TwoSlotsRenderAtOnce) {
  add_pattern("big", 300, 200, 1);
  start("picslicer");
  defaults(0);
  p().overlay = 1;
  p().keep_bg = 1;
  p().dir_h = 1;
  defaults(1);
  // Copies the switches set above along with the rest of the block, so the two slots differ only
  // in the frames they own.
  p(1) = p(0);
  engine_now = 4321;
  expect_parallel_equal(picslicer_dispatch);
}

}  // namespace
