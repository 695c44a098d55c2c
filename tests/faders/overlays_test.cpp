#include "faders/overlays.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/crand.h"
#include "engine/engine_clock.h"
#include "draw/draw_fixture.h"

namespace {

class OverlayTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    set_size(64, 48);
    reset_rows();
  }
  void TearDown() override {
    reset_rows();
    overlay_text_draw = saved_text_;
    DrawTest::TearDown();
  }
  static void reset_rows() {
    for (int i = 0; i < OVERLAY_COUNT; i++) overlay_fx_table[i].active = 0;
    overlay_active_count = 0;
    overlay_pic_picture = nullptr;
  }
  const overlay_fx& row(const char* name) { return overlay_fx_table[overlay_index(name)]; }
  overlay_text_fn saved_text_ = overlay_text_draw;
};

TEST_F(OverlayTest, LevelsRiseHoldAndFall) {
  ASSERT_EQ(overlay_start("flash", 1000, 2000, 1000, 0, 100, "0"), 1);
  const overlay_fx& f = row("flash");
  EXPECT_EQ(f.total_ms, 4000);
  EXPECT_EQ(f.start_ms, -1);
  const int32_t cases[][2] = {{0, 0}, {500, 1023}, {1000, 2047}, {2999, 2047}, {3500, 1024}, {4000, -1}};
  for (const auto& c : cases) EXPECT_EQ(overlay_level_at(f, c[0]), c[1]) << "t " << c[0];

  ASSERT_EQ(overlay_start("fade", 2000, 0, 0, 100, 0, ""), 1);
  EXPECT_EQ(overlay_level_at(row("fade"), 0), 2047);
  EXPECT_EQ(overlay_level_at(row("fade"), 1999), 2);
  EXPECT_EQ(overlay_level_at(row("fade"), 2000), -1);
  overlay_control("end", "fade");
  ASSERT_EQ(overlay_start("fade", 0, 0, 2000, 100, 0, ""), 1);
  EXPECT_EQ(overlay_level_at(row("fade"), 0), 0);
  EXPECT_EQ(overlay_level_at(row("fade"), 1000), 1023);
  // An engine clock set back never divides by a zero fade-in.
  EXPECT_EQ(overlay_level_at(row("fade"), -50), 2047);
}

TEST_F(OverlayTest, StartsAndControlWordsKeepTheCount) {
  EXPECT_EQ(overlay_start("flash", 500, 2000, 500, 0, 100, "0"), 1);
  EXPECT_EQ(overlay_start("flash", 1, 1, 1, 0, 100, "0"), 0);  // already active
  EXPECT_EQ(row("flash").total_ms, 3000);
  EXPECT_EQ(overlay_active_count, 1);
  EXPECT_EQ(overlay_start("strobe", 1, 1, 1, 0, 100, ""), 0);
  EXPECT_EQ(overlay_control("off", "fade"), 0);  // inactive row
  EXPECT_EQ(overlay_control("off", "flash"), 1);
  EXPECT_EQ(row("flash").visible, 0);
  EXPECT_EQ(overlay_control("on", "flash"), 1);
  EXPECT_EQ(row("flash").visible, 1);
  EXPECT_EQ(overlay_control("end", "flash"), 1);
  EXPECT_EQ(overlay_active_count, 0);
  EXPECT_EQ(overlay_control("end", "flash"), 0);
  EXPECT_EQ(overlay_active_count, 0);
  EXPECT_EQ(overlay_start("flash", 0, 0, 0, 0, 100, ""), 1);
  EXPECT_EQ(overlay_active_count, 1);
  // Times and levels are held in their ranges.
  overlay_start("fade", -5, 20000000, 7, -1, 300, "");
  EXPECT_EQ(row("fade").fade_in_ms, 0);
  EXPECT_EQ(row("fade").hold_ms, OVERLAY_TIME_MAX);
  EXPECT_EQ(row("fade").level_start, 0);
  EXPECT_EQ(row("fade").level_peak, 100);
}

TEST_F(OverlayTest, FadeAndFlashRenders) {
  frame_buffer f(64, 48, 0x80808080u);
  overlay_fade_render(f.data(), nullptr, 0, 0);
  EXPECT_EQ(f.at(1, 1), 0u);
  frame_buffer g(64, 48, 0x80808080u);
  overlay_flash_render(g.data(), nullptr, 1023, 0);  // grey 127
  EXPECT_EQ(g.at(1, 1), 0x80FFFFFFu);
  overlay_fade_render(g.data(), nullptr, 2047, 0);  // x 255 / 256, fourth byte 0
  EXPECT_EQ(g.at(1, 1), 0x00FEFEFEu);
}

