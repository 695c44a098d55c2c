/*
 * Tests the rotozoom source, which turns, zooms and mixes two pictures, both through its dispatch
 * and through its level, angle, zoom and blit functions. A render test registers its pictures,
 * starts the source, sets the slot's defaults, changes the block through p() or by lines, and
 * renders at engine_now. The result is either drawn in the frame itself or made in the slot's
 * spare frame, which is then exchanged with it; exchanged tells which, and output() follows.
 * Golden hashes pin whole frames, while the displaced mix is compared with a frame built from
 * separate passes.
 */
#include "sources/picture/rotozoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "core/clock_state.h"
#include "distortion_fixture.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "draw/warps.h"

namespace {

class RotozoomTest : public DistortionTest {
 protected:
  void SetUp() override {
    DistortionTest::SetUp();
    use(rotozoom_dispatch);
    size(160, 120);
  }
  rotozoom_params& p(int slot = 0) { return block<rotozoom_params>(slot); }
  void pictures(int n) {
    for (int i = 0; i < n; ++i) add_pattern("pic" + std::to_string(i), 64, 48, i);
  }
  std::vector<uint32_t> shown() const {
    return std::vector<uint32_t>(output(), output() + static_cast<size_t>(frame_width) * frame_height);
  }
};

TEST_F(RotozoomTest, LevelEdgesDrawOnePictureAlone) {
  pictures(2);
  start("rotozoom");
  defaults(0);
  p().p1 = 0;
  p().p2 = 1;
  // alfa 0: picture 2 in the frame, the spare frame untouched.
  p().alfa = 0;
  std::fill(slot_spare_frame[0], slot_spare_frame[0] + pixels(), 0x5A5A5A5Au);
  // Kept from before the render, to compare with output() once the frames have been exchanged.
  uint32_t* spare = slot_spare_frame[0];
  render(0);
  EXPECT_FALSE(exchanged);
  EXPECT_EQ(spare[17], 0x5A5A5A5Au);
  const std::vector<uint32_t> second = shown();
  EXPECT_EQ(count_not(DistortionTest::SENTINEL), static_cast<size_t>(160 * 120));
  // alfa 255: picture 1 drawn into the spare frame, which becomes the output.
  p().alfa = 255;
  render(0);
  EXPECT_TRUE(exchanged);
  EXPECT_EQ(output(), spare);
  EXPECT_NE(shown(), second);
  // blend 12 mixes nothing: picture 2 shows.
  p().alfa = 128;
  // A level between the edges is needed here, as at 0 or 255 one picture is drawn alone whatever
  // the blend.
  p().blend = 12;
  render(0);
  EXPECT_EQ(shown(), second);
  EXPECT_TRUE(guard_intact());
}

// Every blend mode at a level below and above the middle, over an odd frame
// (its last pixel alone after the pairs), one several tiles tall and one
// taller than the rows the displacement reads below a row, pinned by hash.
TEST_F(RotozoomTest, EveryBlendKeepsItsBytes) {
  struct size_case {
    int w, h;
    uint64_t hash;
  } sizes[] = {{67, 45, 0x589b6b647362f605ull}, {160, 120, 0x920743b680f7d8c6ull}, {40, 333, 0x1c2097e805cea03full}};
  pictures(2);
  start("rotozoom");
  for (const size_case& sc : sizes) {
    size(sc.w, sc.h);
    defaults(0);
    p().p1 = 0, p().p2 = 1, p().anp1 = 5000, p().ans2 = 40, p().zms2 = 200, p().x1 = 7, p().y2 = -3;
    uint64_t h = 1469598103934665603ull;
    // Ten blends at four levels make 40 frames a size. Levels 1 and 254 lie next to the edges,
    // where one picture would be drawn alone.
    for (int blend = 0; blend < 10; ++blend)
      for (int alfa : {1, 100, 200, 254}) {
        p().blend = blend, p().alfa = alfa;
        // The clock runs on from size to size, 40 frames of 40 ms or 1600 ms for each, so the
        // order of the sizes is part of the hashes.
        engine_now += 40;
        render(0);
        // Takes a whole pixel per step, unlike fnv_pixels, which takes bytes, so the two give
        // different hashes for the same frame.
        for (size_t i = 0; i < size_t(sc.w) * sc.h; ++i) h = (h ^ output()[i]) * 1099511628211ull;
      }
    EXPECT_EQ(h, sc.hash) << sc.w << "x" << sc.h;
  }
}

// The displaced mix, made a band at a time, against the whole-frame passes it
// stands for: both pictures drawn whole, the displacement over picture 1 in
// the spare frame and, above the middle level, the fade toward picture 2.
// Tiny frames, odd widths (an undisplaced last column, a lone last pixel
// for the fade), frames taller than the displacement's reach and a full one;
// levels at the edges of both halves.
TEST_F(RotozoomTest, DisplacedMixMatchesTheWholeFramePasses) {
  struct size_case {
    int w, h;
  } sizes[] = {{1, 1}, {2, 1}, {1, 7}, {3, 2}, {67, 45}, {40, 333}, {161, 131}, {1920, 1080}};
  pictures(2);
  start("rotozoom");
  const picture* pic1 = picture_list_at(&rotozoom_pictures, 0);
  const picture* pic2 = picture_list_at(&rotozoom_pictures, 1);
  for (const size_case& sc : sizes) {
    size(sc.w, sc.h);
    defaults(0);
    p().p1 = 0, p().p2 = 1, p().blend = 7, p().anp1 = 5000, p().ans2 = 40, p().zms2 = 200, p().x1 = 7, p().y2 = -3;
    const size_t n = static_cast<size_t>(sc.w) * sc.h;
    for (int alfa : {1, 100, 126, 127, 128, 200, 254}) {
      p().alfa = alfa;
      engine_now += 40;
      std::vector<uint32_t> one(n, 0), two(n, 0);
      // The expected frame is built at the same engine_now as the render below. The blit takes the
      // y offset before the x offset.
      rotozoom_blit(one.data(), pic1, p().y1, p().x1, rotozoom_angle(&p(), 0, engine_now),
                    rotozoom_zoom(&p(), 0, engine_now));
      rotozoom_blit(two.data(), pic2, p().y2, p().x2, rotozoom_angle(&p(), 1, engine_now),
                    rotozoom_zoom(&p(), 1, engine_now));
      // Up to 126 the level itself is the displacement. From 127 the displacement falls again and
      // a fade is added: 127 gives 128 and -2, 128 gives 127 and 0, 200 gives 55 and 144, 254
      // gives 1 and 252.
      if (alfa < 127) {
        // Here one is both the first and the third argument, so the displacement works in place.
        mmx_displace(one.data(), two.data(), one.data(), alfa);
      } else {
        mmx_displace(one.data(), two.data(), one.data(), 255 - alfa);
        mmx_lerp(one.data(), two.data(), 2 * alfa - 256, -1);
      }
      render(0);
      ASSERT_TRUE(exchanged);
      ASSERT_TRUE(std::equal(one.begin(), one.end(), output()))
          << sc.w << "x" << sc.h << " alfa " << alfa;
      ASSERT_TRUE(guard_intact()) << sc.w << "x" << sc.h;
    }
  }
}

TEST_F(RotozoomTest, LevelOscillatorHoldsAt255WhileTheSumExceedsIt) {
  rotozoom_params q{};
  // 200 plus a sine of height 100 and period 1000: at 250 the sum is 300 and is held at 255, at
  // 750 it is 100.
  q.alfa = 200;
  q.alfa_a = 100;
  q.alfa_t = 1000;
  EXPECT_EQ(rotozoom_level(&q, 0), 200);
  EXPECT_EQ(rotozoom_level(&q, 250), 255);
  EXPECT_EQ(rotozoom_level(&q, 750), 100);
  q.alfa_t = -1000;  // a loaded negative period turns the sine round
  EXPECT_EQ(rotozoom_level(&q, 250), 100);
}

TEST_F(RotozoomTest, DirectionReversesTheFixedAngleNotTheOscillator) {
  rotozoom_params q{};
  // 64 of 256 steps is a quarter turn, 1.5708; the oscillator is at its peak at a quarter of its
  // period, and its 128 stands for one radian. With adir1 set only the quarter turn changes sign,
  // so the sum goes from 2.5708 to -0.5708.
  q.ans1 = 64;
  q.ant1 = 1000;
  q.ana1 = 128;
  const float plain = rotozoom_angle(&q, 0, 250);
  q.adir1 = 1;
  const float reversed = rotozoom_angle(&q, 0, 250);
  EXPECT_NEAR(plain, 1.5707963f + 1.0f, 1e-5);
  EXPECT_NEAR(reversed, -1.5707963f + 1.0f, 1e-5);
  q.zms1 = 64;
  EXPECT_FLOAT_EQ(rotozoom_zoom(&q, 0, 0), 0.5f);
}

TEST_F(RotozoomTest, PictureCentreLandsOnThePadPointTransposed) {
  // Each pixel holds its own position, y * 64 + x, so a value in the output tells which picture
  // pixel it came from.
  add32("dot", 64, 48, [](int x, int y) { return static_cast<uint32_t>(y * 64 + x); });
  start("rotozoom");
  defaults(0);
  p().alfa = 0;
  p().x2 = 50;
  p().y2 = 30;
  render(0);
  auto at = [&](int x, int y) { return output()[y * 160 + x]; };
  // The centre of a 64 by 48 picture is column 32, row 24, so 1568 is expected here; one step
  // right adds a row, 64, and one step down adds a column, 1.
  EXPECT_EQ(at(50, 30), 24u * 64 + 32);
  EXPECT_EQ(at(51, 30), 25u * 64 + 32);  // right in the frame: down in the picture
  EXPECT_EQ(at(50, 31), 24u * 64 + 33);  // down in the frame: right in the picture
}

TEST_F(RotozoomTest, KeysWrap) {
  pictures(4);
  start("rotozoom");
  defaults(0);
  struct key_case {
    char k;
    int32_t rotozoom_params::*field;
    int32_t before, after;
  };
  const key_case cases[] = {{'Z', &rotozoom_params::blend, 0, 9}, {'X', &rotozoom_params::blend, 9, 0},
                            {'Q', &rotozoom_params::p1, 0, 3},    {'W', &rotozoom_params::p1, 3, 0},
                            {'A', &rotozoom_params::p2, 0, 3},    {'S', &rotozoom_params::p2, 2, 3}};
  for (const key_case& c : cases) {
    p().*c.field = c.before;
    key(0, c.k);
    EXPECT_EQ(p().*c.field, c.after) << c.k;
  }
}

TEST_F(RotozoomTest, EmptyListClearsAndKeysChangeNothing) {
  start("rotozoom");
  defaults(0);
  render(0);
  EXPECT_EQ(count_not(0), 0u);
  // Wrapping over a count of zero must leave both numbers at 0.
  for (char k : {'Q', 'W', 'A', 'S'}) key(0, k);
  EXPECT_EQ(p().p1, 0);
  EXPECT_EQ(p().p2, 0);
  EXPECT_EQ(save(0)[4], "p1,unknown");
}

TEST_F(RotozoomTest, LinesRoundTripAndNumericFallback) {
  pictures(5);
  start("rotozoom");
  defaults(0);
  // Gives 22 fields 22 different values, from -17 for blend to 46 for zma2, so two lines with
  // swapped fields would be noticed.
  int v = 1;
  for (int32_t rotozoom_params::*f :
       {&rotozoom_params::blend, &rotozoom_params::alfa, &rotozoom_params::alfa_t, &rotozoom_params::alfa_a,
        &rotozoom_params::x1, &rotozoom_params::y1, &rotozoom_params::x2, &rotozoom_params::y2,
        &rotozoom_params::ans1, &rotozoom_params::ans2, &rotozoom_params::anp1, &rotozoom_params::anp2,
        &rotozoom_params::ant1, &rotozoom_params::ant2, &rotozoom_params::ana1, &rotozoom_params::ana2,
        &rotozoom_params::zms1, &rotozoom_params::zms2, &rotozoom_params::zmt1, &rotozoom_params::zmt2,
        &rotozoom_params::zma1, &rotozoom_params::zma2})
    p().*f = v++ * 3 - 20;
  p().adir1 = 1;
  p().p1 = 2;
  p().p2 = 4;
  const std::vector<std::string> lines = save(0);
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "blend,-17");
  EXPECT_EQ(lines[4], "p1,pic2");
  EXPECT_EQ(lines[5], "p2,pic4");
  EXPECT_EQ(lines[7], "adir1,1");
  EXPECT_EQ(lines[25], "y2,4");
  defaults(1);
  for (const std::string& l : lines) load(1, l);
  EXPECT_EQ(memcmp(&p(0), &p(1), sizeof(rotozoom_params)), 0);
  // 3 is no picture's name, so it is logged, then taken as an index. The 9 below is logged too,
  // but it is past the last index, and p2 still reads 4.
  load(1, "p1,3");
  EXPECT_TRUE(logged("Rotozoom: image1 3 not found"));
  EXPECT_EQ(p(1).p1, 3);
  load(1, "p2,9");
  EXPECT_TRUE(logged("Rotozoom: image2 9 not found"));
  EXPECT_EQ(p(1).p2, 4);
  load(1, "adir2,257");
  EXPECT_EQ(p(1).adir2, 1);
  load(1, "zms1,2000000000");  // unclamped
  EXPECT_EQ(p(1).zms1, 2000000000);
}

