#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/frames.h"
#include "picture/scaling.h"
#include "sources/media/aviplay/aviplay.h"

namespace {

constexpr uint32_t UNTOUCHED = 0xAB00CD00u;
constexpr uint32_t GUARD = 0xDEADBEEFu;

// A picture as the reader delivers it: rows bottom-up. Pixel (x, y) counted
// from the top holds 0xFF000000 | y << 12 | x.
std::vector<uint32_t> make_picture(int w, int h) {
  std::vector<uint32_t> pic(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pic[static_cast<size_t>(h - 1 - y) * w + x] = 0xFF000000u | (y << 12) | x;
  return pic;
}
uint32_t top_down(int x, int y) { return 0xFF000000u | (y << 12) | x; }

class AviplayPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_w_ = frame_width;
    saved_h_ = frame_height;
  }
  void TearDown() override {
    frame_width = saved_w_;
    frame_height = saved_h_;
  }
  // Places a w x h clip into a W x H layer (guard words after the spare row).
  void place(int W, int H, int w, int h, uint8_t nostretch = 0, const int32_t* map = nullptr) {
    frame_width = W;
    frame_height = H;
    layer_.assign(static_cast<size_t>(W) * (H + 1) + 16, UNTOUCHED);
    for (int i = 0; i < 16; ++i) layer_[layer_.size() - 1 - i] = GUARD;
    pic_ = make_picture(w, h);
    avi_clip c = {};
    c.width = w;
    c.height = h;
    c.nostretch = nostretch;
    c.scale_map = const_cast<int32_t*>(map);
    aviplay_place(layer_.data(), pic_.data(), &c);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(layer_[layer_.size() - 1 - i], GUARD) << "wrote past the frame";
    // The spare row is never a place for the picture.
    for (int x = 0; x < W; ++x) ASSERT_EQ(layer_[static_cast<size_t>(H) * W + x], UNTOUCHED);
  }
  uint32_t at(int x, int y) const { return layer_[static_cast<size_t>(y) * frame_width + x]; }
  std::vector<uint32_t> layer_, pic_;
  int32_t saved_w_ = 0, saved_h_ = 0;
};

TEST_F(AviplayPlace, OffsetMapFillsEveryPixelFromItsOffset) {
  std::vector<int32_t> map(640 * 480);
  for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<int32_t>((i * 7) % (16 * 8)) * 4;
  place(640, 480, 16, 8, 0, map.data());
  for (size_t i = 0; i < map.size(); i += 997) EXPECT_EQ(layer_[i], pic_[map[i] / 4]);
}

TEST_F(AviplayPlace, UnscaledIsCentredAndUpright) {
  place(640, 480, 64, 48, 1);
  EXPECT_EQ(at(0, 0) & 0xFFFFFF, 0u);  // cleared around it
  EXPECT_EQ(at(288, 216), top_down(0, 0));
  EXPECT_EQ(at(288 + 63, 216 + 47), top_down(63, 47));
  EXPECT_EQ(at(288 + 64, 216) & 0xFFFFFF, 0u);
}

TEST_F(AviplayPlace, Dedicated320x240DoublerAt640x480) {
  place(640, 480, 320, 240);
  std::vector<uint32_t> want(640 * 481, UNTOUCHED);
  scale2x_320x240_flipped(want.data(), pic_.data());
  EXPECT_EQ(0, memcmp(want.data(), layer_.data(), 640 * 480 * 4));
}

TEST_F(AviplayPlace, HalfWidthDoubledWithBandsOrCut) {
  // 320 x 200: 40 cleared rows above and below.
  place(640, 480, 320, 200);
  EXPECT_EQ(at(5, 39) & 0xFFFFFF, 0u);
  EXPECT_EQ(at(0, 40), top_down(0, 0));
  EXPECT_EQ(at(1, 41), top_down(0, 0));
  EXPECT_EQ(at(639, 439), top_down(319, 199));
  EXPECT_EQ(at(5, 440) & 0xFFFFFF, 0u);
  // 320 x 300: the middle 240 rows, 30 dropped at each end.
  place(640, 480, 320, 300);
  EXPECT_EQ(at(0, 0), top_down(0, 30));
  EXPECT_EQ(at(639, 479), top_down(319, 269));
  // 320 x 240 in a layer that is not 480 rows high is doubled and cut, not
  // written as a 640 x 480 block.
  place(640, 400, 320, 240);
  EXPECT_EQ(at(0, 0), top_down(0, 20));
}

TEST_F(AviplayPlace, FullWidthRowsCentredAndOtherWidthsDrawNothing) {
  place(640, 480, 640, 400);
  EXPECT_EQ(at(7, 39) & 0xFFFFFF, 0u);
  EXPECT_EQ(at(7, 40), top_down(7, 0));
  EXPECT_EQ(at(639, 439), top_down(639, 399));
  EXPECT_EQ(at(7, 440) & 0xFFFFFF, 0u);
  // A full-width clip taller than the layer (its map failed): cut equally.
  place(640, 480, 640, 600);
  EXPECT_EQ(at(0, 0), top_down(0, 60));
  place(640, 480, 100, 100);
  for (int y = 0; y < 480; y += 17) EXPECT_EQ(at(50, y), UNTOUCHED);
}

TEST_F(AviplayPlace, UnscaledLargerThanTheLayerIsCutNotOverrun) {
  place(640, 480, 1000, 10, 1);
  EXPECT_EQ(at(0, 235), top_down(180, 0));
  place(64, 48, 30, 900, 1);
  EXPECT_EQ(at(17, 0), top_down(0, 426));
}

TEST_F(AviplayPlace, UnscaledGivesTheBytesOfAClearedLayerWithThePictureCopiedIn) {
  struct size_case { int W, H, w, h; uint8_t nostretch; };
  const size_case cases[] = {
      {1, 1, 1, 1, 1},    {2, 1, 1, 1, 1},  {1, 1, 3, 2, 1},   {2, 1, 2, 1, 0},     {7, 5, 3, 2, 1},
      {7, 5, 4, 1, 1},    {8, 6, 7, 9, 1},  {31, 17, 31, 5, 0}, {31, 17, 40, 30, 1}, {640, 480, 640, 480, 1},
      {640, 480, 640, 481, 0}, {641, 3, 2, 2, 1},
  };
  for (const auto& c : cases) {
    place(c.W, c.H, c.w, c.h, c.nostretch);
    // Cleared first, then every row that shows the picture copied in, as a
    // clear of the whole layer followed by the copy gives.
    std::vector<uint32_t> want(layer_.size(), UNTOUCHED);
    for (int i = 0; i < 16; ++i) want[want.size() - 1 - i] = GUARD;
    std::fill(want.begin(), want.begin() + int64_t(c.W) * c.H, 0u);
    const int dx = (c.W - c.w) / 2, dy = (c.H - c.h) / 2;
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) {
        const int px = x - dx, py = y - dy;
        if (px >= 0 && px < c.w && py >= 0 && py < c.h) want[size_t(y) * c.W + x] = top_down(px, py);
      }
    EXPECT_EQ(layer_, want) << c.W << "x" << c.H << " layer, " << c.w << "x" << c.h << " clip";
  }
}

}  // namespace
