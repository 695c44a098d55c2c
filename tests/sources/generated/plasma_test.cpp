// Plasma: the windows' margins, the gradient, the table builder, parameter
// lines, and the mended frames wider than the tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sources/generated/plasma.h"
#include "sources/generated/generated_fixture.h"

namespace {

// Exercises the plasma source both through its helper functions and through the fixture's load,
// save and render calls. The fixture starts the source and gives slot 0 its defaults before a test
// runs, so tests begin from the start-up tables and a black to white ramp. Two tables of wave sums
// are read through drifting windows, and the sum of two entries picks a colour from a 257-entry
// gradient. The tables are shared by the slots while parameters belong to one slot, so a test that
// rebuilds a table must restore it.
class Plasma : public GeneratedSource {
 protected:
  void SetUp() override {
    GeneratedSource::SetUp();
    use(plasma_dispatch);
    ASSERT_TRUE(start());
    defaults(0);
  }
  plasma_params& p() { return block<plasma_params>(0); }
};

TEST_F(Plasma, WindowsDriftInsideTheirMargins) {
  struct row {
    int w, h;
    int32_t x_lo, x_hi, y_lo, y_hi;
  };
  // The expected offsets run from half the margin to the full margin, where the margin is 1920
  // minus the frame side: height 1080 leaves 840, hence 420 to 840.
  const row rows[] = {
      {1920, 1080, 0, 0, 420, 840},
      {640, 480, 640, 1280, 720, 1440},
      // Wider than the tables: no margin, the windows start at 0.
      {2000, 1200, 0, 0, 360, 720},
      {2500, 2500, 0, 0, 0, 0},
  };
  for (const row& r : rows) {
    // Only the size matters here: no frames are made for it.
    frame_width = r.w;
    frame_height = r.h;
    int32_t x_min = 1 << 30, x_max = -1, y_min = 1 << 30, y_max = -1;
    for (int32_t t = 0; t < 20000; t += 13) {
      plasma_windows o = plasma_window_offsets(p(), t);
      for (int32_t x : {o.ox1, o.ox2}) x_min = std::min(x_min, x), x_max = std::max(x_max, x);
      for (int32_t y : {o.oy1, o.oy2}) y_min = std::min(y_min, y), y_max = std::max(y_max, y);
    }
    EXPECT_GE(x_min, r.x_lo) << r.w;
    EXPECT_LE(x_max, r.x_hi) << r.w;
    EXPECT_GE(y_min, r.y_lo) << r.h;
    EXPECT_LE(y_max, r.y_hi) << r.h;
    // The swing covers most of its range.
    EXPECT_LE(y_min, r.y_lo + (r.y_hi - r.y_lo) / 50 + 1) << r.h;
    // The slack is a fiftieth of the range plus one: for 420 to 840 that is 9, so the lowest
    // offset must reach 429 and the highest 831.
    EXPECT_GE(y_max, r.y_hi - (r.y_hi - r.y_lo) / 50 - 1) << r.h;
  }
}

TEST_F(Plasma, GradientRunsFromColourOneTowardsColourTwo) {
  uint32_t g[257];
  plasma_gradient(p(), g);  // black to white
  EXPECT_EQ(g[0], 0u);
  EXPECT_EQ(g[1], 0u);
  // Entry i is the start plus i/256 of the difference, rounded down: 128 * 255 / 256 is 127.5,
  // giving 0x7F, and entry 255 stops at 254, just short of white.
  EXPECT_EQ(g[128], 0x007F7F7Fu);
  EXPECT_EQ(g[255], 0x00FEFEFEu);
  EXPECT_EQ(g[256], g[255]) << "a sum of 256 reads the last entry";
  plasma_params q = p();
  q.colour1[0] = 10, q.colour1[1] = 20, q.colour1[2] = 30;  // blue, green, red
  q.colour2[0] = 10, q.colour2[1] = 20, q.colour2[2] = 30;
  plasma_gradient(q, g);
  for (int i = 0; i < 257; ++i) ASSERT_EQ(g[i], 0x001E140Au);
  // Falling channels round toward minus infinity.
  q.colour1[2] = 255, q.colour2[2] = 0;
  plasma_gradient(q, g);
  // Red falls by 255/256 at entry 1; rounding down makes that a whole step, 254, where truncation
  // would leave 255.
  EXPECT_EQ((g[1] >> 16) & 255, 254u);
  EXPECT_EQ((g[255] >> 16) & 255, 0u);
}

TEST_F(Plasma, TableBuildMatchesTheWaveSum) {
  std::vector<uint8_t> table(static_cast<size_t>(PLASMA_SIZE) * PLASMA_SIZE);
  const float s1x = 1.5707964f, s2x = 3.1415927f, s1y = 0.7853982f, s2y = 4.712389f;
  const float p1x = 0.016f, p2x = 0.01f, p1y = 0.0013f, p2y = 0.015f;
  plasma_table_build(table.data(), s1x, s2x, s1y, s2y, p1x, p2x, p1y, p2y);
  for (int r : {0, 1, 777, 1919})
    for (int c : {0, 5, 1000, 1919}) {
      // The phases are summed step by step in float, since multiplying by c or r would round
      // differently and could break the exact byte comparison.
      float x1 = s1x, x2 = s2x, y1 = s1y, y2 = s2y;
      for (int i = 0; i < c; ++i) x1 += p1x, x2 += p2x;
      for (int i = 0; i < r; ++i) y1 += p1y, y2 += p2y;
      double v = 64.0 + 16 * std::sin(double(x1)) + 16 * std::sin(double(x2)) + 16 * double(sinf(y1)) +
                 16 * double(sinf(y2));
      EXPECT_EQ(table[size_t(r) * PLASMA_SIZE + c], uint8_t(int(v))) << r << "," << c;
    }
  // Four sines of amplitude 16 around 64 stay within 0 to 128, so two table entries add up to at
  // most 256, the gradient's last index.
  for (uint8_t v : table) ASSERT_LE(v, 128);
}

TEST_F(Plasma, LinesLoadUnclampedAndSaveWithSixDecimals) {
  load(0, "plasma1_tx,100");
  load(0, "plasma2_p1y,0.5xyz");
  load(0, "plasma1_s1x,abc");
  load(0, "colour1,9");
  load(0, "plasma1_tx_more,5");
  // Still 100: the longer name plasma1_tx_more must not match as a prefix.
  EXPECT_EQ(p().plasma1_tx, 100);
  EXPECT_FLOAT_EQ(p().plasma2_p1y, 0.5f);
  EXPECT_EQ(p().plasma1_s1x, 0.0f);
  EXPECT_EQ(p().colour1[0], 0);
  defaults(1);
  std::vector<std::string> lines = save(1);
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[0], "plasma1_s1x,1.570796");
  EXPECT_EQ(lines[14], "plasma2_p1y,0.000230");
  EXPECT_EQ(lines[16], "plasma1_tx,3000");
  EXPECT_EQ(lines[19], "plasma2_ty,5000");
}

