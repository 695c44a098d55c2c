// The anti-aliased line's own walks against the old form
// (reference_primitives.h), byte for byte, the spare row after the frame
// included: the pair walk of segments up to 32 steps with both ends inside
// (either major axis, an odd or even count of steps, either end first), the
// step-2 walk along rows, and the column walk that fetches its rows ahead,
// down to the frame's last rows. Each table
// runs at every lane width, though these walks keep one form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "core/crand.h"
#include "core/frames.h"
#include "draw/lines.h"
#include "draw_fixture.h"
#include "reference_primitives.h"

namespace {

class LineShortPaths : public DrawTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    DrawTest::TearDown();
  }
};

const int kLaneCaps[] = {16, 32, 0};
const uint8_t kRgb[][3] = {{255, 255, 255}, {200, 40, 90}, {1, 254, 128}};
const int32_t kAlphas[] = {255, 128, 0, 1};

struct segment {
  int32_t x0, y0, x1, y1, step, alpha;
  uint8_t skip;
};

std::string text(int32_t w, int32_t h, const segment& g) {
  return std::to_string(w) + "x" + std::to_string(h) + ": " + std::to_string(g.x0) + "," + std::to_string(g.y0) +
         " to " + std::to_string(g.x1) + "," + std::to_string(g.y1) + " step " + std::to_string(g.step) + " alpha " +
         std::to_string(g.alpha) + " skip " + std::to_string(g.skip);
}

// Draws g with the new form (gfx_line_aa for step 1, gfx_line_aa_alpha for
// every step) and the old one into copies of a seeded frame; returns the
// first differing pixel as text, empty when none differs.
std::string compare(int32_t w, int32_t h, const segment& g, uint32_t seed) {
  frame_buffer a(w, h);
  a.pixels = random_pixels(seed, a.pixels.size());
  frame_buffer b = a;
  const uint8_t* rgb = kRgb[seed % 3];
  if (g.step == 1) {
    frame_buffer c = a;
    gfx_line_aa(c.data(), g.x0, g.y0, g.x1, g.y1, rgb, g.alpha, g.skip);
    reference::line_aa(b.data(), g.x0, g.y0, g.x1, g.y1, rgb, g.alpha, g.skip);
    for (size_t i = 0; i < c.pixels.size(); i++)
      if (c.pixels[i] != b.pixels[i]) return "gfx_line_aa, pixel " + std::to_string(i) + " of " + text(w, h, g);
    b = a;
  }
  gfx_line_aa_alpha(a.data(), g.x0, g.y0, g.x1, g.y1, g.step, rgb, g.alpha, g.skip);
  reference::line_aa_alpha(b.data(), g.x0, g.y0, g.x1, g.y1, g.step, rgb, g.alpha, g.skip);
  for (size_t i = 0; i < a.pixels.size(); i++)
    if (a.pixels[i] != b.pixels[i]) return "gfx_line_aa_alpha, pixel " + std::to_string(i) + " of " + text(w, h, g);
  return "";
}

// compare() for g and for g drawn from its other end.
std::string both_ways(int32_t w, int32_t h, const segment& g, uint32_t seed) {
  const std::string ahead = compare(w, h, g, seed);
  return !ahead.empty() ? ahead : compare(w, h, segment{g.x1, g.y1, g.x0, g.y0, g.step, g.alpha, g.skip}, seed + 5);
}

struct frame_case {
  int32_t w, h;
};

