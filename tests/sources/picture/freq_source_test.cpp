// The spectrum source: tick, row, brightness lines, strokes with the widening
// pass, the sculpture, keys, pointer and knobs, golden frames and slots
// rendered at once.
#include "sources/picture/freq_source.h"

#include <cmath>
#include <cstring>
#include <thread>

#include "../../../devtools/model_writer.h"
#include "engine/engine_clock.h"
#include "core/input_record.h"
#include "picture/colour_tables.h"
#include "sources/source_harness.h"

namespace {

using model_writer::mesh;

// Runs the spectrum source through its dispatch function and checks parameters, pixels and mesh
// vertices. A test fills the global fft_values_array, calls start() and defaults(), edits the
// slot's parameter block, then ticks, sends input or renders. Row filling, brightness and widening
// are also called directly, without a started source. Meshes have to be on disk before start(),
// which loads them. The spectrum array is shared by all slots and outlives a test, so it is zeroed
// on both sides of each one.
class Spectrum : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    gfxlib_init();
    memset(fft_values_array, 0, sizeof fft_values_array);
    use(spectrum_dispatch);
    frame_size(640, 480);
  }
  void TearDown() override {
    spectrum_reset();
    memset(fft_values_array, 0, sizeof fft_values_array);
    SourceHarness::TearDown();
  }
  // The string is built from a byte range, not a C string, so zero bytes in the binary model are
  // kept.
  static void write_mesh(const std::string& name, const mesh& m) {
    std::vector<uint8_t> b = model_writer::write_3d({m});
    write_file("dat/spectrum/" + name, std::string(b.begin(), b.end()));
  }
  // Call this before start(); a mesh absent at that moment is logged as a read error and stays
  // undrawn.
  void meshes() {
    write_mesh("sphere.3d", model_writer::sphere(60, 12, 10));
    write_mesh("geosph.3d", model_writer::sphere(60, 6, 4));
    write_mesh("pyramid.3d", mesh{"p", {{0, 100, 0, 0, 0}, {-50, -50, -50, 0, 0}, {50, -50, -50, 0, 0}, {0, -50, 50, 0, 0}},
                                  {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}}});
    write_mesh("line_128.3d", model_writer::sphere(10, 4, 4));
    write_mesh("plane.3d", model_writer::plane(50, 4));
  }
  spectrum_params& params(int slot) { return block<spectrum_params>(slot); }
  uint32_t at(int x, int y) const { return output()[y * frame_width + x]; }
  // The record is emptied first, so no pointer or knob data from an earlier event travels with the
  // key.
  void key(int slot, uint8_t k, bool ctrl = false) {
    input[slot] = {};
    input[slot].kind = INPUT_KEY_DOWN;
    input[slot].key = k;
    input[slot].ctrl = ctrl;
    send_input(slot);
  }
  // Knobs are numbered across slots, eight to each: knob 2 of slot 1 is element 10. The delta
  // counts together with its changed flag, and ctrl is set when either side's key is held.
  void knob(int slot, int k, int8_t d, bool lctrl, bool rctrl) {
    input[slot] = {};
    input[slot].kind = INPUT_MIDI;
    input[slot].left_ctrl = lctrl;
    input[slot].right_ctrl = rctrl;
    input[slot].ctrl = lctrl || rctrl;
    input[slot].midi_knob_delta[slot * 8 + k] = d;
    input[slot].midi_knob_changed[slot * 8 + k] = 1;
    send_input(slot);
  }
};

TEST_F(Spectrum, TickKeepsTheOffsetInRangeAndTurnsTheAngle) {
  ASSERT_TRUE(start());
  defaults(0);
  spectrum_params& p = params(0);
  // The largest int32 speed would overflow if simply added to a nonzero offset, so the tick has to
  // wrap without that sum. Negative speeds must also end in 0..1023, although % in C++ keeps the
  // sign.
  for (int32_t speed : {2000, -2000, 1, -1, 2147483647}) {
    p.shift_speed = speed;
    for (int i = 0; i < 5; i++) {
      tick(0, 20);
      ASSERT_GE(p.shift_offset, 0) << speed;
      ASSERT_LT(p.shift_offset, 1024) << speed;
    }
  }
  // The offset moves once per tick, whatever the elapsed time: with 0 ms, 1023 + 1 still wraps to
  // 0.
  p.shift_speed = 1;
  p.shift_offset = 1023;
  tick(0, 0);
  EXPECT_EQ(p.shift_offset, 0);
  // The angle does follow time, at 0.5 a second. Reversed, 100 ms takes off 0.05, from 0.5 to
  // 0.45.
  p.bar_angle = 0;
  for (int i = 0; i < 4; i++) tick(0, 250);  // one second
  EXPECT_NEAR(p.bar_angle, 0.5f, 1e-3f);
  p.bar_reverse = 1;
  tick(0, 100);
  EXPECT_NEAR(p.bar_angle, 0.45f, 1e-3f);
}