TEST_F(Plasma, RebuildRequestsWaitForARenderAndServeEverySlot) {
  // Engine time stays at 500 throughout, so a changed hash can only come from the table, not from
  // drifting windows.
  engine_now = 500;
  render(0);
  uint64_t before = hash();
  plasma_rebuild_request(0);
  EXPECT_EQ(plasma_static.rebuild1, 1);
  defaults(1);  // the request travels with the edit block into the slot
  EXPECT_EQ(block<plasma_params>(1).rebuild1, 1);
  render(0);
  EXPECT_EQ(hash(), before) << "slot 0 holds no request";
  render(1);
  EXPECT_EQ(block<plasma_params>(1).rebuild1, 0);
  render(0);
  EXPECT_NE(hash(), before) << "the rebuilt table serves slot 0 too";
  // Rendering cleared the flag in slot 1's block; clearing it in the edit block too keeps later
  // defaults from carrying the request into a slot.
  plasma_static.rebuild1 = 0;
  // Put the start-up shape back for the other tests of this process.
  ASSERT_TRUE(start());
}

TEST_F(Plasma, WideFramesZeroPeriodsAndUniformColours) {
  for (auto size : {std::pair{2000, 40}, std::pair{33, 2100}, std::pair{1, 1}, std::pair{1921, 3}}) {
    frame_size(size.first, size.second);
    defaults(0);
    load(0, "plasma1_tx,0");
    load(0, "plasma2_ty,-5");
    engine_now = 1234;
    render(0);
    EXPECT_TRUE(guard_intact()) << size.first;
    // The default ramp is grey, with equal channels, so no plasma pixel can be mistaken for the
    // sentinel.
    EXPECT_EQ(count_not(SENTINEL), static_cast<size_t>(frame_width) * frame_height) << "every pixel written";
  }
  frame_size(64, 48);
  defaults(0);
  // With both end colours equal the whole gradient is one colour, so the result does not depend on
  // the tables or the time.
  p().colour1[0] = p().colour2[0] = 5;
  p().colour1[1] = p().colour2[1] = 6;
  p().colour1[2] = p().colour2[2] = 7;
  render(0);
  EXPECT_TRUE(all_words(0x00070605u));
}

}  // namespace
