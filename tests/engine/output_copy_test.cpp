/*
 * Fills a source picture, runs one of the output copies or scalers over a sentinel-filled
 * destination, and compares what arrived. The OutputCopy tests go through the global engine
 * settings: render() first, then output(), then the options under test, then draw(), because
 * render() puts the row range back to the whole frame. The FixedScalers tests call the scalers
 * directly and work out each expected pixel themselves, with the same truncating arithmetic. Both
 * fixtures change globals that outlive a test, so their set-up and tear-down reset or restore
 * them.
 */
#include "engine/output_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_setup.h"
#include "core/frames.h"
#include "engine/program_entry.h"
#include "engine/render_workers.h"
#include "picture/colour_tables.h"

namespace {

constexpr uint32_t SENTINEL = 0xDEADBEEF;
constexpr uint32_t GREEN = 0x0000FF00;
constexpr uint32_t RED = 0x00FF0000;
constexpr uint32_t BLUE = 0x000000FF;
// The sentinel as at() returns it, 0xADBEEF, since at() masks off the fourth byte.
constexpr uint32_t UNTOUCHED = SENTINEL & 0xFFFFFF;

// A render frame, an output surface with guard rows and columns around it.
class OutputCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zero switches both nostretch and keep_aspect off, so a test sets just the options it is
    // about.
    memset(&engine_settings, 0, sizeof engine_settings);
    quit_state = 0;
    gfxlib_init();  // the scaler's weight tables
  }
  void TearDown() override {
    // The global points into this fixture's frame vector, which is freed with the fixture.
    frame_out = nullptr;
    gui_display_set_size(0, 0);
  }
  void render(int w, int h) {
    frame_width = w;
    frame_height = h;
    // One spare row lies below the picture, in the same green. The pointer is taken after
    // assign(), which may move the storage.
    frame.assign(static_cast<size_t>(w) * (h + 1), GREEN);
    frame_out = frame.data();
    engine_settings.output_scanline_start = 0;
    // The end row is inclusive: a height of 1080 gives the range 0 to 1079.
    engine_settings.output_scanline_end = h - 1;
  }
  // Refills the surface with sentinels, with pad extra pixels on each row and one extra row below.
  // A 1024 x 768 output with the default pad has a pitch of 1040 pixels and 769 rows.
  void output(int w, int h, int pad = 16) {
    engine_settings.output_mode_width = w;
    engine_settings.output_mode_height = h;
    pitch_px = w + pad;
    surface.assign(static_cast<size_t>(pitch_px) * (h + 1), SENTINEL);
  }
  // The pitch is kept in pixels here and handed over in bytes, four to a pixel.
  void draw() { output_draw(reinterpret_cast<uint8_t*>(surface.data()), pitch_px * 4); }
  // The scaler leaves the fourth byte of the surface alone: colours compare
  // without it.
  uint32_t at(int x, int y) const { return surface[static_cast<size_t>(y) * pitch_px + x] & 0xFFFFFF; }
  // Columns from up to, but not including, to. It relies on frame_width and on the frame's
  // storage, so render() has to come first.
  void paint_columns(int from, int to, uint32_t colour) {
    for (int y = 0; y < frame_height; y++)
      for (int x = from; x < to; x++) frame[static_cast<size_t>(y) * frame_width + x] = colour;
  }
  void paint_rows(int from, int to, uint32_t colour) {
    for (int y = from; y < to; y++)
      for (int x = 0; x < frame_width; x++) frame[static_cast<size_t>(y) * frame_width + x] = colour;
  }
  // The scaler's weights are truncated to 255ths: a full channel reads a few
  // steps below 255.
  static bool near(uint32_t px, uint32_t colour) {
    // Each of the three channels may be off by 8 either way: for a wanted 255, 247 passes and 246
    // fails.
    for (int b = 0; b < 24; b += 8) {
      int got = (px >> b) & 255, want = (colour >> b) & 255;
      if (got < want - 8 || got > want + 8) return false;
    }
    return true;
  }
  // Rows whose every pixel of the output width was written.
  std::vector<int> written_rows(int w, int h) const {
    std::vector<int> rows;
    for (int y = 0; y < h; y++) {
      // One pixel still at the sentinel drops the whole row, so a partly written row counts as
      // unwritten.
      bool all = true;
      for (int x = 0; x < w; x++) all &= at(x, y) != UNTOUCHED;
      if (all) rows.push_back(y);
    }
    return rows;
  }

  std::vector<uint32_t> frame;
  std::vector<uint32_t> surface;
  int pitch_px = 0;
};

