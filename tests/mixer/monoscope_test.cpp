/*
 * Checks the monoscope picture: a card scaled to the frame, a square of noise at the top right and
 * a clock made of glyphs. The fixture replaces card, digit strip and clock with made-up ones whose
 * colours tell which part a pixel came from. A test calls frames to set the size and buffers, sets
 * clock_now, draws, and reads frame_out. The noise comes from the shared random generator, so
 * tests that compare it seed that first. The last test loads the real pictures from the built pack
 * instead.
 */
#include "mixer/monoscope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/crand.h"
#include "core/data_pack.h"
#include "engine/engine_test_support.h"
#include "core/frames.h"
#include "picture/colour_tables.h"

namespace {

// The text the drawing sees as the time; the six digits after the dash are hours, minutes and
// seconds. At most 13 characters fit beside the terminator, and longer text is cut.
std::string clock_now;
void fixed_clock(char* out) { snprintf(out, 14, "%s", clock_now.c_str()); }

// Red and blue are swapped between the halves and differ by 128, far more than near allows, so the
// two cannot be confused.
constexpr uint32_t LEFT = 0xFF2040A0u, RIGHT = 0xFFA04020u;

// The scaler's 4-bit weights may lose a step or two of each channel.
bool near(uint32_t a, uint32_t b) {
  // Compares the low three bytes and ignores the fourth, so 0x808080 can be given without one.
  for (int c = 0; c < 3; ++c) {
    int d = static_cast<int>((a >> (8 * c)) & 255) - static_cast<int>((b >> (8 * c)) & 255);
    if (d < -4 || d > 4) return false;
  }
  return true;
}

// The vectors own the frame and scratch memory while the globals merely point into them.
class Monoscope : public testing::Test {
 protected:
  void SetUp() override {
    gfxlib_init();  // the scaler's weight table
    picture_alloc32(&monoscope_card, 640, 480);
    auto* px = reinterpret_cast<uint32_t*>(monoscope_card.pixels);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) px[y * 640 + x] = x < 320 ? LEFT : RIGHT;
    // Glyph k is a solid block of 20 + k with a key-coloured first column.
    picture_alloc8(&monoscope_digits, 24, 540);
    memset(monoscope_digits.pixels, 127, 24 * 540);
    // Cells start 50 rows apart and are 40 high, so glyph 10, the colon, takes rows 500 to 539,
    // the last of the strip. Column 0 and the gaps keep the key value 127.
    for (int k = 0; k <= 10; ++k)
      for (int y = 0; y < 40; ++y) memset(monoscope_digits.pixels + (50 * k + y) * 24 + 1, 20 + k, 23);
    scratch.assign(640 * 480, 0);
    monoscope_scratch = scratch.data();
    monoscope_clock_set(fixed_clock);
  }
  void TearDown() override {
    picture_free(&monoscope_card);
    picture_free(&monoscope_digits);
    // The vectors go away with the fixture, so the globals must not keep pointing into them.
    monoscope_scratch = nullptr;
    monoscope_clock_set(nullptr);
    frame_work = frame_out = nullptr;
  }
  void frames(int w, int h) {
    engine_test_reset(w, h);
    // One row more than the frame holds, filled with a known value, to catch writes past the end.
    // The assignment may move the memory, so the pointers are set again after it.
    work.assign(static_cast<size_t>(w) * (h + 1), 0x11111111u);
    out.assign(work.size(), 0x22222222u);
    frame_work = work.data();
    frame_out = out.data();
  }
  uint32_t at(int x, int y) const { return frame_out[y * frame_width + x]; }
  // The card pixel (x, y) of a 640 x 480 frame is all one glyph value.
  bool glyph_shown(int p, uint8_t value) const {
    // Positions are 20 columns apart: p = 2 covers columns 552 to 569. The area stays inside the
    // glyph's edges, and a value of 30 must show as 0x1E1E1E.
    for (int y = 41; y < 79; ++y)
      for (int x = 512 + 20 * p; x < 530 + 20 * p; ++x)
        if ((at(x, y) & 0xFFFFFF) != value * 0x010101u) return false;
    return true;
  }
  std::vector<uint32_t> work, out, scratch;
};

TEST_F(Monoscope, ClockShowsHoursMinutesAndAColonInOddSeconds) {
  frames(640, 480);
  uint32_t* work_buffer = frame_work;
  clock_now = "141226-140733";
  monoscope_draw();
  EXPECT_EQ(frame_work, work_buffer) << "frame_work keeps its own buffer";
  EXPECT_EQ(at(5, 5), LEFT) << "drawn in place, not scaled";
  EXPECT_EQ(at(600, 470), RIGHT);
  // 14:07 with glyph 10 as the colon, shown since second 33 is odd. The blocks therefore have the
  // values 21, 24, 30, 20 and 27.
  const int digits[5] = {1, 4, 10, 0, 7};
  for (int p = 0; p < 5; ++p) EXPECT_TRUE(glyph_shown(p, static_cast<uint8_t>(20 + digits[p]))) << p;
  EXPECT_EQ(at(510, 41) >> 24, 0xFFu) << "key pixels leave the noise with the card's fourth byte";
  clock_now = "141226-140734";
  monoscope_draw();
  EXPECT_FALSE(glyph_shown(2, 30)) << "no colon in even seconds";
  EXPECT_TRUE(glyph_shown(3, 20)) << "the minutes stay where they were";
}

