// The three sources that carry colour levels (black, the voucher notice and
// the stem field): letter keys, knobs, parameter lines and saves, and black's
// fill with the clamp at render.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "draw/gui_fonts.h"
#include "sources/generated/black.h"
#include "sources/generated/crypto.h"
#include "sources/generated/tapgrove.h"
#include "sources/generated/generated_fixture.h"

namespace {

// Sends key, knob, load, save and render commands to three sources and checks the slot's block or
// the last frame. The parameterised suite runs the same input tests on each row of the table and
// finds the levels by offset, since the blocks differ in layout. The Black and Crypto tests use
// the plain fixture, so they must pick the source, start it and set defaults before rendering.
struct levels_source {
  const char* name;
  source_dispatch_fn fn;
  size_t levels_offset;  // where red, green, blue sit in the block
};

const levels_source levels_sources[] = {
    {"black", black_dispatch, 0},
    {"crypto", crypto_dispatch, 0},
    {"tapgrove", tapgrove_dispatch, offsetof(tapgrove_params, levels)},
};

class ColourLevels : public GeneratedSource, public ::testing::WithParamInterface<levels_source> {
 protected:
  void SetUp() override {
    GeneratedSource::SetUp();
    use(GetParam().fn);
    start();
    defaults(0);
    defaults(1);
  }
  // Refers to the live block, so tests write a start state through it as well as read it. The cast
  // holds only while the row's offset is right.
  colour_levels& levels(int slot) {
    return *reinterpret_cast<colour_levels*>(static_cast<uint8_t*>(slot_buffer(slot)) + GetParam().levels_offset);
  }
};

TEST_P(ColourLevels, LetterKeysSetOneLevelEachOthersChangeNothing) {
  struct row {
    uint8_t key;
    bool ctrl;
    colour_levels want;
  };
  const row rows[] = {
      {'Q', false, {0, 0, 0}},  {'W', false, {64, 0, 0}},  {'E', false, {128, 0, 0}}, {'R', false, {192, 0, 0}},
      {'T', false, {255, 0, 0}}, {'A', false, {0, 0, 0}},  {'S', false, {0, 64, 0}},   {'D', false, {0, 128, 0}},
      {'F', false, {0, 192, 0}}, {'G', false, {0, 255, 0}}, {'Z', false, {0, 0, 0}},   {'X', false, {0, 0, 64}},
      {'C', false, {0, 0, 128}}, {'V', false, {0, 0, 192}}, {'B', false, {0, 0, 255}}, {'R', true, {0, 0, 0}},
      {'H', false, {0, 0, 0}},   {'P', false, {0, 0, 0}},  {'U', false, {0, 0, 0}},   {'Y', false, {0, 0, 0}},
      {'1', false, {0, 0, 0}},
  };
  for (const row& r : rows) {
    levels(0) = {0, 0, 0};
    key(0, r.key, r.ctrl);
    const colour_levels& got = levels(0);
    EXPECT_EQ(got.red_level, r.want.red_level) << r.key << " ctrl " << r.ctrl;
    EXPECT_EQ(got.green_level, r.want.green_level) << r.key;
    EXPECT_EQ(got.blue_level, r.want.blue_level) << r.key;
  }
  // A release changes nothing; the other slot's copy is left alone.
  levels(0) = {0, 0, 0};
  key(0, 'T', false, INPUT_KEY_UP);
  EXPECT_EQ(levels(0).red_level, 0);
  key(0, 'T');
  EXPECT_EQ(levels(1).red_level, 0);
}

TEST_P(ColourLevels, KnobsStepByEightOrSixteenWithLeftCtrlUnclamped) {
  // Both slots start from levels of 0. A plain step adds 8 times the delta and left ctrl makes it
  // 16 times; -3 gives -24, which is stored below 0 as it is.
  knob(1, 0, 1);
  EXPECT_EQ(levels(1).red_level, 8);
  knob(1, 1, 1, true);
  EXPECT_EQ(levels(1).green_level, 16);
  knob(1, 2, -3);
  EXPECT_EQ(levels(1).blue_level, -24);
  // Red already holds 8 and ten steps add 10 x 2 x 16 = 320, so 328 shows that input has no
  // ceiling at 255.
  for (int i = 0; i < 10; ++i) knob(1, 0, 2, true);
  EXPECT_EQ(levels(1).red_level, 328);
  // Knob 3 and the knobs of another slot are not this slot's levels.
  knob(1, 3, 5);
  // The record numbers knobs as slot * 8 + k, so this turns number 0, not slot 1's number 8, and 5
  // x 8 = 40 lands in slot 0 alone.
  knob(0, 0, 5);
  EXPECT_EQ(levels(1).red_level, 328);
  EXPECT_EQ(levels(0).red_level, 40);
}

TEST_P(ColourLevels, LoadLinesClampAndSaveWritesThreeLines) {
  struct row {
    const char* line;
    colour_levels want;
  };
  const row rows[] = {
      {"red,300", {255, 0, 0}},        {"blue_level,-5", {0, 0, 0}},  {"green,abc", {0, 0, 0}},
      {"GREEN , 300", {0, 255, 0}},    {"blue,77", {0, 0, 77}},       {"red_level,64", {64, 0, 0}},
      {"reds,99", {0, 0, 0}},          {"red", {0, 0, 0}},
      // A key longer than its field is cut and then matches nothing.
      {"red_level_and_a_very_long_tail_beyond_the_field,9", {0, 0, 0}},
  };
  // Short and long keys both match, in capitals too and with blanks round the comma, but only
  // whole: reds is not red. Numbers are held to 0..255 on load, so 300 becomes 255 and -5 becomes
  // 0.
  for (const row& r : rows) {
    levels(0) = {0, 0, 0};
    load(0, r.line);
    EXPECT_EQ(levels(0).red_level, r.want.red_level) << r.line;
    EXPECT_EQ(levels(0).green_level, r.want.green_level) << r.line;
    EXPECT_EQ(levels(0).blue_level, r.want.blue_level) << r.line;
  }
  levels(0) = {0, 0, 0};
  load(0, "red,64");
  EXPECT_EQ(save(0), (std::vector<std::string>{"red_level,64", "green_level,0", "blue_level,0"}));
  // The saved lines bring the levels back into a fresh slot.
  levels(0) = {12, 200, 255};
  for (const std::string& line : save(0)) load(1, line);
  EXPECT_EQ(levels(1).red_level, 12);
  EXPECT_EQ(levels(1).green_level, 200);
  EXPECT_EQ(levels(1).blue_level, 255);
}

INSTANTIATE_TEST_SUITE_P(Sources, ColourLevels, ::testing::ValuesIn(levels_sources),
                         [](const auto& info) { return std::string(info.param.name); });

using Black = GeneratedSource;

TEST_F(Black, DefaultsClearTheFrameAndLevelsFillIt) {
  use(black_dispatch);
  start();
  defaults(0);
  render(0);
  EXPECT_TRUE(all_words(0));
  EXPECT_TRUE(guard_intact());
  block<black_params>(0) = {0, 0, 1};
  render(0);
  EXPECT_TRUE(all_words(1));
  // Red, green and blue go from the third byte down to the lowest, with the top byte 0: 18, 52, 86
  // are 0x12, 0x34, 0x56.
  block<black_params>(0) = {18, 52, 86};
  render(0);
  EXPECT_TRUE(all_words(0x00123456u));
}

TEST_F(Black, RenderClampsKnobLevelsAndKeepsTheClamp) {
  use(black_dispatch);
  start();
  defaults(2);
  for (int i = 0; i < 38; ++i) knob(2, 0, 1);  // 304
  knob(2, 1, -3);                              // -24
  EXPECT_EQ(block<black_params>(2).red_level, 304);
  render(2);
  EXPECT_TRUE(all_words(0x00FF0000u));
  // Render writes the clamped levels back to the block, 304 as 255 and -24 as 0, so a later knob
  // step counts from there.
  EXPECT_EQ(block<black_params>(2).red_level, 255);
  EXPECT_EQ(block<black_params>(2).green_level, 0);
}

TEST_F(Black, OddAndTinyFramesKeepTheSpareRow) {
  use(black_dispatch);
  start();
  for (auto size : {std::pair{1, 1}, std::pair{3, 2}, std::pair{17, 5}}) {
    frame_size(size.first, size.second);
    defaults(0);
    block<black_params>(0) = {1, 2, 3};
    render(0);
    EXPECT_TRUE(guard_intact());
    EXPECT_TRUE(all_words(0x00010203u));
    // The spare row keeps what it held.
    EXPECT_EQ(output()[static_cast<size_t>(frame_width) * frame_height], SENTINEL);
  }
}

using Crypto = GeneratedSource;

TEST_F(Crypto, NoticePrintsOnePercentSignAndLevelsPlayNoPart) {
  use(crypto_dispatch);
  start();
  frame_size(1280, 240);
  defaults(0);
  load(0, "red,255");
  render(0);
  std::vector<uint32_t> got(output(), output() + static_cast<size_t>(frame_width) * frame_height);
  // The same texts printed as plain arguments, where "%" stays "%".
  std::string notice = voucher_notice;
  size_t at = notice.find("%%");
  ASSERT_NE(at, std::string::npos);
  // The notice is itself a format, in which %% prints as one %. No further % may follow, as want
  // is made by dropping a single character.
  EXPECT_EQ(notice.find('%', at + 2), std::string::npos);
  notice.erase(at, 1);
  std::vector<uint32_t> want(static_cast<size_t>(frame_width) * (frame_height + 1), 0);
  font_draw_glyph_b(want.data(), 100, 100, 1, "%s", voucher_address);
  font_draw_glyph_b(want.data(), 100, 200, 1, "%s", notice.c_str());
  want.resize(got.size());
  EXPECT_EQ(got, want);
  // Two blank pictures would be equal too, so some pixels must be lit.
  EXPECT_GT(count_not(0), 100u);
  EXPECT_EQ(strlen(voucher_address), 33u);
  EXPECT_EQ(voucher_address[0], '1');
}

TEST_F(Crypto, ShortFramesClipTheNoticeAway) {
  use(crypto_dispatch);
  start();
  // The address starts at column 100, right of a 90-pixel frame, and the notice at row 200, below
  // its 150 rows, so nothing may be lit.
  frame_size(90, 150);
  defaults(0);
  render(0);
  EXPECT_TRUE(guard_intact());
  EXPECT_TRUE(all_words(0));
  frame_size(200, 199);
  render(0);
  for (int y = 150; y < 199; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(pixel(x, y), 0u) << x << "," << y;
  EXPECT_GT(count_not(0), 0u);
}

}  // namespace
