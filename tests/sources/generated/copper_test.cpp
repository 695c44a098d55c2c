// Copper bars: the rectangle's clamps, the loaded ranges, the shaded line
// ends, the mended periods and bar counts, and saves that round-trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frames.h"
#include "gui/gui_windows.h"
#include "sources/generated/copper.h"
#include "sources/generated/generated_fixture.h"

namespace {

class Copper : public GeneratedSource {
 protected:
  void SetUp() override {
    GeneratedSource::SetUp();
    use(copper_dispatch);
    start();
    defaults(0);
  }
  copper_params& p() { return block<copper_params>(0); }
};

TEST_F(Copper, RectangleStaysInsideTheFrame) {
  struct row {
    int32_t x, y, w, h;
    copper_rect want;
  };
  // At t = 0 every oscillator is 0: the rectangle is the fields clamped.
  const row rows[] = {
      {0, 0, 320, 240, {0, 0, 320, 240}},     {20000, 0, 320, 240, {319, 0, 1, 240}},
      {100, 50, 20000, 20000, {100, 50, 220, 190}}, {0, 0, 0, 0, {0, 0, 0, 0}},
      {319, 239, 5, 5, {319, 239, 1, 1}},     {-4, -4, 10, 10, {0, 0, 10, 10}},
  };
  for (const row& r : rows) {
    copper_params q = p();
    q.x = r.x, q.y = r.y, q.w = r.w, q.h = r.h;
    copper_rect got = copper_bar_rect(q, 0);
    EXPECT_EQ(got.x, r.want.x) << r.x;
    EXPECT_EQ(got.y, r.want.y) << r.y;
    EXPECT_EQ(got.w, r.want.w) << r.w;
    EXPECT_EQ(got.h, r.want.h) << r.h;
  }
  // A swinging width never leaves the frame either.
  copper_params q = p();
  q.x = 300, q.ax = 640, q.sx = 1000, q.aw = 640, q.sw = 700;
  for (int32_t t = 0; t < 3000; t += 37) {
    copper_rect got = copper_bar_rect(q, t);
    EXPECT_GE(got.x, 0);
    EXPECT_LE(got.x + got.w, frame_width);
  }
}

TEST_F(Copper, LoadedValuesFollowTheirRanges) {
  struct row {
    const char* line;
    size_t field;  // offset of an int field, or of a flag
    bool flag;
    int32_t want;
  };
  const row rows[] = {
      {"dir_h,256", offsetof(copper_params, dir_h), true, 0},
      {"dir_h,257", offsetof(copper_params, dir_h), true, 1},
      {"shade,20001", offsetof(copper_params, shade), true, 20000 & 255},
      {"keep_bg,7", offsetof(copper_params, keep_bg), true, 1},
      {"levels,300", offsetof(copper_params, levels), false, 255},
      {"bar_cnt,-3", offsetof(copper_params, bar_cnt), false, 0},
      {"time1,99999", offsetof(copper_params, time1), false, 20000},
      {"col_bm,1234", offsetof(copper_params, col_bm), false, 1234},
  };
  for (const row& r : rows) {
    load(0, r.line);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&p()) + r.field;
    int32_t got = r.flag ? *base : *reinterpret_cast<const int32_t*>(base);
    EXPECT_EQ(got, r.want) << r.line;
  }
}

TEST_F(Copper, SaveLoadRoundTripsEveryField) {
  copper_params& a = p();
  a.bar_cnt = 7, a.time1 = 1234, a.shade = 1, a.keep_bg = 1, a.col_gm = 2999, a.h = 111, a.levels = 200;
  std::vector<std::string> lines = save(0);
  ASSERT_EQ(lines.size(), 42u);
  EXPECT_EQ(lines.front(), "bar_cnt,7");
  EXPECT_EQ(lines.back(), "col_bm,500");
  defaults(1);
  for (const std::string& line : lines) load(1, line);
  EXPECT_EQ(memcmp(&block<copper_params>(1), &a, sizeof(copper_params)), 0);
}

TEST_F(Copper, PanelIsTitledAndHoldsItsItems) {
  const source_ctx ctx = command(0, cmd_panel);
  ASSERT_NE(ctx.panel, nullptr);
  EXPECT_STREQ(ctx.panel->title, "JQ-COPPER");
  int items = 0;
  for (gui_item* it = ctx.panel->first; it; it = it->next) ++items;
  EXPECT_EQ(items, 43);
}