TEST_F(OutputCopy, SameSizeIsAnExactCopyForAnyWidth) {
  // 1000 is not a multiple of 16: every pixel still arrives.
  for (int w : {1920, 1000}) {
    render(w, 40);
    // The multiplier is odd, so different indices give different 32-bit values and a pixel that
    // lands in the wrong place shows up.
    for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint32_t>(i * 2654435761u);
    output(w, 40);
    draw();
    for (int y = 0; y < 40; y++) {
      // Compares whole words, the fourth byte included, so a copy at equal size must be exact
      // where the scaled tests allow a tolerance.
      ASSERT_EQ(memcmp(&surface[static_cast<size_t>(y) * pitch_px], &frame[static_cast<size_t>(y) * w], w * 4u), 0)
          << "width " << w << " row " << y;
      EXPECT_EQ(at(w, y), UNTOUCHED) << "the pitch padding stays";
    }
  }
}

TEST_F(OutputCopy, NoStretchLetterboxesRows96To671) {
  render(1920, 1080);
  output(1024, 768);
  engine_settings.output_mode_nostretch = 1;
  draw();
  std::vector<int> rows = written_rows(1024, 768);
  // Keeping the shape at 1024 wide gives 1024 * 1080 / 1920 = 576 rows. The 192 left over are
  // split into 96 above and 96 below, so the picture ends on row 671.
  ASSERT_EQ(rows.size(), 576u);
  EXPECT_EQ(rows.front(), 96);
  EXPECT_EQ(rows.back(), 671);
  EXPECT_EQ(at(0, 95), UNTOUCHED);
  EXPECT_EQ(at(1023, 672), UNTOUCHED);
  EXPECT_TRUE(near(at(500, 300), GREEN));
}

TEST_F(OutputCopy, KeepAspectCropsColumns240To1679) {
  render(1920, 1080);
  paint_columns(0, 240, RED);
  paint_columns(1680, 1920, RED);
  output(1024, 768);
  engine_settings.output_mode_keep_aspect = 1;
  // A 4:3 cut of 1080 rows is 1440 columns wide, leaving (1920 - 1440) / 2 = 240 on each side. The
  // right edge, 1680, is the first column that is not shown.
  engine_settings.keep_aspect_left = 240;
  engine_settings.keep_aspect_right = 1680;
  draw();
  EXPECT_EQ(written_rows(1024, 768).size(), 768u);
  // Rows are sampled but columns are not: red leaking in from the cropped sides would show at the
  // left or right edge.
  for (int y = 0; y < 768; y += 7)
    for (int x = 0; x < 1024; x++) ASSERT_TRUE(near(at(x, y), GREEN)) << x << "," << y;
}

TEST_F(OutputCopy, KeepAspectNeverCropsBeforeTheFirstColumn) {
  // A 4:3 frame on a 16:9 output gives a negative crop at set-up.
  render(640, 480);
  paint_columns(0, 8, BLUE);
  output(1920, 1080);
  engine_settings.output_mode_keep_aspect = 1;
  // 480 * 1920 / 1080 truncates to 853, and 640 - 853 = -213 halves to -107, a start to the left
  // of the frame.
  engine_settings.keep_aspect_left = (640 - 480 * 1920 / 1080) >> 1;
  ASSERT_LT(engine_settings.keep_aspect_left, 0);
  draw();
  EXPECT_EQ(written_rows(1920, 1080).size(), 1080u);
  // The 8 blue columns cover about 24 output columns at 3 : 1, so blue at the left edge shows that
  // reading began at column 0.
  EXPECT_TRUE(near(at(0, 500), BLUE));
  EXPECT_TRUE(near(at(1919, 500), GREEN));
}

