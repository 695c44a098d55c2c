// Strings: the string model, the history and the type and fade lines, the
// five straight strings at 1920 x 1080, and the hairy string's sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/engine_clock.h"
#include "sources/generated/strings.h"
#include "sources/generated/generated_fixture.h"

namespace {

class Strings : public GeneratedSource {
 protected:
  void SetUp() override {
    GeneratedSource::SetUp();
    use(strings_dispatch);
    start();
    for (float& v : fft_values_array) v = 0.0f;
  }
  void TearDown() override {
    for (float& v : fft_values_array) v = 0.0f;
    GeneratedSource::TearDown();
  }
  strings_params& p(int slot = 0) { return block<strings_params>(slot); }
};

TEST_F(Strings, ModelEndsAndHistoryBends) {
  std::vector<float> h(STRINGS_HISTORY, 0.0f);
  string_curve c{};
  strings_make(h.data(), -30.0f, -7.0f, 0.2f, STRING_VARIANT_A, &c);
  EXPECT_EQ(c.segments, 95.0f);
  EXPECT_FLOAT_EQ(c.control_points[0][0], -30.0f);
  EXPECT_FLOAT_EQ(c.control_points[0][1], -7.0f);
  EXPECT_FLOAT_EQ(c.control_points[0][2], 10.0f);
  // p(96) is the last point used: the midpoint of p(95) and p(96).
  EXPECT_FLOAT_EQ(c.control_points[190][2], (10.0f + 3 * 95 + 10.0f + 3 * 96) * 0.5f);
  string_curve b{};
  strings_make(h.data(), 100.0f, 0.0f, 0.3f, STRING_VARIANT_B, &b);
  EXPECT_FLOAT_EQ(b.control_points[0][0], 100.0f);
  EXPECT_FLOAT_EQ(b.control_points[0][1], -100.0f);
  EXPECT_FLOAT_EQ(b.control_points[0][2], 60.0f);
  // A value of 0.5 at entry 0 bends point 0 in x and y and point 1 in x only
  // (by 100 c = 20); a value of 1 bends nothing.
  h[0] = 0.5f;
  string_curve bent{};
  strings_make(h.data(), -30.0f, -7.0f, 0.2f, STRING_VARIANT_A, &bent);
  EXPECT_NEAR(bent.control_points[0][0], -10.0f, 1e-4f);
  EXPECT_NEAR(bent.control_points[0][1], 13.0f, 1e-4f);
  EXPECT_NEAR(bent.control_points[1][0], c.control_points[1][0] + 20.0f, 1e-4f);
  EXPECT_NEAR(bent.control_points[1][1], c.control_points[1][1], 1e-4f);
  h[0] = 1.0f;
  strings_make(h.data(), -30.0f, -7.0f, 0.2f, STRING_VARIANT_A, &bent);
  EXPECT_NEAR(bent.control_points[0][0], -30.0f, 1e-4f);
}

TEST_F(Strings, HistoryMovesByFourOrEightAndSmoothsTheSingleString) {
  defaults(0);
  fft_values_array[0] = 1.0f;
  fft_values_array[5] = 0.5f;
  render(0);  // type 0: five histories, unsmoothed
  EXPECT_EQ(p().spectrum_history[0][0], 1.0f);
  EXPECT_EQ(p().spectrum_history[1][1], 0.5f);
  render(0);
  EXPECT_EQ(p().spectrum_history[0][4], 1.0f);
  load(0, "type,1");
  render(0);  // single string: moved by 8, 0.3 new + 0.7 old
  EXPECT_EQ(p().spectrum_history[0][12], 1.0f);
  EXPECT_FLOAT_EQ(p().spectrum_history[0][0], 0.3f * 1.0f + 0.7f * 1.0f);
  EXPECT_EQ(p().spectrum_history[1][5], 0.5f) << "the other histories stay";
}

TEST_F(Strings, TypeAndFadeLines) {
  engine_now = 500;
  defaults(0);
  EXPECT_EQ(p().type_time, 500);
  struct row {
    const char* line;
    int32_t type, fade;
    bool restarts;
  };
  const row rows[] = {
      {"type,2", 2, 0, true},   {"fade,3", 2, 3, false},    {"type,0", 0, 3, true},  {" TYPE ,7", 7, 3, true},
      {"typex,1", 7, 3, false}, {"type,abc", 0, 3, true},   {"type", 0, 3, true},    {"fade,-1", 0, -1, false},
  };
  int32_t now = 600;
  for (const row& r : rows) {
    engine_now = now;
    int32_t before = p().type_time;
    load(0, r.line);
    EXPECT_EQ(p().type, r.type) << r.line;
    EXPECT_EQ(p().fade, r.fade) << r.line;
    EXPECT_EQ(p().type_time, r.restarts ? now : before) << r.line;
    now += 100;
  }
  EXPECT_TRUE(save(0).empty());
}

TEST_F(Strings, FiveStraightStringsRiseFromTheBottomEdge) {
  frame_size(1920, 1080);
  defaults(0);
  render(0);
  EXPECT_TRUE(guard_intact());
  // Bright runs on the bottom row, centred near the five entry points.
  std::vector<int> centres;
  int run_start = -1;
  for (int x = 0; x <= 1920; ++x) {
    bool lit = x < 1920 && (pixel(x, 1079) & 255) > 0;
    if (lit && run_start < 0) run_start = x;
    if (!lit && run_start >= 0) {
      centres.push_back((run_start + x - 1) / 2);
      run_start = -1;
    }
  }
  const int want[5] = {102, 531, 960, 1389, 1818};
  for (int w : want) {
    bool found = false;
    for (int c : centres) found = found || std::abs(c - w) <= 30;
    EXPECT_TRUE(found) << "no string near x = " << w;
  }
  // Nothing is drawn above the strings' far ends, 11 rows above the top.
  EXPECT_GT(count_not(0), 5000u);
}

TEST_F(Strings, HairsAppearBehindTheSweepOrGrow) {
  frame_size(640, 360);
  engine_now = 1000;
  defaults(0);
  load(0, "type,1");  // type_time 1000
  render(0);
  uint64_t first = hash();
  render(0);
  EXPECT_EQ(hash(), first) << "the same frame twice: the hair seed is reset";
  // 800 ms on, the sweep is past the frame and growing hairs are 5 long:
  // both modes draw the same hairs.
  engine_now = 1800;
  load(0, "fade,0");
  render(0);
  uint64_t swept = hash();
  load(0, "fade,1");
  render(0);
  EXPECT_EQ(hash(), swept);
  // Later the growing hairs are longer than the swept ones.
  engine_now = 2600;
  render(0);
  uint64_t grown = hash();
  load(0, "fade,0");
  render(0);
  EXPECT_NE(hash(), grown);
  EXPECT_TRUE(guard_intact());
}

// Every byte of full-size frames of each look, with the spectrum moving and
// the hairs swept or grown long (hundreds of long black slivers crossing one
// another and the white lines between them), one checksum of twelve frames.
TEST_F(Strings, FullSizeFramesMatchTheirChecksum) {
  frame_size(1920, 1080);
  struct {
    const char* lines[2];
    int32_t from;
    uint64_t want;
  } rows[] = {{{"type,0", "fade,0"}, 2000, 0xf72ef0ec3ed21b65ull},
              {{"type,1", "fade,0"}, 2000, 0xa238d8f883babd71ull},
              {{"type,1", "fade,1"}, 2000, 0x6f59df9d2f18d852ull},
              {{"type,1", "fade,1"}, 2800, 0xfdd5bc7b9ad171b7ull},
              {{"type,1", "fade,1"}, 9000, 0x8dba8622810ac7d4ull}};
  for (const auto& r : rows) {
    engine_now = 0;
    defaults(0);
    for (const char* l : r.lines) load(0, l);
    uint64_t h = 1469598103934665603ull;
    for (int k = 0; k < 12; ++k) {
      engine_now = r.from + 40 * k;
      for (int i = 0; i < 32; ++i) fft_values_array[i] = 0.05f + 0.4f / float(1 + i) + 0.01f * float((i * 7 + k) % 5);
      render(0);
      ASSERT_TRUE(guard_intact());
      h = (h ^ hash()) * 1099511628211ull;
    }
    EXPECT_EQ(h, r.want) << r.lines[0] << " " << r.lines[1] << " " << r.from << " 0x" << std::hex << h;
  }
}

TEST_F(Strings, EveryLookOnSmallAndOddFrames) {
  for (auto size : {std::pair{1, 1}, std::pair{7, 3}, std::pair{33, 17}}) {
    frame_size(size.first, size.second);
    defaults(0);
    for (const char* line : {"type,0", "type,1", "fade,1"}) {
      load(0, line);
      render(0);
      EXPECT_TRUE(guard_intact()) << size.first << " " << line;
    }
  }
}

}  // namespace
