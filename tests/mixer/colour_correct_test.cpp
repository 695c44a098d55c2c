/*
 * Runs colour_correct over a grey ramp in the work frame and compares what lands in the output
 * frame with expected levels, the brightness curves or the hue palette. The fixture owns both
 * frames as vectors and points the engine's global frame pointers at them. In the first 256 pixels
 * the index equals the input level, so a test changes mixer_state, calls colour_correct and reads
 * the result for level v at pixel v. Settings persist in the global mixer_state, so mixer_reset
 * separates one group of settings from the next. Two last tests check the palette and the curves
 * by themselves.
 */
#include "mixer/colour_correct.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/engine_test_support.h"
#include "mixer/mixer_setup.h"

namespace {

// Blue sits in the low byte and red in bits 16 to 23. The arguments are not masked, so each must
// lie in 0..255 or it spills into the neighbouring channel.
uint32_t bgr(int r, int g, int b, int a = 0) {
  return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
         static_cast<uint32_t>(a) << 24;
}
int red(uint32_t p) { return (p >> 16) & 255; }
int green(uint32_t p) { return (p >> 8) & 255; }
int blue(uint32_t p) { return p & 255; }

// frame_out starts with a colour no grey input maps to, 0x5A in its fourth byte.
constexpr uint32_t UNTOUCHED = 0x5A123456u;

// Frames of the given size with a level ramp on every channel of the work
// frame; frame_out starts UNTOUCHED.
class ColourCorrect : public testing::Test {
 protected:
  // make comes last, so the frame size and pointers the tests work with are the ones it sets.
  void SetUp() override {
    engine_test_reset(256, 3);
    mixer_reset();
    make(256, 3);
  }
  // Both vectors hold one row more than frame_height tells the code under test, so a write past
  // the frame lands in owned memory where a test can see it. The ramp repeats every 256 pixels.
  // Assigning may move the vectors' storage, so the global pointers are set again after it.
  void make(int w, int h) {
    frame_width = w;
    frame_height = h;
    work.assign(static_cast<size_t>(w) * (h + 1), 0);
    out.assign(work.size(), UNTOUCHED);
    for (size_t i = 0; i < work.size(); ++i) {
      int v = static_cast<int>(i % 256);
      work[i] = bgr(v, v, v, 7);
    }
    frame_work = work.data();
    frame_out = out.data();
  }
  // The vectors die with the fixture, so the global pointers must not outlive them.
  void TearDown() override {
    frame_work = frame_out = nullptr;
    mixer_reset();
  }
  // Output level of red, green, blue for input level v (all three channels v).
  uint32_t at(int v) { return out[v]; }
  std::vector<uint32_t> work, out;
};

TEST_F(ColourCorrect, AfterResetItCopiesColourAndKeepsTheFourthBytes) {
  colour_correct();
  for (int v = 0; v < 256; ++v) EXPECT_EQ(at(v), bgr(v, v, v, 0x5A)) << v;
}

// Each row gives four settings, one input level and the three expected output levels. Contrast 127
// maps everything up to 127 to 0 and stretches the rest: 191, half way from 127 to 255, gives 127.
// Colorize 64 with red leaves red at 200 and takes 200 * 64 / 127 = 100 from green and blue, which
// gives 100.
TEST_F(ColourCorrect, TablesAsTheSettingsSay) {
  struct level_case {
    const char* what;
    int contrast, brightness, colorize, colour;
    int in, r, g, b;
  };
  const level_case cases[] = {
      {"brightness 63 neutral", 0, 63, 0, 0, 100, 100, 100, 100},
      {"brightness 64 neutral", 0, 64, 0, 0, 77, 77, 77, 77},
      {"brightness 127 is the up curve", 0, 127, 0, 0, 100, 164, 164, 164},
      {"brightness 0 is the down curve", 0, 0, 0, 0, 100, 20, 20, 20},
      {"brightness 0 at 52", 0, 0, 0, 0, 52, 0, 0, 0},
      {"contrast 127 under the point", 0 + 127, 64, 0, 0, 127, 0, 0, 0},
      {"contrast 127 at 128", 127, 64, 0, 0, 128, 1, 1, 1},
      {"contrast 127 at 191", 127, 64, 0, 0, 191, 127, 127, 127},
      {"contrast 127 at 254", 127, 64, 0, 0, 254, 253, 253, 253},
      {"contrast 127 at 255", 127, 64, 0, 0, 255, 255, 255, 255},
      {"colorize red full", 0, 64, 127, 0, 200, 200, 0, 0},
      {"colorize yellow full", 0, 64, 127, 41, 200, 200, 200, 0},
      {"colorize half red", 0, 64, 64, 0, 200, 200, 200 - 200 * 64 / 127, 200 - 200 * 64 / 127},
  };
  for (const level_case& c : cases) {
    // Without the reset a setting from the row before would still be in force.
    mixer_reset();
    mixer_state.contrast = c.contrast;
    mixer_state.brightness = c.brightness;
    mixer_state.colorize = c.colorize;
    mixer_state.colorize_color = c.colour;
    colour_correct();
    uint32_t p = at(c.in);
    EXPECT_EQ(red(p), c.r) << c.what;
    EXPECT_EQ(green(p), c.g) << c.what;
    EXPECT_EQ(blue(p), c.b) << c.what;
    // out is not refilled between rows, so this also shows the fourth byte surviving repeated
    // calls.
    EXPECT_EQ(p >> 24, 0x5Au) << c.what;
  }
  // Both curves in full.
  mixer_reset();
  // The ramp reaches every index, so one call checks a whole curve: the up curve through red, the
  // down curve through blue.
  mixer_state.brightness = 127;
  colour_correct();
  for (int v = 0; v < 256; ++v) ASSERT_EQ(red(at(v)), bright_up_curve[v]) << v;
  mixer_state.brightness = 0;
  colour_correct();
  for (int v = 0; v < 256; ++v) ASSERT_EQ(blue(at(v)), bright_down_curve[v]) << v;
}

// The expected rows fit a single step of 255, not a full modulo: 250 + 10 = 260 gives 5, 0 - 1
// gives 254 and 255 + 255 = 510 gives 255, while -256 ends at row 0.
TEST_F(ColourCorrect, GeneratedColourRowWrapsWithAPeriodOf255) {
  struct {
    int colour, out_x, row;
  } const cases[] = {{250, 10, 5}, {0, -1, 254}, {100, 300, 145}, {255, 255, 255}, {0, -256, 0}, {255, 0, 255}};
  for (const auto& c : cases) {
    mixer_reset();
    mixer_state.colorize = 127;
    mixer_state.colorize_color = c.colour;
    mixer_state.colorize_color_gen = 1;
    mixer_state.master_gen.out_x = c.out_x;
    colour_correct();
    const uint8_t* rgb = hue_palette[c.row];
    // At full colorize a white input comes out as the palette colour itself, so level 255 shows
    // which row was used.
    uint32_t p = at(255);
    EXPECT_EQ(red(p), rgb[0]) << c.colour << "+" << c.out_x;
    EXPECT_EQ(green(p), rgb[1]) << c.colour << "+" << c.out_x;
    EXPECT_EQ(blue(p), rgb[2]) << c.colour << "+" << c.out_x;
  }
  // The generator moves only the settings whose flag is set, clamped.
  mixer_reset();
  // The result 164 at level 100 is the same as with brightness set to 127. With the flag cleared
  // the generator output of 100 is still there, but the level stays 100.
  mixer_state.master_gen.out_x = 100;
  mixer_state.brightness_gen = 1;
  colour_correct();
  EXPECT_EQ(red(at(100)), 164);
  mixer_state.brightness_gen = 0;
  colour_correct();
  EXPECT_EQ(red(at(100)), 100);
}

// Outside the band the key fades over 15 levels on either side with weight (17 - d) / 17 at
// distance d. One level out gives 255 * 16 / 17 = 240, fifteen out gives 255 * 2 / 17 = 30, and
// sixteen out gives nothing. key_level_clear makes the unkeyed background black, so the red values
// are the key's share alone.
TEST_F(ColourCorrect, KeyBandWithSoftEdges) {
  mixer_state.key_down = 100;
  mixer_state.key_up = 120;
  mixer_state.key_color = 0;  // red
  mixer_state.key_level_clear = 1;
  colour_correct();
  struct {
    int level, r;
  } const reds[] = {{100, 255}, {110, 255}, {120, 255}, {99, 240}, {121, 240}, {85, 30},
                    {135, 30},  {84, 0},    {136, 0},   {0, 0},    {255, 0}};
  for (const auto& c : reds) {
    EXPECT_EQ(red(at(c.level)), c.r) << c.level;
    EXPECT_EQ(green(at(c.level)), 0) << c.level;
    EXPECT_EQ(blue(at(c.level)), 0) << c.level;
  }
  // The whole range keys every channel of every pixel.
  mixer_reset();
  mixer_state.key_down = 0;
  mixer_state.key_up = 255;
  mixer_state.key_color = 41;
  colour_correct();
  for (int v = 0; v < 256; ++v) ASSERT_EQ(at(v) & 0xFFFFFF, bgr(255, 255, 0)) << v;
  // An empty band keys nothing.
  mixer_reset();
  // Equal ends count as no band, so even level 100 itself is not keyed.
  mixer_state.key_down = mixer_state.key_up = 100;
  mixer_state.key_color = 0;
  colour_correct();
  EXPECT_EQ(at(100), bgr(100, 100, 100, 0x5A));
  // Ends: level 0 and 255 never take part in an edge.
  mixer_reset();
  // Levels 1 and 254 lie one step outside the band and take 16/17 of the key: red at 1 becomes 1 +
  // 239 = 240, blue at 254 becomes 254 - 239 = 15. Levels 0 and 255 are only two steps out, yet
  // they keep their value.
  mixer_state.key_down = 2;
  mixer_state.key_up = 253;
  mixer_state.key_color = 0;
  colour_correct();
  EXPECT_EQ(blue(at(1)), 1 + (0 - 1) * 16 / 17);
  EXPECT_EQ(red(at(1)), 1 + (255 - 1) * 16 / 17);
  EXPECT_EQ(at(0), bgr(0, 0, 0, 0x5A));
  EXPECT_EQ(red(at(254)), 254 + (255 - 254) * 16 / 17);
  EXPECT_EQ(blue(at(254)), 254 - 254 * 16 / 17);
  EXPECT_EQ(at(255), bgr(255, 255, 255, 0x5A));
  // Level clear without a band: black colour output, fourth bytes kept.
  mixer_reset();
  mixer_state.key_level_clear = 1;
  colour_correct();
  for (int v = 0; v < 256; ++v) ASSERT_EQ(at(v), 0x5A000000u) << v;
}

// Grey is the mean of the channels, (10 + 20 + 33) / 3 = 21, and unlike the colour path it writes
// 0 to the fourth byte.
TEST_F(ColourCorrect, GreyOutput) {
  mixer_state.gray = 1;
  mixer_state.key_level_clear = 1;  // grey ignores the key and the clear
  mixer_state.key_down = 0;
  mixer_state.key_up = 255;
  work[0] = bgr(10, 20, 33, 9);
  colour_correct();
  EXPECT_EQ(out[0], bgr(21, 21, 21, 0));
  EXPECT_EQ(out[200], bgr(200, 200, 200, 0));
  mixer_reset();
  mixer_state.gray = 1;
  mixer_state.brightness = 127;
  colour_correct();
  // The curve takes 100 to 164 and then 164 to 239.
  EXPECT_EQ(out[100], bgr(239, 239, 239, 0)) << "the brightening curve twice";
  mixer_reset();
  mixer_state.gray = 1;
  mixer_state.colorize = 127;
  mixer_state.colorize_color = 0;
  colour_correct();
  // Full red gives black here, so the grey is not the mean of the tinted channels, which for level
  // 200 would be 66.
  for (int v = 0; v < 256; ++v) ASSERT_EQ(out[v], 0u) << v;
}

TEST_F(ColourCorrect, OddWidthConvertsEveryPixel) {
  for (int gray = 0; gray < 2; ++gray) {
    // 641 * 3 = 1923 is an odd pixel count, so a pass that handles pixels in pairs must still
    // reach the last one.
    make(641, 3);
    mixer_reset();
    mixer_state.gray = gray;
    mixer_state.brightness = 127;
    colour_correct();
    int64_t count = 641 * 3;
    // Grey input gives three equal colour bytes under these settings and UNTOUCHED has three
    // different ones, so a written pixel can't be mistaken for an unwritten one.
    for (int64_t i = 0; i < count; ++i) ASSERT_NE(out[i], UNTOUCHED) << i << " gray " << gray;
    EXPECT_EQ(out[count], UNTOUCHED) << "the spare row is not written";
    uint32_t last = out[count - 1];
    // The last index is 1922, and 1922 % 256 = 130 is its input level.
    int v = static_cast<int>((count - 1) % 256);
    EXPECT_EQ(red(last), gray ? bright_up_curve[bright_up_curve[v]] : bright_up_curve[v]) << "gray " << gray;
  }
}

// Every setting at its extremes and between, over odd and tiny frames with
// random pixels: each output pixel is the three channel tables read at its
// input bytes with frame_out's fourth byte kept, as one read per channel gives.
TEST_F(ColourCorrect, ThePixelPassGivesTheBytesOfOneTableReadPerChannel) {
  struct settings_case {
    int contrast, brightness, colorize, colour, key_down, key_up, key_colour, clear;
  };
  const settings_case settings[] = {
      {0, 64, 0, 0, 0, 0, 0, 0},       {0, 80, 0, 0, 0, 0, 0, 0},        {0, 0, 0, 0, 0, 0, 0, 0},
      {0, 127, 0, 0, 0, 0, 0, 0},      {127, 64, 0, 0, 0, 0, 0, 0},      {127, 127, 127, 255, 0, 0, 0, 0},
      {20, 100, 60, 150, 0, 0, 0, 0},  {0, 64, 127, 41, 0, 0, 0, 0},     {1, 63, 1, 1, 0, 0, 0, 0},
      {0, 64, 0, 0, 100, 120, 0, 1},   {0, 64, 0, 0, 0, 255, 41, 0},     {30, 10, 90, 200, 2, 253, 130, 0},
      {0, 64, 0, 0, 0, 0, 0, 1},
  };
  struct size_case { int w, h; };
  const size_case sizes[] = {{1, 1}, {2, 1}, {3, 1}, {5, 1}, {7, 3}, {33, 17}};
  uint32_t seed = 12345;
  for (const settings_case& c : settings) {
    for (const size_case& sz : sizes) {
      mixer_reset();
      mixer_state.contrast = c.contrast;
      mixer_state.brightness = c.brightness;
      mixer_state.colorize = c.colorize;
      mixer_state.colorize_color = c.colour;
      mixer_state.key_down = c.key_down;
      mixer_state.key_up = c.key_up;
      mixer_state.key_color = c.key_colour;
      mixer_state.key_level_clear = c.clear;
      make(sz.w, sz.h);
      for (size_t i = 0; i < work.size(); ++i) {
        // The seed runs on from case to case, so the pixels differ between cases but are the same
        // in every test run.
        seed = seed * 1664525u + 1013904223u;
        work[i] = seed;
        out[i] = seed * 2654435761u;
      }
      const size_t n = static_cast<size_t>(sz.w) * sz.h;
      // Fixed pixels make sure that both ends of each table are read, whatever the random values
      // are.
      work[0] = 0xFFFFFFFFu;
      if (n > 1) work[1] = 0;
      std::vector<uint32_t> before(out);
      colour_correct();
      // The copy includes the spare row, so comparing whole vectors also fails if anything past
      // the frame is written.
      std::vector<uint32_t> want(before);
      for (size_t i = 0; i < n; ++i) {
        // channel_lut holds blue at 0, green at 256 and red at 512, so pixel 0x00102030 reads
        // entries 48, 288 and 528. The tables are read after the call that filled them, so this
        // checks the pixel pass and not the table contents.
        const uint32_t p = work[i];
        want[i] = (before[i] & 0xFF000000u) | uint32_t(channel_lut[p & 255]) |
                  uint32_t(channel_lut[256 + ((p >> 8) & 255)]) << 8 | uint32_t(channel_lut[512 + ((p >> 16) & 255)]) << 16;
      }
      ASSERT_EQ(out, want) << "contrast " << c.contrast << " brightness " << c.brightness << " colorize "
                           << c.colorize << "/" << c.colour << " key " << c.key_down << ".." << c.key_up
                           << " clear " << c.clear << ", " << sz.w << "x" << sz.h;
    }
  }
}

// Neighbouring sample rows show where the wheel turns: between 84 and 85 red ends at 1 and blue
// starts at 1, so no row is pure green. The same holds for cyan at 130 and 131 and for blue at 171
// and 172.
TEST(HuePalette, SampleRowsAndTheWheel) {
  struct {
    int row, r, g, b;
  } const rows[] = {{0, 255, 0, 0},     {41, 255, 255, 0}, {84, 1, 255, 0},  {85, 0, 255, 1},
                    {130, 0, 255, 254}, {131, 0, 253, 255}, {171, 0, 1, 255}, {172, 2, 0, 255},
                    {217, 253, 0, 255}, {218, 255, 0, 254}, {255, 255, 0, 4}, {128, 0, 255, 247}};
  for (const auto& c : rows) {
    EXPECT_EQ(hue_palette[c.row][0], c.r) << c.row;
    EXPECT_EQ(hue_palette[c.row][1], c.g) << c.row;
    EXPECT_EQ(hue_palette[c.row][2], c.b) << c.row;
  }
  // Every row is at full strength: one channel 255, one 0 (row 0 has two 0s).
  for (int i = 0; i < 256; ++i) {
    int hi = 0, lo = 0;
    for (int c = 0; c < 3; ++c) {
      hi += hue_palette[i][c] == 255;
      lo += hue_palette[i][c] == 0;
    }
    // At least one, because mixed colours such as yellow in row 41 have two channels at 255.
    EXPECT_GE(hi, 1) << i;
    EXPECT_GE(lo, 1) << i;
  }
}

// The up curve never darkens a level and the down curve never brightens one. The up curve is flat
// at 255 from 241 on, the down curve flat at 0 up to 52.
TEST(BrightnessCurves, BoundsTheirIndexes) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_GE(bright_up_curve[i], i) << i;
    EXPECT_LE(bright_down_curve[i], i) << i;
  }
  EXPECT_EQ(bright_up_curve[0], 0);
  for (int i = 241; i < 256; ++i) EXPECT_EQ(bright_up_curve[i], 255) << i;
  for (int i = 0; i <= 52; ++i) EXPECT_EQ(bright_down_curve[i], 0) << i;
  EXPECT_EQ(bright_down_curve[255], 255);
  EXPECT_EQ(bright_down_curve[100], 20);
  EXPECT_EQ(bright_up_curve[40], 57);
}

}  // namespace