TEST_F(OutputCopy, RestrictedRowsIgnoreKeepAspectAndFillTheOutput) {
  render(1920, 1080);
  paint_rows(0, 100, RED);
  paint_rows(980, 1080, RED);
  // Painted after the red rows, so the left 240 columns are blue over the frame's full height.
  paint_columns(0, 240, BLUE);
  output(1024, 768);
  engine_settings.output_mode_keep_aspect = 1;
  engine_settings.keep_aspect_left = 240;
  // 880 rows, 100 to 979, are stretched over 768. Red on any output row would mean that a row
  // outside the range was read.
  engine_settings.output_scanline_start = 100;
  engine_settings.output_scanline_end = 979;
  draw();
  EXPECT_EQ(written_rows(1024, 768).size(), 768u);
  for (int y = 0; y < 768; y++) ASSERT_TRUE(near(at(600, y), GREEN)) << "row " << y;
  // Had the 240-column crop been applied, the first output column would be green.
  EXPECT_TRUE(near(at(0, 384), BLUE)) << "the whole width is used";
}

TEST_F(OutputCopy, RowRangesBeyondTheFrameReadOnlyItsRows) {
  // A range starting below the last row (a render size changed after the
  // settings were taken) shows the last row, never memory past the frame.
  render(320, 200);
  // Just the last row is red, so red on the output identifies row 199 as the row that was read.
  paint_rows(199, 200, RED);
  output(640, 400);
  engine_settings.output_scanline_start = 1000000;
  engine_settings.output_scanline_end = 1000100;
  draw();
  EXPECT_EQ(written_rows(640, 400).size(), 400u);
  EXPECT_TRUE(near(at(320, 200), RED));
  engine_settings.output_mode_nostretch = 1;
  draw();
  EXPECT_TRUE(near(at(320, 200), RED));
}

// The output display's scale split in bands over the render workers writes
// the very bytes the scale on one thread writes (padding and letterbox rows
// untouched alike), whatever the sizes and the number of workers; more bands
// than output rows leave some bands empty.
TEST_F(OutputCopy, BandedScaleMatchesTheScaleOnOneThread) {
  struct scale_case {
    int fw, fh, ow, oh;
    uint8_t nostretch, keep_aspect;
    int keep_left, s0, s1;  // s1 -1: the frame's last row
  };
  const scale_case cases[] = {
      {641, 359, 333, 251, 0, 0, 0, 0, -1},     // down, odd sizes
      {641, 359, 1001, 777, 0, 0, 0, 0, -1},    // up
      {641, 359, 517, 3, 0, 0, 0, 0, -1},       // fewer rows than bands
      {1001, 555, 333, 457, 1, 0, 0, 0, -1},    // letterboxed
      {1001, 555, 713, 401, 0, 1, 123, 0, -1},  // cropped sides
      {1001, 555, 713, 401, 0, 0, 0, 37, 411},  // a range of rows
  };
  for (uint8_t mode : {0, 2, 4}) {
    // Workers are started for each mode and ended before the next, so each start finds none
    // running from the previous round.
    ASSERT_TRUE(render_workers_start(mode));
    for (const scale_case& c : cases) {
      render(c.fw, c.fh);
      for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint32_t>(i * 2654435761u);
      // A pad of 7 gives a pitch that differs from the default's: 340 pixels for a 333-wide
      // output.
      output(c.ow, c.oh, 7);
      engine_settings.output_mode_nostretch = c.nostretch;
      engine_settings.output_mode_keep_aspect = c.keep_aspect;
      engine_settings.keep_aspect_left = c.keep_left;
      engine_settings.output_scanline_start = c.s0;
      engine_settings.output_scanline_end = c.s1 < 0 ? c.fh - 1 : c.s1;
      draw();
      // Keeps a copy of the direct draw, then refills the surface, so that a pixel the bands miss
      // reads as a sentinel and not as the earlier result.
      const std::vector<uint32_t> single = surface;
      std::fill(surface.begin(), surface.end(), SENTINEL);
      output_copy_to(reinterpret_cast<uint8_t*>(surface.data()), c.ow, c.oh, pitch_px * 4, output_draw);
      ASSERT_EQ(single.size(), surface.size());
      size_t differ = 0;
      // Runs over the padding and the guard row too, so a band that writes outside the picture is
      // counted as a difference.
      for (size_t i = 0; i < single.size(); i++) differ += single[i] != surface[i];
      EXPECT_EQ(differ, 0u) << "mode " << int(mode) << ", " << c.fw << "x" << c.fh << " to " << c.ow << "x" << c.oh;
      // Two runs that both wrote nothing would also be equal; this rules that out.
      EXPECT_NE(written_rows(c.ow, c.oh).size(), 0u);
    }
    render_workers_end();
  }
}

