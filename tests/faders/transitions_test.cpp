#include "faders/transitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "core/crand.h"
#include "engine/engine_clock.h"
#include "core/log.h"
#include "draw/draw_fixture.h"
#include "core/frames.h"
#include "draw/lines.h"
#include "picture/alpha_blits.h"
#include "picture/colour_tables.h"
#include "picture/picture.h"

namespace {

class TransitionTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    set_size(64, 48);
    log_set_capture(&TransitionTest::capture, this);
    scene_fade_state = {};
  }
  void TearDown() override {
    log_set_capture(nullptr, nullptr);
    free(motion_buffer.frame);
    motion_buffer = {};
    DrawTest::TearDown();
  }
  static void capture(const char* text, void* self) { static_cast<TransitionTest*>(self)->logged.push_back(text); }
  std::vector<std::string> logged;
};

TEST_F(TransitionTest, TableRowsInTimelineOrder) {
  const char* names[] = {"cross", "adds", "blow", "stripe_shift", "block_move", "motion"};
  for (int i = 0; i < TRANSITION_COUNT; i++) {
    EXPECT_STREQ(transitions_table[i].name, names[i]);
    EXPECT_EQ(transition_index(names[i]), i);
    EXPECT_EQ(transitions_table[i].snapshot, i == 5 ? 0 : 1);
  }
  EXPECT_EQ(transitions_table[TRANSITION_COUNT].name, nullptr);
  EXPECT_EQ(transition_index("Cross"), -1);
}

TEST_F(TransitionTest, ArmingReadsTheParameterByRow) {
  struct arm_case {
    const char* name;
    const char* text;
    int32_t param;
  };
  const arm_case cases[] = {
      {"stripe_shift", "ver", 1}, {"stripe_shift", "hor", 0}, {"stripe_shift", "10", 0},
      {"block_move", "100", 100}, {"block_move", "abc", 0},     {"cross", "12xyz", 12},
  };
  for (const auto& c : cases) {
    scene_fade_state.state = FADE_RUNNING;
    ASSERT_EQ(scene_fade_arm(c.name, 750, c.text), 1);
    EXPECT_EQ(scene_fade_state.state, FADE_ARMED);
    EXPECT_EQ(scene_fade_state.row, transition_index(c.name));
    EXPECT_EQ(scene_fade_state.duration_ms, 750);
    EXPECT_EQ(scene_fade_state.param, c.param) << c.name << " " << c.text;
  }
  // A name no row has changes nothing, a running transition goes on.
  scene_fade_state.state = FADE_RUNNING;
  EXPECT_EQ(scene_fade_arm("wipe", 100, "1"), 0);
  EXPECT_EQ(scene_fade_state.state, FADE_RUNNING);
  EXPECT_EQ(scene_fade_state.duration_ms, 750);
  // Parameter texts are cut at 29 characters.
  scene_fade_arm("block_move", 10, (std::string(28, ' ') + "7").c_str());
  EXPECT_EQ(scene_fade_state.param, 7);
  scene_fade_arm("block_move", 10, (std::string(29, ' ') + "7").c_str());
  EXPECT_EQ(scene_fade_state.param, 0);
  // The timeline's start and stop end whatever is armed or running.
  for (uint8_t state : {uint8_t(FADE_ARMED), uint8_t(FADE_RUNNING)}) {
    scene_fade_state.state = state;
    scene_fade_idle();
    EXPECT_EQ(scene_fade_state.state, 0);
  }
}

frame_buffer solid(uint32_t c) { return frame_buffer(64, 48, c); }

TEST_F(TransitionTest, CrossAndAddsFadeByElapsedTime) {
  frame_buffer from = solid(0x00000000u), to = solid(0xFFFFFFFFu), dst = solid(0x12345678u);
  transition_cross_render(dst.data(), from.data(), to.data(), 0, 1000, 0);
  EXPECT_EQ(dst.count_not(0), 0);  // k 0: the from-picture
  transition_cross_render(dst.data(), from.data(), to.data(), 999, 1000, 0);
  EXPECT_EQ(dst.at(5, 5), 0xFDFDFDFDu);  // k 254: 0 -> 253
  frame_buffer grey = solid(0x40404040u);
  transition_adds_render(dst.data(), grey.data(), grey.data(), 500, 1000, 0);  // k 127
  EXPECT_EQ(dst.at(1, 1), 0x7F7F7F7Fu);  // 64 + 64 x 127 / 128
  // Elapsed products past 32 bits stay in range.
  transition_cross_render(dst.data(), from.data(), to.data(), 2000000000, 2100000000, 0);
  EXPECT_EQ(dst.at(0, 0), 0xF1F1F1F1u);  // k 242
}

