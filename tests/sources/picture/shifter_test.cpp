/*
 * Feeds the shifter source keys, knobs, touch pad, pointer and parameter lines, and checks its
 * render passes down to single pixels. A pass test lays out a frame and a spare with frames(),
 * sets the block through p(), calls pass() and reads the result through frame_, which may by then
 * point at the other buffer. The twirl and shift maps are globals, filled by start() from TGA
 * files or set directly by a test. passes_in_turn() is a plain second implementation that the
 * single-sweep renderer has to match, and stored hashes pin down longer runs.
 */
#include "sources/picture/shifter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/midi_map.h"
#include "control/touchpad.h"
#include "distortion_fixture.h"
#include "picture/colour_tables.h"

namespace {

class ShifterTest : public DistortionTest {
 protected:
  void SetUp() override {
    DistortionTest::SetUp();
    // defaults() carries smooth and drag_x over from this edit block, so leftovers of an earlier
    // test would reach the next one.
    shifter_static = {};
    use(shifter_dispatch);
  }
  void TearDown() override {
    // This frees the twirl map, so a test that points shifter_shift_map at its own vector nulls it
    // first.
    shifter_reset();
    DistortionTest::TearDown();
  }
  shifter_params& p(int slot = 0) { return block<shifter_params>(slot); }

  // The slot's frame and spare as the host keeps them: the passes may
  // exchange the two pointers.
  void frames(uint32_t fill) {
    // assign() may move the storage and an earlier pass() may have swapped the pointers, so both
    // are set again here. Pointers taken before this call are stale.
    const size_t n = pixels();
    frame_a_.assign(n, fill);
    frame_b_.assign(n, 0);
    frame_ = frame_a_.data();
    slot_spare_frame[0] = frame_b_.data();
  }
  void pass() { shifter_render(&p(), &frame_, &slot_spare_frame[0]); }
  uint32_t at(int x, int y) const { return frame_[static_cast<size_t>(y) * frame_width + x]; }
  bool cleared() const {
    for (int i = 0; i < frame_width * frame_height; ++i)
      if (frame_[i] != 0) return false;
    return true;
  }