TEST_F(Copper, DefaultsDrawFiveBarsOnBlack) {
  engine_now = 1234;
  render(0);
  EXPECT_TRUE(guard_intact());
  // Erased rectangle: black outside the bars, bar colours between 128 and 160
  // blended at most to level 128.
  size_t lit = count_not(0);
  EXPECT_GT(lit, 0u);
  EXPECT_LT(lit, static_cast<size_t>(frame_width) * frame_height);
  for (int y = 0; y < frame_height; ++y) {
    uint32_t v = pixel(0, y);
    EXPECT_LE(v & 255, 160u);
    for (int x = 1; x < frame_width; ++x) ASSERT_EQ(pixel(x, y), v) << "rows are uniform";
  }
}

TEST_F(Copper, ShadedLinesRampAtBothEnds) {
  // One still bar: colour 200 grey, alpha 100, half 8, rectangle the frame.
  load(0, "bar_cnt,1");
  load(0, "alfa,100");
  load(0, "amp2,0");
  load(0, "bar_size,16");
  load(0, "col_ra,0");
  load(0, "col_ga,0");
  load(0, "col_ba,0");
  load(0, "col_r,200");
  load(0, "col_g,200");
  load(0, "col_b,200");
  load(0, "shade,1");
  load(0, "shade_size,64");
  render(0);
  // Find the bar's centre row: the brightest row.
  int centre = 0;
  for (int y = 0; y < frame_height; ++y)
    if ((pixel(160, y) & 255) > (pixel(160, centre) & 255)) centre = y;
  ASSERT_GT(pixel(160, centre) & 255, 0u);
  // Pieces of 2 pixels: level 0 for columns 0-1, rising to full by column 64,
  // full in the middle, and falling again over the last 64 columns.
  EXPECT_EQ(pixel(0, centre), 0u);
  EXPECT_EQ(pixel(1, centre), 0u);
  EXPECT_LT(pixel(10, centre) & 255, pixel(40, centre) & 255);
  EXPECT_EQ(pixel(64, centre), pixel(160, centre));
  EXPECT_EQ(pixel(255, centre), pixel(160, centre));
  EXPECT_EQ(pixel(319, centre), 0u);
  EXPECT_EQ(pixel(10, centre), pixel(309, centre));
}

TEST_F(Copper, ZeroPeriodsAndTooManyBarsAreHeld) {
  // Loaded periods of 0 divided by zero; more than 32 bars ran past the
  // colours. Both now draw: a period of 0 as 1, 20000 bars as 32.
  for (const char* line : {"time1,0", "time2,0", "alfa_time,0", "sx,0", "sy,0", "sw,0", "sh,0", "col_rs,0",
                           "col_gs,0", "col_bs,0", "dir_v,1"})
    load(0, line);
  engine_now = 777;
  render(0);
  EXPECT_TRUE(guard_intact());
  uint64_t with_zeros = hash();
  for (const char* line : {"time1,1", "time2,1", "alfa_time,1", "sx,1", "sy,1", "sw,1", "sh,1", "col_rs,1",
                           "col_gs,1", "col_bs,1"})
    load(0, line);
  render(0);
  EXPECT_EQ(hash(), with_zeros);
  // Stored values stay as loaded, so a save writes them back.
  load(0, "time1,0");
  EXPECT_EQ(p().time1, 0);
  load(0, "bar_cnt,20000");
  render(0);
  uint64_t many = hash();
  load(0, "bar_cnt,32");
  render(0);
  EXPECT_EQ(hash(), many);
  EXPECT_TRUE(guard_intact());
}

TEST_F(Copper, KeptBackgroundTrailsFadeFromRenderToRender) {
  load(0, "keep_bg,1");
  load(0, "erase,0");
  load(0, "levels,240");
  load(0, "bar_cnt,1");
  engine_now = 0;
  render(0);
  size_t first = count_not(0);
  // The render's own frame starts as a sentinel, but the kept frame brings
  // back the previous picture first.
  engine_now = 1500;
  render(0);
  EXPECT_GT(count_not(0), first);
  ASSERT_NE(slot_keep_frame(0), nullptr);
  EXPECT_EQ(memcmp(slot_keep_frame(0), output(), static_cast<size_t>(frame_width) * frame_height * 4), 0);
  // Another slot keeps its own background.
  EXPECT_NE(slot_keep_frame(1), slot_keep_frame(0));
}

}  // namespace
