/*
 * Checks the routines that draw a picture into the frame: first which pixels they touch, then the
 * arithmetic of each drawing rule. Small pictures with known values are drawn into a fresh frame,
 * and single pixels are compared with results worked out by hand. The plain and the levelled add
 * are also run over wide rows of random pixels against a slow reference that handles one channel
 * at a time. Width and height of -1 stand for the whole picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/frames.h"
#include "draw/blitters.h"
#include "draw_fixture.h"

namespace {

class Blitters : public DrawTest {
 protected:
  std::vector<uint32_t> pix32;
  std::vector<uint8_t> pix8;
  picture p32{}, p8{};
  void SetUp() override {
    DrawTest::SetUp();
    set_size(16, 12);
    pix32.resize(6 * 4);
    // Each pixel holds its index + 1, so a probe tells which source pixel arrived, and none can be
    // mistaken for the 0 of an untouched frame.
    for (int i = 0; i < 24; i++) pix32[i] = 0x80000000u | uint32_t(i + 1);
    p32 = picture{2, 6, 4, reinterpret_cast<uint8_t*>(pix32.data()), nullptr, nullptr, 0};
    pix8.resize(6 * 4);
    for (int i = 0; i < 24; i++) pix8[i] = uint8_t(i * 10);
    p8 = picture{1, 6, 4, pix8.data(), nullptr, nullptr, 0};
  }
};

// For the rectangle 4 x 2 taken from (3, 1), the picture is 6 wide, so 3 columns of 2 rows remain,
// 6 pixels. The probe at (2, 1) reads source (5, 2), index 2 * 6 + 5 = 17, hence 18. With a source
// start of (-2, -1) the first picture pixel lands at (5, 4) and 4 x 3 pixels fit.
TEST_F(Blitters, ClippingCutsAtTheFrameAndThePicture) {
  struct {
    int32_t x, y, w, h, sx, sy;
    int pixels;
    int32_t probe_x, probe_y;
    uint32_t probe;  // picture index + 1 expected at the probe, 0 for untouched
  } cases[] = {
      {-2, 0, -1, -1, 0, 0, 16, 0, 0, 3},    // the first two columns are lost
      {10, 8, -1, -1, 0, 0, 24, 15, 11, 24}, // ends exactly at the right and bottom edges
      {11, 9, -1, -1, 0, 0, 15, 15, 11, 17}, // one further: cut
      {0, 0, -1, -1, 6, 0, 0, 0, 0, 0},      // sx equal to the width: nothing
      {0, 0, 4, 2, 3, 1, 6, 2, 1, 18},       // rectangle cut by the picture's right edge
      {-6, 0, -1, -1, 0, 0, 0, 0, 0, 0},     // x + w = 0
      {16, 0, -1, -1, 0, 0, 0, 0, 0, 0},
      {0, -4, -1, -1, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 3, 0, 0, 0, 0, 0, 0},
      {3, 3, -1, -1, -2, -1, 12, 5, 4, 1},   // a negative source start moves the destination
  };
  for (const auto& c : cases) {
    frame_buffer f(16, 12);
    blit_copy(f.data(), c.x, c.y, c.w, c.h, &p32, c.sx, c.sy);
    EXPECT_EQ(f.count_not(0), c.pixels) << c.x << "," << c.y;
    uint32_t want = c.probe ? (0x80000000u | c.probe) : 0u;
    EXPECT_EQ(f.at(c.probe_x, c.probe_y), want) << c.x << "," << c.y;
    for (int x = 0; x < 16; x++) EXPECT_EQ(f.spare(x), 0u);
  }
}

// The add caps a channel at 255, while the fold turns it back: 100 + 200 = 300 gives 511 - 300 =
// 211 (D3). Level 128 adds 200 * 128 / 256 = 100, and level 256 adds nothing. The key is compared
// without the top byte. In coltab the destination channel picks the rule: 255 and 127 are XORed
// with the picture's 200, and 64 scales 100 to 100 * 64 / 127 = 50.
TEST_F(Blitters, ThirtyTwoBitRules) {
  std::vector<uint32_t> one = {0xFFC8C864u};
  picture p{2, 1, 1, reinterpret_cast<uint8_t*>(one.data()), nullptr, nullptr, 0};
  struct {
    const char* name;
    void (*op)(uint32_t*, const picture*);
    uint32_t dest, want;
  } cases[] = {
      {"add", [](uint32_t* d, const picture* p) { blit_add(d, 0, 0, -1, -1, p, 0, 0); }, 0x1064C8C8u, 0x10FFFFFFu},
      {"fold", [](uint32_t* d, const picture* p) { blit_add_fold(0, 0, -1, -1, p, 0, 0); }, 0x1064C8C8u, 0x10D36FD3u},
      {"level 256", [](uint32_t* d, const picture* p) { blit_add_level(d, 0, 0, -1, -1, p, 0, 0, 256); }, 0x10203040u,
       0x10203040u},
      {"level 128", [](uint32_t* d, const picture* p) { blit_add_level(d, 0, 0, -1, -1, p, 0, 0, 128); }, 0x10203040u,
       0x10849472u},
      {"key hit", [](uint32_t* d, const picture* p) { blit_key(d, 0, 0, -1, -1, p, 0, 0, 0x00C8C864u); }, 0x11111111u,
       0x11111111u},
      {"key miss", [](uint32_t* d, const picture* p) { blit_key(d, 0, 0, -1, -1, p, 0, 0, 0x00C8C865u); },
       0x11111111u, 0xFFC8C864u},
      {"coltab", [](uint32_t* d, const picture* p) { blit_coltab(d, 0, 0, -1, -1, p, 0, 0); }, 0x10FF7F40u,
       0x10000000u | uint32_t(200 ^ 255) << 16 | uint32_t(200 ^ 127) << 8 | uint32_t(100 * 64 / 127)},
  };
  for (const auto& c : cases) {
    frame_buffer f(16, 12, c.dest);
    // blit_add_fold takes no frame pointer and draws into frame_work, which must therefore follow
    // the new buffer of each case.
    frame_work = f.data();
    c.op(f.data(), &p);
    EXPECT_EQ(f.at(0, 0), c.want) << c.name;
    EXPECT_EQ(f.at(1, 0), c.dest) << c.name;
  }
}

// The four-pixel lanes and the single-pixel tail against the rule per
// channel: random bytes (saturating and not), rows whose width leaves every
// tail length, and a destination start off the 16-byte grid.
TEST_F(Blitters, AddRulesMatchThePerChannelRuleOnWideRows) {
  set_size(37, 5);
  std::vector<uint32_t> src = random_pixels(7, 36 * 5), dst0 = random_pixels(8, 37 * 6);
  picture p{2, 36, 5, reinterpret_cast<uint8_t*>(src.data()), nullptr, nullptr, 0};
  // The reference rule: add the scaled source to each colour channel, cap it at 255 and keep the
  // destination's top byte.
  auto add = [](uint32_t d, uint32_t s, uint32_t l) {
    uint32_t out = d & 0xFF000000u;
    for (int k = 0; k < 3; k++) {
      uint32_t c = (d >> (8 * k) & 255) + ((s >> (8 * k) & 255) * l >> 8);
      out |= std::min(c, 255u) << (8 * k);
    }
    return out;
  };
  // Level -1 selects the plain add. The reference gets 256 for it, since s * 256 >> 8 is s itself;
  // blit_add_level treats 256 differently and adds nothing.
  for (int level : {-1, 0, 1, 128, 200, 255}) {
    for (int w : {1, 3, 4, 5, 8, 35, 36}) {
      frame_buffer f(37, 5);
      f.pixels = dst0;
      if (level < 0)
        blit_add(f.data(), 1, 0, w, -1, &p, 0, 0);
      else
        blit_add_level(f.data(), 1, 0, w, -1, &p, 0, 0, level);
      for (int y = 0; y < 5; y++)
        for (int x = 0; x < 37; x++) {
          uint32_t d = dst0[size_t(y) * 37 + x];
          // Drawing starts at column 1, so column x takes source column x - 1, and column 0 and
          // those past w must keep their old value.
          uint32_t want = x >= 1 && x <= w ? add(d, src[size_t(y) * 36 + x - 1], level < 0 ? 256 : level) : d;
          ASSERT_EQ(f.at(x, y), want) << "level " << level << " w " << w << " at " << x << "," << y;
        }
    }
  }
}

// The keyed copy skips the value 0, while the plain one writes it. Both clear the top byte, and
// the tinted add keeps it. At level 255 the value 255 becomes 255 * 255 >> 8 = 254 before the tint
// is applied, and at level 256 nothing is added.
TEST_F(Blitters, EightBitRules) {
  std::vector<uint8_t> v = {0, 128, 255, 7};
  picture p{1, 4, 1, v.data(), nullptr, nullptr, 0};
  const uint8_t orange[3] = {255, 128, 0};
  frame_buffer f(16, 12, 0x7F101010u);
  blit_grey_key(f.data(), 0, 0, -1, -1, &p, 0, 0, 0);
  EXPECT_EQ(f.at(0, 0), 0x7F101010u);
  EXPECT_EQ(f.at(1, 0), 0x00808080u);
  blit_grey(f.data(), 0, 1, -1, -1, &p, 0, 0);
  EXPECT_EQ(f.at(0, 1), 0u);
  blit8_colourize(f.data(), 0, 2, -1, -1, &p, 0, 0, orange);
  EXPECT_EQ(f.at(2, 2), 0x00FF8000u);
  EXPECT_EQ(f.at(1, 2), 0x00804000u);
  frame_buffer t(16, 12, 0x7F000000u);
  blit8_add_tinted(t.data(), 0, 0, -1, -1, &p, 0, 0, 255, nullptr);
  EXPECT_EQ(t.at(2, 0), 0x7FFEFEFEu);
  blit8_add_tinted(t.data(), 0, 1, -1, -1, &p, 0, 0, 255, orange);
  EXPECT_EQ(t.at(2, 1), 0x7F000000u | uint32_t(254) << 16 | uint32_t(254 * 128 / 255) << 8);
  blit8_add_tinted(t.data(), 0, 2, -1, -1, &p, 0, 0, 256, nullptr);
  EXPECT_EQ(t.at(2, 2), 0x7F000000u);
}

// Level 255 is a plain copy that also clears the top byte; 254 gives the same colour but keeps
// that byte. Levels 0 and 1 both leave the pixel as it was.
TEST_F(Blitters, GreyCrossfadeThroughTheWeightRows) {
  std::vector<uint8_t> v = {200};
  picture p{1, 1, 1, v.data(), nullptr, nullptr, 0};
  struct {
    int level;
    uint32_t want;
  } cases[] = {{255, 0x00C8C8C8u}, {254, 0x7FC8C8C8u}, {0, 0x7F402010u}, {1, 0x7F402010u}};
  for (const auto& c : cases) {
    frame_buffer f(16, 12, 0x7F402010u);
    blit_grey_lut(f.data(), 5, 5, -1, -1, &p, 0, 0, c.level);
    EXPECT_EQ(f.at(5, 5), c.want) << c.level;
  }
  frame_buffer f(16, 12, 0x7F402010u);
  blit_grey_lut(f.data(), 5, 5, -1, -1, &p, 0, 0, 100);
  // Two levels share one weight row: level 100 uses row 50 for the picture and row 127 - 50 = 77
  // for the frame.
  uint32_t add = weight(50, 200);
  EXPECT_EQ(f.at(5, 5), 0x7F000000u | (weight(77, 0x40) + add) << 16 | (weight(77, 0x20) + add) << 8 |
                            (weight(77, 0x10) + add));
}

}  // namespace