  uint32_t* frame_ = nullptr;
  std::vector<uint32_t> frame_a_, frame_b_;
};

TEST_F(ShifterTest, DefaultsKeepSmoothAndDragOfTheEditBlock) {
  shifter_static.smooth = 32;
  shifter_static.drag_x = 7;
  shifter_static.clear_count = 9;
  defaults(0);
  EXPECT_EQ(p().smooth, 32);
  EXPECT_EQ(p().drag_x, 7);
  EXPECT_EQ(p().clear_count, 0);
  EXPECT_EQ(p().fade_speed, 127);
  EXPECT_EQ(p().wrap, 1);
}

TEST_F(ShifterTest, NothingSwitchedOnLeavesTheFrameAndItsPointer) {
  defaults(0);
  frames(0x11223344u);
  // The same pointer afterwards shows that no move exchanged frame and spare, which equal pixels
  // alone would not.
  uint32_t* before = frame_;
  pass();
  EXPECT_EQ(frame_, before);
  EXPECT_EQ(at(5, 5), 0x11223344u);
}

TEST_F(ShifterTest, ClearCadenceOfKeysThreeZeroAndI) {
  defaults(0);
  // Key 3 sets both the count and the countdown to 3, so three renders go by before the first
  // clear, at index 3. After that the clears are three renders apart, at 6 and 9.
  key(0, '3');
  EXPECT_EQ(p().clear_count, 3);
  EXPECT_EQ(p().clear_left, 3);
  std::vector<bool> got;
  for (int r = 0; r < 10; ++r) {
    // Refilled before each render, since a frame cleared once would stay zero and count as cleared
    // again.
    frames(0x00808080u);
    pass();
    got.push_back(cleared());
  }
  const std::vector<bool> want = {false, false, false, true, false, false, true, false, false, true};
  EXPECT_EQ(got, want);
  key(0, '0');
  frames(0x00808080u);
  for (int r = 0; r < 5; ++r) pass();
  EXPECT_FALSE(cleared());
  key(0, 'I');
  frames(0x00808080u);
  pass();
  EXPECT_TRUE(cleared());
  frames(0x00808080u);
  pass();
  EXPECT_FALSE(cleared());
  p().clear_count = 1;  // every render
  for (int r = 0; r < 3; ++r) {
    frames(0x00808080u);
    pass();
    EXPECT_TRUE(cleared());
  }
}

TEST_F(ShifterTest, KeysWithAndWithoutLeftControl) {
  defaults(0);
  for (int i = 0; i < 70; ++i) key(0, 'W');
  EXPECT_EQ(p().shift_x, 70);  // beyond the panel's range, kept
  // The last argument is left Ctrl, which picks the second key table: 5 then sets fade_satur,
  // while a plain 5 sets clear_count.
  key(0, '5', false, true);
  EXPECT_EQ(p().fade_satur, 5);
  EXPECT_EQ(p().clear_count, 0);
  key(0, '5');
  EXPECT_EQ(p().clear_count, 5);
  struct toggle_case {
    char k;
    uint8_t shifter_params::*flag;
  };
  for (const toggle_case& c : {toggle_case{'Z', &shifter_params::twirl}, toggle_case{'K', &shifter_params::twirl_hold},
                               toggle_case{'X', &shifter_params::shift}, toggle_case{'C', &shifter_params::fire}}) {
    key(0, c.k, false, true);
    EXPECT_EQ(p().*c.flag, 1) << c.k;
    key(0, c.k, false, true);
    EXPECT_EQ(p().*c.flag, 0) << c.k;
  }
  // Each R adds 0.25 to step_x, and D takes 0.25 from step_y.
  key(0, 'R');
  key(0, 'R');
  key(0, 'D');
  EXPECT_FLOAT_EQ(p().step_x, 0.5f);
  EXPECT_FLOAT_EQ(p().step_y, -0.25f);
  key(0, 'B');
  EXPECT_EQ(p().pulse_x, -1);
  EXPECT_EQ(p().pulse_y, 1);
  key(0, 'O');
  EXPECT_EQ(p().shift_x, 0);
  EXPECT_FLOAT_EQ(p().step_x, 0.0f);
  // Right Ctrl alone is neither table.
  key(0, 'Z', true, false);
  EXPECT_EQ(p().twirl, 0);
  EXPECT_EQ(p().shift_y, 0);
}

TEST_F(ShifterTest, RelativeKnobs) {
  defaults(0);
  struct knob_case {
    int knob;
    int8_t delta;
    bool left_ctrl;
    int32_t fade_before, fade_after;
  };
  // The knob adds its delta and the result is held to 0..127: 125 + 10 stops at 127, and 50 - 3
  // gives 47. Left Ctrl makes the turn coarser: a plain -40 would take 100 to 60, but here it
  // reaches 0.
  const knob_case cases[] = {{2, 10, false, 125, 127}, {2, -40, true, 100, 0}, {2, -3, false, 50, 47}};
  for (const knob_case& c : cases) {
    p().fade_speed = c.fade_before;
    input[0] = {};
    input[0].kind = INPUT_MIDI;
    input[0].left_ctrl = c.left_ctrl;
    input[0].midi_knob_delta[c.knob] = c.delta;
    input[0].midi_knob_changed[c.knob] = 1;
    send_input(0);
    EXPECT_EQ(p().fade_speed, c.fade_after);
  }
  input[1] = {};
  input[1].kind = INPUT_MIDI;
  // Slot 1's knobs start at index 8. One unit changes a step by 1.0, and the second knob counts
  // downwards, so 2 gives step_y -2.
  input[1].midi_knob_delta[8 + 0] = 3;
  input[1].midi_knob_changed[8 + 0] = 1;
  input[1].midi_knob_delta[8 + 1] = 2;
  input[1].midi_knob_changed[8 + 1] = 1;
  defaults(1);
  send_input(1);
  EXPECT_FLOAT_EQ(p(1).step_x, 3.0f);
  EXPECT_FLOAT_EQ(p(1).step_y, -2.0f);
}

TEST_F(ShifterTest, TouchPadAxes) {
  defaults(2);
  touchpad_state.on = 1;
  touchpad_state.direct_row = 2;
  for (int i = 0; midi_control_table[i].name; ++i) {
    if (!strcmp(midi_control_table[i].name, "midi_touchpad_x")) midi_control_table[i] = {"midi_touchpad_x", 40, 1};
    if (!strcmp(midi_control_table[i].name, "midi_touchpad_y")) midi_control_table[i] = {"midi_touchpad_y", 41, 1};
  }
  struct pad_case {
    int controller, value;
    int32_t shifter_params::*field;
    int32_t want;
  };
  // Across, 61 to 65 is a dead zone and the move counts from its nearer edge: 0 - 61 = -61 and 127
  // - 65 = 62. Up and down it is 63 minus the value, giving 63 and -64 at the ends.
  const pad_case cases[] = {{40, 61, &shifter_params::shift_x, 0},  {40, 63, &shifter_params::shift_x, 0},
                            {40, 65, &shifter_params::shift_x, 0},  {40, 0, &shifter_params::shift_x, -61},
                            {40, 127, &shifter_params::shift_x, 62}, {41, 0, &shifter_params::shift_y, 63},
                            {41, 127, &shifter_params::shift_y, -64}};
  for (const pad_case& c : cases) {
    // 99 is no expected result, so a field left unwritten fails even where 0 is wanted.
    p(2).shift_x = p(2).shift_y = 99;
    memset(input_event.midi_received, 0, sizeof input_event.midi_received);
    input_event.midi_received[c.controller] = 1;
    input_event.midi_values[c.controller] = static_cast<uint8_t>(c.value);
    input[2] = {};
    input[2].kind = INPUT_MIDI;
    send_input(2);
    EXPECT_EQ(p(2).*c.field, c.want) << c.controller << " " << c.value;
  }
  memset(input_event.midi_received, 0, sizeof input_event.midi_received);
  touchpad_state = {};
}

TEST_F(ShifterTest, PointerDragMovesByAnEighth) {
  defaults(0);
  p().pos_x = 5;
  auto drag = [&](uint8_t right, int x, int y) {
    input[0] = {};
    input[0].kind = INPUT_POINTER;
    input[0].right = right;
    input[0].x = x;
    input[0].y = y;
    send_input(0);
  };
  // The first event with the button down only anchors the drag, and pos_x drops from 5 to 0. Then
  // 17 pixels right give 17 / 8 = 2 in whole numbers, and 16 pixels up give +2, since pos_y grows
  // upwards.
  drag(1, 100, 100);
  EXPECT_FLOAT_EQ(p().pos_x, 0.0f);
  drag(1, 117, 84);
  EXPECT_FLOAT_EQ(p().pos_x, 2.0f);
  EXPECT_FLOAT_EQ(p().pos_y, 2.0f);
  drag(0, 0, 0);
  EXPECT_EQ(shifter_drag_active, 0);
}

TEST_F(ShifterTest, SavedLinesAndBareWordFlags) {
  defaults(0);
  p().pos_x = 1.5f;
  p().twirl = 1;
  p().clear_count = 4;
  const std::vector<std::string> want = {"pos_x,1.500000", "pos_y,0.000000", "step_x,0.000000", "step_y,0.000000",
                                         "pulse_x,0",      "pulse_y,0",      "fade_speed,127",  "fade_satur,0",
                                         "wrap",           "clear_count,4",  "twirl"};
  EXPECT_EQ(save(0), want);
  defaults(1);
  p(1).shift = 1;
  p(1).wrap = 0;
  for (const std::string& l : want) load(1, l);
  EXPECT_EQ(p(1).shift, 1);  // no line switches a flag off
  EXPECT_EQ(p(1).twirl, 1);
  EXPECT_EQ(p(1).wrap, 1);
  EXPECT_FLOAT_EQ(p(1).pos_x, 1.5f);
  // The word alone switches the flag on; the 0 after it is not taken as off.
  load(1, "twirl_hold,0");
  EXPECT_EQ(p(1).twirl_hold, 1);
  load(1, "fade_speed,500");
  EXPECT_EQ(p(1).fade_speed, 500);
  load(1, "pos_y,banana");
  EXPECT_FLOAT_EQ(p(1).pos_y, 0.0f);
}

TEST_F(ShifterTest, FirePassSpreadsUpward) {
  size(16, 12);
  defaults(0);
  frames(0);
  frame_[7 * 16 + 8] = 0x00C8C8C8u;  // 200 in each colour byte at (8, 7)
  p().fire = 1;
  pass();
  // A pixel takes a quarter of the one below it, of the two diagonal ones two rows down and of the
  // one three rows down. So 200 / 4 = 50 = 0x32 lands on these four, while (8, 7) itself has only
  // black beneath it.
  EXPECT_EQ(at(8, 7), 0u);
  for (auto [x, y] : {std::pair{8, 6}, std::pair{7, 5}, std::pair{9, 5}, std::pair{8, 4}})
    EXPECT_EQ(at(x, y), 0x00323232u) << x << "," << y;
}

TEST_F(ShifterTest, PositionFoldsOnceByWidthLessOne) {
  size(640, 8);
  defaults(0);
  struct fold_case {
    float in, out;
  };
  // Width less one, 639, is added or taken off a single time: -1 + 639 = 638 and 700 - 639 = 61.
  // 2000 becomes 1361, still outside the frame, as the fold does not repeat.
  for (const fold_case& c : {fold_case{-1.0f, 638.0f}, fold_case{700.0f, 61.0f}, fold_case{2000.0f, 1361.0f}}) {
    frames(0);
    p().pos_x = c.in;
    pass();
    EXPECT_FLOAT_EQ(p().pos_x, c.out);
  }
}

TEST_F(ShifterTest, SmoothScalesTheManualMove) {
  size(64, 8);
  defaults(0);
  // The move is scaled by (64 - smooth) / 64: 10 stays 10 at 0, becomes 5 at 32 and vanishes at
  // 64.
  for (auto [smooth, moved] : {std::pair{0, 10}, std::pair{32, 5}, std::pair{64, 0}}) {
    frames(0);
    frame_[3] = 0x00FFFFFFu;  // row 0, column 3
    p().shift_x = 10;
    p().smooth = smooth;
    pass();
    EXPECT_EQ(at(3 + moved, 0), 0x00FFFFFFu) << smooth;
  }
}

TEST_F(ShifterTest, FadeRowAndHold) {
  size(8, 8);
  defaults(0);
  p().fade_speed = 64;  // row 64: about half
  frames(0x00FEFEFEu);
  pass();
  const uint32_t half = at(0, 0);
  EXPECT_LT(half & 255, 0xFEu);
  EXPECT_GT(half & 255, 0x70u);
  // hold suspends the fade while cross_fade is 0. The held pass leaves the frame as it was, so the
  // next one can fade it without a refill.
  p().hold = 1;
  mixer_state.cross_fade = 0;
  frames(0x00FEFEFEu);
  pass();
  EXPECT_EQ(at(0, 0), 0x00FEFEFEu);
  mixer_state.cross_fade = 10;
  pass();
  EXPECT_EQ(at(0, 0), half);
  // Rows outside the table are held at its edge.
  for (int32_t speed : {500, -500, 2000000000}) {
    // The row is fade_speed + fade_satur. With 2000000000 in both the sum is 4000000000, which
    // does not fit in a signed 32-bit int, so it has to be added wider before it is held to the
    // table.
    p().fade_speed = speed;
    p().fade_satur = 2000000000;
    frames(0x00FEFEFEu);
    pass();
  }
}

TEST_F(ShifterTest, ConstantTwirlFieldsClimbFourRows) {
  size(8, 12);
  tga8("shifter/twirl_x.tga", 8, 12, [](int, int) { return uint8_t{128}; });
  tga8("shifter/twirl_y.tga", 8, 12, [](int, int) { return uint8_t{128}; });
  start("shifter");
  ASSERT_NE(shifter_twirl_map, nullptr);
  EXPECT_EQ(shifter_shift_map, nullptr);  // shift.tga missing
  defaults(0);
  frames(0);
  // Each pixel holds its row number, so only vertical displacement shows; a sideways one would go
  // unseen here.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 8; ++x) frame_[y * 8 + x] = static_cast<uint32_t>(y);
  p().twirl = 1;
  p().shift = 1;  // no map: the pass stays off
  pass();
  for (int y = 0; y < 12; ++y) EXPECT_EQ(at(3, y), static_cast<uint32_t>(y + 4 < 12 ? y + 4 : 11)) << y;
  // A second twirl would bring 8 to row 0; the 4 and the unchanged pointer show that the pass was
  // skipped.
  p().twirl_hold = 1;  // cross_fade 0 holds it
  uint32_t* before = frame_;
  pass();
  EXPECT_EQ(frame_, before);
  EXPECT_EQ(at(3, 0), 4u);
}

TEST_F(ShifterTest, ShiftPassReadsBackAndNeverBeforeTheFrame) {
  size(16, 4);
  tga8("shifter/shift.tga", 16, 4, [](int, int) { return uint8_t{3}; });
  start("shifter");
  ASSERT_NE(shifter_shift_map, nullptr);
  EXPECT_EQ(shifter_twirl_map, nullptr);
  defaults(0);
  frames(0);
  for (int i = 0; i < 64; ++i) frame_[i] = static_cast<uint32_t>(i + 100);
  p().shift = 1;
  pass();
  EXPECT_EQ(at(0, 0), 100u);  // would read 3 pixels before the frame
  EXPECT_EQ(at(2, 0), 100u);
  EXPECT_EQ(at(3, 0), 100u);
  // (5, 1) is index 21 and reads index 18. The shift runs along the whole frame, not within a row:
  // (0, 1) reads index 13, in the row above.
  EXPECT_EQ(at(5, 1), 100u + 16 + 5 - 3);
}

TEST_F(ShifterTest, MapsOfAnotherSizeSwitchTheirPassesOff) {
  size(8, 8);
  tga8("shifter/twirl_x.tga", 8, 8, [](int, int) { return uint8_t{255}; });
  tga8("shifter/twirl_y.tga", 8, 8, [](int, int) { return uint8_t{255}; });
  start("shifter");
  // The maps now have 64 entries for a frame of 256 pixels, so using them would read past their
  // end.
  size(16, 16);  // render size changed after start-up
  defaults(0);
  frames(0x00010203u);
  p().twirl = 1;
  uint32_t* before = frame_;
  pass();
  EXPECT_EQ(frame_, before);
}

TEST_F(ShifterTest, RenderThroughDispatchKeepsTheGuard) {
  size(33, 7);
  defaults(0);
  p().fire = 1;
  p().shift_x = -5;
  p().pos_y = 3;
  p().fade_speed = 10;
  render(0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(ShifterTest, GoldenFramesWithEveryPass) {
  size(160, 120);
  tga8("shifter/twirl_x.tga", 80, 60, [](int x, int y) { return static_cast<uint8_t>(x * 3 + y); });
  tga8("shifter/twirl_y.tga", 80, 60, [](int x, int y) { return static_cast<uint8_t>(y * 4 + x); });
  tga8("shifter/shift.tga", 80, 60, [](int x, int) { return static_cast<uint8_t>(x * 2); });
  start("shifter");
  auto eight = [&]() {
    frames(0);
    // Filled once per run: each of the eight renders works on the result of the one before, so an
    // early difference carries into everything after it.
    for (int i = 0; i < 160 * 120; ++i) frame_[i] = pattern(i % 160, i / 160, 7);
    uint64_t h = 1469598103934665603ull;
    for (int f = 1; f <= 8; ++f) {
      engine_now = 20 * f;
      tick(0, 20);
      pass();
      // Each byte is xored in and then multiplied, lowest byte first by shifting, so the hash does
      // not depend on the machine's byte order. The product wraps at 64 bits by design of unsigned
      // arithmetic.
      for (int i = 0; i < 160 * 120; ++i)
        for (int k = 0; k < 4; ++k) {
          h ^= (frame_[i] >> (8 * k)) & 0xFF;
          h *= 1099511628211ull;
        }
    }
    return h;
  };
  defaults(0);
  const uint64_t plain = eight();
  for (const char* l : {"twirl", "shift", "fire", "fade_speed,120", "fade_satur,3", "step_x,1.5", "step_y,-0.75"})
    load(0, l);
  p().shift_x = 4;
  const uint64_t all = eight();
  EXPECT_EQ(plain, 7477575462283958099u);
  EXPECT_EQ(all, 17405714073010293126u);
  // Fades through a row past the computed ones, and through row 123 of a
  // table that is no longer the computed rows; twirl alone and shift alone.
  struct variant {
    const char* line;
    int flip_row;  // -1: the computed table
    uint64_t hash;
  } variants[] = {{"fade_speed,200", -1, 13220776540532051619u},
                  {"fade_speed,120", 123, 2632434892791740587u},
                  {"shift,0", -1, 12993486560326597626u},
                  {"twirl,0", -1, 13041723380811639988u}};
  // Nothing resets the block between variants. Each run of eight ticks moves pos_x on by 8 x 1.5 =
  // 12 before folding, so a hash depends on the variant's place in the list.
  for (const variant& v : variants) {
    load(0, "twirl,1");
    load(0, "shift,1");
    load(0, "fade_speed,120");
    load(0, v.line);
    // Row 123 is fade_speed 120 plus the fade_satur 3 loaded earlier. The table is shared, so the
    // same xor after the run puts the row back.
    if (v.flip_row >= 0)
      for (int k = 0; k < 256; ++k) coltab[v.flip_row * 256 + k] ^= 1;
    const uint64_t h = eight();
    if (v.flip_row >= 0)
      for (int k = 0; k < 256; ++k) coltab[v.flip_row * 256 + k] ^= 1;
    EXPECT_EQ(h, v.hash) << v.line;
  }
}

// The passes one after another over whole frames, a pixel at a time: the
// fade through the colour-table row, the wrapped move, the twirl and shift
// displacements and the fire pass. Settings as the fixture leaves them
// (cross-fade 0, no hold, smooth 0, positions 0, no clearing).
std::vector<uint32_t> passes_in_turn(std::vector<uint32_t> f, const shifter_params& q, int w, int h,
                                     const int32_t* twirl_map, const uint8_t* shift_map) {
  const size_t n = f.size();
  // Added in 64 bits so that two large settings cannot overflow. A sum of 127 means no fade, and
  // other sums are held to rows 0 to 383 of 256 bytes.
  const int64_t fr = int64_t(q.fade_speed) + q.fade_satur;
  if (fr != 127) {
    const uint8_t* t = coltab + (fr < 0 ? 0 : fr > 383 ? 383 : fr) * 256;
    for (uint32_t& p : f)
      p = (p & 0xFF000000u) | uint32_t(t[(p >> 16) & 255]) << 16 | uint32_t(t[(p >> 8) & 255]) << 8 | t[p & 255];
  }
  // % keeps the sign of its left side, so the size is added and % taken again to land in range:
  // shift_x -7 at width 37 gives 30. shift_y is negated because rows are read, not written: with 5
  // at height 29, my is 24 and row 5 reads row 0, so the picture moves down.
  const int mx = ((q.shift_x % w) + w) % w, my = ((-q.shift_y % h) + h) % h;
  std::vector<uint32_t> m(n);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) m[size_t(r) * w + (c + mx) % w] = f[size_t((r + my) % h) * w + c];
  std::vector<uint32_t> o(n);
  for (size_t i = 0; i < n; ++i) {
    int64_t k = int64_t(i);
    // The twirl comes before the shift in effect, so the lookups run backwards from the output:
    // step back by the shift at this pixel, then ask the twirl map where that pixel came from.
    // Swapping the two lines would change the picture.
    if (q.shift) k = k - shift_map[i] < 0 ? 0 : k - shift_map[i];
    if (q.twirl) k = twirl_map[k];
    o[i] = m[size_t(k)];
  }
  if (q.fire && h > 3 && w > 2)
    for (int y = 0; y <= h - 4; ++y)
      for (int x = 1; x <= w - 2; ++x) {
        // The mask drops bits shifted in from the next byte. Four quarters add up to at most 4 x
        // 63 = 252, so no colour carries into its neighbour. Working from the top down in place is
        // fine, as only rows not yet changed are read.
        auto quarter = [&](int xx, int yy) { return (o[size_t(yy) * w + xx] >> 2) & 0x003F3F3Fu; };
        uint32_t& d = o[size_t(y) * w + x];
        d = (d & 0xFF000000u) + quarter(x, y + 1) + quarter(x - 1, y + 2) + quarter(x + 1, y + 2) + quarter(x, y + 3);
      }
  return o;
}

// Every pass in one sweep (the fade and move made a band at a time for the
// moves to read, the fire three rows behind them) against the passes one
// after another: tiny and odd frames, frames so narrow that the shift
// reaches many rows back, a full frame; each move alone, both, neither;
// faded through a computed row and a table row, moved or not, with and
// without fire.
TEST_F(ShifterTest, OneSweepMatchesThePassesInTurn) {
  // A shift byte reaches at most 255 pixels back: 15 rows and 15 pixels at width 16, and 255 rows
  // at width 1, hence the heights of 300. 3 x 4 is the smallest frame with a fire pixel, while 5 x
  // 3 is one row too low.
  struct size_case {
    int w, h;
  } sizes[] = {{1, 1}, {2, 1}, {3, 4}, {5, 3}, {37, 29}, {16, 300}, {1, 300}, {1920, 1080}};
  struct setting {
    uint8_t twirl, shift, fire;
    int32_t fade_speed, shift_x, shift_y;
  } settings[] = {{1, 1, 1, 120, 3, -2}, {1, 1, 1, 127, 0, 0},  {1, 1, 0, 60, 0, 0},  {1, 0, 1, 200, 0, 5},
                  {0, 1, 1, 127, -7, 0}, {0, 1, 0, 120, 3, -2}, {0, 0, 1, 120, 3, -2}, {1, 1, 1, 127, 1, 0}};
  for (const size_case& sc : sizes) {
    size(sc.w, sc.h);
    defaults(0);
    // Frees the twirl map of the previous size before a new one is allocated below.
    shifter_reset();
    const size_t n = static_cast<size_t>(sc.w) * sc.h;
    // Fields and a shift map of hashed bytes, reaching every distance.
    auto hashed = [](size_t i, uint32_t seed) { return static_cast<uint8_t>(((i + seed) * 2654435761u) >> 13); };
    std::vector<uint8_t> fx(n), fy(n), shift(n);
    for (size_t i = 0; i < n; ++i) fx[i] = hashed(i, 1), fy[i] = hashed(i, 2), shift[i] = hashed(i, 3);
    // Allocated with malloc because shifter_reset() takes it over and frees it, unlike the shift
    // map, which stays the vector's.
    shifter_twirl_map = static_cast<int32_t*>(malloc(n * 4));
    shifter_twirl_build(shifter_twirl_map, fx.data(), fy.data(), sc.w, sc.h);
    shifter_shift_map = shift.data();
    shifter_map_width = sc.w;
    shifter_map_height = sc.h;
    std::vector<uint32_t> start(n);
    for (size_t i = 0; i < n; ++i) start[i] = pattern(static_cast<int>(i % sc.w), static_cast<int>(i / sc.w), 5);
    for (const setting& st : settings) {
      // Zeroed rather than taken from defaults(), so hold, smooth, positions and clearing are off,
      // as passes_in_turn() assumes.
      shifter_params q{};
      q.fade_speed = st.fade_speed, q.shift_x = st.shift_x, q.shift_y = st.shift_y;
      q.twirl = st.twirl, q.shift = st.shift, q.fire = st.fire;
      frames(0);
      std::copy(start.begin(), start.end(), frame_);
      p() = q;
      pass();
      const std::vector<uint32_t> want = passes_in_turn(start, q, sc.w, sc.h, shifter_twirl_map, shifter_shift_map);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), frame_))
          << sc.w << "x" << sc.h << " twirl " << int(st.twirl) << " shift " << int(st.shift) << " fire "
          << int(st.fire) << " fade " << st.fade_speed << " move " << st.shift_x << "," << st.shift_y;
    }
    shifter_shift_map = nullptr;  // the vector's; the twirl map is freed by the reset
  }
}

