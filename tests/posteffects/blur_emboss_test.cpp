// BLUR with its border mirror, and EMBOSS with its light map.
#include "picture/colour_tables.h"
#include "picture/picture.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

class BlurEmboss : public KernelTest {
 protected:
  void TearDown() override {
    // The tests adopt a picture that is a local variable, so the adoption is replaced before the
    // base teardown and does not carry into the next test.
    emboss_light_adopt(nullptr);
    KernelTest::TearDown();
  }
};

using blur_fn = void (*)(uint32_t**, uint8_t);

// One white pixel on black: which neighbours take which value.
TEST_F(BlurEmboss, SingleWhitePixelSpreadsOverTheTaps) {
  // Each value is 255 shared among the taps and rounded down: 255 / 4 = 63 for four taps, 255 / 8
  // = 31 for eight. The centre is not a tap, so the white pixel itself must turn black.
  struct white_case {
    blur_fn blur;
    const char* name;
    std::vector<std::pair<int, int>> lit;  // (dy, dx) offsets that take the value
    uint32_t value;
  };
  const white_case cases[] = {
      {blur3x3_a, "3x3 a", {{0, -1}, {0, 1}, {-1, 0}, {1, 0}}, 63},
      {blur3x3_b, "3x3 b", {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}, 31},
      {blur5x5_b, "5x5 b", {{0, -2}, {0, 2}, {-2, 0}, {2, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}}, 31},
  };
  for (const auto& c : cases) {
    auto& f = make_frame(0);
    f.at(20, 20) = 0xFFFFFFFFu;
    uint32_t* p = f.data();
    c.blur(&p, 0);
    // A blur may leave its result in the slot's spare frame and point p there, so the output is
    // looked up from p rather than read from f.
    auto& out = *owner(p);
    int lit = 0;
    // The window reaches four pixels each way, past the longest tap of two, so light landing too
    // far out shows as a nonzero pixel.
    for (int y = 16; y <= 24; y++)
      for (int x = 16; x <= 24; x++) {
        bool want = false;
        for (auto [dy, dx] : c.lit) want |= (y - 20 == dy && x - 20 == dx);
        EXPECT_EQ(out.at(x, y), want ? c.value * 0x01010101u : 0u) << c.name << " at " << x - 20 << "," << y - 20;
        lit += want;
      }
    // Checks the table itself: a repeated offset, or one outside the window, would make the count
    // fall short.
    EXPECT_EQ(lit, int(c.lit.size()));
  }
}

TEST_F(BlurEmboss, UniformFramesAndMirroredBorders) {
  const blur_fn blurs[] = {blur3x3_a, blur3x3_b, blur5x5_b, blur5x5_a, blur7x7, blur9x9};
  // The reach of the blur at the same index. The mirror must cover that ring, since taps there
  // would fall outside the frame.
  const int width[] = {1, 1, 2, 2, 3, 4};
  for (int k = 0; k < 6; k++) {
    auto& f = make_frame(0x80402010u);
    uint32_t* p = f.data();
    blurs[k](&p, 2);
    frame_border_mirror(p, width[k]);
    EXPECT_EQ(owner(p)->count_not(0x80402010u), 0) << "size " << k + 1;
  }
  auto& n = make_frame();
  n.fill_random(4);
  uint32_t* p = n.data();
  blur9x9(&p, 3);
  frame_border_mirror(p, 4);
  auto& r = *owner(p);
  // Mirroring repeats the edge line: with width 4, row i takes row 7 - i, so row 3 copies row 4
  // and row 0 copies row 7.
  for (int i = 0; i < 4; i++)
    for (int x = 0; x < 64; x++) EXPECT_EQ(r.at(x, i), r.at(x, 7 - i));
  auto& m = make_frame();
  m.fill_random(5);
  frame_border_mirror(m.data(), 3);
  for (int y = 0; y < 48; y++) {
    EXPECT_EQ(m.at(0, y), m.at(5, y));
    EXPECT_EQ(m.at(1, y), m.at(4, y));
    EXPECT_EQ(m.at(2, y), m.at(3, y));
  }
  // A corner is mirrored on both axes, so (0, 0) comes from (5, 5) and not from either
  // neighbouring border.
  EXPECT_EQ(m.at(0, 0), m.at(5, 5));
  auto& z = make_frame();
  z.fill_random(6);
  const uint64_t before = z.hash();
  frame_border_mirror(z.data(), 0);
  EXPECT_EQ(z.hash(), before) << "width 0 leaves the frame";
}

