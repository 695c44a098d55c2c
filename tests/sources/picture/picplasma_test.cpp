/*
 * Tests picplasma at two levels. Some tests go through the dispatcher with slots, picture codes,
 * keys and lines; others call picplasma_draw with their own parameters, picture, buffer and time.
 * The draw walks through the picture as one long run of pixels, with the blue of a pixel deciding
 * how far the next step goes. The direct tests use pictures that store each pixel's own index
 * above the blue byte, so an output pixel tells where it was read.
 */
#include "sources/picture/picplasma.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "distortion_fixture.h"

namespace {

class PicplasmaTest : public DistortionTest {
 protected:
  void SetUp() override {
    DistortionTest::SetUp();
    use(picplasma_dispatch);
    size(64, 48);
  }
  picplasma_params& p(int slot = 0) { return block<picplasma_params>(slot); }
  void pictures(int n, int w = 64, int h = 48) {
    for (int i = 0; i < n; ++i) add_pattern("pic" + std::to_string(i), w, h, i);
  }
};

TEST_F(PicplasmaTest, EmptyListDefaultsToSlotOneAndRefusesItsOwnOutput) {
  start("picplasma");
  // With no pictures the default is code -2, which means slot 1's output. Slot 1 must refuse to
  // read itself and leaves its frame alone, while slot 0 may use the same code.
  defaults(1);
  EXPECT_EQ(p(1).pic, -2);
  render(1);
  EXPECT_EQ(count_not(DistortionTest::SENTINEL), 0u);
  defaults(0);  // slot 0 reads slot 1's output
  render(0);
  EXPECT_EQ(count_not(outputs[1][0]), 0u);
  // Reading another slot is recorded as [reader][source], here slot 0 reading slot 1.
  EXPECT_EQ(mixer_state.slot_input_use[0][1], 1);
  for (int i = 0; i < 4; ++i) key(0, 'W');
  EXPECT_EQ(p().pic, -2);  // -2 -1 -4 -3 -2: the codes cycle
}

TEST_F(PicplasmaTest, CodesKeysLinesAndSaves) {
  pictures(5);
  start("picplasma");
  defaults(0);
  EXPECT_EQ(p().pic, 0);
  struct load_case {
    const char* line;
    int32_t want;
  };
  // The cases run in order on one block. The last one expects 2 because an unknown name leaves the
  // value set by the case before it.
  for (const load_case& c : {load_case{"pic,7", 4}, load_case{"pic,-9", -4}, load_case{"pic,pic2", 2},
                             load_case{"pic,nothing", 2}})
    EXPECT_EQ((load(0, c.line), p().pic), c.want) << c.line;
  EXPECT_TRUE(logged("Picplasma: image nothing not found"));
  p().pic = 4;
  key(0, 'W');
  EXPECT_EQ(p().pic, -4);
  key(0, 'Q');
  EXPECT_EQ(p().pic, 4);
  // A slot code is saved as a number, while a list position is saved by picture name.
  p().pic = -3;
  EXPECT_EQ(save(0)[0], "pic,-3");
  p().pic = 2;
  const std::vector<std::string> lines = save(0);
  const std::vector<std::string> want = {"pic,pic2", "v1,5000", "v2,1024", "v3,4",  "v4,3000",
                                         "v5,4000",  "v6,16",   "v7,24",   "v8,1024"};
  EXPECT_EQ(lines, want);
  load(0, "v8,200000");
  EXPECT_EQ(p().v8, 100000);
}

TEST_F(PicplasmaTest, FlatStepsGiveStraightShiftedRows) {
  // Blue is 0 throughout, so it adds nothing to the step and the walk goes one pixel at a time.
  picture* pic = add32("ramp", 64, 48, [](int x, int y) { return static_cast<uint32_t>((y * 64 + x) << 8); });
  picplasma_params q{};
  q.v1 = 4000, q.v4 = q.v5 = 1000, q.v2 = 40;  // drift 20 at time 0, no step swing
  // The buffer has one row more than the 48 rows of the frame, as in the other direct calls to
  // picplasma_draw.
  std::vector<uint32_t> f(64 * 49);
  picplasma_draw(&q, pic, f.data(), 0);
  const uint32_t* px = reinterpret_cast<const uint32_t*>(pic->pixels);
  for (int y : {0, 5, 47})
    for (int x : {0, 43, 44, 63}) EXPECT_EQ(f[y * 64 + x], px[(y * 64 + 20 + x) % (64 * 48)]) << x << "," << y;
  q.v2 = 0;
  picplasma_draw(&q, pic, f.data(), 1234);
  EXPECT_EQ(f[10 * 64 + 7], px[10 * 64 + 7]);
}

TEST_F(PicplasmaTest, MiddleBlueStepsOnePlusPeak) {
  struct step_case {
    uint32_t blue;
    int next;
  };
  // The extra step is greatest in the middle of the blue range and zero at both ends. Blue 127 or
  // 128 gives 1 + 10 = 11, while 0 or 255 gives 1.
  for (const step_case& c : {step_case{127, 11}, step_case{128, 11}, step_case{0, 1}, step_case{255, 1}}) {
    picture pic = make_picture32(64, 48, [&](int x, int y) {
      return (static_cast<uint32_t>(y * 64 + x) << 8) | (x == 0 && y == 0 ? c.blue : 0u);
    });
    picplasma_params q{};
    q.v1 = q.v4 = q.v5 = 1000, q.v3 = 10;  // peak 10
    std::vector<uint32_t> f(64 * 49);
    picplasma_draw(&q, &pic, f.data(), 0);
    // Shifting out the blue byte leaves the index of the source pixel. Only pixel 0 has blue set,
    // so f[1] depends on that single step.
    EXPECT_EQ(f[1] >> 8, static_cast<uint32_t>(c.next)) << c.blue;
    release(pic);
  }
}

TEST_F(PicplasmaTest, LoadedExtremesNeitherDivideByZeroNorLeaveThePicture) {
  pictures(1, 5, 3);  // a picture smaller than the layer
  start("picplasma");
  defaults(0);
  // The picture has just 15 pixels, so these large steps and drifts run past its end many times
  // over and the index has to be brought back into range.
  for (const char* l : {"v1,0", "v4,0", "v5,0", "v2,100000", "v3,100000", "v6,100000", "v7,100000", "v8,100000"})
    load(0, l);
  // The last time is 647 below the int32_t maximum, so adding to it in 32 bits can overflow; the
  // negative one tests a remainder below zero.
  for (int32_t t : {0, 777, -5000, 2147483000}) {
    engine_now = t;
    render(0);
    EXPECT_TRUE(guard_intact());
  }
}

TEST_F(PicplasmaTest, GoldenFrames) {
  // Replaces the small layer from SetUp before anything is drawn, as the golden values belong to
  // 160x120.
  size(160, 120);
  pictures(2, 200, 150);
  start("picplasma");
  defaults(0);
  const uint64_t plain = eight_frames(0);
  for (const char* l : {"pic,pic1", "v1,700", "v2,300", "v3,20", "v6,40", "v7,60", "v8,512"}) load(0, l);
  const uint64_t preset = eight_frames(0);
  EXPECT_EQ(plain, 10848632036748871689u);
  EXPECT_EQ(preset, 18231679713970291527u);
}

// Every frame size the layer may meet, tiny and odd ones included, and the
// picture narrower, shorter or larger than the layer: the bytes of frames at
// several times, each pinned.
TEST_F(PicplasmaTest, GoldenFramesAtOddAndTinySizes) {
  struct size_case {
    int w, h, pw, ph;
    uint64_t want;
  };
  const size_case cases[] = {
      {1, 1, 3, 2, 13844744951124505141u},   {2, 1, 1, 1, 6150307148315260077u},
      {1, 7, 5, 3, 11276839444223104933u},   {67, 45, 50, 31, 18177674794954889012u},
      {131, 77, 200, 150, 8161433216085179310u},
  };
  for (const size_case& c : cases) {
    size(c.w, c.h);
    picture* pic = add32("odd", c.pw, c.ph, [](int x, int y) { return pattern(x, y, 3); });
    picplasma_params q{};
    q.v1 = 700, q.v2 = 300, q.v3 = 20, q.v4 = 900, q.v5 = 1300, q.v6 = 40, q.v7 = 60, q.v8 = 512;
    std::vector<uint32_t> f(static_cast<size_t>(c.w) * (c.h + 1));
    uint64_t h = 14695981039346656037ull;
    // One running value covers the four times, and the loop takes in the spare row too, so a
    // change in what is written there also changes the result.
    for (int32_t t : {0, 333, 4100, 99999}) {
      picplasma_draw(&q, pic, f.data(), t);
      for (uint32_t v : f) h = (h ^ v) * 1099511628211ull;
    }
    EXPECT_EQ(h, c.want) << c.w << "x" << c.h << " from " << c.pw << "x" << c.ph;
  }
}

TEST_F(PicplasmaTest, TwoSlotsRenderAtOnce) {
  pictures(1);
  start("picplasma");
  defaults(0);
  // Both slots take the same defaults, as the list is not empty here, so no copy of the block is
  // needed.
  defaults(1);
  engine_now = 900;
  expect_parallel_equal(picplasma_dispatch);
}

}  // namespace