TEST_F(OutputCopy, GuiDisplaySmallerThanTheFrameIsClipped) {
  render(1920, 1080);
  // Each pixel holds its own index, so a value read back tells where in the frame it came from.
  for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint32_t>(i);
  gui_display_set_size(800, 600);
  std::vector<uint32_t> small(800 * 600 + 64, SENTINEL);
  gui_display_draw(reinterpret_cast<uint8_t*>(small.data()), 800 * 4);
  EXPECT_EQ(small[0], frame[0]);
  // The last pixel of the small display comes from column 799 of row 599: the frame is cut, not
  // scaled, and steps by its own 1920 pixels while the display steps by 800.
  EXPECT_EQ(small[599 * 800 + 799], frame[599 * 1920 + 799]);
  for (size_t i = 800 * 600; i < small.size(); i++) ASSERT_EQ(small[i], SENTINEL);
}

// The fixed-size scalers against a plain per-pixel reading of their table:
// every pixel of the destination, its blank rows, and the words beside it.
class FixedScalers : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests overwrite the global frame size, so the values found here are put back in
    // TearDown.
    saved_w_ = frame_width;
    saved_h_ = frame_height;
    gfxlib_init();  // the bilinear weight table
  }
  void TearDown() override {
    frame_width = saved_w_;
    frame_height = saved_h_;
  }
  // A source of w x (h + 1) pixels whose four bytes all vary.
  static std::vector<uint32_t> source(int w, int h, uint32_t seed) {
    std::vector<uint32_t> s(static_cast<size_t>(w) * (h + 1));
    for (auto& p : s) {
      // The sequence depends on the seed alone, so a failing pixel fails again on the next run.
      seed = seed * 1664525u + 1013904223u;
      p = seed;
    }
    return s;
  }
  // A destination of width x rows with PAD guard words on each row and one
  // guard row below.
  static constexpr int PAD = 8;
  // Call it before each scaler run: it restores the sentinels and sets the size that pitch(),
  // got() and expect_guards() work from.
  void destination(int width, int rows) {
    dw_ = width;
    rows_ = rows;
    dest_.assign(static_cast<size_t>(width + PAD) * (rows + 1), SENTINEL);
  }
  uint32_t* dest() { return dest_.data(); }
  int32_t pitch() const { return (dw_ + PAD) * 4; }
  uint32_t got(int x, int y) const { return dest_[static_cast<size_t>(y) * (dw_ + PAD) + x]; }
  // Every word outside the width x rows picture stayed a sentinel.
  void expect_guards(const char* name) const {
    // Includes the guard row at y == rows_. A failed ASSERT leaves just this helper, so the
    // calling test goes on to its next case.
    for (int y = 0; y <= rows_; y++)
      for (int x = 0; x < dw_ + PAD; x++)
        if (y == rows_ || x >= dw_) ASSERT_EQ(got(x, y), SENTINEL) << name << " wrote past its picture at " << x << "," << y;
  }
  // Averages the four bytes separately and rounds down: 1, 2, 2, 2 add up to 7 and give 1.
  static uint32_t average(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t out = 0;
    for (int k = 0; k < 32; k += 8)
      out |= ((((a >> k) & 255) + ((b >> k) & 255) + ((c >> k) & 255) + ((d >> k) & 255)) / 4) << k;
    return out;
  }
  int dw_ = 0, rows_ = 0;
  std::vector<uint32_t> dest_;
  int32_t saved_w_ = 0, saved_h_ = 0;
};