// Segments of major length 13 to 34 (across the longest pair-walked one)
// with both ends inside, every minor length from -n to n, x- and y-major,
// drawn from either end, one end on the last column and row the pull-in
// keeps and on the first ones; frames just large enough and tiny ones (where
// nothing may be drawn).
TEST_F(LineShortPaths, SegmentsUpToThePairWalksLongestMatchTheOldForm) {
  const frame_case frames[] = {{36, 36}, {37, 40}, {1, 1}, {2, 1}, {1, 2}, {2, 2}};
  int cases = 0;
  for (int cap : kLaneCaps) {
    cpu_limit_lanes(cap);
    for (frame_case f : frames) {
      set_size(f.w, f.h);
      const int32_t xl = f.w - 2, yl = f.h - 2;
      for (int32_t n = 13; n <= 34; n++)
        for (int32_t d = -n; d <= n; d += (n > 20 ? 3 : 1))
          for (int corner = 0; corner < 4; corner++) {
            const uint8_t skip = uint8_t(cases % 3 == 0);
            const int32_t alpha = kAlphas[cases % 4];
            // From a corner inward (or from the far side when the frame is
            // too small, which the clipper then takes).
            const int32_t x0 = corner & 1 ? xl : 0, y0 = corner & 2 ? yl : 0;
            const int32_t sx = corner & 1 ? -1 : 1, sy = corner & 2 ? -1 : 1;
            const segment xmajor{x0, y0 + (d < 0 ? n : 0) * sy, x0 + sx * n, y0 + (d < 0 ? n + d : d) * sy,
                                 1, alpha, skip};
            const segment ymajor{x0 + (d < 0 ? n : 0) * sx, y0, x0 + (d < 0 ? n + d : d) * sx, y0 + sy * n,
                                 1, alpha, skip};
            for (const segment& g : {xmajor, ymajor}) {
              ASSERT_EQ(both_ways(f.w, f.h, g, uint32_t(cases)), "");
              cases++;
            }
          }
    }
  }
  EXPECT_GT(cases, 5000);
}

// Nearly level lines with step 2 (and 1 and 3 beside them), so that groups
// of four steps fall on one row or cross to the next: odd and even widths, starts of either parity, lengths
// leaving zero to three steps over, ends on the last column (pulled in),
// rising and falling, drawn from either end; the last row's neighbours land
// on the frame's last row.
TEST_F(LineShortPaths, StepTwoRowsMatchTheOldForm) {
  const frame_case frames[] = {{9, 3}, {10, 4}, {11, 5}, {64, 6}, {97, 9}};
  int cases = 0;
  for (int cap : kLaneCaps) {
    cpu_limit_lanes(cap);
    for (frame_case f : frames) {
      set_size(f.w, f.h);
      for (int32_t x0 = 0; x0 <= 3; x0++)
        for (int32_t x1 = f.w - 1; x1 >= x0 + 1 && x1 >= f.w - 9; x1--)
          for (int32_t rise : {1, 2, -1, -2})
            for (int32_t y0 : {0, f.h - 1, f.h / 2})
              for (int32_t step : {1, 2, 3}) {
                const int32_t y1 = y0 + rise;
                const segment g{x0, y0, x1, y1, step, kAlphas[cases % 4], uint8_t(cases % 3 == 0)};
                ASSERT_EQ(both_ways(f.w, f.h, g, uint32_t(cases)), "");
                cases++;
              }
    }
  }
  EXPECT_GT(cases, 1000);
}

// Steep lines of steps 1 to 3 down whole columns, whose walk fetches rows
// ahead of the last ones: ending on the last rows and the last column (the
// fetches then point past the frame, which must neither fault nor change a
// pixel), in frames whose rows lie one, two or a few pages apart (a step
// of a multiple of 4 KB goes one step at a time: 1024 wide, and 1536 wide
// at step 2).
TEST_F(LineShortPaths, ColumnWalksToTheLastRowsMatchTheOldForm) {
  const frame_case frames[] = {{5, 40}, {1024, 37}, {1536, 21}, {1920, 30}, {3, 9}};
  int cases = 0;
  for (int cap : kLaneCaps) {
    cpu_limit_lanes(cap);
    for (frame_case f : frames) {
      set_size(f.w, f.h);
      for (int32_t x0 : {0, 1, f.w / 2, f.w - 2, f.w - 1})
        for (int32_t dx : {1, -1, 2, 0})
          for (int32_t y1 : {f.h - 1, f.h - 2, f.h - 3, f.h + 5})
            for (int32_t step : {1, 2, 3}) {
              const segment g{x0, 0, x0 + dx, y1, step, kAlphas[cases % 4], uint8_t(cases % 3 == 0)};
              ASSERT_EQ(both_ways(f.w, f.h, g, uint32_t(cases)), "");
              cases++;
            }
    }
  }
  EXPECT_GT(cases, 500);
}

}  // namespace
