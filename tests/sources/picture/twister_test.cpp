/*
 * Tests the twister effect through the shared fixture: lookup tables, phase clock, texture list,
 * keys, parameter lines, spectrum shift and rendered pixels. A rendering test adds its pictures,
 * calls start so the module collects those that fit, and calls defaults to fill the slot's
 * parameter block before drawing. Phase, tables and picture list are globals shared by the slots,
 * while each slot has its own block.
 */
#include "sources/picture/twister.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_clock.h"
#include "distortion_fixture.h"

namespace {

class TwisterTest : public DistortionTest {
 protected:
  void SetUp() override {
    DistortionTest::SetUp();
    use(twister_dispatch);
  }
  void TearDown() override {
    twister_reset();
    DistortionTest::TearDown();
  }
  // Refers into the slot's buffer, so defaults(slot) has to run first.
  twister_params& p(int slot = 0) { return block<twister_params>(slot); }
  void textures(int n) {
    // Call this before start, which builds the picture list.
    for (int i = 0; i < n; ++i) add_pattern("tex" + std::to_string(i), 1024, 1024, i);
  }
};

TEST_F(TwisterTest, OrbitAndTables) {
  twister_tables_build(nullptr);
  // Entries 0 and 256 lie a quarter turn apart on a circle of radius 128 around (640, 360).
  EXPECT_EQ(twister_orbit_x[0], 640);
  EXPECT_EQ(twister_orbit_y[0], 488);
  EXPECT_EQ(twister_orbit_x[256], 768);
  EXPECT_EQ(twister_orbit_y[256], 360);
  EXPECT_EQ(twister_depth[0], 1023);
  EXPECT_EQ(twister_depth[2047], 1023 - 723);  // sqrt(1023 x 511) = 723.03
  EXPECT_EQ(twister_wobble[0], 0);
}

TEST_F(TwisterTest, PhaseReducedBy1023) {
  defaults(0);
  twister_phase = 1020.0f;
  // A tick adds elapsed / 5: 1020 + 5 = 1025, less 1023 leaves 2; wrapping at 1024 would leave 1.
  tick(0, 25);  // + 5
  EXPECT_FLOAT_EQ(twister_phase, 2.0f);
  EXPECT_EQ(twister_phase_step, 2);
  tick(0, 255);
  EXPECT_FLOAT_EQ(twister_phase, 53.0f);
}

TEST_F(TwisterTest, PictureListTakesOnly1024SquareTextures) {
  add_pattern("small", 512, 512);
  picture* big = add_pattern("big", 1024, 1024);
  add32("eight", 8, 8, [](int, int) { return 0u; });
  size(160, 120);
  start("twister");
  ASSERT_EQ(picture_list_count(&twister_pictures), 1);
  EXPECT_EQ(picture_list_at(&twister_pictures, 0), big);
}

TEST_F(TwisterTest, ListFileSkipsOtherSizesAndMissingNoiseGivesZero) {
  tga32("twister/a.tga", 1024, 1024, 1);
  tga32("twister/b.tga", 64, 64, 2);
  tga8("twister/d.tga", 100, 100, [](int x, int y) { return static_cast<uint8_t>(x + y); });
  write_file("dat/twister/list.txt", "a.tga\nb.tga\nmissing.tga\n");
  start("twister");
  EXPECT_EQ(picture_list_count(&twister_pictures), 1);
  EXPECT_TRUE(logged("error loading twister picture twister\\missing.tga"));
  EXPECT_TRUE(logged("twister: twister\\b.tga is not a 1024x1024 32-bit texture, skipped"));
  EXPECT_TRUE(logged("twister: noise picture smaller than 1536x1536, the rings stay smooth"));
  ASSERT_NE(twister_radius_map, nullptr);
  EXPECT_EQ(twister_radius_map[3], 1);  // sqrt(9) / 2, no noise
  // Last entry: sqrt(1535 x 1535 x 2) / 2 = 1085.4, cut to 1085.
  EXPECT_EQ(twister_radius_map[1535 * 1536 + 1535], 1085);
}

TEST_F(TwisterTest, NoiseRoughensTheRadius) {
  tga8("twister/d.tga", 1536, 1536, [](int x, int) { return static_cast<uint8_t>(x & 7); });
  start("twister");
  EXPECT_EQ(twister_radius_map[3], 1 + 3);
  // Row 1, column 5: sqrt(1 + 25) / 2 = 2.55 is cut to 2, and the noise there is 5 & 7 = 5.
  EXPECT_EQ(twister_radius_map[1536 + 5], 2 + 5);
}

TEST_F(TwisterTest, EmptyListClearsAndKeysStay) {
  size(64, 48);
  start("twister");
  defaults(0);
  render(0);
  // The frame starts out filled with a non-zero colour, so this proves the effect wrote black to
  // the whole visible picture.
  EXPECT_EQ(count_not(0), 0u);
  key(0, 'Q');
  key(0, 'W');
  EXPECT_EQ(p().pic, 0);
  key(0, 'F');
  EXPECT_EQ(p().fft, 1);
}

TEST_F(TwisterTest, KeysLinesAndSpectrum) {
  textures(3);
  size(64, 48);
  start("twister");
  defaults(0);
  // Q steps back, wrapping from 0 to the last of three; W steps forward and wraps to 0.
  key(0, 'Q');
  EXPECT_EQ(p().pic, 2);
  key(0, 'W');
  EXPECT_EQ(p().pic, 0);
  key(0, 'Q', true);  // with Ctrl: nothing
  EXPECT_EQ(p().pic, 0);
  p().pic = 1;
  EXPECT_EQ(save(0), std::vector<std::string>{"pic,tex1"});
  defaults(1);
  load(1, "pic,tex2");
  EXPECT_EQ(p(1).pic, 2);
  load(1, "pic,1");
  EXPECT_EQ(p(1).pic, 1);
  load(1, "pic,7");  // out of range: ignored
  EXPECT_EQ(p(1).pic, 1);
  // A loaded line does not switch the flag off; the test clears the field directly further down.
  load(1, "fft,0");
  EXPECT_EQ(p(1).fft, 1);
  EXPECT_EQ(twister_spectrum_shift(&p(1)), 0);  // the spectrum reads 0
  fft_values_array[0] = 1.5f;
  p(1).fft_gain = 100;
  EXPECT_EQ(twister_spectrum_shift(&p(1)), 150);
  p(1).fft = 0;
  EXPECT_EQ(twister_spectrum_shift(&p(1)), 0);
  // The spectrum array is global, so the value must not leak into later tests.
  fft_values_array[0] = 0;
}

TEST_F(TwisterTest, RendersEveryFrameSizeInsideItsFrame) {
  textures(1);
  start("twister");
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{640, 480}, std::pair{1920, 1080}, std::pair{7, 3}}) {
    size(w, h);
    defaults(0);
    twister_phase_step = 1023;
    render(0);
    EXPECT_TRUE(guard_intact()) << w << "x" << h;
    EXPECT_EQ(count_not(DistortionTest::SENTINEL), static_cast<size_t>(w) * h) << w << "x" << h;
  }
}

TEST_F(TwisterTest, GoldenFrames) {
  textures(2);
  start("twister");
  struct golden {
    int w, h, pic;
    uint64_t hash;
  };
  const golden cases[] = {{160, 120, 0, 8179863944858351480u}, {1280, 720, 1, 9101183771532510170u}};
  for (const golden& g : cases) {
    size(g.w, g.h);
    // Phase and step outlive a case, so both restart at 0 to keep the hashes repeatable. pic is
    // set after defaults, which refills the block.
    twister_phase = 0;
    twister_phase_step = 0;
    defaults(0);
    p().pic = g.pic;
    EXPECT_EQ(eight_frames(0), g.hash) << g.w << "x" << g.h;
  }
}

TEST_F(TwisterTest, TwoSlotsRenderAtOnce) {
  textures(1);
  size(160, 120);
  start("twister");
  defaults(0);
  defaults(1);
  expect_parallel_equal(twister_dispatch);
}

}  // namespace