TEST_F(FixedScalers, FixedSizeRowsMatchTheirTable) {
  using fixed_fn = void (*)(uint32_t*, int32_t, const uint32_t*);
  struct row {
    fixed_fn fn;
    const char* name;
    // rows is the destination's full height and picture_rows the part that holds the picture, with
    // top blank rows above it. For 1280x720 to 320x240 these are 240, 180 and 30.
    int sw, sh, dw, rows, picture_rows, top, num, den;  // a source step of num / den
    bool averaged;
  };
  const row table[] = {
      {scale_640x480_to_320x240_pairs, "640x480 pairs", 640, 480, 320, 240, 240, 0, 2, 1, false},
      {scale_800x600_to_320x240_pairs, "800x600 pairs", 800, 600, 320, 240, 240, 0, 5, 2, false},
      {scale_1280x720_to_320x240_pairs, "1280x720 pairs", 1280, 720, 320, 240, 180, 30, 4, 1, false},
      {scale_1920x1080_to_320x240_pairs, "1920x1080 pairs", 1920, 1080, 320, 240, 180, 30, 6, 1, false},
      {scale_640x480_to_320x240_avg, "640x480 avg", 640, 480, 320, 240, 240, 0, 2, 1, true},
      {scale_800x600_to_320x240_avg, "800x600 avg", 800, 600, 320, 240, 240, 0, 5, 2, true},
      {scale_1280x720_to_320x240_avg, "1280x720 avg", 1280, 720, 320, 240, 180, 30, 4, 1, true},
      {scale_1920x1080_to_320x240_avg, "1920x1080 avg", 1920, 1080, 320, 240, 180, 30, 6, 1, true},
      {scale_1280x720_to_160x120_avg, "1280x720 to 160", 1280, 720, 160, 120, 90, 15, 8, 1, true},
      {scale_1920x1080_to_160x120_avg, "1920x1080 to 160", 1920, 1080, 160, 120, 90, 15, 12, 1, true},
      {scale_640x480_to_160x120_avg, "640x480 to 160", 640, 480, 160, 120, 120, 0, 4, 1, true},
      {scale_800x600_to_160x120_avg, "800x600 to 160", 800, 600, 160, 120, 120, 0, 5, 1, true},
      {scale_1280x720_to_640x480_avg, "1280x720 to 640", 1280, 720, 640, 480, 360, 60, 2, 1, true},
      {scale_1920x1080_to_640x480_avg, "1920x1080 to 640", 1920, 1080, 640, 480, 360, 60, 3, 1, true},
  };
  for (const row& r : table) {
    // The scalers take no source size as an argument, so the globals are set to match the picture
    // passed in.
    frame_width = r.sw;
    frame_height = r.sh;
    const std::vector<uint32_t> src = source(r.sw, r.sh, static_cast<uint32_t>(r.sw + r.dw));
    destination(r.dw, r.rows);
    r.fn(dest(), pitch(), src.data());
    ASSERT_EQ(r.rows - r.picture_rows, 2 * r.top) << r.name << ": the picture is centred";
    for (int y = 0; y < r.rows; y++) {
      // Blank rows must be written as zero; one left at the sentinel fails. With top 30 and 180
      // picture rows they are 0 to 29 and 210 to 239.
      const bool blank = y < r.top || y >= r.top + r.picture_rows;
      // Truncates, so a step of 5 / 2 reads rows 0, 2, 5, 7. Above the picture the value is
      // negative, but it is used only on rows that are not blank.
      const int sy = (y - r.top) * r.num / r.den;
      for (int x = 0; x < r.dw; x++) {
        uint32_t want = 0;
        if (!blank) {
          const int sx = x * r.num / r.den;
          const uint32_t* s = src.data() + static_cast<size_t>(sy) * r.sw + sx;
          // The average covers two by two pixels whatever the step: at 12 : 1 it takes the
          // upper-left four of each 12 x 12 block, not the whole block.
          want = r.averaged ? average(s[0], s[1], s[r.sw], s[r.sw + 1]) : s[0];
        }
        ASSERT_EQ(got(x, y), want) << r.name << " at " << x << "," << y;
      }
    }
    expect_guards(r.name);
  }
  // 2.5 : 1 takes two and three source rows in turn.
  frame_width = 800;
  frame_height = 600;
  // Each pixel holds its row number, so the value at the destination is the source row that was
  // chosen.
  std::vector<uint32_t> rows(800 * 601);
  for (int y = 0; y <= 600; y++)
    for (int x = 0; x < 800; x++) rows[static_cast<size_t>(y) * 800 + x] = static_cast<uint32_t>(y);
  destination(320, 240);
  scale_800x600_to_320x240_pairs(dest(), pitch(), rows.data());
  const uint32_t first_rows[] = {0, 2, 5, 7, 10, 12};
  for (int y = 0; y < 6; y++) EXPECT_EQ(got(0, y), first_rows[y]);
}