TEST_F(Spectrum, RowTakesTheFloorAndTheOffset) {
  spectrum_params p;
  spectrum_defaults(&p);
  float row[1024];
  spectrum_row_fill(&p, row);
  for (float v : row) ASSERT_EQ(v, 0.0f);
  // The floor is subtracted from the entry, so a floor of -2 lifts a silent spectrum to 0 - (-2) =
  // 2 everywhere.
  p.noise_floor = -2;
  spectrum_row_fill(&p, row);
  for (float v : row) ASSERT_EQ(v, 2.0f);
  fft_values_array[5] = 0.5f;
  p.noise_floor = 0.25f;
  // Row index i reads entry i + offset: row[2] takes entry 5 and gives 0.5 - 0.25 = 0.25. row[3]
  // takes entry 6, and 0 - 0.25 is held at 0.
  p.shift_offset = 3;
  spectrum_row_fill(&p, row);
  EXPECT_EQ(row[2], 0.25f);
  EXPECT_EQ(row[3], 0.0f);
}

// The finite, non-negative cases fit 2000 times the square root, cut to a whole number and held at
// 255: 1/64 gives 2000 / 8 = 250, and 1/1048576 gives 1.95, so 1. Negative entries and NaN must
// give 0, infinity 255.
TEST_F(Spectrum, Brightness) {
  struct {
    float entry;
    uint8_t b;
  } cases[] = {{0.0164f, 255}, {1.0f, 255}, {0.0f, 0}, {0.015625f, 250}, {1.0f / 1048576, 1}, {-1.0f, 0}, {NAN, 0}, {INFINITY, 255}};
  for (const auto& c : cases) EXPECT_EQ(spectrum_brightness(c.entry), c.b) << c.entry;
}

TEST_F(Spectrum, WideningLightsTheRightNeighbourOnly) {
  for (auto size : {std::pair{640, 480}, {33, 7}, {1, 1}}) {
    frame_size(size.first, size.second);
    std::vector<uint32_t> f(pixels(), 0);
    const int w = frame_width, h = frame_height;
    // The neighbour lit by this pixel must not light the next one in turn, so column 2 is checked
    // to stay 0.
    f[(h - 1) * w + 0] = 0x01000000;  // alpha alone counts as lit
    // In a frame one pixel wide this is the same pixel as the line above, which is why one lit
    // pixel is expected there instead of three. In wider frames a spill would show up in column 0
    // of the next row.
    f[(h / 2) * w + w - 1] = 0x123456;  // the last column gains nothing
    spectrum_widen(f.data());
    if (w > 1) {
      EXPECT_EQ(f[(h - 1) * w + 1], 0x00FFFFFFu);
    }
    if (w > 2) {
      EXPECT_EQ(f[(h - 1) * w + 2], 0u);
    }
    size_t lit = 0;
    for (int i = 0; i < w * h; i++) lit += f[i] != 0;
    EXPECT_EQ(lit, w > 1 ? 3u : 1u) << w;
    EXPECT_EQ(f[w * h], 0u);  // the spare row stays
  }
}