picture light_bump() {
  picture p = {};
  picture_alloc8(&p, 256, 256);
  // Steps of 3 per row and 5 per column, wrapping at 256, make neighbouring bytes differ, so a
  // window shifted by one either way is noticed.
  for (int r = 0; r < 256; r++)
    for (int c = 0; c < 256; c++) p.pixels[r * 256 + c] = uint8_t((r * 3 + c * 5) & 255);
  return p;
}

TEST_F(BlurEmboss, CurvesAtTheLevels) {
  uint8_t c[256];
  emboss_curve(c, 0);
  EXPECT_EQ(0, memcmp(c, emboss_curve_dark, 256));
  emboss_curve(c, 127);
  EXPECT_EQ(0, memcmp(c, emboss_curve_bright, 256));
  // Both middle levels must give the identity curve. Below them the curve darkens (level 32 takes
  // 128 to 88), above them it brightens (level 96 takes 128 to 167).
  for (int level : {63, 64}) {
    emboss_curve(c, level);
    for (int i = 0; i < 256; i++) ASSERT_EQ(c[i], i) << level;
  }
  emboss_curve(c, 32);
  EXPECT_EQ(c[128], 88);
  EXPECT_EQ(c[64], 34);
  emboss_curve(c, 96);
  EXPECT_EQ(c[128], 167);
  EXPECT_EQ(c[200], 225);
}

TEST_F(BlurEmboss, LightMapWindowMovesAndKeepsItsStrip) {
  picture p = light_bump();
  ASSERT_TRUE(emboss_light_adopt(&p));
  std::vector<uint8_t> map(512 * 512, 0);
  emboss_light_table(map.data(), 0, 0, 64);
  // Level 64 leaves the picture's bytes as they are and the 256 x 256 window starts at row and
  // column 128, so map cell (255, 255) holds picture cell (127, 127): 1016 & 255 = 248.
  EXPECT_EQ(map[255 * 512 + 255], uint8_t((127 * 3 + 127 * 5) & 255));
  const std::vector<uint8_t> at0 = map;
  emboss_light_table(map.data(), 10, 0, 64);
  for (int r = 128; r < 384; r++) {
    for (int c = 128; c < 138; c++) ASSERT_EQ(map[r * 512 + c], at0[r * 512 + c]) << "the strip it left";
    ASSERT_EQ(map[r * 512 + 138], at0[r * 512 + 128]) << "the window's first column moved to 138";
    ASSERT_EQ(map[r * 512 + 393], at0[r * 512 + 383]);
  }
  EXPECT_EQ(map[100 * 512 + 100], 0) << "outside every window nothing is written";
}

TEST_F(BlurEmboss, KernelTypesOnFlatAndExtremeFrames) {
  picture p = light_bump();
  ASSERT_TRUE(emboss_light_adopt(&p));
  std::vector<uint8_t> map(512 * 512, 0);
  emboss_light_table(map.data(), 0, 0, 64);
  // The cell for zero slope in both directions, which every pixel of a uniform frame looks up;
  // here it is 248.
  const uint32_t flat = map[255 * 512 + 255];
  // light on black: the light values; shadow on white: 255 minus them; the
  // ring equals the ring inside it.
  struct type_case { uint8_t type; int level; uint32_t fill, expect; };
  // With flat at 248, type 1 gives 0xFFF8F8F8 and type 2 gives 0xFF070707. The last row's expect
  // is not compared; its result is worked out in the loop.
  const type_case cases[] = {
      {1, 127, 0xFF000000u, 0xFF000000u | flat * 0x010101u},
      {2, 127, 0xFFFFFFFFu, 0xFF000000u | (255 - flat) * 0x010101u},
      {0, 0, 0x7F336699u, 0x7F336699u},
      {0, 127, 0x80808080u, 0u},
  };
  for (const auto& c : cases) {
    auto& f = make_frame(c.fill);
    uint32_t* ptr = f.data();
    emboss_kernel(&ptr, 1, map.data(), c.type, c.level);
    EXPECT_EQ(ptr, f.data()) << "no exchange";
    if (c.type == 0 && c.level == 127) {
      // b + floor((s - b) * 255 / 256) per byte
      const int b = 0x80, s = int(flat);
      const int v = b + ((s - b) * 255 >> 8);
      // The fourth byte is blended towards 0, and the shift rounds down: -32640 >> 8 is -128,
      // giving 0. For colour, 30600 >> 8 is 119, giving 247, so the frame becomes 0x00F7F7F7.
      const int a = 0x80 + ((0 - 0x80) * 255 >> 8);
      EXPECT_EQ(f.count_not(uint32_t(a) << 24 | uint32_t(v) * 0x010101u), 0);
    } else {
      EXPECT_EQ(f.count_not(c.expect), 0) << int(c.type);
    }
  }
  auto& n = make_frame();
  n.fill_random(9);
  uint32_t* ptr = n.data();
  emboss_kernel(&ptr, 1, map.data(), 0, 100);
  for (int x = 1; x < 63; x++) EXPECT_EQ(n.at(x, 0), n.at(x, 1));
  for (int y = 0; y < 48; y++) EXPECT_EQ(n.at(63, y), n.at(62, y));
  EXPECT_EQ(n.at(0, 0), n.at(1, 1));
}

