// Curves and scratches: random layouts per slot, ticks that age and wrap,
// the mended tick of an empty curves block, and renders that clear first.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/crand.h"
#include "sources/generated/curves.h"
#include "sources/generated/scratch.h"
#include "sources/generated/generated_fixture.h"

namespace {

// Checks two sources whose blocks hold random layouts: defaults draws a layout from the shared
// random sequence, ticks move or age it, and render draws what the block then holds. The tests
// reach edge cases by writing phases, lives and positions straight into the live block between
// those calls. Results are read from the block or from the last frame.
class CurvesSource : public GeneratedSource {
 protected:
  void SetUp() override {
    GeneratedSource::SetUp();
    use(curves_dispatch);
    start();
  }
  curves_params& p(int slot = 0) { return block<curves_params>(slot); }
};

TEST_F(CurvesSource, PointsFallAroundTheFrame) {
  frame_size(640, 480);
  defaults(0);
  for (const curve_path& c : p().curves) {
    EXPECT_EQ(c.phase, 0.0f);
    EXPECT_EQ(c.end, 29.0f);
    EXPECT_FLOAT_EQ(c.length, 0.3f);
    for (int i = 0; i <= 58; ++i) {
      // Points may lie half a frame outside on each side: at 640 wide, x runs from -320 to 640 +
      // 319 = 959.
      EXPECT_GE(c.points[i][0], -320.0f);
      EXPECT_LE(c.points[i][0], 959.0f);
      EXPECT_GE(c.points[i][1], -240.0f);
      EXPECT_LE(c.points[i][1], 719.0f);
    }
    for (int i = 59; i < CURVE_POINTS; ++i) EXPECT_EQ(c.points[i][0], 0.0f);
  }
  // 2048 draws: the next draw is the 2049th of seed 1.
  int next = crand();
  // Replaying seed 1 works only if the sequence was at its start when defaults ran and nothing
  // else drew from it; one draw more or less shifts next.
  csrand(1);
  for (int i = 0; i < 2048; ++i) crand();
  EXPECT_EQ(next, crand());
}

TEST_F(CurvesSource, TicksAdvanceAndWrapAtTheEnd) {
  defaults(0);
  struct row {
    float phase;
    uint8_t elapsed;
    float want;
  };
  const row rows[] = {
      {0.0f, 0, 0.0f},          {0.0f, 100, 0.2f},          {28.9f, 100, 28.9f + 0.2f - 29.0f},
      {29.0f, 0, 29.0f},        {28.8f, 100, 29.0f},        {0.5f, 255, 1.01f},
  };
  // The phase grows by 0.002 per elapsed ms, and only a phase above 29 wraps: 28.9 + 0.2 = 29.1
  // becomes 0.1, while 28.8 + 0.2 stays at 29.
  for (const row& r : rows) {
    p().curves[3].phase = r.phase;
    tick(0, r.elapsed);
    EXPECT_NEAR(p().curves[3].phase, r.want, 1e-4f) << r.phase << " + " << int(r.elapsed);
    // All pieces share one position only when they started together.
  }
}

TEST_F(CurvesSource, PiecesDrawWhiteOnBlackAndCutAtTheEnd) {
  defaults(0);
  render(0);
  EXPECT_TRUE(guard_intact());
  size_t lit = count_not(0);
  EXPECT_GT(lit, 0u);
  for (int y = 0; y < frame_height; ++y)
    for (int x = 0; x < frame_width; ++x) {
      uint32_t v = pixel(x, y);
      ASSERT_TRUE((v & 255) == ((v >> 8) & 255) && (v & 255) == (v >> 16)) << "grey only";
    }
  // A phase of exactly 29 draws nothing for that curve.
  for (curve_path& c : p().curves) c.phase = 29.0f;
  render(0);
  EXPECT_EQ(count_not(0), 0u);
  load(0, "phase,3");
  EXPECT_TRUE(save(0).empty());
}

TEST_F(CurvesSource, AnEmptyBlockNeitherHangsNorDraws) {
  defaults(0);
  // With an end of 0, taking the end off the phase until it fits would never finish, so ticks must
  // cope with a zeroed curve.
  memset(&p(), 0, sizeof(curves_params));
  tick(0, 200);
  tick(0, 255);
  render(0);
  EXPECT_EQ(count_not(0), 0u);
  EXPECT_TRUE(guard_intact());
}

class Scratch : public GeneratedSource {
 protected:
  void SetUp() override {
    GeneratedSource::SetUp();
    use(scratch_dispatch);
    start();
  }
  scratch_params& p(int slot = 0) { return block<scratch_params>(slot); }
};

TEST_F(Scratch, MadeScratchesStayInTheirRanges) {
  frame_size(640, 480);
  defaults(0);
  for (const scratch_curve& c : p().curves) {
    EXPECT_EQ(c.segments, 5.0f);
    EXPECT_GE(c.life_ms, 50);
    EXPECT_LE(c.life_ms, 449);
    EXPECT_GE(c.opacity, 32);
    EXPECT_LE(c.opacity, 223);
    EXPECT_GE(c.points[0][0], 0.0f);
    EXPECT_LE(c.points[0][0], 639.0f);
  }
  for (const scratch_vline& v : p().vlines) {
    EXPECT_GE(v.speed, -0.1875f);
    EXPECT_LE(v.speed, 0.18460f);
    EXPECT_GE(v.life_ms, 200);
    EXPECT_LE(v.life_ms, 599);
    EXPECT_GE(v.opacity, 32);
    EXPECT_LE(v.opacity, 159);
  }
}

TEST_F(Scratch, TicksAgeDriftAndReplace) {
  defaults(0);
  scratch_params before = p();
  tick(0, 0);
  EXPECT_EQ(memcmp(&before, &p(), sizeof before), 0) << "an elapsed of 0 changes nothing";
  p().curves[0].life_ms = 10;
  p().curves[1].life_ms = 11;
  p().vlines[0] = {100.0f, 0.5f, 40, 10};
  scratch_params kept = p();
  // 10 ms take curve 0 from 10 to 0, and the line drifts 0.5 x 10 = 5 to the right. Only the next
  // tick, which takes the life below 0, makes a new scratch.
  tick(0, 10);
  EXPECT_EQ(p().curves[0].life_ms, 0) << "exactly 0 lives on";
  EXPECT_EQ(memcmp(p().curves[0].points, kept.curves[0].points, sizeof kept.curves[0].points), 0);
  EXPECT_FLOAT_EQ(p().vlines[0].x, 105.0f);
  tick(0, 1);
  EXPECT_NE(memcmp(p().curves[0].points, kept.curves[0].points, sizeof kept.curves[0].points), 0);
  EXPECT_GE(p().curves[0].life_ms, 50);
}

TEST_F(Scratch, VerticalLineColumnsTruncateTowardZero) {
  frame_size(32, 24);
  defaults(0);
  for (scratch_curve& c : p().curves) c.segments = 0;
  for (scratch_vline& v : p().vlines) v = {-100.0f, 0, 255, 100};
  p().vlines[0] = {0.5f, 0.0f, 255, 100};
  render(0);
  EXPECT_TRUE(guard_intact());
  // Lines at X = -1, 0, 0, 1, 2: columns 0, 1 and 2 lit, nothing right of them.
  EXPECT_GT(pixel(0, 10) & 255, 0u);
  EXPECT_GT(pixel(1, 10) & 255, 0u);
  EXPECT_GT(pixel(2, 10) & 255, 0u);
  for (int x = 4; x < 32; ++x) EXPECT_EQ(pixel(x, 10), 0u) << x;
  load(0, "anything,1");
  EXPECT_TRUE(save(0).empty());
}

}  // namespace