TEST_F(FixedScalers, AnySizeMembersFitNarrowAndWideFrames) {
  // Frames wider than 4:3, exactly 4:3 and narrower.
  const int sizes[][2] = {{1920, 1080}, {640, 480}, {480, 640}, {1024, 768}, {176, 144}};
  for (const auto& sz : sizes) {
    const int W = sz[0], H = sz[1];
    frame_width = W;
    frame_height = H;
    const std::vector<uint32_t> src = source(W, H, static_cast<uint32_t>(W * 7 + H));
    // Nearest pixel with a step in 256ths, itself truncated. For 1024 to 640 the step is 409 and
    // not 409.6, so x = 639 reads column 1020 where exact division gives 1022. An expected value
    // computed exactly would not match.
    auto nearest = [&](int x, int y, int count, int rows, int first_row, int src_rows) {
      const int sx = (x * (W * 256 / count)) >> 8, sy = (y * (src_rows * 256 / rows)) >> 8;
      return src[static_cast<size_t>(first_row + sy) * W + sx];
    };
    const std::string size = std::to_string(W) + "x" + std::to_string(H);

    destination(640, 480);
    scale_any_to_640x480(dest(), pitch(), src.data());
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) ASSERT_EQ(got(x, y), nearest(x, y, 640, 480, 0, H)) << size << " to 640x480";
    expect_guards("any to 640x480");

    // 1024 wide, its height from the frame's aspect, centred in 768 rows.
    int h = static_cast<int>(1024.0f / (static_cast<float>(W) / static_cast<float>(H)));
    // A 480 x 640 frame would need 1365 rows at this width. Held to 768, it has no blank rows and
    // is squashed instead.
    h = std::min(h, 768);
    const int top = (768 - h) / 2;
    destination(1024, 768);
    scale_any_to_1024(dest(), pitch(), src.data());
    for (int y = 0; y < 768; y++)
      for (int x = 0; x < 1024; x++) {
        const uint32_t want = (y < top || y >= top + h) ? 0u : nearest(x, y - top, 1024, h, 0, H);
        ASSERT_EQ(got(x, y), want) << size << " to 1024 at " << x << "," << y;
      }
    expect_guards("any to 1024");

    // count wide, fitted to the frame's aspect inside count x n.
    const int fits[][2] = {{320, 240}, {200, 300}, {300, 100}};
    for (const auto& f : fits) {
      const int count = f[0], n = f[1];
      // 1920 x 1080 in 320 x 240 gives 180 rows with 30 above. When the remainder is odd the extra
      // blank row goes below: 176 x 144 in 200 x 300 gives 163 rows, 68 above and 69 below.
      const int fh = std::max(1, std::min(n, count * H / W)), ftop = (n - fh) / 2;
      destination(count, n);
      scale_any_fitted(dest(), pitch(), src.data(), count, n);
      for (int y = 0; y < n; y++)
        for (int x = 0; x < count; x++) {
          const uint32_t want = (y < ftop || y >= ftop + fh) ? 0u : nearest(x, y - ftop, count, fh, 0, H);
          ASSERT_EQ(got(x, y), want) << size << " fitted " << count << "x" << n << " at " << x << "," << y;
        }
      expect_guards("fitted");
    }

    // count x n from a range of rows; ends past the frame are held to it.
    struct range {
      int count, n, a, b;
    };
    // In turn: an inner range, the whole frame, a range past both ends, and the last row alone,
    // which fills all 16 output rows. Both ends are inclusive.
    const range ranges[] = {{100, 50, 10, 40}, {W / 2, H, 0, H - 1}, {64, 64, -20, H + 50}, {32, 16, H - 1, H - 1}};
    for (const range& r : ranges) {
      // For 480 rows, -20 to 530 becomes 0 to 479. The step has to come from this held range, not
      // from the one passed in.
      const int a = std::max(r.a, 0), b = std::min(r.b, H - 1);
      destination(r.count, r.n);
      scale_any_rows(dest(), pitch(), src.data(), r.count, r.n, r.a, r.b);
      for (int y = 0; y < r.n; y++)
        for (int x = 0; x < r.count; x++)
          ASSERT_EQ(got(x, y), nearest(x, y, r.count, r.n, a, b - a + 1))
              << size << " rows " << r.a << ".." << r.b << " at " << x << "," << y;
      expect_guards("rows");
    }
  }
  // An empty range writes nothing.
  frame_width = 64;
  frame_height = 48;
  const std::vector<uint32_t> src = source(64, 48, 3);
  destination(16, 16);
  // First a range whose end lies before its start, then a width of zero, which would be the
  // divisor in the step. Both share one destination, since neither may write to it.
  scale_any_rows(dest(), pitch(), src.data(), 16, 16, 30, 10);
  scale_any_rows(dest(), pitch(), src.data(), 0, 16, 0, 47);
  for (uint32_t w : dest_) ASSERT_EQ(w, SENTINEL);
}