TEST_F(Monoscope, NoiseTakesOneDrawPerPixelOfItsSquare) {
  frames(640, 480);
  clock_now = "010101-000000";
  csrand(3);
  // The square is 160 x 120, which makes 19200 draws. Skipping that many from the same seed gives
  // the number that must come next after the drawing; one draw more or less would shift it.
  for (int i = 0; i < 19200; ++i) crand();
  int next = crand();
  csrand(3);
  monoscope_draw();
  EXPECT_EQ(crand(), next);
  csrand(3);
  // The first draw fills the square's top left pixel at column 480. Its low byte goes into all
  // three channels, so a draw of 300 would give 44 in each.
  int first = crand() % 256;
  EXPECT_EQ(at(480, 0) & 0xFFFFFF, static_cast<uint32_t>(first) * 0x010101u);
}

TEST_F(Monoscope, OtherSizesScaleTheCardWithoutWritingOutside) {
  struct {
    int w, h;
  } const sizes[] = {{1920, 1080}, {320, 240}, {1920, 480}, {641, 480}, {16, 9}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    frames(s.w, s.h);
    clock_now = "141226-140733";
    monoscope_draw();
    EXPECT_EQ(frame_width, s.w) << "the frame size is back";
    EXPECT_EQ(frame_height, s.h);
    // Samples the bottom row an eighth of the width in from either side, clear of the noise, the
    // clock and the seam in the middle: columns 240 and 1679 at a width of 1920.
    EXPECT_TRUE(near(at(s.w / 8, s.h - 1), LEFT)) << std::hex << at(s.w / 8, s.h - 1);
    EXPECT_TRUE(near(at(s.w - 1 - s.w / 8, s.h - 1), RIGHT)) << std::hex << at(s.w - 1 - s.w / 8, s.h - 1);
    EXPECT_EQ(out.back(), 0x22222222u) << "the spare row is untouched";
  }
}

// A card changed anywhere, in its top rows too (left of the noise), shows
// at once: the frame is the one a first draw of the new card gives.
TEST_F(Monoscope, AChangedCardShowsOnTheNextFrame) {
  clock_now = "141226-140733";
  auto* px = reinterpret_cast<uint32_t*>(monoscope_card.pixels);
  // (479, 119) is the last card column left of the noise, in the noise's lowest row.
  for (const auto& [x, y] : {std::pair{100, 10}, {479, 119}, {0, 0}, {300, 300}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    frames(1920, 1080);
    csrand(9);
    // This draw comes before the change so that a scaled picture of the old card exists and could
    // wrongly be used again.
    monoscope_draw();
    // Flips the colour bits and leaves the fourth byte; the same operation at the end of the loop
    // restores the pixel.
    px[y * 640 + x] ^= 0x00FFFFFFu;
    csrand(9);
    monoscope_draw();
    // A copy is needed because frames refills out. Both compared draws start from seed 9, so their
    // noise is equal and a difference can come from the card.
    const std::vector<uint32_t> changed(out);
    frames(320, 240);  // another size makes the kept picture anew
    monoscope_draw();
    frames(1920, 1080);
    csrand(9);
    monoscope_draw();
    EXPECT_TRUE(changed == out);
    px[y * 640 + x] ^= 0x00FFFFFFu;
  }
}

TEST_F(Monoscope, WithoutACardItDrawsFlatGrey) {
  // TearDown frees this picture a second time, so picture_free has to accept one already freed.
  picture_free(&monoscope_card);
  frames(800, 600);
  clock_now = "141226-140733";
  monoscope_draw();
  EXPECT_TRUE(near(at(10, 590), 0x808080u)) << std::hex << at(10, 590);
}

TEST_F(Monoscope, PackHoldsOurCardAndDigitStrip) {
  std::string pack = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";
  if (access(pack.c_str(), R_OK) != 0) GTEST_SKIP() << "no built pack";
  ASSERT_EQ(datapack_open(pack.c_str()), 0);
  monoscope_load();
  // Closed before the checks, so the loaded pictures must hold their own pixels and not lean on
  // the open pack.
  datapack_close();
  ASSERT_NE(monoscope_card.pixels, nullptr);
  EXPECT_EQ(monoscope_card.type, 2);
  EXPECT_EQ(monoscope_card.width, 640);
  EXPECT_EQ(monoscope_card.height, 480);
  ASSERT_NE(monoscope_digits.pixels, nullptr);
  EXPECT_EQ(monoscope_digits.type, 1);
  EXPECT_EQ(monoscope_digits.width, 24);
  EXPECT_EQ(monoscope_digits.height, 540);
  // Every glyph has strokes (255), an outline (0) and the key around them;
  // the colon's cell is empty outside its two dots.
  for (int k = 0; k <= 10; ++k) {
    // Counts the values in one 24 x 40 cell. The three expected ones must add up to all 960
    // pixels, so a single stray value fails.
    int counts[256] = {};
    for (int y = 50 * k; y < 50 * k + 40; ++y)
      for (int x = 0; x < 24; ++x) counts[monoscope_digits.pixels[y * 24 + x]]++;
    EXPECT_GT(counts[255], 20) << k;
    EXPECT_GT(counts[0], 20) << k;
    EXPECT_GT(counts[127], 100) << k;
    EXPECT_EQ(counts[255] + counts[0] + counts[127], 24 * 40) << k;
  }
}

}  // namespace
