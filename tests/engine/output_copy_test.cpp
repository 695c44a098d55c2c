#include "engine/output_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
constexpr uint32_t UNTOUCHED = SENTINEL & 0xFFFFFF;

// A render frame, an output surface with guard rows and columns around it.
class OutputCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&engine_settings, 0, sizeof engine_settings);
    quit_state = 0;
    gfxlib_init();  // the scaler's weight tables
  }
  void TearDown() override {
    frame_out = nullptr;
    gui_display_set_size(0, 0);
  }
  void render(int w, int h) {
    frame_width = w;
    frame_height = h;
    frame.assign(static_cast<size_t>(w) * (h + 1), GREEN);
    frame_out = frame.data();
    engine_settings.output_scanline_start = 0;
    engine_settings.output_scanline_end = h - 1;
  }
  void output(int w, int h, int pad = 16) {
    engine_settings.output_mode_width = w;
    engine_settings.output_mode_height = h;
    pitch_px = w + pad;
    surface.assign(static_cast<size_t>(pitch_px) * (h + 1), SENTINEL);
  }
  void draw() { output_draw(reinterpret_cast<uint8_t*>(surface.data()), pitch_px * 4); }
  // The scaler leaves the fourth byte of the surface alone: colours compare
  // without it.
  uint32_t at(int x, int y) const { return surface[static_cast<size_t>(y) * pitch_px + x] & 0xFFFFFF; }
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
    for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint32_t>(i * 2654435761u);
    output(w, 40);
    draw();
    for (int y = 0; y < 40; y++) {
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
  engine_settings.keep_aspect_left = 240;
  engine_settings.keep_aspect_right = 1680;
  draw();
  EXPECT_EQ(written_rows(1024, 768).size(), 768u);
  for (int y = 0; y < 768; y += 7)
    for (int x = 0; x < 1024; x++) ASSERT_TRUE(near(at(x, y), GREEN)) << x << "," << y;
}

TEST_F(OutputCopy, KeepAspectNeverCropsBeforeTheFirstColumn) {
  // A 4:3 frame on a 16:9 output gives a negative crop at set-up.
  render(640, 480);
  paint_columns(0, 8, BLUE);
  output(1920, 1080);
  engine_settings.output_mode_keep_aspect = 1;
  engine_settings.keep_aspect_left = (640 - 480 * 1920 / 1080) >> 1;
  ASSERT_LT(engine_settings.keep_aspect_left, 0);
  draw();
  EXPECT_EQ(written_rows(1920, 1080).size(), 1080u);
  EXPECT_TRUE(near(at(0, 500), BLUE));
  EXPECT_TRUE(near(at(1919, 500), GREEN));
}

TEST_F(OutputCopy, RestrictedRowsIgnoreKeepAspectAndFillTheOutput) {
  render(1920, 1080);
  paint_rows(0, 100, RED);
  paint_rows(980, 1080, RED);
  paint_columns(0, 240, BLUE);
  output(1024, 768);
  engine_settings.output_mode_keep_aspect = 1;
  engine_settings.keep_aspect_left = 240;
  engine_settings.output_scanline_start = 100;
  engine_settings.output_scanline_end = 979;
  draw();
  EXPECT_EQ(written_rows(1024, 768).size(), 768u);
  for (int y = 0; y < 768; y++) ASSERT_TRUE(near(at(600, y), GREEN)) << "row " << y;
  EXPECT_TRUE(near(at(0, 384), BLUE)) << "the whole width is used";
}

TEST_F(OutputCopy, RowRangesBeyondTheFrameReadOnlyItsRows) {
  // A range starting below the last row (a render size changed after the
  // settings were taken) shows the last row, never memory past the frame.
  render(320, 200);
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
    ASSERT_TRUE(render_workers_start(mode));
    for (const scale_case& c : cases) {
      render(c.fw, c.fh);
      for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint32_t>(i * 2654435761u);
      output(c.ow, c.oh, 7);
      engine_settings.output_mode_nostretch = c.nostretch;
      engine_settings.output_mode_keep_aspect = c.keep_aspect;
      engine_settings.keep_aspect_left = c.keep_left;
      engine_settings.output_scanline_start = c.s0;
      engine_settings.output_scanline_end = c.s1 < 0 ? c.fh - 1 : c.s1;
      draw();
      const std::vector<uint32_t> single = surface;
      std::fill(surface.begin(), surface.end(), SENTINEL);
      output_copy_to(reinterpret_cast<uint8_t*>(surface.data()), c.ow, c.oh, pitch_px * 4, output_draw);
      ASSERT_EQ(single.size(), surface.size());
      size_t differ = 0;
      for (size_t i = 0; i < single.size(); i++) differ += single[i] != surface[i];
      EXPECT_EQ(differ, 0u) << "mode " << int(mode) << ", " << c.fw << "x" << c.fh << " to " << c.ow << "x" << c.oh;
      EXPECT_NE(written_rows(c.ow, c.oh).size(), 0u);
    }
    render_workers_end();
  }
}

TEST_F(OutputCopy, GuiDisplaySmallerThanTheFrameIsClipped) {
  render(1920, 1080);
  for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint32_t>(i);
  gui_display_set_size(800, 600);
  std::vector<uint32_t> small(800 * 600 + 64, SENTINEL);
  gui_display_draw(reinterpret_cast<uint8_t*>(small.data()), 800 * 4);
  EXPECT_EQ(small[0], frame[0]);
  EXPECT_EQ(small[599 * 800 + 799], frame[599 * 1920 + 799]);
  for (size_t i = 800 * 600; i < small.size(); i++) ASSERT_EQ(small[i], SENTINEL);
}

}  // namespace