TEST_F(FixedScalers, From1024WideAndTheBilinear640) {
  // A 1024-wide source: count x min(n, count / 1.3333334), nothing below.
  const std::vector<uint32_t> wide = source(1024, 600, 11);
  struct fit {
    int count, n;
  };
  const fit fits[] = {{320, 240}, {320, 200}, {400, 400}, {1, 5}};
  for (const fit& f : fits) {
    // A width of 1 gives 0.75, truncated to 0 rows, so nothing is written. 320 x 200 is held by n
    // instead.
    const int height = std::min(f.n, static_cast<int>(static_cast<float>(f.count) / 1.3333334f));
    destination(f.count, f.n);
    scale_1024_to_count(dest(), pitch(), wide.data(), 600, f.count, f.n);
    for (int y = 0; y < f.n; y++)
      for (int x = 0; x < f.count; x++) {
        // The row test comes first, so the division by height is not reached when height is 0.
        // Rows below the picture stay sentinels here, not zero.
        const uint32_t want = y < height ? wide[static_cast<size_t>((y * (600 * 256 / height)) >> 8) * 1024 +
                                                  ((x * (1024 * 256 / f.count)) >> 8)]
                                           : SENTINEL;
        ASSERT_EQ(got(x, y), want) << f.count << "x" << f.n << " at " << x << "," << y;
      }
    expect_guards("from 1024");
  }

  // 640 wide to 1024 x 767, weighted through the table's four bytes; the
  // source row advances by H / 768 per row.
  for (int H : {480, 360}) {
    frame_width = 640;
    frame_height = H;
    const std::vector<uint32_t> src = source(640, H, static_cast<uint32_t>(H));
    destination(1024, 767);
    scale_640_to_1024x767(dest(), pitch(), src.data());
    for (int y = 0; y < 767; y++) {
      // Positions are in 65536ths and the weight index is the top four bits of the fraction. With
      // 480 rows the step is 40960, or 0.625, so y = 1 gives row 0 and fy = 10. The row is held to
      // H - 2 so that one below it exists: with 360 rows, y = 766 falls on row 359 and reads from
      // 358.
      const int py = y * ((H << 16) / 768), sy = std::min(py >> 16, H - 2), fy = (py >> 12) & 15;
      for (int x = 0; x < 1024; x++) {
        // The same hold for columns: x = 1023 falls on column 639 and reads 638 and 639.
        const int px = x * ((640 << 16) / 1024), sx = std::min(px >> 16, 638), fx = (px >> 12) & 15;
        const float rx = 1.0f - static_cast<float>(fx) / 16.0f, ry = 1.0f - static_cast<float>(fy) / 16.0f;
        // Weights out of 255 for the pixel itself, its right neighbour, the one below and the one
        // diagonally below; n lists the pixels in the same order. Each is truncated on its own, so
        // their sum can fall short: fx = 8 with fy = 0 gives 127 + 127 = 254.
        const uint32_t w[4] = {static_cast<uint8_t>((255.0f * ry) * rx),
                               static_cast<uint8_t>((15.9375f * ry) * static_cast<float>(fx)),
                               static_cast<uint8_t>(rx * (15.9375f * static_cast<float>(fy))),
                               static_cast<uint8_t>(static_cast<float>(fx) * (0.99609375f * static_cast<float>(fy)))};
        const uint32_t* s = src.data() + static_cast<size_t>(sy) * 640 + sx;
        const uint32_t n[4] = {s[0], s[1], s[640], s[641]};
        uint32_t want = 0;
        // Stops after three channels, so the fourth byte is expected to be zero. Weights out of
        // 255 divided by 256 darken slightly: a full channel at weight 255 gives 65025 >> 8 = 254.
        for (int k = 0; k < 24; k += 8) {
          uint32_t v = 0;
          for (int i = 0; i < 4; i++) v += ((n[i] >> k) & 255) * w[i];
          want |= (v >> 8) << k;
        }
        ASSERT_EQ(got(x, y), want) << "H " << H << " at " << x << "," << y;
      }
    }
    expect_guards("bilinear 640");
  }
}

}  // namespace