TEST_F(TransitionTest, StripeShiftMovesRowsOrColumnsOfTheFromPicture) {
  frame_buffer from(64, 48), to = solid(0x00000000u), dst = solid(0);
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) from.at(x, y) = 0x00010000u * (y + 1) + 0x00000100u * (x + 1);
  transition_stripe_shift_prepare(from.data());
  EXPECT_EQ(from.at(3, 3) >> 24, 255u);
  engine_now = 1234;
  // Horizontal stripes keep each row's green (its row number); vertical
  // stripes keep each column's blue... here its green byte (the column).
  transition_stripe_shift_render(dst.data(), from.data(), to.data(), 0, 1000, 0);
  for (int y = 0; y < 48; y++) EXPECT_EQ((dst.at(10, y) >> 16) & 255, uint32_t(y + 1)) << y;
  transition_stripe_shift_render(dst.data(), from.data(), to.data(), 300, 1000, 0);
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      const uint32_t row = (dst.at(x, y) >> 16) & 255;
      ASSERT_TRUE(row == 0 || row <= uint32_t(y + 1)) << x << "," << y;
    }
  transition_stripe_shift_render(dst.data(), from.data(), to.data(), 300, 1000, 1);
  int moved = 0;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      const uint32_t col = (dst.at(x, y) >> 8) & 255;
      ASSERT_TRUE(col == 0 || col <= uint32_t(x + 1)) << x << "," << y;
      moved += ((dst.at(x, y) >> 16) & 255) != 0 && ((dst.at(x, y) >> 16) & 255) != uint32_t(y + 1);
    }
  EXPECT_GT(moved, 0);
  engine_now = 0;
}

TEST_F(TransitionTest, BlockMoveDrawsItsDirectionsAndFadesInPlaceWithParamZero) {
  csrand(7);
  std::vector<int> expect;
  for (int i = 0; i < BLOCK_COLUMNS * BLOCK_ROWS; i++) expect.push_back(crand() % 8);
  const int after = crand();
  csrand(7);
  set_size(410, 305);  // blocks of 10 x 10, a margin beyond them
  frame_buffer from(410, 305, 0x00FFFFFFu), to(410, 305), dst(410, 305, 0x00404040u);
  transition_block_move_prepare(from.data());
  EXPECT_EQ(crand(), after);
  for (int i = 0; i < BLOCK_COLUMNS * BLOCK_ROWS; i++) ASSERT_EQ(block_move_dirs[i], expect[i]);
  EXPECT_EQ(from.at(0, 0), 0xFFDFDFDFu);  // grey 224, then alpha 255
  // Param 0 keeps the blocks in place; their edges get half-opaque lines.
  transition_block_move_render(dst.data(), from.data(), to.data(), 0, 1000, 0);
  EXPECT_EQ(dst.at(15, 15), 0x00DFDFDFu);
  EXPECT_EQ(dst.at(405, 302), 0x00404040u);  // beyond the 40 x 30 blocks
  EXPECT_LT(dst.at(15, 9) & 255, 0xDFu);     // the top line of block row 1
}

// Block move as one blit and two lines per block, block by block in rows:
// the order every pixel is blended in, which the render keeps.
void block_move_by_blocks(uint32_t* dst, const uint32_t* from, int32_t elapsed, int32_t duration, int32_t param) {
  const int64_t s = int64_t(elapsed) * param / duration;
  const int32_t bw = frame_width / BLOCK_COLUMNS, bh = frame_height / BLOCK_ROWS;
  const int64_t k = int64_t(elapsed) * 255 / duration;
  const int32_t level = 255 - int32_t(k < 0 ? 0 : k > 255 ? 255 : k);
  picture p{};
  p.type = 2, p.width = frame_width, p.height = frame_height;
  p.pixels = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(from));
  const uint8_t black[3] = {0, 0, 0};
  auto hold = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -(1 << 29), 1 << 29)); };
  for (int row = 0; row < BLOCK_ROWS; row++)
    for (int col = 0; col < BLOCK_COLUMNS; col++) {
      const int8_t* d = block_directions[block_move_dirs[BLOCK_COLUMNS * row + col] & 7];
      const int32_t x = hold(int64_t(col) * bw + d[0] * s), y = hold(int64_t(row) * bh + d[1] * s);
      blit_alpha_lut(dst, x, y, bw, bh, &p, x, y, 1, 0, uint8_t(level));
      gfx_line_aa(dst, x, y - 1, x + bw, y - 1, black, level / 2, 0);
      gfx_line_aa(dst, x - 1, y - 1, x - 1, y + bh + 1, black, level / 2, 0);
    }
}