TEST_F(BlurEmboss, AWrongLightPictureTurnsEmbossOff) {
  picture wrong = {};
  picture_alloc8(&wrong, 128, 256);
  EXPECT_FALSE(emboss_light_adopt(&wrong));
  std::vector<uint8_t> map(512 * 512, 7);
  emboss_light_table(map.data(), 0, 0, 100);
  EXPECT_EQ(map[255 * 512 + 255], 7) << "map unchanged";
  auto& f = make_frame();
  f.fill_random(2);
  const uint64_t before = f.hash();
  uint32_t* ptr = f.data();
  // Type 0 at level 127 changes a frame when a light picture is adopted, so an equal hash here
  // means the kernel did nothing, not that its weight was zero.
  emboss_kernel(&ptr, 0, map.data(), 0, 127);
  EXPECT_EQ(f.hash(), before);
  picture deep = {};
  picture_alloc32(&deep, 256, 256);
  EXPECT_FALSE(emboss_light_adopt(&deep)) << "a 32-bit picture is refused";
}

// The grey emboss reads the blue bytes alone into a one-byte plane in the
// slot's spare frame, then writes the plane out as grey or as a weight on
// each colour byte; at any other render size it leaves the frame alone.
TEST_F(BlurEmboss, GreyEmbossAt640x480Only) {
  picture p = light_bump();
  ASSERT_TRUE(emboss_light_adopt(&p));
  std::vector<uint8_t> map(512 * 512);
  uint32_t seed = 99;
  // Noise in place of a real light map makes swapped axes or an index off by one very likely to
  // fetch a different byte.
  for (auto& m : map) {
    seed = seed * 1664525u + 1013904223u;
    m = uint8_t(seed >> 24);
  }
  // 480 x 640 has as many pixels as 640 x 480, so a kernel checking only the area would fail here.
  const int sizes[][2] = {{64, 48}, {640, 360}, {800, 600}, {480, 640}};
  for (const auto& sz : sizes) {
    set_size(sz[0], sz[1]);
    auto& other = make_frame();
    other.fill_random(3);
    const uint64_t before = other.hash();
    emboss_grey_640(other.data(), 0, map.data(), 0);
    emboss_grey_640(other.data(), 0, map.data(), 1);
    EXPECT_EQ(other.hash(), before) << sz[0] << "x" << sz[1];
  }
  set_size(640, 480);
  for (uint8_t through : {uint8_t(0), uint8_t(1)}) {
    const int w = 640, h = 480;
    const uint8_t slot = through ? 2 : 1;
    auto& f = make_frame();
    f.fill_random(7 + through);
    // The kernel writes its result over f, so the expected values need a copy of the input.
    const std::vector<uint32_t> in(f.words.begin(), f.words.begin() + w * h);
    emboss_grey_640(f.data(), slot, map.data(), through);
    const uint8_t* plane = reinterpret_cast<const uint8_t*>(spare_[slot]->data());
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const size_t i = size_t(y) * w + x;
        uint8_t g = 0;
        // Edge pixels lack a neighbour and stay 0 in the plane. Elsewhere the slopes run from -255
        // to 255, and adding 255 gives indices 0 to 510, inside the 512-wide map; up 10 and down
        // 30 select row 235.
        if (y > 0 && y < h - 1 && x > 0 && x < w - 1) {
          const int l = in[i - 1] & 255, r = in[i + 1] & 255, u = in[i - w] & 255, d = in[i + w] & 255;
          g = map[size_t(255 + u - d) * 512 + size_t(255 + l - r)];
        }
        ASSERT_EQ(plane[i], g) << "plane at " << x << "," << y;
        // Grey output clears the fourth byte: a plane value of 200 becomes 0x00C8C8C8.
        uint32_t want = g * 0x010101u;
        if (through) {
          // coltab row g / 2 scales each colour byte; the fourth byte stays.
          want = in[i] & 0xFF000000u;
          for (int k = 0; k < 24; k += 8) want |= uint32_t(coltab[(g >> 1) * 256 + ((in[i] >> k) & 255)]) << k;
        }
        ASSERT_EQ(f.at(x, y), want) << (through ? "coltab" : "grey") << " at " << x << "," << y;
      }
  }
  expect_guards();
}

}  // namespace