TEST_F(Spectrum, BrightnessColumnMirrorsAboutTheCentre) {
  ASSERT_TRUE(start());
  defaults(0);
  spectrum_params& p = params(0);
  p.mode = 1;
  fft_values_array[0] = 0.015625f;      // 250
  fft_values_array[1] = 0.0009765625f;  // 62
  render(0);
  EXPECT_TRUE(guard_intact());
  // Entry 0 covers the centre row and one row on either side; entry 1 starts two rows away, at 238
  // and 242.
  for (int y : {239, 240, 241}) EXPECT_EQ(at(320, y) & 0xFFFFFF, 0xFAFAFAu) << y;
  EXPECT_EQ(at(320, 238) & 0xFFFFFF, 0x3E3E3Eu);
  EXPECT_EQ(at(320, 242) & 0xFFFFFF, 0x3E3E3Eu);
  EXPECT_EQ(at(321, 240), SENTINEL);  // nothing else written, not even cleared
  // Centre row 0: the first row reads entry 0 and counts up.
  p.centre_y = 0;
  // Value 3 draws the column and the row together. With red off, the red channel keeps what the
  // frame held before, here the sentinel's.
  p.line_bits = 3;
  p.line_red = 0;
  render(0);
  EXPECT_EQ(at(320, 0) & 0xFFFFFF, 0xFAFAu | (SENTINEL & 0xFF0000));
  EXPECT_EQ(at(320, 2) & 0xFFFF, 0x3E3Eu);
  EXPECT_EQ(at(321, 0) & 0xFFFF, 0xFAFAu);  // the row, mirrored about x 320
  EXPECT_EQ(at(318, 0) & 0xFFFF, 0x3E3Eu);
  // All colour switches off: nothing, but the clear.
  p.line_blue = p.line_green = 0;
  p.clear = 1;
  render(0);
  EXPECT_EQ(count_not(0), 0u);
  // Other sizes: the column spans the frame's own rows; a centre outside writes nothing.
  frame_size(50, 30);
  p.centre_x = 49;
  p.centre_y = 29;
  p.line_blue = 1;
  render(0);
  EXPECT_TRUE(guard_intact());
  EXPECT_EQ(at(49, 29) & 0xFF, 0xFAu);
  p.centre_x = -5;
  p.centre_y = 900;
  p.clear = 0;
  // The black left by the previous render is no help here: the harness refills the frame with the
  // sentinel, so any write would be seen.
  render(0);
  EXPECT_EQ(count_not(SENTINEL), 0u);
}

TEST_F(Spectrum, OtherModesLeaveTheFrame) {
  ASSERT_TRUE(start());
  defaults(0);
  // These modes ignore even the clear switch, so the sentinel must survive in the whole frame.
  for (uint8_t mode : {2, 3, 5, 6}) {
    params(0).mode = mode;
    params(0).clear = 1;
    render(0);
    EXPECT_EQ(count_not(SENTINEL), 0u) << int(mode);
  }
}

TEST_F(Spectrum, ZeroSpectrumShrinksEveryStyleToItsBaseLine) {
  ASSERT_TRUE(start());
  defaults(0);
  spectrum_params& p = params(0);
  p.clear = 1;
  p.bar_style = 1;
  render(0);
  // Rows cy - 1 and cy, widened: nothing else lit.
  for (int y = 0; y < 480; y++) {
    bool lit = false;
    for (int x = 0; x < 640; x++) lit = lit || (at(x, y) != 0);
    EXPECT_EQ(lit, y == 239 || y == 240) << y;
  }
  // With no style bit set no stroke is drawn, not even the base line, but the clear still runs.
  p.bar_style = 0;
  render(0);
  EXPECT_EQ(count_not(0), 0u);
}

TEST_F(Spectrum, RandomStyleWithClear) {
  ASSERT_TRUE(start());
  defaults(0);
  spectrum_params& p = params(0);
  p.bar_random = 1;
  p.clear = 1;
  int none = 0;
  for (int i = 0; i < 64; i++) {
    render(0);
    // Each render replaces the style by a single bit. Bit 128 lies above the seven styles that 127
    // selects, and it may come up while clear is on. With eight equally likely bits, 64 draws
    // would give it about 8 times, well inside the limits below.
    EXPECT_EQ(__builtin_popcount(p.bar_style), 1);
    none += p.bar_style == 128;
  }
  EXPECT_GT(none, 0);
  EXPECT_LT(none, 32);
  p.clear = 0;
  render(0);
  EXPECT_LT(p.bar_style, 128);
}