// Blocks side by side are blitted together; the frame must come out as the
// block-by-block order gives it: in place (every block beside the next), a
// little and far moved, with mixed and with one direction, at sizes where
// blocks are tiny, empty or leave a margin, with the computed colour weights
// and with a table that differs from them.
TEST_F(TransitionTest, BlockMoveEqualsDrawingBlockByBlock) {
  const int sizes[][2] = {{410, 305}, {1920, 1080}, {83, 61}, {40, 30}, {39, 29}, {2, 1}};
  struct {
    int32_t param, elapsed;
  } const moves[] = {{0, 0}, {0, 500}, {0, 999}, {7, 400}, {-13, 700}, {300, 999}, {1 << 30, 999}};
  for (bool computed : {true, false}) {
    if (!computed) table_[5 * 256 + 77] ^= 1;  // one weight off the computed rows
    for (const auto& sz : sizes) {
      set_size(sz[0], sz[1]);
      frame_buffer from(sz[0], sz[1]);
      const std::vector<uint32_t> noise = random_pixels(11, from.pixels.size());
      const std::vector<uint32_t> under = random_pixels(12, from.pixels.size());
      for (int dirs = 0; dirs < 2; dirs++) {
        csrand(9);
        std::copy(noise.begin(), noise.end(), from.pixels.begin());
        transition_block_move_prepare(from.data());
        if (dirs == 1) std::fill(std::begin(block_move_dirs), std::end(block_move_dirs), uint8_t(3));
        for (const auto& m : moves) {
          frame_buffer want(sz[0], sz[1]), got(sz[0], sz[1]);
          std::copy(under.begin(), under.end(), want.pixels.begin());
          got.pixels = want.pixels;
          block_move_by_blocks(want.data(), from.data(), m.elapsed, 1000, m.param);
          transition_block_move_render(got.data(), from.data(), nullptr, m.elapsed, 1000, m.param);
          ASSERT_EQ(got.pixels, want.pixels) << sz[0] << "x" << sz[1] << " param " << m.param << " at " << m.elapsed
                                             << (dirs ? " one direction" : "") << (computed ? "" : " table");
        }
      }
    }
  }
}

TEST_F(TransitionTest, MotionHoldsTheFirstFrameThenAddsTheLivePicture) {
  transition_grid_init();
  ASSERT_NE(motion_buffer.frame, nullptr);
  transition_motion_prepare(nullptr);
  frame_buffer first = solid(0x00202020u), later = solid(0x00808080u), dst = solid(0);
  transition_motion_render(dst.data(), nullptr, first.data(), 0, 2000, 0);
  EXPECT_EQ(dst.at(0, 0), 0x00202020u);
  EXPECT_EQ(motion_buffer.count, 1);
  frame_buffer kept = dst;
  transition_motion_render(dst.data(), nullptr, later.data(), 500, 2000, 0);
  EXPECT_EQ(dst.pixels, kept.pixels);  // nothing drawn
  transition_motion_render(dst.data(), nullptr, later.data(), 1000, 2000, 0);
  EXPECT_EQ(dst.at(3, 3), 0x00202020u);  // t 0: the held frame alone
  transition_motion_render(dst.data(), nullptr, later.data(), 1500, 2000, 0);
  EXPECT_EQ(dst.at(3, 3), 0x00202020u + 0x00010101u * (0x80 * 127 / 128));
  // Duration 1: the first render finds no stored frame.
  transition_motion_prepare(nullptr);
  transition_motion_render(dst.data(), nullptr, later.data(), 0, 1, 0);
  EXPECT_EQ(logged.back(), "full motion buffer");
}