TEST_F(OverlayTest, SetupTexts) {
  EXPECT_EQ(overlay_rgb_split_setup("rnd"), 32);
  EXPECT_EQ(overlay_rgb_split_setup("33"), 33);
  EXPECT_EQ(overlay_pic_setup("logo+col:ff8000"), 0xff8000);
  EXPECT_EQ(overlay_pic_picture, nullptr);
  EXPECT_EQ(overlay_pic_setup("logo+col:zz"), 0);
  EXPECT_EQ(overlay_pic_setup("+col:ff"), 0);  // the whole text is the name
  EXPECT_EQ(overlay_position_setup("100-200"), 100 + 200 * 1024);
  EXPECT_EQ(overlay_position_setup("5000-7"), 1023 + 7 * 1024);  // X never spills into Y
  EXPECT_EQ(overlay_position_setup(""), 0);
  EXPECT_EQ(overlay_fft_osci_setup("100-200-line-circ"), 100 + 200 * 1024 + (1 << 24) + (1 << 25));
  EXPECT_EQ(overlay_fft_osci_setup("100-200"), 100 + 200 * 1024);
  EXPECT_EQ(overlay_fft_osci_setup("1-2- circ -dots"), 1 + 2 * 1024 + (1 << 25));
}

TEST_F(OverlayTest, RgbSplitMovesTwoChannels) {
  set_size(600, 4);
  frame_buffer f(600, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 600; x++) f.at(x, y) = 0x33000000u | uint32_t(x % 256) * 0x010101u;
  frame_buffer orig = f;
  overlay_rgb_split_render(f.data(), nullptr, 2047, 0);  // 255 pixels, blue left, red right
  for (int x = 0; x < 600 - 255; x++) EXPECT_EQ(f.at(x, 1) & 255, orig.at(x + 255, 1) & 255);
  for (int x = 255; x < 600; x++) EXPECT_EQ((f.at(x, 1) >> 16) & 255, (orig.at(x - 255, 1) >> 16) & 255);
  for (int x = 0; x < 600; x++) EXPECT_EQ(f.at(x, 2) & 0xFF00FF00u, orig.at(x, 2) & 0xFF00FF00u);
  // Mirrored strips: the half next to the moved content mirrors the edge.
  EXPECT_EQ(f.at(600 - 255, 0) & 255, orig.at(599, 0) & 255);
  EXPECT_EQ((f.at(254, 0) >> 16) & 255, (orig.at(0, 0) >> 16) & 255);
  // "rnd" at level 0 moves nothing; other modes draw nothing.
  frame_buffer g = orig;
  overlay_rgb_split_render(g.data(), nullptr, 0, 32);
  overlay_rgb_split_render(g.data(), nullptr, 2047, 3);
  EXPECT_EQ(g.pixels, orig.pixels);
  // A frame narrower than the shift keeps it below the width.
  set_size(100, 3);
  frame_buffer n(100, 3, 0x00102030u);
  overlay_rgb_split_render(n.data(), nullptr, 2047, 2);
  EXPECT_EQ(n.at(50, 1), 0x00102030u);
}

// The byte-at-a-time form the row copy replaced: each channel moved in place
// in its own order, then its strip mirrored byte by byte.
void rgb_split_by_bytes(uint32_t* frame, int32_t w, int32_t h, int32_t shift, int left, int right) {
  for (int32_t y = 0; y < h; y++) {
    uint8_t* row = reinterpret_cast<uint8_t*>(frame + static_cast<int64_t>(y) * w);
    for (int32_t x = 0; x < w - shift; x++) row[4 * x + left] = row[4 * (x + shift) + left];
    for (int32_t j = 0; j < shift; j++) row[4 * (w - shift + j) + left] = row[4 * (w - 1 - j) + left];
    for (int32_t x = w - 1; x >= shift; x--) row[4 * x + right] = row[4 * (x - shift) + right];
    for (int32_t j = 0; j < shift; j++) row[4 * (shift - 1 - j) + right] = row[4 * j + right];
  }
}

