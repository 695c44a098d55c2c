/*
 * Checks the circle calls pixel by pixel: plain, alpha, sparse and anti-aliased outlines, filled
 * discs, and a disc that crossfades two frames. The calls take no frame size, so the global size
 * set by the fixture has to agree with the frame_buffer passed in. Expected values are small sums
 * worked by hand or a second drawing that must match. Sparse outlines also use up random numbers,
 * so seeds are reset to compare sequences.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/crand.h"
#include "core/frames.h"
#include "draw/circles.h"
#include "draw/lines.h"
#include "draw_fixture.h"

namespace {

class Circles : public DrawTest {
 protected:
  void SetUp() override {
    // Comes first because it saves the global frame size; after set_size it would save 40x30 and
    // TearDown would restore that.
    DrawTest::SetUp();
    set_size(40, 30);
  }
};

const uint8_t kWhite[3] = {255, 255, 255};
const uint8_t kBlack[3] = {0, 0, 0};

uint32_t grey(uint32_t v) { return v * 0x010101u; }

TEST_F(Circles, MidpointOutlinesEmitCoincidentPointsAgain) {
  frame_buffer f(40, 30);
  gfx_circle_plain(f.data(), 10, 10, 0, kWhite);
  EXPECT_EQ(f.count_not(0), 1);
  frame_buffer g(40, 30);
  gfx_circle_plain(g.data(), 10, 10, 3, kWhite);
  // Steps (0, 3), (1, 3), (2, 2): 4 + 8 + 4 distinct points.
  EXPECT_EQ(g.count_not(0), 16);
  EXPECT_EQ(g.at(12, 12), 0x00FFFFFFu);
  frame_buffer n(40, 30);
  gfx_circle_plain(n.data(), 10, 10, -1, kWhite);
  gfx_circle_alpha(n.data(), 10, 10, -1, kWhite, 255);
  gfx_circle(n.data(), 10, 10, -1, kWhite, 255);
  EXPECT_EQ(n.count_not(0), 0);

  frame_buffer w(40, 30, 0x00FFFFFFu);
  // The axis points checked here are emitted twice. Black at 128 keeps 127/256 of the old byte:
  // 255 * 127 >> 8 = 126, then 126 * 127 >> 8 = 62.
  gfx_circle_alpha(w.data(), 10, 10, 1, kBlack, 128);
  EXPECT_EQ(w.at(10, 11), grey(62));  // blended twice: 255, 126, 62
  EXPECT_EQ(w.at(11, 10), grey(62));
  frame_buffer c(40, 30, 0x00FFFFFFu);
  gfx_circle_alpha(c.data(), 10, 10, 0, kBlack, 128);
  EXPECT_EQ(c.count_not(0x00FFFFFFu), 1);  // the centre, blended eight times
}

TEST_F(Circles, AlphaOutlineUsesTheLowByteOfAlpha) {
  struct {
    int alpha;
    uint32_t old;
    const uint8_t* colour;
    uint32_t want;  // at a point blended once, (cx + 1, cy + 5) of radius 5
  } cases[] = {{255, 0, kWhite, 254}, {0, 255, kBlack, 254}, {256, 255, kBlack, 254}, {300, 0, kWhite, 255 * 44 >> 8}};
  for (const auto& c : cases) {
    // The 0x5A on top shows that the blend keeps the fourth byte. Alpha 300 is 0x12C and acts as
    // 0x2C, or 44, giving 255 * 44 >> 8 = 43.
    frame_buffer f(40, 30, 0x5A000000u | grey(c.old));
    gfx_circle_alpha(f.data(), 20, 15, 5, c.colour, c.alpha);
    EXPECT_EQ(f.at(21, 20), 0x5A000000u | grey(c.want)) << c.alpha;
  }
}

// An outline only partly on the frame, or wider than the frame, gives the
// frame's pixels exactly what the same outline gives them drawn into a frame
// three times the size; one of millions of pixels' radius leaves it as it was.
TEST_F(Circles, AlphaOutlineNearAndBeyondTheFrameEdges) {
  // Many radii bracket the distance to a corner. From (0, 0) the far corner (39, 29) is
  // sqrt(2362), about 48.6, away, so 48 and 49 straddle it; from (20, 15) the corner (0, 0) is
  // exactly 25 away.
  struct {
    int cx, cy, r;
  } cases[] = {{0, 0, 47}, {0, 0, 48}, {0, 0, 49}, {0, 0, 50}, {39, 29, 48}, {39, 29, 49}, {-10, 15, 41},
               {-10, 15, 52}, {-10, 15, 53}, {20, 15, 24}, {20, 15, 25}, {20, 15, 26}, {-60, 15, 50},
               {-60, 15, 61}, {20, 60, 31}, {20, 15, 16000000}};
  for (const auto& c : cases) {
    frame_buffer small(40, 30);
    gfx_circle_alpha(small.data(), c.cx, c.cy, c.r, kWhite, 200);
    set_size(120, 90);
    frame_buffer big(120, 90);
    // For the radius of 16000000 big stays blank, so the comparison demands an untouched small
    // frame.
    if (c.r < 1000) gfx_circle_alpha(big.data(), c.cx + 40, c.cy + 30, c.r, kWhite, 200);
    set_size(40, 30);
    int differ = 0;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < 40; x++) differ += small.at(x, y) != big.at(x + 40, y + 30);
    EXPECT_EQ(differ, 0) << c.cx << "," << c.cy << " r " << c.r;
    EXPECT_EQ(small.spare(0), 0u);
  }
}

TEST_F(Circles, SparseOutlinesDrawWholeOctantsFromEightRandomBytes) {
  frame_buffer plain(40, 30), full(40, 30), none(40, 30);
  gfx_circle_plain(plain.data(), 20, 15, 9, kWhite);
  csrand(5);
  // An octant is drawn when the level exceeds its random byte, so 256 opens all eight and 0 opens
  // none.
  gfx_circle_sparse(full.data(), 20, 15, 9, 256, kWhite);
  EXPECT_EQ(full.pixels, plain.pixels);
  csrand(5);
  gfx_circle_sparse(none.data(), 20, 15, -1, 0, kWhite);
  // The ninth number if the call took eight, even at radius -1 where nothing is drawn; the loop
  // below reaches the same place from the same seed.
  int after_eight = crand();
  csrand(5);
  for (int i = 0; i < 8; i++) crand();
  EXPECT_EQ(after_eight, crand());
  EXPECT_EQ(none.count_not(0), 0);

  csrand(11);
  frame_buffer aa_none(40, 30);
  gfx_circle_aa_sparse(aa_none.data(), 20, 15, 5, 0, kWhite, 255);
  int next = crand();
  csrand(11);
  for (int i = 0; i < 8; i++) crand();
  EXPECT_EQ(next, crand());
  EXPECT_EQ(aa_none.count_not(0), 0);
  frame_buffer aa_all(40, 30), aa(40, 30);
  gfx_circle_aa_sparse(aa_all.data(), 20, 15, 5, 256, kWhite, 255);
  gfx_circle_aa(aa.data(), 20, 15, 5, kWhite, 255);
  EXPECT_EQ(aa_all.pixels, aa.pixels);
}

TEST_F(Circles, DiscOfRunsMatchesItsLineCalls) {
  frame_buffer disc(40, 30), lines(40, 30);
  gfx_circle(disc.data(), 20, 15, 2, kWhite, 200);
  // Radius 2 takes two steps, (0, 2) and (1, 2), of four runs each. Row 15 occurs twice and (20,
  // 17) lies in two runs, so at alpha 200 a missing or extra blend would show.
  const int runs[8][4] = {{20, 17, 20, 17}, {20, 13, 20, 13}, {18, 15, 22, 15}, {18, 15, 22, 15},
                          {19, 17, 21, 17}, {19, 13, 21, 13}, {18, 16, 22, 16}, {18, 14, 22, 14}};
  for (const auto& r : runs) gfx_line_aa(lines.data(), r[0], r[1], r[2], r[3], kWhite, 200, 0);
  EXPECT_EQ(disc.pixels, lines.pixels);
}

TEST_F(Circles, FrameCrossfadeDiscClipsItsSpans) {
  frame_buffer target(40, 30, 0x00102030u), source(40, 30, 0x00F0E0D0u);
  gfx_circle_frame_blend(target.data(), 10, 10, 0, source.data(), 255);
  EXPECT_EQ(target.count_not(0x00102030u), 0);
  for (int level : {0, 1}) {
    frame_buffer t(40, 30, 0x00102030u);
    gfx_circle_frame_blend(t.data(), 20, 15, 5, source.data(), level);
    EXPECT_EQ(t.at(20, 15), 0xFF102030u) << level;
  }
  frame_buffer t(40, 30, 0x00102030u);
  // Row 15 spans columns 32 to 44; without clipping, 40 to 44 would land on columns 0 to 4 of row
  // 16.
  gfx_circle_frame_blend(t.data(), 38, 15, 6, source.data(), 254);
  EXPECT_EQ(t.at(39, 15), 0xFFF0E0D0u);
  EXPECT_EQ(t.at(32, 15), 0xFFF0E0D0u);
  EXPECT_EQ(t.at(0, 16), 0x00102030u);  // nothing wraps onto the next row
  frame_buffer l(40, 30, 0x00102030u);
  gfx_circle_frame_blend(l.data(), 1, 15, 6, source.data(), 254);
  EXPECT_EQ(l.at(0, 15), 0xFFF0E0D0u);
  EXPECT_EQ(l.at(39, 14), 0x00102030u);
}

TEST_F(Circles, AntiAliasedOutlineSplitsCoverageAcrossTheEdge) {
  // n is the whole part of sqrt(r * r - i * i), and the fraction splits the coverage between
  // columns n and n + 1. For r 5 and i 1, sqrt(24) = 4.899: outer is 0.899 * 255 = 229 and inner
  // 0.101 * 255 = 25, both rounded down.
  struct {
    int r, i, n, inner, outer;
  } cases[] = {{5, 1, 4, 25, 229}, {5, 2, 4, 106, 148}, {10, 1, 9, 12, 242}, {10, 2, 9, 51, 203}, {10, 3, 9, 117, 137}};
  for (const auto& c : cases) {
    frame_buffer f(40, 30);
    gfx_circle_aa(f.data(), 20, 15, c.r, kWhite, 255);
    EXPECT_EQ(f.at(20 + c.n, 15 + c.i), grey(255 * c.inner >> 8)) << c.r << " " << c.i;
    EXPECT_EQ(f.at(20 + c.n + 1, 15 + c.i), grey(255 * c.outer >> 8)) << c.r << " " << c.i;
    EXPECT_EQ(f.at(20 - c.n - 1, 15 - c.i), grey(255 * c.outer >> 8)) << c.r << " " << c.i;
  }
  frame_buffer half(40, 30);
  // Alpha scales the weights before they are rounded down: 0.101 * 128 gives 12 and 0.899 * 128
  // gives 115. Alpha 256 is not cut to a byte here, as 0.899 * 256 = 230 shows.
  gfx_circle_aa(half.data(), 20, 15, 5, kWhite, 128);
  EXPECT_EQ(half.at(24, 16), grey(255 * 12 >> 8));
  EXPECT_EQ(half.at(25, 16), grey(255 * 115 >> 8));
  frame_buffer wrap(40, 30);
  gfx_circle_aa(wrap.data(), 20, 15, 5, kWhite, 256);
  EXPECT_EQ(wrap.at(25, 16), grey(255 * 230 >> 8));
}

TEST_F(Circles, AntiAliasedOutlineSmallAndNegativeRadii) {
  frame_buffer z(40, 30, 0x00FFFFFFu);
  gfx_circle_aa(z.data(), 20, 15, 0, kBlack, 255);
  EXPECT_EQ(z.at(20, 15), 0u);
  EXPECT_EQ(z.at(21, 15), grey(253));  // weight 0 twice: 255, 254, 253
  frame_buffer pos(40, 30), neg(40, 30), none(40, 30);
  gfx_circle_aa(pos.data(), 20, 15, 1, kWhite, 255);
  gfx_circle_aa(neg.data(), 20, 15, -1, kWhite, 255);
  EXPECT_EQ(pos.pixels, neg.pixels);
  gfx_circle_aa(none.data(), 20, 15, -3, kWhite, 255);
  EXPECT_EQ(none.count_not(0), 0);
  frame_buffer edge(40, 30);
  // Only a quarter of this circle is on the frame and the next is wholly off it; neither may reach
  // the spare row.
  gfx_circle_aa(edge.data(), 0, 0, 12, kWhite, 255);
  gfx_circle_aa(edge.data(), 200, 200, 12, kWhite, 255);
  EXPECT_GT(edge.count_not(0), 0);
  for (int x = 0; x < 40; x++) EXPECT_EQ(edge.spare(x), 0u);
}

}  // namespace