// stripe_shift as it drew before its stripes took their part of the
// to-frame one by one: the whole to-frame first, then every stripe's blit.
void stripe_shift_whole_copy_first(uint32_t* dst, const uint32_t* from, const uint32_t* to, int32_t elapsed,
                                   int32_t duration, int32_t param) {
  if (duration <= 0) return;
  auto hold = [](int64_t v) {
    constexpr int64_t limit = 1 << 29;
    return static_cast<int32_t>(v < -limit ? -limit : v > limit ? limit : v);
  };
  const bool vertical = param == 1;
  const int64_t span = vertical ? frame_height : frame_width;
  const int64_t amplitude = static_cast<int64_t>(elapsed) * span / duration;
  const int64_t k = static_cast<int64_t>(elapsed) * 255 / duration;
  const int32_t level = 255 - static_cast<int32_t>(k < 0 ? 0 : k > 255 ? 255 : k);
  const int64_t step = (static_cast<int64_t>(elapsed) * 100 / duration + 20) * 16;
  if (dst != to) std::copy_n(to, size_t(frame_width) * frame_height, dst);
  picture p{};
  p.type = 2, p.width = frame_width, p.height = frame_height;
  p.pixels = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(from));
  const int computed = coltab_weights_computed() ? 1 : 0;
  const int64_t end = vertical ? frame_width : frame_height;
  int64_t phase = 0;
  for (int64_t at = 0; at < end; at += 16, phase += step) {
    int64_t r = (phase + engine_now) % duration;
    if (r < 0) r += duration;
    const double sn = std::sin(6.283185306 * static_cast<float>(r) / duration);
    const int32_t offset = hold(static_cast<int64_t>(sn * static_cast<double>(amplitude)));
    const int32_t a = static_cast<int32_t>(at);
    if (vertical)
      blit_alpha_lut_known(dst, a, offset, 16, frame_height, &p, a, 0, 1, 0, uint8_t(level), computed);
    else
      blit_alpha_lut_known(dst, offset, a, frame_width, 16, &p, 0, a, 1, 0, uint8_t(level), computed);
  }
}

// Stripes that take their part of the to-frame one by one give the bytes
// of the whole copy first: both directions, sizes of one stripe and of
// several with a part stripe last, tiny frames, a from-frame whose alpha was
// never set, dst the to- or from-frame itself, on each lane width.
TEST_F(TransitionTest, StripeShiftGivesTheBytesOfTheWholeCopyFirst) {
  struct size_case {
    int32_t w, h;
  };
  const size_case sizes[] = {{1, 1}, {2, 1}, {37, 5}, {17, 40}, {64, 48}, {50, 33}};
  enum target { APART, INTO_TO, INTO_FROM };
  for (const size_case& sz : sizes)
    for (bool prepared : {true, false})
      for (int param : {0, 1})
        for (int32_t elapsed : {0, 1, 300, 999, 1000, 1500})
          for (target t : {APART, INTO_TO, INTO_FROM})
            for (int lanes : {16, 32, 64}) {
              SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h << (prepared ? "" : " unprepared") << " param "
                                              << param << " elapsed " << elapsed << " target " << int(t) << " lanes "
                                              << lanes);
              set_size(sz.w, sz.h);
              frame_buffer from(sz.w, sz.h), to(sz.w, sz.h);
              const auto noise_from = random_pixels(21, size_t(sz.w) * (sz.h + 1));
              const auto noise_to = random_pixels(22, size_t(sz.w) * (sz.h + 1));
              std::copy(noise_from.begin(), noise_from.end(), from.pixels.begin());
              std::copy(noise_to.begin(), noise_to.end(), to.pixels.begin());
              if (prepared) transition_stripe_shift_prepare(from.data());
              engine_now = 777;
              frame_buffer want_from = from, want_to = to, want_dst(sz.w, sz.h, 0x12345678u);
              frame_buffer got_from = from, got_to = to, got_dst = want_dst;
              uint32_t* want_target = t == INTO_TO ? want_to.data() : t == INTO_FROM ? want_from.data() : want_dst.data();
              uint32_t* got_target = t == INTO_TO ? got_to.data() : t == INTO_FROM ? got_from.data() : got_dst.data();
              // A blit into its own picture reads what its steps wrote, so
              // the reference runs on the same lanes.
              cpu_limit_lanes(lanes);
              stripe_shift_whole_copy_first(want_target, want_from.data(), want_to.data(), elapsed, 1000, param);
              transition_stripe_shift_render(got_target, got_from.data(), got_to.data(), elapsed, 1000, param);
              cpu_limit_lanes(0);
              engine_now = 0;
              ASSERT_EQ(got_dst.pixels, want_dst.pixels);
              ASSERT_EQ(got_to.pixels, want_to.pixels);
              ASSERT_EQ(got_from.pixels, want_from.pixels);
            }
}