TEST_F(OverlayTest, RgbSplitMatchesTheByteForm) {
  // Shifts of one, odd and even, below and past half the width, and held
  // at the width minus one; rows of whole and partial blocks of four.
  struct size_case {
    int32_t w, h;
  };
  const size_case sizes[] = {{1, 1}, {2, 1}, {3, 2}, {5, 3}, {8, 2}, {17, 3}, {64, 4}, {301, 3}, {1000, 2}};
  const int32_t levels[] = {1, 9, 17, 24, 40, 300, 1500, 2047};
  static const int channels[3][2] = {{0, 2}, {0, 1}, {1, 2}};
  uint32_t seed = 1;
  for (auto [w, h] : sizes) {
    set_size(w, h);
    for (int32_t level : levels)
      for (int mode = 0; mode < 3; mode++) {
        frame_buffer f(w, h);
        for (uint32_t& v : f.pixels) v = (seed = seed * 1664525u + 1013904223u);
        std::vector<uint32_t> want = f.pixels;  // the spare row after the frame stays as it is
        int32_t shift = level * 255 / OVERLAY_LEVEL_MAX;
        if (shift > w - 1) shift = w - 1;
        if (shift > 0) rgb_split_by_bytes(want.data(), w, h, shift, channels[mode][0], channels[mode][1]);
        overlay_rgb_split_render(f.data(), nullptr, level, mode);
        EXPECT_EQ(f.pixels, want) << w << "x" << h << " level " << level << " mode " << mode;
      }
  }
}

TEST_F(OverlayTest, RgbSplitRandomShiftDrawsOneNumber) {
  set_size(600, 2);
  frame_buffer f(600, 2);
  csrand(5);
  crand();
  const int second = crand();
  csrand(5);
  overlay_rgb_split_render(f.data(), nullptr, 1500, 33);
  EXPECT_EQ(crand(), second);  // exactly one draw a frame
}

struct text_call {
  int32_t x, y;
  std::string text;
};
std::vector<text_call> text_calls;
void record_text(uint32_t*, int32_t x, int32_t y, const char* text) { text_calls.push_back({x, y, text}); }

TEST_F(OverlayTest, FftHexPrintsValuesInColumnsOf48) {
  overlay_text_draw = record_text;
  frame_buffer f(64, 48);
  text_calls.clear();
  overlay_fft_hex_render(f.data(), nullptr, 2047, 10 + 20 * 1024);
  ASSERT_EQ(text_calls.size(), 512u);
  EXPECT_EQ(text_calls[0].x, 10);
  EXPECT_EQ(text_calls[0].y, 20);
  EXPECT_EQ(text_calls[0].text, "0.0000000");
  EXPECT_EQ(text_calls[47].y, 20 + 47 * 8);
  EXPECT_EQ(text_calls[48].x, 10 + 128);
  EXPECT_EQ(text_calls[511].x, 10 + 10 * 128);  // 11 columns, the last of 32 lines
  EXPECT_EQ(text_calls[511].y, 20 + 31 * 8);
  text_calls.clear();
  overlay_fft_hex_render(f.data(), nullptr, 1000, 0);
  EXPECT_EQ(text_calls.size(), 250u);
  text_calls.clear();
  overlay_fft_hex_render(f.data(), nullptr, 0, 0);
  EXPECT_TRUE(text_calls.empty());
}

TEST_F(OverlayTest, SpectrumOverlaysOfASilentSpectrum) {
  set_size(1200, 100);
  for (int i = 0; i < FFT_VALUE_COUNT; i++) fft_values()[i] = 0;
  frame_buffer f(1200, 100);
  overlay_fft_osci_render(f.data(), nullptr, 2047, 0);  // bars at the centre
  EXPECT_GT(f.at(600, 50) & 255, 0u);
  EXPECT_GT(f.at(600 + 500, 50) & 255, 0u);
  EXPECT_EQ(f.at(600 + 520, 50) & 255, 0u);
  EXPECT_GT(f.at(600 - 1 - 500, 51) & 255, 0u);
  EXPECT_EQ(f.at(600, 30), 0u);
  frame_buffer g(1200, 100);
  overlay_fft_osci_render(g.data(), nullptr, 2047, overlay_fft_osci_setup("100-50-circ"));
  overlay_fft_osci_render(g.data(), nullptr, 2047, overlay_fft_osci_setup("100-50"));
  overlay_fft_lines_render(g.data(), nullptr, 2047, 0);
  overlay_fft_osci_render(g.data(), nullptr, 0, 0);
  EXPECT_EQ(g.count_not(0), 0);
}

