/*
 * Drives the picwave source through its dispatch, mostly on a 160 by 120 frame, and calls its
 * level and run functions directly where a number, not a picture, is checked. A test registers its
 * pictures before start(), then sets defaults, changes the slot's block through p() or by loading
 * lines, sets the clock if needed and renders. The guard check after a render finds writes outside
 * the frame. The panel works on picwave_static, so panel tests set and read that, not a slot's
 * block.
 */
#include "sources/picture/picwave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distortion_fixture.h"

namespace {

class PicwaveTest : public DistortionTest {
 protected:
  void SetUp() override {
    DistortionTest::SetUp();
    use(picwave_dispatch);
    size(160, 120);
  }
  // Writes through this reference go in as they are; the clamping tested below is done by load().
  picwave_params& p(int slot = 0) { return block<picwave_params>(slot); }
  void pictures(int n, int w = 160, int h = 120) {
    for (int i = 0; i < n; ++i) add_pattern("pic" + std::to_string(i), w, h, i);
  }
  // The menu item of the panel at cell (20, y).
  widget_text_menu* menu_at(gui_window* w, int y) {
    for (gui_item* item = w->first; item; item = item->next)
      if (item->type == item_text_menu && item->x == 20 && item->y == y) return static_cast<widget_text_menu*>(item->data);
    return nullptr;
  }
};

TEST_F(PicwaveTest, DefaultLevelStaysInTheUpperHalf) {
  start("picwave");
  defaults(0);
  int32_t lo = 255, hi = 0;
  for (int32_t t = 0; t < 3000; t += 7)
    for (int32_t row = 0; row < 1080; row += 13) {
      const int32_t lev = picwave_level(&p(), row, t);
      lo = lev < lo ? lev : lo;
      hi = lev > hi ? lev : hi;
    }
  EXPECT_GE(lo, 128);
  EXPECT_LE(hi, 255);
  p().cros = 0;
  EXPECT_LE(picwave_level(&p(), 3, 250), 254);
}

TEST_F(PicwaveTest, KeysAndPanelSteps) {
  pictures(5, 8, 8);
  start("picwave");
  defaults(0);
  struct key_case {
    char k;
    int32_t pic1, pic2, want1, want2;
  };
  // Five pictures give the codes -4 to 4: a step down from -4 lands on 4, and a step up from 4 on
  // -4.
  const key_case cases[] = {{'Z', -4, 0, 4, 4}, {'X', 4, 0, -4, -4}, {'S', 0, 4, 0, -4}, {'A', 0, -4, 0, 4},
                            {'Q', -4, 1, 4, 1}, {'W', 2, 1, 3, 1}};
  for (const key_case& c : cases) {
    p().pic1 = c.pic1;
    p().pic2 = c.pic2;
    key(0, c.k);
    EXPECT_EQ(p().pic1, c.want1) << c.k;
    EXPECT_EQ(p().pic2, c.want2) << c.k;
  }
  source_ctx ctx = command(0, cmd_panel);
  widget_text_menu* steps = menu_at(ctx.panel, 10);
  ASSERT_NE(steps, nullptr);
  // The panel wraps unlike the keys: stepping down from 0 or from -3 gives 4 and stepping up from
  // 4 gives 0, while -4 goes up to -3.
  for (auto [code, entry, want] : {std::tuple{0, 0, 4}, std::tuple{-3, 0, 4}, std::tuple{4, 1, 0}, std::tuple{-4, 1, -3}}) {
    picwave_static.pic1 = code;
    steps->choose(entry);
    EXPECT_EQ(picwave_static.pic1, want) << code << " " << entry;
  }
}

TEST_F(PicwaveTest, EmptyListNextChangesNothing) {
  start("picwave");
  defaults(0);
  source_ctx ctx = command(0, cmd_panel);
  // A plain step up would turn -2 into -1; with no pictures it must stay.
  picwave_static.pic2 = -2;
  menu_at(ctx.panel, 11)->choose(1);
  EXPECT_EQ(picwave_static.pic2, -2);
}

TEST_F(PicwaveTest, LinesClampAndCrosIsNotSaved) {
  pictures(5, 8, 8);
  start("picwave");
  defaults(0);
  for (auto [line, field, want] : {std::tuple{"pic1,7", &picwave_params::pic1, 4},
                                   std::tuple{"pic1,-9", &picwave_params::pic1, -4},
                                   std::tuple{"v13,200", &picwave_params::v13, 128},
                                   std::tuple{"v10,5000", &picwave_params::v10, 2000},
                                   std::tuple{"v11,-3", &picwave_params::v11, 0}}) {
    load(0, line);
    EXPECT_EQ(p().*field, want) << line;
  }
  p().pic1 = 2;
  p().pic2 = -3;
  p().cros = 7;
  const std::vector<std::string> lines = save(0);
  ASSERT_EQ(lines.size(), 20u);
  // Code 2 is saved as the picture's name and -3 as a number.
  EXPECT_EQ(lines[0], "pic1,pic2");
  EXPECT_EQ(lines[1], "pic2,-3");
  defaults(1);
  for (const std::string& l : lines) load(1, l);
  // cros has no line, so slot 1 keeps its default and not the 7 set in slot 0.
  EXPECT_EQ(p(1).cros, 128);
  EXPECT_EQ(p(1).pic1, 2);
  EXPECT_EQ(p(1).v10, 2000);
  load(1, "pic2,none");
  EXPECT_TRUE(logged("Picwave: image none not found"));
}

TEST_F(PicwaveTest, WalksThatWouldNeverEndDoEnd) {
  pictures(2);
  start("picwave");
  defaults(0);
  p().pic2 = 1;
  // A walk that doesn't end shows as a test that hangs, not as a failed check.
  for (const char* l : {"v5,0", "v5,1"}) {
    load(0, l);
    render(0);
    EXPECT_TRUE(guard_intact()) << l;
  }
  // Every run at the sine's -1 phase: v2 a multiple of v4, time at 3/4 of v4.
  load(0, "v5,320");
  load(0, "v4,4");
  load(0, "v2,8");
  engine_now = 3;
  render(0);
  EXPECT_TRUE(guard_intact());
  picture pic1{}, pic2{};
  pic1 = *picture_list_at(&picwave_pictures, 0);
  pic2 = *picture_list_at(&picwave_pictures, 1);
  std::vector<uint32_t> f(pixels(), 0);
  EXPECT_EQ(picwave_runs(&p(), &pic1, true, &pic2, true, f.data(), 3), 160 * 120 - 1);
  for (const char* l : {"v1,0", "v4,0", "v6,0", "v7,0", "v8,0"}) load(0, l);
  render(0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(PicwaveTest, RowsPastTheWaveRecordReadZero) {
  size(16, 2100);
  pictures(1, 16, 2100);
  start("picwave");
  defaults(0);
  p().overlay = 1;
  render(0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(PicwaveTest, RefusedPicturesDrawNoRunsButKeepTheOverlay) {
  start("picwave");
  defaults(0);  // list code 0 with an empty list
  p().keep_bg = 0;
  // A planted record: with no picture to draw, no run may overwrite it, yet the overlay must still
  // change some pixels.
  p().wave[8] = 40;
  p().overlay = 1;
  render(0);
  EXPECT_EQ(p().wave[8], 40);  // the last record stays
  EXPECT_GT(count_not(DistortionTest::SENTINEL), 0u);
}

TEST_F(PicwaveTest, GoldenFrames) {
  pictures(2, 200, 160);
  start("picwave");
  defaults(0);
  p().pic2 = 1;
  const uint64_t plain = eight_frames(0);
  // These lines go on top of the first run's settings, so pic2 stays 1 and the second hash depends
  // on both.
  for (const char* l : {"pic1,-2", "v5,120", "v9,40", "overlay,1", "v11,8", "v13,30", "col_g,0", "keep_bg,0"}) load(0, l);
  const uint64_t preset = eight_frames(0);
  EXPECT_EQ(plain, 11598983898422481010u);
  EXPECT_EQ(preset, 12515874461342696352u);
}

TEST_F(PicwaveTest, TwoSlotsRenderAtOnce) {
  pictures(2);
  start("picwave");
  defaults(0);
  p().pic2 = 1;
  p().overlay = 1;
  defaults(1);
  // The whole block is copied so that the two slots start from identical settings.
  p(1) = p(0);
  engine_now = 1700;
  expect_parallel_equal(picwave_dispatch);
}

}  // namespace
