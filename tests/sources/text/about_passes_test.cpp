#include "sources/text/about_passes.h"
#include "core/cpu_ident.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/crand.h"
#include "core/frame_pool.h"
#include "core/frames.h"
#include "draw/lines.h"
#include "posteffects/kernels/kernels.h"

namespace {

// Frames of the brightness blur's cases: empty, a few lit pixels and blocks
// on black (the about screen's logo), pixels with only a fourth byte, every
// byte full, and noise.
enum class fill { empty, sparse, alpha_only, full, noise };

std::vector<uint32_t> make_frame(int w, int h, fill kind, uint32_t seed) {
  std::vector<uint32_t> f(size_t(w) * (h + 1), 0);
  csrand(seed);
  auto rnd = [] { return uint32_t(crand()) << 17 ^ uint32_t(crand()) << 3 ^ uint32_t(crand()) >> 5; };
  const size_t n = size_t(w) * h;
  switch (kind) {
    case fill::empty:
      break;
    case fill::sparse:
      for (int k = 0; k < 6; k++) {
        const int x0 = int(rnd() % uint32_t(w)), y0 = int(rnd() % uint32_t(h));
        const int bw = 1 + int(rnd() % 9), bh = 1 + int(rnd() % 5);
        const uint32_t c = rnd() | 0x00080000u;
        for (int y = y0; y < h && y < y0 + bh; y++)
          for (int x = x0; x < w && x < x0 + bw; x++) f[size_t(y) * w + x] = c;
      }
      f[0] = 0x00000001u;  // a dim corner: colour without eighths
      f[n - 1] = 0x00FFFFFFu;
      break;
    case fill::alpha_only:
      for (size_t i = 0; i < n; i += 3) f[i] = 0xFF000000u;
      break;
    case fill::full:
      for (size_t i = 0; i < n; i++) f[i] = 0xFFFFFFFFu;
      break;
    case fill::noise:
      for (size_t i = 0; i < n; i++) f[i] = rnd();
      break;
  }
  return f;
}

class AboutPassesTest : public ::testing::Test {
 protected:
  void TearDown() override { frames_free(); }
  void size(int w, int h) {
    frames_free();
    frame_width = w;
    frame_height = h;
    frames_alloc();
  }
  void blur_rows_against_the_pass();
};

// The row blur against the whole-frame blur pass, row by row with the
// spans, at odd and tiny sizes, radii from 0 to past the frame's sides, in
// the machine's widest lanes, thirty-two-byte and sixteen-byte ones.
TEST_F(AboutPassesTest, BlurRowsAreTheBlurPass) {
  for (const int lanes : {0, 32, 16}) {
    cpu_limit_lanes(lanes);
    blur_rows_against_the_pass();
  }
  cpu_limit_lanes(0);
}

void AboutPassesTest::blur_rows_against_the_pass() {
  const int sizes[][2] = {{1, 1}, {2, 1}, {1, 3}, {3, 3}, {4, 4}, {7, 5}, {33, 17}, {120, 90}};
  const uint8_t levels[] = {0, 1, 32, 61, 96, 255};
  const fill kinds[] = {fill::empty, fill::sparse, fill::alpha_only, fill::full, fill::noise};
  for (const auto& sz : sizes) {
    const int w = sz[0], h = sz[1];
    size(w, h);
    for (fill kind : kinds)
      for (uint8_t level : levels) {
        const std::vector<uint32_t> src = make_frame(w, h, kind, uint32_t(w * 7 + h + level));
        // The pass keeps the spare frame's fourth byte: give it one per pixel.
        uint32_t* frame = slot_spare_frame2[0];
        std::copy(src.begin(), src.end(), frame);
        for (int i = 0; i < w * h; i++) slot_spare_frame[0][i] = uint32_t(i * 40503) << 24 | 0x00ABCDEF;
        std::vector<uint32_t> spare_alpha(slot_spare_frame[0], slot_spare_frame[0] + size_t(w) * h);
        uint32_t* ptr = frame;
        luma_blur_pass(&ptr, 0, 0, level);
        ASSERT_NE(ptr, frame);
        std::vector<row_span> spans(static_cast<size_t>(h));
        about_colour_spans(src.data(), w, h, spans.data());
        int rad[768];
        about_blur_radii(rad, level);
        std::vector<uint32_t> row(static_cast<size_t>(w));
        int wrong = 0;
        for (int y = 0; y < h && wrong < 3; y++) {
          const row_span made = about_blur_row(row.data(), src.data(), w, h, y, rad, spans.data());
          for (int x = 0; x < w; x++) {
            if (x < made.lo || x >= made.hi) {
              EXPECT_EQ(row[size_t(x)], 0u) << "outside the returned span at " << x;
            }
            const size_t at = size_t(y) * w + x;
            const uint32_t got = row[size_t(x)] | (spare_alpha[at] & 0xFF000000u);
            if (got != ptr[at] && wrong++ < 3)
              ADD_FAILURE() << "lanes " << cpu_lane_bytes() << " " << w << "x" << h << " fill " << int(kind)
                            << " level " << int(level) << " at " << x << "," << y << ": " << std::hex << got
                            << " want " << ptr[at];
          }
        }
        // The pass swapped the frames: put them back for the next case.
        slot_spare_frame[0] = ptr;
      }
  }
}

// The composite visiting only the listed pixels of the dot frame against
// the same composite reading the dot frame over the whole frame, over a few
// frames so the trail carries what the dots left: lines that cross, run off
// the frame, sit in the odd columns past the last whole step of four, and
// draw in black.
TEST_F(AboutPassesTest, ListedDotsAreTheDotFrameReadWhole) {
  struct line_case {
    int32_t x0, y0, x1, y1, step;
    uint8_t rgb[3];
  };
  struct dots_case {
    int w, h;
    std::vector<line_case> lines;
  } cases[] = {
      {6, 4, {}},
      {6, 4, {{0, 0, 5, 3, 1, {255, 255, 255}}, {5, 0, 0, 3, 1, {10, 200, 30}}}},
      {34, 20, {{-40, 3, 80, 17, 2, {31, 127, 191}}, {33, -5, 33, 30, 1, {200, 0, 9}}, {2, 2, 30, 2, 3, {0, 0, 0}}}},
      {322, 238, {{0, 237, 321, 0, 2, {5, 90, 17}}, {10, 10, 300, 200, 5, {255, 1, 128}}, {300, 200, 10, 10, 2, {3, 3, 3}},
                  {320, 5, 321, 230, 1, {90, 90, 90}}, {-500, -500, 900, 900, 17, {1, 2, 3}}}},
  };
  for (const dots_case& c : cases) {
    const int w = c.w, h = c.h;
    size(w, h);
    const size_t n = size_t(w) * h;
    struct side {
      std::vector<uint32_t> logo, dots, trail, canvas, out;
      std::vector<row_span> spans;
    } listed, whole;
    for (side* s : {&listed, &whole}) {
      s->logo.assign(n, 0);
      s->dots.assign(n, 0);
      s->trail = make_frame(w, h, fill::sparse, uint32_t(w + h));
      s->trail.resize(n);
      s->canvas.assign(n, 0);
      s->out.assign(n, 0);
      s->spans.resize(size_t(h));
      about_colour_spans(s->trail.data(), w, h, s->spans.data(), 0xFFFFFFFFu);
    }
    for (int frame = 0; frame < 3; ++frame) {
      std::vector<line_point> drawn;
      for (const line_case& l : c.lines) {
        const int32_t dx = frame * 3;
        gfx_line_step_listed(listed.dots.data(), l.x0 + dx, l.y0, l.x1 + dx, l.y1, l.step, l.rgb, drawn);
        gfx_line_step(whole.dots.data(), l.x0 + dx, l.y0, l.x1 + dx, l.y1, l.step, l.rgb);
      }
      ASSERT_EQ(listed.dots, whole.dots);
      for (side* s : {&listed, &whole}) {
        const bool list = s == &listed;
        const about_compose_in in{w, h, s->logo.data(), s->dots.data(), s->trail.data(), s->canvas.data(), s->out.data(),
                                  w / 2, h / 2, 40, 0, 0, w, h, w, h, 0, 0, s->spans.data(),
                                  list ? drawn.data() : nullptr, int32_t(drawn.size())};
        about_compose(in);
      }
      EXPECT_EQ(listed.out, whole.out) << w << "x" << h << " frame " << frame;
      EXPECT_EQ(listed.trail, whole.trail) << w << "x" << h << " frame " << frame;
      EXPECT_EQ(listed.dots, std::vector<uint32_t>(n, 0u)) << "dots left behind at " << w << "x" << h;
    }
  }
}

// The row shift against the pixel-by-pixel form: the three colour bytes
// move together (a shift of at least half the row moves them the other way,
// as a lane shift does), vacated pixels take 0 and each pixel keeps its own
// fourth byte; widths below, at and past the lanes' steps, in every lane
// width.
TEST(AboutShiftColourRow, MovesTheColourBytesAndKeepsTheFourth) {
  for (const int lanes : {0, 32, 16}) {
    cpu_limit_lanes(lanes);
    for (const int w : {1, 2, 5, 16, 17, 33, 70}) {
      for (const int shift : {0, 1, -1, 3, -5, w - 1, 1 - w, 2 * w + 3}) {
        csrand(uint32_t(w * 977 + shift + 5000));
        std::vector<uint32_t> src(static_cast<size_t>(w)), dst(static_cast<size_t>(w));
        for (uint32_t& v : src) v = (uint32_t(crand()) << 16) ^ uint32_t(crand());
        for (uint32_t& v : dst) v = (uint32_t(crand()) << 16) ^ uint32_t(crand());
        std::vector<uint32_t> want(dst);
        const int n = ((shift % w) + w) % w;
        for (int k = 0; k < w; ++k) {
          const bool forward = w - n > n;
          const int from = forward ? k + n : k - (w - n);
          const uint32_t colour = (forward ? from < w : from >= 0) ? src[size_t(from)] & 0x00FFFFFFu : 0u;
          want[size_t(k)] = (dst[size_t(k)] & 0xFF000000u) | colour;
        }
        about_shift_colour_row(src.data(), dst.data(), shift, w);
        EXPECT_EQ(dst, want) << "width " << w << " shift " << shift << " lanes " << cpu_lane_bytes();
      }
    }
  }
  cpu_limit_lanes(0);
}

// Spans cover exactly the pixels with colour: a fourth byte alone does not
// count, the first and last pixels do; rows short and long beside the
// lanes' sixteen-pixel steps, in every lane width.
TEST(AboutColourSpans, CoverThePixelsWithColour) {
  struct span_case {
    int w;
    std::vector<int> lit;  // columns with colour
    int32_t lo, hi;
  } cases[] = {{9, {}, 9, 0},        {9, {0}, 0, 1},        {9, {8}, 8, 9},         {9, {0, 8}, 0, 9},
               {9, {3, 4, 6}, 3, 7}, {9, {5}, 5, 6},        {40, {}, 40, 0},        {40, {0}, 0, 1},
               {40, {39}, 39, 40},   {40, {16}, 16, 17},    {40, {15, 32}, 15, 33}, {33, {17, 18}, 17, 19},
               {16, {0, 15}, 0, 16}, {17, {16}, 16, 17}};
  for (const int lanes : {0, 32, 16}) {
    cpu_limit_lanes(lanes);
    for (const auto& c : cases) {
      std::vector<uint32_t> row(size_t(c.w), 0xFF000000u);
      for (int x : c.lit) row[size_t(x)] = 0x00000100u;
      row_span span{};
      about_colour_spans(row.data(), c.w, 1, &span);
      if (c.lit.empty()) {
        EXPECT_GE(span.lo, span.hi) << c.w << " lanes " << lanes;
      } else {
        EXPECT_EQ(span.lo, c.lo) << c.w << " lanes " << lanes;
        EXPECT_EQ(span.hi, c.hi) << c.w << " lanes " << lanes;
      }
    }
  }
  cpu_limit_lanes(0);
}

}  // namespace
