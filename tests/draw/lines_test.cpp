/*
 * Checks line drawing pixel by pixel: clipping, plain, dotted, listed, anti-aliased, table-blended
 * and callback lines, outlines built from lines, and the row extremes of an edge. Each test sets
 * the frame size first, because the drawing calls receive a target pointer but no dimensions, and
 * then draws into a frame_buffer of that same size. Results are judged by exact words where the
 * blend arithmetic matters and by counts where only coverage does. The spare row behind the last
 * one shows writes that run off the bottom.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/frames.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "draw_fixture.h"

namespace {

class Lines : public DrawTest {};

const uint8_t kWhite[3] = {255, 255, 255};
const uint8_t kBlack[3] = {0, 0, 0};

// Ends outside the window are held to its edges, so an accepted line need not really cross it. The
// first case lies on x + y = -5, misses the window, and still returns 0 with both ends on the
// corner (0, 0). Only lines with both ends beyond the same edge give -1.
TEST_F(Lines, ClipperMovesEndsOntoTheWindowOrRejects) {
  set_size(640, 480);
  struct {
    int32_t in[4];
    int result;
    int32_t out[4];
  } cases[] = {
      {{-10, 5, 5, -10}, 0, {0, 0, 0, 0}},
      {{-10, -100, 100, 100}, 0, {0, 0, 100, 100}},
      {{-5, -5, -1, -1}, -1, {-5, -5, -1, -1}},
      {{700, 100, -50, 100}, 0, {639, 100, 0, 100}},
      {{320, -1, 320, 480}, 0, {320, 0, 320, 479}},
      {{10, 10, 20, 30}, 0, {10, 10, 20, 30}},
      {{650, 0, 700, 400}, -1, {650, 0, 700, 400}},
  };
  for (const auto& c : cases) {
    // The clipper edits its arguments in place, so it works on a copy. Rejected rows repeat their
    // input as output: a refused line must keep its coordinates.
    int32_t p[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    EXPECT_EQ(gfx_clip_line(&p[0], &p[1], &p[2], &p[3]), c.result) << c.in[0] << "," << c.in[1];
    for (int k = 0; k < 4; k++) EXPECT_EQ(p[k], c.out[k]) << "case " << c.in[0] << "," << c.in[1] << " k " << k;
  }
}

TEST_F(Lines, PlainLineStepsFromItsLeftOrTopEnd) {
  set_size(32, 24);
  frame_buffer f(32, 24, 0xAB000000u);
  gfx_line(f.data(), 5, 5, 5, 5, kWhite);
  EXPECT_EQ(f.count_not(0xAB000000u), 1);
  // A plain line stores the whole word, so the 0xAB in the fourth byte becomes 0.
  EXPECT_EQ(f.at(5, 5), 0x00FFFFFFu);

  frame_buffer g(32, 24);
  gfx_line(g.data(), 20, 0, 10, 5, kWhite);
  // The longer axis decides the count: x runs from 10 to 20, which is 11 pixels with both ends
  // included.
  EXPECT_EQ(g.count_not(0), 11);
  EXPECT_NE(g.at(10, 5), 0u);
  EXPECT_NE(g.at(20, 0), 0u);
  EXPECT_NE(g.at(11, 4), 0u);  // half-way pixels round down

  frame_buffer d(32, 24);
  gfx_line(d.data(), 4, 4, 0, 0, kWhite);
  for (int i = 0; i <= 4; i++) EXPECT_NE(d.at(i, i), 0u);
  EXPECT_EQ(d.count_not(0), 5);
}

// The diagonal (-40, -40) to (40, 40) gives 16 pixels, not 12. Its far end is cut at x = 15 first,
// where y = 15 is then held to 11, so the line drawn is (0, 0) to (15, 11) with one pixel per
// column. The last two cases lie wholly left of and below the frame.
TEST_F(Lines, PlainLinesAreCutAtEveryEdge) {
  set_size(16, 12);
  struct {
    int32_t x0, y0, x1, y1;
    int pixels;
  } cases[] = {
      {-5, 3, 20, 3, 16},   {20, 7, -9, 7, 16},    {4, -5, 4, 20, 12}, {11, 30, 11, -3, 12},
      {-40, -40, 40, 40, 16}, {-3, -3, -3, 40, 0}, {0, 20, 15, 13, 0},
  };
  for (const auto& c : cases) {
    frame_buffer f(16, 12);
    gfx_line(f.data(), c.x0, c.y0, c.x1, c.y1, kWhite);
    EXPECT_EQ(f.count_not(0), c.pixels) << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1;
    for (int x = 0; x < 16; x++) EXPECT_EQ(f.spare(x), 0u);
  }
}

TEST_F(Lines, DottedLinesVisitEveryStepthPixel) {
  set_size(16, 12);
  frame_buffer f(16, 12);
  gfx_line_step(f.data(), 0, 0, 7, 0, 3, kWhite);
  // Steps 0, 3 and 6 fit in the 7-pixel run; the next, 9, is past its end, so the end point itself
  // stays blank.
  EXPECT_EQ(f.count_not(0), 3);
  EXPECT_NE(f.at(0, 0), 0u);
  EXPECT_NE(f.at(3, 0), 0u);
  EXPECT_NE(f.at(6, 0), 0u);
  // A step below 1 cannot advance; it draws the plain line instead of hanging.
  frame_buffer g(16, 12);
  gfx_line_step(g.data(), 0, 2, 9, 2, 0, kWhite);
  EXPECT_EQ(g.count_not(0), 10);
}

// The listing form writes the dotted form's bytes and adds to its list
// exactly the pixels it wrote, on tiny frames, odd sizes and lines clipped
// at the frame's edges.
TEST_F(Lines, ListedDottedLinesWriteAndListTheDottedPixels) {
  struct listed_case {
    int w, h;
    int32_t x0, y0, x1, y1, step;
  } cases[] = {
      {1, 1, 0, 0, 0, 0, 1},      {1, 1, -3, -3, 4, 4, 2},    {2, 1, -5, 0, 9, 0, 1},   {2, 1, 1, 0, 0, 0, 3},
      {7, 5, 0, 4, 6, 0, 2},      {7, 5, -20, 2, 30, 3, 5},   {7, 5, 6, 0, 6, 4, 1},    {33, 17, 40, 40, 50, 60, 2},
      {33, 17, -100, -80, 90, 70, 17}, {33, 17, 32, 16, 0, 0, 0},
  };
  for (const listed_case& c : cases) {
    set_size(c.w, c.h);
    // The colour must not be 0, since a written pixel is recognised below by differing from the
    // zeroed frame.
    const uint8_t rgb[3] = {9, 80, 200};
    frame_buffer plain(c.w, c.h), listed(c.w, c.h);
    gfx_line_step(plain.data(), c.x0, c.y0, c.x1, c.y1, c.step, rgb);
    std::vector<line_point> written{{-1, -1}};  // what was there stays
    gfx_line_step_listed(listed.data(), c.x0, c.y0, c.x1, c.y1, c.step, rgb, written);
    std::vector<int> seen(size_t(c.w) * c.h, 0);
    // Entry 0 is the marker placed before the call, so the listed pixels start at 1. Bounds are
    // asserted before the index is used, and a pixel listed twice leaves a single mark.
    for (size_t i = 1; i < written.size(); ++i) {
      const line_point q = written[i];
      ASSERT_TRUE(q.x >= 0 && q.x < c.w && q.y >= 0 && q.y < c.h) << q.x << "," << q.y;
      seen[size_t(q.y) * c.w + q.x] = 1;
    }
    EXPECT_EQ(written[0].x, -1);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        EXPECT_EQ(listed.at(x, y), plain.at(x, y)) << c.w << "x" << c.h << " at " << x << "," << y;
        EXPECT_EQ(seen[size_t(y) * c.w + x] != 0, plain.at(x, y) != 0) << c.w << "x" << c.h << " at " << x << "," << y;
      }
    for (int x = 0; x < c.w; x++) EXPECT_EQ(listed.spare(x), 0u);
  }
}

TEST_F(Lines, WuLineCoverageAndAlpha) {
  set_size(32, 24);
  frame_buffer black(32, 24, 0x55000000u);
  gfx_line_aa(black.data(), 10, 10, 20, 10, kWhite, 255, 0);
  // Full coverage stops at 254, because 255 * 65535 >> 16 is 254. The 0x55 in the fourth byte is
  // kept.
  for (int x = 10; x <= 20; x++) EXPECT_EQ(black.at(x, 10), 0x55FEFEFEu);
  for (int x = 0; x < 32; x++) EXPECT_EQ(black.at(x, 11), 0x55000000u);

  frame_buffer white(32, 24, 0x00FFFFFFu);
  gfx_line_aa(white.data(), 10, 10, 20, 10, kWhite, 255, 0);
  // The row below has zero coverage but is still blended: its old 255 is scaled by 65535 / 65536
  // and falls to 254. On the black frame the same step is invisible.
  for (int x = 10; x <= 20; x++) EXPECT_EQ(white.at(x, 11), 0x00FEFEFEu);

  frame_buffer faint(32, 24, 0x00FFFFFFu);
  gfx_line_aa(faint.data(), 0, 3, 5, 3, kBlack, 0, 0);
  // Alpha 0 is not a no-op either. The old weight is 255 * 65535 >> 8 = 65279, and 255 * 65279 >>
  // 16 gives 254.
  EXPECT_EQ(faint.at(2, 3), 0x00FEFEFEu);
}

TEST_F(Lines, WuLineEndsArePulledInAndSkipFirstDropsTheFirstStep) {
  set_size(32, 24);
  frame_buffer f(32, 24);
  gfx_line_aa(f.data(), 0, 5, 31, 5, kWhite, 255, 0);
  // Each step also touches the pixel below or to the right, so ends are held to width - 2 and
  // height - 2. Here 31 becomes 30.
  EXPECT_EQ(f.at(31, 5), 0u);
  EXPECT_NE(f.at(30, 5), 0u);

  frame_buffer s(32, 24);
  gfx_line_aa(s.data(), 0, 0, 3, 0, kWhite, 255, 1);
  EXPECT_EQ(s.at(0, 0), 0u);
  for (int x = 1; x <= 3; x++) EXPECT_NE(s.at(x, 0), 0u);
  frame_buffer one(32, 24);
  gfx_line_aa(one.data(), 4, 4, 4, 4, kWhite, 255, 1);
  // A single point has only step 0, so skipping the first step leaves nothing to draw.
  EXPECT_EQ(one.count_not(0), 0);

  frame_buffer dots(32, 24);
  gfx_line_aa_alpha(dots.data(), 0, 0, 8, 0, 4, kWhite, 255, 0);
  // A step of 4 visits x = 0, 4 and 8. The neighbours below blend to 0 on this black frame and are
  // not counted.
  EXPECT_EQ(dots.count_not(0), 3);
}

TEST_F(Lines, RectangleOutlineBlendsItsCornersTwice) {
  set_size(16, 12);
  frame_buffer f(16, 12, 0x00FFFFFFu);
  gfx_rect_aa(f.data(), 2, 2, 10, 8, kBlack, 128);
  // Two edges share each corner. One pass at alpha 128 takes 255 to 255 * 32511 >> 16 = 126
  // (0x7E), and the second takes 126 to 62 (0x3E).
  for (auto [x, y] : {std::pair{2, 2}, {10, 2}, {10, 8}, {2, 8}}) EXPECT_EQ(f.at(x, y), 0x003E3E3Eu) << x << "," << y;
  EXPECT_EQ(f.at(6, 2), 0x007E7E7Eu);

  frame_buffer p(16, 12);
  gfx_rect(p.data(), 1, 1, 4, 3, kWhite);
  // The outline of a 4 by 3 box: two rows of 4 and two sides of 1.
  EXPECT_EQ(p.count_not(0), 10);
}

TEST_F(Lines, TriangleOutlineDrawsItsThreeEdges) {
  set_size(32, 24);
  test_triangle t(2, 2, 20, 2, 2, 15);
  frame_buffer f(32, 24);
  gfx_triangle_outline(f.data(), &t.face, kWhite);
  EXPECT_EQ(f.at(10, 2), 0x00FEFEFEu);
  EXPECT_EQ(f.at(2, 10), 0x00FEFEFEu);
  frame_buffer g(32, 24);
  gfx_triangle_outline_blend(g.data(), &t.face, 2, kWhite, 255);
  EXPECT_LT(g.count_not(0), f.count_not(0));
}

TEST_F(Lines, TableBlendedLineAddsTwoColourTableRows) {
  set_size(16, 12);
  frame_buffer f(16, 12, 0x7F332211u);
  const uint8_t rgb[3] = {10, 20, 30};
  gfx_line_blend(f.data(), 0, 4, 15, 4, rgb, 100);
  // The two weights add up to 127, so level 100 leaves 27 for the old pixel. Colours come as red,
  // green, blue, while blue sits in the lowest byte of the word.
  uint32_t b = (weight(100, 30) + weight(27, 0x11)) & 255;
  uint32_t g = (weight(100, 20) + weight(27, 0x22)) & 255;
  uint32_t r = (weight(100, 10) + weight(27, 0x33)) & 255;
  EXPECT_EQ(f.at(7, 4), 0x7F000000u | r << 16 | g << 8 | b);
  EXPECT_EQ(f.count_not(0x7F332211u), 16);
}

TEST_F(Lines, TableBlendLevelsOutsideTheWeightRowsAreHeldAtTheirEnds) {
  set_size(16, 12);
  const uint8_t rgb[3] = {10, 20, 30};
  for (auto [given, held] : {std::pair{300, 127}, {-5, 0}}) {
    frame_buffer a(16, 12, 0x00332211u), b(16, 12, 0x00332211u);
    gfx_line_blend(a.data(), 0, 4, 15, 4, rgb, given);
    gfx_line_blend(b.data(), 0, 4, 15, 4, rgb, held);
    EXPECT_EQ(a.pixels, b.pixels) << given;
  }
}

// What the callback saw, plus the one colour it returns for every step.
struct callback_log {
  std::vector<int32_t> offsets, xs, ys;
  uint32_t colour;
};

// The context pointer must be a callback_log, as it is cast back without a check. The level is
// ignored.
uint32_t record_step(int32_t offset, int32_t x, int32_t y, void* context, int32_t level) {
  auto* log = static_cast<callback_log*>(context);
  log->offsets.push_back(offset), log->xs.push_back(x), log->ys.push_back(y);
  return log->colour;
}

TEST_F(Lines, CallbackLineBuildsCoverageInTheFourthByte) {
  set_size(16, 12);
  frame_buffer f(16, 12, 0xFA000000u);
  callback_log log{{}, {}, {}, 0xFF000000u};
  gfx_line_callback(f.data(), 2, 3, 6, 3, record_step, &log, 0, 0);
  EXPECT_EQ(f.at(4, 3) >> 24, 255u);
  // One call per step from x = 2 to 6, and none extra for the neighbour pixels.
  ASSERT_EQ(log.xs.size(), 5u);
}

TEST_F(Lines, CallbackLineMeasuresFromItsTargetAndStaysInsideIt) {
  set_size(16, 12);
  frame_buffer f(16, 12), other(16, 12);
  // The work frame is set to a different buffer, so an offset taken from it instead of the target,
  // or a stray write into it, would show.
  frame_work = other.data();
  callback_log log{{}, {}, {}, 0xFFFFFFFFu};
  // The last row: the neighbour below would fall into the spare row.
  gfx_line_callback(f.data(), 0, 11, 15, 11, record_step, &log, 0, 0);
  // Offsets count bytes, four per pixel. The log also grows during the second line, so this check
  // covers the first line only.
  for (size_t i = 0; i < log.xs.size(); i++) EXPECT_EQ(log.offsets[i], 4 * (log.ys[i] * 16 + log.xs[i]));
  for (int x = 0; x < 16; x++) EXPECT_EQ(f.spare(x), 0u);
  // The last column: the neighbour would wrap onto the next row's first pixel.
  gfx_line_callback(f.data(), 15, 0, 15, 10, record_step, &log, 0, 0);
  // Row 11 is left out because the first line ran along it.
  for (int y = 1; y <= 10; y++) EXPECT_EQ(f.at(0, y), 0u) << y;
  EXPECT_EQ(other.count_not(0), 0);
}

TEST_F(Lines, FramesTallerThan2048RowsAreAddressedWholly) {
  set_size(8, 2160);
  // Row starts are multiples of the frame width, so the table is built after the size is set.
  gfx_build_row_table();
  frame_buffer f(8, 2160);
  gfx_line(f.data(), 3, 0, 3, 2159, kWhite);
  gfx_line(f.data(), 0, 2100, 7, 2101, kWhite);
  gfx_line_blend(f.data(), 0, 2150, 7, 2150, kWhite, 127);
  EXPECT_NE(f.at(3, 2159), 0u);
  // The slope 65536 / 7 truncates to 9362, and seven steps add 65534, just short of a full row.
  // The last pixel therefore stays on row 2100 instead of 2101.
  EXPECT_NE(f.at(7, 2100), 0u);
  EXPECT_NE(f.at(0, 2150), 0u);
  for (int x = 0; x < 8; x++) EXPECT_EQ(f.spare(x), 0u);
}

TEST_F(Lines, ScanEdgesRecordsRowExtremes) {
  set_size(16, 12);
  // These start values lie beyond real columns, so the first pixel in a row replaces both.
  std::vector<int32_t> mn(12, 777777), mx(12, -777777);
  line_scan_edges(0, 0, 4, 1, mn.data(), mx.data());
  // The minor axis starts half a pixel in and gains a quarter per column: 0.5, 0.75, 1.0, 1.25,
  // 1.5. Columns 0 and 1 fall in row 0, and 2 to 4 in row 1.
  EXPECT_EQ(mn[0], 0);
  EXPECT_EQ(mx[0], 1);
  EXPECT_EQ(mn[1], 2);
  EXPECT_EQ(mx[1], 4);
  // Columns outside the frame are held to 0 and 15 rather than recorded as they are.
  line_scan_edges(-10, 5, 30, 5, mn.data(), mx.data());
  EXPECT_EQ(mn[5], 0);
  EXPECT_EQ(mx[5], 15);
}

}  // namespace