TEST_F(ShifterTest, TwoSlotsRenderAtOnce) {
  size(160, 120);
  defaults(0);
  p().fire = 1;
  p().fade_speed = 100;
  p().shift_x = 7;
  defaults(1);
  p(1) = p(0);
  uint32_t* const spares[2] = {slot_spare_frame[0], slot_spare_frame[1]};
  expect_parallel_equal(shifter_dispatch);
  // The moves exchanged each slot's spare with a frame of the render: the
  // slots get their own spares back.
  slot_spare_frame[0] = spares[0], slot_spare_frame[1] = spares[1];
  // With both moves too, the whole sweep on each thread.
  const size_t n = 160 * 120;
  std::vector<uint8_t> field(n), shift(n);
  for (size_t i = 0; i < n; ++i) field[i] = static_cast<uint8_t>(i * 37), shift[i] = static_cast<uint8_t>(i * 11);
  shifter_twirl_map = static_cast<int32_t*>(malloc(n * 4));
  shifter_twirl_build(shifter_twirl_map, field.data(), field.data(), 160, 120);
  shifter_shift_map = shift.data();
  shifter_map_width = 160, shifter_map_height = 120;
  p().twirl = p().shift = 1;
  p(1) = p(0);
  expect_parallel_equal(shifter_dispatch);
  shifter_shift_map = nullptr;  // the vector's; the twirl map is freed by the reset
}

TEST_F(ShifterTest, TickAddsTheSteps) {
  defaults(0);
  p().step_x = 0.5f;
  p().step_y = -2.0f;
  // The steps are added per tick, whatever the elapsed time: 200 and 1 count the same, so two
  // ticks give 2 x 0.5 = 1 and 2 x -2 = -4.
  tick(0, 200);
  tick(0, 1);
  EXPECT_FLOAT_EQ(p().pos_x, 1.0f);
  EXPECT_FLOAT_EQ(p().pos_y, -4.0f);
}

}  // namespace