TEST_F(Spectrum, WildSpectrumValuesAreSkipped) {
  ASSERT_TRUE(start());
  defaults(0);
  spectrum_params& p = params(0);
  p.bar_style = 127;
  p.bar_scale = 4000;
  // Entries cycle through negative, NaN and huge. Scaled by 4000 the last reaches 4e33, and
  // converting that or NaN to an int is undefined in C++, so such values have to be dropped before
  // they become coordinates. The guard check shows that nothing was written outside the frame.
  for (int i = 0; i < 1024; i++) fft_values_array[i] = (i % 3 == 0) ? -1.0f : (i % 3 == 1 ? NAN : 1e30f);
  render(0);
  EXPECT_TRUE(guard_intact());
  p.mode = 4;
  render(0);
  p.mode = 1;
  render(0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(Spectrum, SculptureFollowsTheSpectrum) {
  meshes();
  ASSERT_TRUE(start());
  defaults(0);
  spectrum_params& p = params(0);
  p.mode = 4;
  p.clear = 1;
  render(0);
  // The rest meshes are indexed by mesh alone and shared; the drawn copies are indexed by mesh,
  // then slot. Deforming has to start from the rest shape each time, or the factor would build up
  // from frame to frame.
  const object3d* rest = &spectrum_rest[0].objects[0];
  const object3d* drawn = &spectrum_drawn[0][0].objects[0];
  EXPECT_GT(count_not(0), 0u);  // the undeformed sphere
  EXPECT_EQ(drawn->vertices[3].x, rest->vertices[3].x);
  // Every entry 2 (a floor of -2): three times wider at the default amplitude.
  p.noise_floor = -2;
  render(0);
  // Only x and z are scaled, y keeps its height. The loop stops face_num short of vertex_num, so
  // the last face_num entries are not held to this rule.
  for (int k = 0; k < rest->vertex_num - rest->face_num; k++) {
    ASSERT_FLOAT_EQ(drawn->vertices[k].x, 3 * rest->vertices[k].x) << k;
    ASSERT_FLOAT_EQ(drawn->vertices[k].z, 3 * rest->vertices[k].z) << k;
    ASSERT_FLOAT_EQ(drawn->vertices[k].y, rest->vertices[k].y) << k;
  }
  // Twisted by 3 radians instead.
  p.mesh_twist = 1;
  render(0);
  const float c = cosf(3.0f), s = sinf(3.0f);
  EXPECT_NEAR(drawn->vertices[5].x, c * rest->vertices[5].x - s * rest->vertices[5].z, 1e-3f);
  // Pyramid wins over the geodesic sphere; other slots keep their own copies.
  p.mesh_twist = 0;
  p.mesh_pyramid = p.mesh_geosphere = 1;
  render(0);
  // Index 2 is the pyramid. Its vertex 1 has x = -50, so slot 0 must show -150, while slot 1,
  // never rendered, still has the rest value.
  EXPECT_EQ(spectrum_drawn[2][0].objects[0].vertices[1].x, 3 * spectrum_rest[2].objects[0].vertices[1].x);
  EXPECT_EQ(spectrum_drawn[2][1].objects[0].vertices[1].x, spectrum_rest[2].objects[0].vertices[1].x);
}

TEST_F(Spectrum, MissingOrWildMeshes) {
  // The file itself is well formed, so it loads; only its coordinates are extreme, which puts the
  // burden on the drawing code.
  write_mesh("sphere.3d", mesh{"wild", {{0, 1e30f, 0, 0, 0}, {1, -1e30f, 0, 0, 0}, {0, NAN, 1, 0, 0}}, {{0, 1, 2}}});
  ASSERT_TRUE(start());  // the others are missing
  EXPECT_TRUE(logged("3D model fileread error spectrum\\geosph.3d"));
  defaults(0);
  spectrum_params& p = params(0);
  p.mode = 4;
  p.noise_floor = -2;
  p.mesh_abs_height = 1;
  p.mesh_invert = 1;
  render(0);
  EXPECT_TRUE(guard_intact());
  p.mesh_geosphere = 1;
  p.clear = 1;
  render(0);  // no mesh: only the clear
  EXPECT_EQ(count_not(0), 0u);
}

TEST_F(Spectrum, Keys) {
  ASSERT_TRUE(start());
  defaults(0);
  spectrum_params& p = params(0);
  p.clear = 1;
  p.bar_style = 0x55;
  // With clear on, a style key replaces the whole set, so 0x55 becomes 8 alone. With clear off it
  // toggles its bit, and two presses bring 8 back.
  key(0, 'S');
  EXPECT_EQ(p.bar_style, 8);
  p.clear = 0;
  key(0, 'S');
  key(0, 'S');
  EXPECT_EQ(p.bar_style, 8);
  key(0, 'P');
  EXPECT_EQ(p.bar_random, 1);
  // Turning clear on in this mode also falls back to style 1 and ends the random choice. The later
  // press, in mode 1, only flips clear.
  key(0, 'C');
  EXPECT_EQ(p.bar_style, 1);
  EXPECT_EQ(p.bar_random, 0);
  EXPECT_EQ(p.clear, 1);
  key(0, ' ');
  EXPECT_EQ(p.bar_reverse, 1);
  p.shift_speed = 9;
  p.shift_offset = 9;
  key(0, 'V');
  EXPECT_EQ(p.shift_speed, 0);
  EXPECT_EQ(p.shift_offset, 0);
  key(0, '2', true);  // Ctrl held: nothing
  EXPECT_EQ(p.mode, 0);
  key(0, '2');
  EXPECT_EQ(p.mode, 1);
  key(0, 'Q');
  key(0, 'L');
  EXPECT_EQ(p.line_bits, 0);
  EXPECT_EQ(p.line_red, 0);
  key(0, 'C');
  EXPECT_EQ(p.clear, 0);
  EXPECT_EQ(p.bar_style, 1);
  key(0, '5');
  // S and P mean something else in this mode: they switch mesh flags instead of a bar style and
  // the random choice. The sum of 8 needs all eight flags set.
  for (uint8_t k : {'H', 'M', 'O', 'S', 'R', 'X', 'P', 'T'}) key(0, k);
  EXPECT_EQ(p.mesh_near_follow + p.mesh_abs_height + p.mesh_geosphere + p.mesh_invert + p.mesh_rotate_z +
                p.mesh_rotate_x + p.mesh_pyramid + p.mesh_twist,
            8);
  // In the mode chosen here the letter keys must leave the whole parameter block untouched.
  key(0, '6');
  spectrum_params before = p;
  key(0, 'S');
  key(0, 'Q');
  EXPECT_EQ(memcmp(&before, &p, sizeof p), 0);
  // The pointer still works in this mode, and its position is stored unclamped, -7 included;
  // rendering has to cope with a centre outside the frame.
  input[0] = {};
  input[0].kind = INPUT_POINTER;
  input[0].x = 12;
  input[0].y = -7;
  send_input(0);
  EXPECT_EQ(p.centre_x, 12);
  EXPECT_EQ(p.centre_y, -7);
}

TEST_F(Spectrum, Knobs) {
  ASSERT_TRUE(start());
  defaults(1);
  spectrum_params& p = params(1);
  p.bar_scale = 4000;
  knob(1, 0, 5, false, false);
  EXPECT_EQ(p.bar_scale, 4000);
  p.bar_scale = 10;
  // One step with left Ctrl takes off at least 10, and the scale stops at 0 instead of going
  // negative.
  knob(1, 0, -1, true, false);
  EXPECT_EQ(p.bar_scale, 0);
  knob(1, 1, 127, false, true);
  EXPECT_EQ(p.outline_alpha, 127);
  // The largest downward delta an int8 can carry stops at 1, so the alpha never reaches 0 by knob.
  knob(1, 1, -128, false, true);
  EXPECT_EQ(p.outline_alpha, 1);
  knob(1, 0, 100, false, true);
  EXPECT_NEAR(p.noise_floor, 0.0001f, 1e-7f);
  knob(1, 2, 127, false, true);
  EXPECT_EQ(p.shift_speed, 127);
  p.mode = 4;
  // The amplitude has a lower limit of 0.1. From there two plain steps add 1.0, so a step is worth
  // 0.5.
  knob(1, 0, -128, true, false);
  EXPECT_FLOAT_EQ(p.mesh_amplitude, 0.1f);
  knob(1, 0, 2, false, false);
  EXPECT_FLOAT_EQ(p.mesh_amplitude, 1.1f);
  p.mode = 1;
  knob(1, 0, 9, false, false);  // nothing in this mode without right Ctrl
  EXPECT_FLOAT_EQ(p.mesh_amplitude, 1.1f);
  EXPECT_EQ(p.bar_scale, 0);
}

TEST_F(Spectrum, GoldenFrames) {
  meshes();
  ASSERT_TRUE(start());
  frame_size(320, 180);
  // The spectrum comes from a fixed formula, so the hashes depend on the drawing alone.
  for (int i = 0; i < 1024; i++) fft_values_array[i] = 0.0005f * ((i * 53) % 97) / 97.0f + 0.00002f * (i % 7);
  struct golden_case {
    uint8_t mode, style;
    uint64_t hash;
  } cases[] = {{0, 1, 0x44a82688131042c0ull},  {0, 2, 0x4b5a5c44d9280080ull},  {0, 4, 0x964710afc7a0d200ull},
               {0, 8, 0x7df1e8e001718d00ull},  {0, 16, 0x6a8e4468d241ed42ull}, {0, 32, 0xc4307d624bf9c3e5ull},
               {0, 64, 0x7dc86f41b16f6f26ull}, {1, 0, 0x2a03ca3d04ce03c1ull},  {4, 0, 0x83b58efd98a6cfc6ull}};
  for (const golden_case& c : cases) {
    // Defaults are restored for each case, so offset and angle do not carry over and the cases can
    // be reordered.
    defaults(0);
    spectrum_params& p = params(0);
    p.mode = c.mode;
    p.bar_style = c.style;
    p.clear = 1;
    p.centre_x = 160;
    p.centre_y = 90;
    p.line_bits = 3;
    p.mesh_rotate_z = 1;
    uint64_t h = 0;
    for (int k = 0; k < 8; k++) {
      engine_now = k * 125;
      tick(0, 125);
      // The centre moves 3 pixels a frame, from 150 to 171, replacing the 160 set above before
      // anything is drawn.
      p.centre_x = 150 + 3 * k;
      render(0);
      EXPECT_TRUE(guard_intact());
      // Multiplying before adding makes the result depend on the order of the eight frames.
      h = h * 31 + hash();
    }
    printf("golden mode %d style %d: 0x%016llxull\n", c.mode, c.style, static_cast<unsigned long long>(h));
    // A case with hash 0 is only printed, in a form that can be pasted into the table; use that
    // for a new case.
    if (c.hash) {
      EXPECT_EQ(h, c.hash) << int(c.mode) << " " << int(c.style);
    }
  }
}

TEST_F(Spectrum, FourSlotsAtOnceMatchOneAtATime) {
  meshes();
  ASSERT_TRUE(start());
  frame_size(96, 64);
  for (int i = 0; i < 1024; i++) fft_values_array[i] = 0.0003f * (i % 11);
  const uint8_t modes[4] = {0, 1, 4, 4};
  for (int s = 0; s < 4; s++) {
    defaults(s);
    params(s).mode = modes[s];
    params(s).clear = 1;
    params(s).bar_style = 127;
    params(s).centre_x = 48;
    params(s).centre_y = 32;
    params(s).shift_offset = 100 * s;
    params(s).mesh_twist = s == 3;
  }
  const size_t n = pixels();
  // Each call draws into a frame of its own, past the harness's shared output. No tick runs in
  // between, so the parameters stay fixed and both passes start from the same state. The result is
  // read from frame, not through target, which relies on the render drawing into the frame it was
  // given.
  auto run = [&](int s, std::vector<uint32_t>& out) {
    for (int r = 0; r < 200; r++) {
      std::vector<uint32_t> frame(n, 0);
      uint32_t* target = frame.data();
      source_ctx ctx = for_slot(s);
      ctx.frame = &target;
      spectrum_dispatch(cmd_render, &ctx);
      out.insert(out.end(), frame.begin(), frame.end());
    }
  };
  std::vector<uint32_t> alone[4], together[4];
  for (int s = 0; s < 4; s++) run(s, alone[s]);
  std::vector<std::thread> threads;
  // The slot number is captured by value because the loop variable changes while the threads run.
  // Each thread appends only to its own vector.
  for (int s = 0; s < 4; s++) threads.emplace_back([&, s] { run(s, together[s]); });
  for (auto& t : threads) t.join();
  for (int s = 0; s < 4; s++) EXPECT_TRUE(alone[s] == together[s]) << s;
}

}  // namespace