TEST_F(RotozoomTest, ListFileConvertsGreyPicturesAndLogsFailures) {
  tga32("rotozoom/a.tga", 32, 32, 1);
  tga8("rotozoom/grey.tga", 16, 16, [](int x, int y) { return static_cast<uint8_t>(x * y); });
  tga32("rotozoom/b.tga", 20, 10, 2);
  // Five lines make three pictures: the blank line is logged as a name that fails, missing.tga
  // fails too, and neither takes an index, so grey.tga is number 1 and b.tga number 2.
  write_file("dat/rotozoom/list.txt", "a.tga\n\ngrey.tga\nmissing.tga\nb.tga\n");
  start("rotozoom");
  ASSERT_EQ(picture_list_count(&rotozoom_pictures), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(picture_list_at(&rotozoom_pictures, i)->type, 2);
  EXPECT_TRUE(logged("error loading rotozoom picture rotozoom\\"));
  EXPECT_TRUE(logged("error loading rotozoom picture rotozoom\\missing.tga"));
  EXPECT_EQ(img_cache_find("rotozoom\\grey.tga"), picture_list_at(&rotozoom_pictures, 1));
  defaults(0);
  p().p1 = 1;
  p().p2 = 1;
  render(0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(RotozoomTest, AnnouncedPicturesOf32BitsOnly) {
  start("rotozoom");
  picture grey = make_picture8(4, 4, [](int, int) { return uint8_t{1}; });
  // Registered after start(), so the list is still empty when the announcements begin.
  picture* colour = add_pattern("late", 8, 8);
  // The count carries over from row to row: the grey picture and the flagged one are refused, and
  // only the last row adds one.
  for (auto [pic, flag, want] : {std::tuple{&grey, 0, 0}, std::tuple{colour, 1, 0}, std::tuple{colour, 0, 1}}) {
    source_ctx ctx{};
    ctx.picture_flag = static_cast<uint8_t>(flag);
    ctx.picture_record = pic;
    rotozoom_dispatch(cmd_picadd, &ctx);
    EXPECT_EQ(picture_list_count(&rotozoom_pictures), want);
  }
  release(grey);
}

TEST_F(RotozoomTest, BlendModesAndTheShownDisplacement) {
  pictures(2);
  start("rotozoom");
  defaults(0);
  p().p2 = 1;
  p().alfa = 100;
  std::vector<uint64_t> hashes;
  for (int mode = 0; mode <= 9; ++mode) {
    // The clock stands still in this loop, so a different hash comes from the blend alone.
    p().blend = mode;
    render(0);
    EXPECT_TRUE(guard_intact()) << mode;
    hashes.push_back(hash());
    EXPECT_EQ(exchanged, mode == 7) << mode;  // the displaced mix is shown
  }
  for (int mode = 1; mode <= 9; ++mode) EXPECT_NE(hashes[mode], hashes[0]) << mode;
  p().alfa = 200;  // the displacement's upper half
  p().blend = 7;
  render(0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(RotozoomTest, HugeZoomsAndAnglesFromLines) {
  pictures(1);
  start("rotozoom");
  defaults(0);
  for (const char* l : {"zms1,2000000000", "zms2,-2000000000", "zma2,2000000000", "zmt2,3", "ans1,2147483647",
                        "anp1,-1", "ant1,1", "ana1,-2147483648", "alfa,100", "alfa_t,-1", "alfa_a,2147483647"})
    load(0, l);
  // This is 647 below the largest 32-bit int, so adding even a modest time to the clock would
  // leave the range.
  engine_now = 2147483000;
  render(0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(RotozoomTest, GoldenFrames) {
  pictures(3);
  start("rotozoom");
  defaults(0);
  p().p2 = 1;
  const uint64_t plain = eight_frames(0);
  for (const char* l : {"blend,3", "alfa_t,700", "alfa_a,120", "anp1,3000", "ant2,900", "ana2,60", "zmt1,500",
                        "zma1,90", "x1,20", "y2,-15", "p1,pic2"})
    load(0, l);
  const uint64_t preset = eight_frames(0);
  EXPECT_EQ(plain, 6718530773507305155u);
  EXPECT_EQ(preset, 18251719868652074194u);
}

TEST_F(RotozoomTest, TwoSlotsRenderAtOnce) {
  pictures(2);
  start("rotozoom");
  defaults(0);
  p().p2 = 1;
  // Between the edges, so that both pictures are drawn and mixed.
  p().alfa = 90;
  // A banded mix and the displaced one.
  for (int blend : {1, 7}) {
    p().blend = blend;
    defaults(1);
    p(1) = p(0);
    expect_parallel_equal(rotozoom_dispatch);
  }
}

}  // namespace
