/*
 * Runs gpf_paint on computed pictures and checks three things: the pixels it leaves in the target,
 * the strokes it reports to its hook, and how many random numbers it takes. The fixture sets the
 * global frame size, sizes both buffers to match and seeds the generator, so a run can be repeated
 * exactly. The golden tests reduce the target to a hash and also compare the next random number,
 * so a change in the number or order of draws fails them even where the picture looks alike. Call
 * size before fill, since size clears the source.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/crand.h"
#include "core/frames.h"
#include "sources/media/aviplay/gpf_paint.h"

namespace {

// One hook call. The colour is copied because the hook only gets a pointer to it.
struct stroke {
  int32_t kind, x0, y0, x1, y1, x2, y2;
  uint8_t rgb[3];
};
// Global because the hook is a plain function that gets no pointer to the fixture.
std::vector<stroke> strokes;
void record(int32_t kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
            const uint8_t* colour, int32_t) {
  strokes.push_back({kind, x0, y0, x1, y1, x2, y2, {colour[0], colour[1], colour[2]}});
}

class GpfPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_w_ = frame_width;
    saved_h_ = frame_height;
    size(160, 120);
    strokes.clear();
    csrand(5);
  }
  void TearDown() override {
    frame_width = saved_w_;
    frame_height = saved_h_;
  }
  // Sets the global frame size and clears both buffers, which hold one row more than the picture;
  // drawn and hash leave that row out.
  void size(int w, int h) {
    frame_width = w;
    frame_height = h;
    target_.assign(static_cast<size_t>(w) * (h + 1), 0);
    source_.assign(static_cast<size_t>(w) * (h + 1), 0);
  }
  void fill(uint32_t (*f)(int, int)) {
    for (int y = 0; y < frame_height; ++y)
      for (int x = 0; x < frame_width; ++x) source_[static_cast<size_t>(y) * frame_width + x] = f(x, y);
  }
  // Radii are fixed at 8 to 16 and the start angle at 0; tests that need others call gpf_paint
  // themselves.
  void paint(int32_t count, int32_t segments, int32_t mode, int32_t fill, int32_t spread, int32_t arc,
             int32_t tolerance, gpf_hook_fn hook = record) {
    gpf_paint(target_.data(), 0, source_.data(), count, segments, mode, 255, fill, 8, 16, 0, spread, arc, tolerance,
              0, 0, hook);
  }
  size_t drawn() const {
    size_t n = 0;
    for (size_t i = 0; i < static_cast<size_t>(frame_width) * frame_height; ++i) n += (target_[i] & 0xFFFFFF) != 0;
    return n;
  }
  // Mixes in the pixels one after another, so a moved pixel changes the result as well as a
  // recoloured one. The top byte is masked out.
  uint64_t hash() const {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < static_cast<size_t>(frame_width) * frame_height; ++i) {
      h ^= target_[i] & 0xFFFFFF;
      h *= 1099511628211ull;
    }
    return h;
  }
  std::vector<uint32_t> target_, source_;
  int32_t saved_w_ = 0, saved_h_ = 0;
};

uint32_t uniform(int, int) { return 0xFF4080C0u; }
uint32_t checker(int x, int y) { return ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u; }
// Scaled for 640 x 480. At the fixture's default 160 x 120 red only climbs to 63 (159 * 255 /
// 639).
uint32_t gradient(int x, int y) { return 0xFF000000u | ((x * 255 / 639) << 16) | ((y * 255 / 479) << 8) | 0x40; }

// The number of draws the generator makes from a seed before reaching `next`.
int draws_until(uint32_t seed, int next, int limit) {
  csrand(seed);
  for (int i = 0; i < limit; ++i)
    if (crand() == next) return i;
  return -1;
}

TEST_F(GpfPaint, CountZeroDrawsNothingAndTakesNoRandomNumber) {
  fill(uniform);
  paint(0, 75, GPF_WALK, 1, 360, 360, 10);
  EXPECT_EQ(drawn(), 0u);
  // The inner crand() runs before draws_until seeds again. An answer of 0 means it was the first
  // number of seed 5, so painting took none.
  EXPECT_EQ(draws_until(5, crand(), 10), 0);
}

TEST_F(GpfPaint, EmptyArcsDrawNothingButTakeOneDrawPerRadius) {
  fill(uniform);
  paint(3, 75, GPF_WALK, 1, 360, 0, 10);
  EXPECT_EQ(drawn(), 0u);
  EXPECT_TRUE(strokes.empty());
  // 3 start pixels: two draws each, then one per radius 8..16.
  const int next = crand();
  csrand(5);
  // Radii 8 to 16 are 9 values, so this skips 3 * 11 = 33 draws before comparing the next one.
  for (int i = 0; i < 3 * (2 + 9); ++i) crand();
  EXPECT_EQ(crand(), next);
}

TEST_F(GpfPaint, UniformWalkStepsAboutEightPixels) {
  size(640, 480);
  fill(uniform);
  paint(4, 75, GPF_WALK, 1, 360, 360, 10);
  // More strokes than the 4 starts means that walks go on past their first step; 4 * 75 = 300 is
  // the upper limit.
  ASSERT_GT(strokes.size(), 4u);
  EXPECT_LE(strokes.size(), 4u * 75);
  for (const stroke& s : strokes) {
    EXPECT_EQ(s.kind, GPF_WALK);
    const double d = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    // The limits leave room around radii 8 to 16 because the end points are whole pixels.
    EXPECT_GE(d, 6.5);
    EXPECT_LE(d, 16.5);
    EXPECT_EQ(s.rgb[0], 0x40);
    EXPECT_EQ(s.rgb[1], 0x80);
    EXPECT_EQ(s.rgb[2], 0xC0);
  }
  EXPECT_GT(drawn(), 0u);
}

TEST_F(GpfPaint, TestedShapesOnAPictureWhereFewPassStillEnd) {
  fill(checker);
  // Nearly every triangle fails its 90% test; the replacements are bounded.
  paint(50, 0, GPF_TRIANGLE, 1, 360, 360, 0);
  EXPECT_LE(strokes.size(), 50u);
  // The strokes of the first call are still in the list, so a line reported to the hook would
  // stand out by its kind.
  paint(50, 0, GPF_LINE, 1, 360, 360, 0);
  for (const stroke& s : strokes) EXPECT_EQ(s.kind, GPF_TRIANGLE);
}

TEST_F(GpfPaint, TriangleHookGetsTheTestColourOnlyWhenFilled) {
  fill(uniform);
  // Outlines reach the target without a hook call, so the pixel count is what shows that something
  // was drawn.
  paint(5, 0, GPF_TRIANGLE, 0, 360, 360, 10);
  EXPECT_TRUE(strokes.empty());
  EXPECT_GT(drawn(), 0u);
  paint(5, 0, GPF_TRIANGLE, 1, 360, 360, 10);
  ASSERT_FALSE(strokes.empty());
  for (const stroke& s : strokes) {
    EXPECT_EQ(s.kind, GPF_TRIANGLE);
    EXPECT_EQ(s.rgb[2], 0xC0);
  }
}

TEST_F(GpfPaint, SpreadBelowOneCountsAsOne) {
  fill(gradient);
  paint(20, 10, GPF_WALK, 1, 1, 360, 10, nullptr);
  const uint64_t one = hash();
  target_.assign(target_.size(), 0);
  // Clearing the target and seeding again leaves the spread as the only difference between the
  // runs.
  csrand(5);
  paint(20, 10, GPF_WALK, 1, 0, 360, 10, nullptr);
  EXPECT_EQ(hash(), one);
  target_.assign(target_.size(), 0);
  csrand(5);
  paint(20, 10, GPF_WALK, 1, -7, 360, 10, nullptr);
  EXPECT_EQ(hash(), one);
}

TEST_F(GpfPaint, OtherModesAndInvertedRadiiDrawNothing) {
  fill(uniform);
  paint(10, 0, 9, 1, 360, 360, 10);
  EXPECT_EQ(drawn(), 0u);
  // The smallest radius, 16, is above the largest, 8, so there is no radius to try.
  gpf_paint(target_.data(), 0, source_.data(), 10, 5, GPF_WALK, 255, 1, 16, 8, 0, 360, 360, 10, 0, 0, record);
  EXPECT_EQ(drawn(), 0u);
  EXPECT_TRUE(strokes.empty());
}

TEST_F(GpfPaint, SeededGoldenAt640x480) {
  size(640, 480);
  fill(gradient);
  csrand(1234);
  paint(400, 75, GPF_WALK, 1, 360, 360, 10, nullptr);
  EXPECT_EQ(hash(), 6103175835497680494ull);
}

// Depends on x and y alone, so the picture is the same in each run; unsigned arithmetic wraps and
// keeps the mixing well defined.
uint32_t noise(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return 0xFF000000u | (h ^ (h >> 15));
}
// Tiles of 40 x 30 with a blue that steps every 16 pixels along the diagonal, which gives the
// search both near matches and hard edges.
uint32_t blocks(int x, int y) { return 0xFF000000u | ((x / 40 * 30) << 16) | ((y / 30 * 28) << 8) | ((x + y) / 16 % 64); }

// Every mode, odd angle settings and a noisy picture, each from its own seed:
// the pictures the painter made before its search was sped up.
TEST_F(GpfPaint, SeededGoldensForEveryModeAndAngleSetting) {
  // next is the random number expected right after the call; it catches a changed number of draws
  // even when the hash agrees.
  struct row {
    const char* what;
    uint32_t (*picture)(int, int);
    int32_t count, segments, mode, fill, angle_start, spread, arc, tolerance;
    uint64_t hash;
    int next;
  };
  const row rows[] = {
      {"walk on noise", noise, 400, 75, GPF_WALK, 1, 0, 360, 360, 10, 2518347542826316212ull, 19754},
      {"walk on blocks", blocks, 400, 75, GPF_WALK, 1, 0, 360, 360, 10, 14956750701597059015ull, 26562},
      {"walk, part arcs", blocks, 200, 20, GPF_WALK, 1, 45, 37, 90, 6, 2215873818855255440ull, 18826},
      {"walk, wide start", gradient, 100, 30, GPF_WALK, 1, 359, 359, 359, 3, 15780859915049407714ull, 4288},
      {"walk, spread of 4000", blocks, 100, 30, GPF_WALK, 1, 0, 4000, 360, 10, 6392974382581157546ull, 1325},
      {"walk, tolerance 0", blocks, 100, 30, GPF_WALK, 1, 0, 360, 360, 0, 2799079414269294477ull, 24408},
      {"tested lines", blocks, 100, 0, GPF_LINE, 1, 0, 360, 360, 10, 564835223632533559ull, 23576},
      {"filled triangles", blocks, 60, 0, GPF_TRIANGLE, 1, 10, 200, 300, 12, 16602569200466324474ull, 17626},
      {"outline triangles", gradient, 60, 0, GPF_TRIANGLE, 0, 0, 360, 360, 10, 15322112092515898538ull, 16771},
      {"rectangles", noise, 100, 0, GPF_RECT, 1, 0, 360, 360, 40, 12554041180877661923ull, 20479},
      {"circles", blocks, 100, 0, GPF_CIRCLE, 1, 90, 90, 180, 10, 178975856622609100ull, 23576},
  };
  size(640, 480);
  for (const row& r : rows) {
    fill(r.picture);
    // Each row gets a clear target and the same seed, so rows can be added or moved without
    // changing the others' values.
    target_.assign(target_.size(), 0);
    csrand(99);
    gpf_paint(target_.data(), 0, source_.data(), r.count, r.segments, r.mode, 255, r.fill, 8, 16, r.angle_start,
              r.spread, r.arc, r.tolerance, 0, 0, nullptr);
    EXPECT_GT(drawn(), 0u) << r.what;
    EXPECT_EQ(hash(), r.hash) << r.what;
    // The generator's state after the call: the same draws were taken.
    EXPECT_EQ(crand(), r.next) << r.what;
  }
}

}  // namespace