TEST_F(TransitionTest, BlowDrawsTwelveThousandNumbersPerRun) {
  csrand(3);
  for (int i = 0; i < 12000; i++) crand();
  const int next = crand();
  csrand(3);
  transition_blow_prepare(nullptr);
  EXPECT_EQ(crand(), next);
}

// The live picture laid under the pieces band by band gives the frame that
// drawing the pieces straight over the live picture itself gives (the
// target being the live frame), at odd and tiny sizes and at times where the
// pieces have drifted far over the frame's edges and each other.
TEST_F(TransitionTest, BlowDrawnOverACopyEqualsBlowDrawnInPlace) {
  const int sizes[][2] = {{1, 1}, {2, 1}, {61, 47}, {1920, 1080}};
  for (const auto& s : sizes) {
    set_size(s[0], s[1]);
    transition_grid_init();
    csrand(5);
    transition_blow_prepare(nullptr);
    frame_buffer from(s[0], s[1]), to(s[0], s[1]);
    for (size_t i = 0; i < from.pixels.size(); i++)
      from.pixels[i] = uint32_t(i * 2654435761u), to.pixels[i] = uint32_t(i * 40503u) ^ 0x00FF00FFu;
    for (int32_t elapsed : {0, 37, 333, 777, 5000}) {
      frame_buffer copied(s[0], s[1], 0x5EC0DE5Eu), in_place = to;
      transition_blow_render(copied.data(), from.data(), to.data(), elapsed, 1000, 0);
      transition_blow_render(in_place.data(), from.data(), in_place.data(), elapsed, 1000, 0);
      const size_t n = size_t(s[0]) * s[1];
      ASSERT_TRUE(std::equal(copied.pixels.begin(), copied.pixels.begin() + n, in_place.pixels.begin()))
          << s[0] << "x" << s[1] << " at " << elapsed;
    }
  }
}

// At elapsed 0 every triangle sits on its grid cell: the from-picture covers
// the whole frame, at the size the show runs at.
TEST_F(TransitionTest, BlowAtElapsedZeroShowsTheWholeFromPicture) {
  const int sizes[][2] = {{1280, 720}, {1920, 1080}, {640, 480}};
  for (const auto& s : sizes) {
    set_size(s[0], s[1]);
    transition_grid_init();
    csrand(1);
    transition_blow_prepare(nullptr);
    frame_buffer from(s[0], s[1]), to(s[0], s[1], 0x00FF00FFu), dst(s[0], s[1]);
    for (int y = 0; y < s[1]; y++)
      for (int x = 0; x < s[0]; x++) from.at(x, y) = 0x00010000u * (x * 255 / s[0]) + 0x00000100u * (y * 255 / s[1]);
    transition_blow_render(dst.data(), from.data(), to.data(), 0, 1000, 0);
    int live = 0, far = 0;
    // The filler leaves a triangle's right and bottom edges to its
    // neighbour: the frame's last column and row keep the live picture.
    for (int y = 0; y < s[1] - 1; y++)
      for (int x = 0; x < s[0] - 1; x++) {
        const uint32_t p = dst.at(x, y), f = from.at(x, y);
        live += p == 0x00FF00FFu;
        const int dr = int((p >> 16) & 255) - int((f >> 16) & 255), dg = int((p >> 8) & 255) - int((f >> 8) & 255);
        far += dr < -1 || dr > 1 || dg < -1 || dg > 1;
      }
    EXPECT_EQ(live, 0) << s[0] << "x" << s[1];
    EXPECT_EQ(far, 0) << s[0] << "x" << s[1];
  }
}

}  // namespace