// Huge spectrum values draw what their size says, held to the frame: bars
// of the whole height; a circle (an outline) wider than the frame shows
// nothing; an arm whose first step is huge lies wholly outside (that step is
// not drawn), one whose second step is huge runs from the centre out past
// the frame's edges; at level 1 the opacity is 0 and nothing shows. A
// circle of radius 50 shows that circles are drawn at all.
TEST_F(OverlayTest, HugeSpectrumValuesDrawAsTheirSizeSays) {
  // Blue ink of the pixels across a line through (x, y): along the row for
  // an upright line, else down the column.
  const auto ink_across = [](frame_buffer& f, int x, int y, bool upright) {
    int sum = 0;
    for (int d = -2; d <= 2; d++) sum += int(f.at(upright ? x + d : x, upright ? y : y + d) & 255);
    return sum;
  };
  enum overlay { OSCI, LINES };
  enum expect { NOTHING, BAR_EDGES, RING_50, RAYS };
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    overlay which;
    const char* setup;
    float value;
    int only;  // the one value set (the others 0), or -1 for all of them
    int32_t level;
    expect want;
  } cases[] = {
      {"bars of huge values", OSCI, "100-100-line", 3.0e38f, -1, 2047, BAR_EDGES},
      {"bars of huge negative values", OSCI, "100-100-line", -3.0e38f, -1, 2047, BAR_EDGES},
      {"bars of infinite values", OSCI, "100-100-line", inf, -1, 2047, BAR_EDGES},
      {"circles of radius 50", OSCI, "100-100-circ", 50.5f / 1000, -1, 2047, RING_50},
      {"circles of huge values", OSCI, "100-100-circ", 3.0e38f, -1, 2047, NOTHING},
      {"circles of infinite values", OSCI, "100-100-circ", inf, -1, 2047, NOTHING},
      {"circles of huge negative values", OSCI, "100-100-circ", -3.0e38f, -1, 2047, NOTHING},
      {"arms whose first step is huge", LINES, "", 3.0e38f, 0, 2047, NOTHING},
      {"arms whose second step is huge", LINES, "", 3.0e38f, 2, 2047, RAYS},
      {"arms whose second step is infinite", LINES, "", inf, 2, 2047, RAYS},
      {"bars and circles at level 1", OSCI, "100-100-line-circ", 3.0e38f, -1, 1, NOTHING},
      {"arms at level 1", LINES, "", -3.0e38f, -1, 1, NOTHING},
  };
  set_size(320, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < FFT_VALUE_COUNT; i++) fft_values()[i] = c.only < 0 || i == c.only ? c.value : 0.0f;
    frame_buffer f(320, 200);
    for (int x = 0; x < 320; x++) f.spare(x) = 0x5A5A5A5Au;
    if (c.which == OSCI)
      overlay_fft_osci_render(f.data(), nullptr, c.level, overlay_fft_osci_setup(c.setup));
    else
      overlay_fft_lines_render(f.data(), nullptr, c.level, overlay_position_setup(c.setup));
    switch (c.want) {
      case NOTHING: EXPECT_EQ(f.count_not(0), 0); break;
      case BAR_EDGES:
        // The innermost bars, right of the centre at column 100 and left of
        // it at 99, run from the top row to the last row a line reaches.
        for (int x : {99, 100})
          for (int y : {0, 50, 150, 198}) EXPECT_GT(f.at(x, y) & 255, 200u) << x << "," << y;
        break;
      case RING_50:
        for (int d : {-50, 50}) {
          EXPECT_GT(f.at(100 + d, 100) & 255, 0u) << d;
          EXPECT_GT(f.at(100, 100 + d) & 255, 0u) << d;
        }
        EXPECT_EQ(f.at(100, 100), 0u) << "an outline";
        break;
      case RAYS:
        // Arms at 0, pi/2, pi and 3 pi/2 from the centre (160, 100): down,
        // right, up and left, each out to the frame's edge; the ink of an
        // anti-aliased line summed across it, two pixels either side.
        for (const auto& p : {std::pair{160, 140}, std::pair{160, 198}, std::pair{160, 60}, std::pair{160, 1}})
          EXPECT_GT(ink_across(f, p.first, p.second, true), 200) << p.first << "," << p.second;
        for (const auto& p : {std::pair{200, 100}, std::pair{318, 100}, std::pair{120, 100}, std::pair{1, 100}})
          EXPECT_GT(ink_across(f, p.first, p.second, false), 200) << p.first << "," << p.second;
        break;
    }
    for (int x = 0; x < 320; x++) ASSERT_EQ(f.spare(x), 0x5A5A5A5Au) << "the row after the frame";
  }
  for (int i = 0; i < FFT_VALUE_COUNT; i++) fft_values()[i] = 0;
}

}  // namespace
