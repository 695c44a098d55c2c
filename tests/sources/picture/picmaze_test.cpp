/*
 * Checks picmaze, which moves a set of slides over the layer and shows pictures through them.
 * Ticks advance the slides and render draws them, so tests call tick, or picmaze_tick on the block
 * itself, before looking at positions or pixels. Starting slides come from the crand sequence,
 * which is why tests that need repeatable slides call csrand before defaults. Tests of the
 * movement overwrite the slides with hand-made ones instead.
 */
#include "sources/picture/picmaze.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crand.h"
#include "distortion_fixture.h"

namespace {

class PicmazeTest : public DistortionTest {
 protected:
  void SetUp() override {
    DistortionTest::SetUp();
    use(picmaze_dispatch);
    size(160, 120);
  }
  picmaze_params& p(int slot = 0) { return block<picmaze_params>(slot); }
  void pictures(int n, int w = 160, int h = 120) {
    for (int i = 0; i < n; ++i) add_pattern("pic" + std::to_string(i), w, h, i);
  }
  // Builds a slide whose segment starts at time 0 in its own start position; fields not set here
  // stay zero. Direction 0 moves right and 1 moves left, one pixel per step milliseconds, so x at
  // time t is x0 plus or minus t / step.
  picmaze_slide lone(int32_t x0, int32_t y0, int32_t dir, int32_t len, int32_t step) {
    picmaze_slide s{};
    s.x0 = s.x = x0;
    s.y0 = s.y = y0;
    s.dir = dir;
    s.len = len;
    s.step = step;
    s.start = 0;
    return s;
  }
};

TEST_F(PicmazeTest, DefaultsDrawFourNumbersPerSlide) {
  start("picmaze");
  csrand(1);
  defaults(0);
  // The next number after defaults must be number 4 * PICMAZE_SLIDES + 1 of the same seed, so an
  // extra or a missing draw shows here. The draws go x0, y0, dir, len for a slide.
  const int after = crand();
  csrand(1);
  std::vector<int> seq;
  for (int i = 0; i < 4 * PICMAZE_SLIDES + 1; ++i) seq.push_back(crand());
  EXPECT_EQ(after, seq.back());
  EXPECT_EQ(p().slide[0].x0, seq[0] % 160);
  EXPECT_EQ(p().slide[0].y0, seq[1] % 120);
  EXPECT_EQ(p().slide[0].dir, seq[2] % 4);
  // The remainder is 0 to 65, so lengths run from 7 to 72.
  EXPECT_EQ(p().slide[0].len, seq[3] % 66 + 7);
  EXPECT_EQ(p().slide[255].start, -1);
  EXPECT_EQ(p().slide[9].step, 20);
  EXPECT_EQ(p().slide[9].strip, 10);
  EXPECT_EQ(p().slides, 80);
}

TEST_F(PicmazeTest, EdgesEndSegmentsAndTurnAway) {
  defaults(0);
  // A turn picks its new direction at random, so the check is repeated over many slides and trials
  // to catch a forbidden direction that comes up only sometimes.
  for (int trial = 0; trial < 20; ++trial) {
    picmaze_params& q = p();
    // At time 5 this slide has made 5 of its 10 steps, so it is the edge and not the length that
    // ends the segment. The position is pulled back to 159, and the new segment starts there at
    // time 5.
    for (picmaze_slide& s : q.slide) s = lone(158, 50, 0, 10, 1);
    picmaze_tick(&q, 5);  // 163: past the right edge
    for (const picmaze_slide& s : q.slide) {
      ASSERT_EQ(s.x, 159);
      ASSERT_EQ(s.x0, 159);
      ASSERT_NE(s.dir, 0);
      ASSERT_EQ(s.start, 5);
    }
    // 100 / 20 is 5 steps, which lands exactly on column 0. Reaching the column is enough to turn;
    // the slide need not pass it.
    for (picmaze_slide& s : q.slide) s = lone(5, 50, 1, 100, 20);
    picmaze_tick(&q, 100);  // five steps left: the left column
    for (const picmaze_slide& s : q.slide) {
      ASSERT_EQ(s.x, 0);
      ASSERT_NE(s.dir, 1);
    }
  }
}

TEST_F(PicmazeTest, SlowTicksKeepASlideOnTheLeftColumn) {
  defaults(0);
  for (picmaze_slide& s : p().slide) s = lone(0, 60, 0, 50, 20);
  // Ticks come 16 ms apart but a step takes 20 ms. At 16 the slide has made no step, still stands
  // on column 0 and so starts a new segment there, which sets its count of steps back to zero.
  for (int t = 16; t <= 160; t += 16) picmaze_tick(&p(), t);
  for (const picmaze_slide& s : p().slide) EXPECT_EQ(s.x, 0);
}

TEST_F(PicmazeTest, SegmentLengthTimesStepDoesNotWrap) {
  defaults(0);
  // The product is above 2^32, and in 32 bits it would wrap to 5032704. Time 10000000 would then
  // lie past the segment's end and the slide would turn. Computed wide, the segment is still
  // running and has made 10000000 / 100000 = 100 steps, from 10 to 110.
  for (picmaze_slide& s : p().slide) s = lone(10, 60, 0, 43000, 100000);  // 4.3e9 ms
  picmaze_tick(&p(), 10000000);
  EXPECT_EQ(p().slide[0].start, 0);
  EXPECT_EQ(p().slide[0].x, 110);
  for (const char* l : {"v4,0", "v5,0"}) load(0, l);
  // A segment of length 0 ends on the first tick. The second tick then runs with the zero step
  // that the turn handed out.
  for (picmaze_slide& s : p().slide) s = lone(10, 60, 0, 0, 0);
  picmaze_tick(&p(), 20);  // turns with a zero range and step
  EXPECT_EQ(p().slide[0].step, 0);
  picmaze_tick(&p(), 40);
}

TEST_F(PicmazeTest, DefaultLevelPaintsPic1ByHorizontalSlides) {
  add32("red", 160, 120, [](int, int) { return 0xFFFF0000u; });
  add32("blue", 160, 120, [](int, int) { return 0xFF0000FFu; });
  start("picmaze");
  defaults(0);
  p().pic2 = 1;
  p().keep_bg = 0;
  engine_now = 20;
  tick(0, 20);
  render(0);
  for (int i = 0; i < p().slides; ++i) {
    const picmaze_slide& s = p().slide[i];
    // Only the colour byte that the expected picture lacks is compared, so the check holds
    // whatever brightness the slide is drawn at.
    const uint32_t v = output()[s.y * 160 + s.x] & 0xFFFFFF;
    if (s.x + 1 >= 160 || s.y + 1 >= 120) continue;
    if (s.dir == 0 || s.dir == 1) {
      EXPECT_EQ(v & 0xFF, 0u) << i;  // red: pic1
    } else {
      EXPECT_EQ(v & 0xFF0000, 0u) << i;  // blue: pic2
    }
  }
}

TEST_F(PicmazeTest, OwnOutputAndOtherTypesDrawNoSlides) {
  pictures(1);
  start("picmaze");
  defaults(0);
  p().keep_bg = 0;
  tick(0, 20);
  p().pic1 = -1;  // slot 0's own output
  render(0);
  EXPECT_EQ(count_not(DistortionTest::SENTINEL), 0u);
  p().pic1 = 0;
  // Types 0 and 1 draw slides. Another value must fall through without touching the frame.
  p().type = 2;
  render(0);
  EXPECT_EQ(count_not(DistortionTest::SENTINEL), 0u);
  p().levels = 100;  // the tint still runs
  render(0);
  EXPECT_EQ(count_not(DistortionTest::SENTINEL), static_cast<size_t>(160 * 120));
}

TEST_F(PicmazeTest, CodesLinesAndTheUnsavedJitter) {
  pictures(5, 8, 8);
  start("picmaze");
  defaults(0);
  // A negative code is kept, a number past the fifth picture is clamped to 4, and a name is turned
  // into its position.
  for (auto [line, want] : {std::pair{"pic1,-2", -2}, std::pair{"pic1,9", 4}, std::pair{"pic1,pic3", 3}}) {
    load(0, line);
    EXPECT_EQ(p().pic1, want) << line;
  }
  load(0, "pic2,none");
  EXPECT_TRUE(logged("Picmaze: image none not found"));
  // W on the last picture moves on to the slot codes, beginning at -4, and Q takes the same step
  // back.
  p().pic1 = 4;
  key(0, 'W');
  EXPECT_EQ(p().pic1, -4);
  key(0, 'Q');
  EXPECT_EQ(p().pic1, 4);
  // jitter has no line of its own, so slot 1 must still show 0 after loading what slot 0 saved.
  p().jitter = 300;
  p().pic2 = -3;
  const std::vector<std::string> lines = save(0);
  ASSERT_EQ(lines.size(), 28u);
  EXPECT_EQ(lines[0], "pic1,pic4");
  EXPECT_EQ(lines[1], "pic2,-3");
  EXPECT_EQ(lines[2], "slides,80");
  EXPECT_EQ(lines[19], "mid,0");
  EXPECT_EQ(lines[21], "type,0");
  defaults(1);
  for (const std::string& l : lines) load(1, l);
  EXPECT_EQ(p(1).jitter, 0);
  EXPECT_EQ(p(1).pic1, 4);
  load(1, "slides,900");
  EXPECT_EQ(p(1).slides, 255);
}

TEST_F(PicmazeTest, PanelStepsWithAnEmptyList) {
  start("picmaze");
  defaults(0);
  source_ctx ctx = command(0, cmd_panel);
  ASSERT_NE(ctx.panel, nullptr);
  std::vector<widget_text_menu*> menus;
  // The menus are told apart by their order on the panel alone: the first steps pic1 and the third
  // steps type. A new text menu placed before them would shift these indexes.
  for (gui_item* item = ctx.panel->first; item; item = item->next)
    if (item->type == item_text_menu) menus.push_back(static_cast<widget_text_menu*>(item->data));
  ASSERT_EQ(menus.size(), 3u);
  // Panel choices act on picmaze_static, not on the slot's block, so both the set-up and the
  // checks use it.
  picmaze_static.pic1 = -2;
  menus[0]->choose(1);  // "next" with no list: no remainder by 0
  EXPECT_EQ(picmaze_static.pic1, -2);
  picmaze_static.type = 0;
  // Going back from 0 wraps to 1, and going on from 1 wraps to 0.
  menus[2]->choose(0);
  EXPECT_EQ(picmaze_static.type, 1);
  menus[2]->choose(1);
  EXPECT_EQ(picmaze_static.type, 0);
}

TEST_F(PicmazeTest, ZeroPeriodsAndHugeValuesFromLines) {
  pictures(2, 300, 200);
  start("picmaze");
  defaults(0);
  for (const char* l : {"v7,0", "v10,0", "v14,0", "v15,0", "v4,0", "v5,0", "v6,100000", "v9,100000", "v1,100000",
                        "v2,100000", "overlay,1", "v13,100000", "v16,100000", "mid,1", "skew,1"})
    load(0, l);
  // Set directly, since no saved line carries it.
  p().jitter = 800;
  for (int type : {0, 1}) {
    p().type = type;
    for (int t = 20; t <= 60; t += 20) {
      engine_now = t;
      tick(0, 20);
      render(0);
      EXPECT_TRUE(guard_intact());
    }
  }
}

TEST_F(PicmazeTest, GoldenFrames) {
  // Each run puts the source on the slot anew, so each starts on a cleared frame.
  pictures(2, 200, 150);
  start("picmaze");
  // Each run reseeds before defaults. Otherwise the later runs would begin wherever the earlier
  // one left the random sequence, and a change to one run would move the golden values of the
  // rest.
  csrand(1);
  defaults(0);
  p().pic2 = 1;
  p().v12 = 90;
  p().v11 = 100;
  p().v10 = 700;
  const uint64_t plain = eight_frames(0);
  csrand(1);
  defaults(0);
  for (const char* l : {"type,1", "overlay,1", "pic2,pic1", "v1,128", "v2,200", "v12,60", "v11,120", "v10,500",
                        "slides,120", "v5,3"})
    load(0, l);
  const uint64_t lines = eight_frames(0);
  csrand(1);
  defaults(0);
  for (const char* l : {"overlay,1", "slides,60", "v5,2", "levels,200", "mid,1", "v9,20"}) load(0, l);
  const uint64_t rings = eight_frames(0);
  EXPECT_EQ(plain, 14208215324296374420u);
  EXPECT_EQ(lines, 1009488242280997275u);
  EXPECT_EQ(rings, 14649268679563824555u);
}

TEST_F(PicmazeTest, TwoSlotsRenderAtOnce) {
  pictures(2);
  start("picmaze");
  defaults(0);
  p().pic2 = 1;
  p().overlay = 1;
  p().type = 1;
  // The tick comes before the copy, so slot 1 receives slides already under way. Its own defaults
  // drew different random slides, which the copy replaces.
  tick(0, 20);
  defaults(1);
  p(1) = p(0);
  expect_parallel_equal(picmaze_dispatch);
  p(0).type = p(1).type = 0;
  expect_parallel_equal(picmaze_dispatch);
}

}  // namespace
