// PIX. INTERPOL's wide blocks (read, summed and rewritten sixteen pixels a
// step on 64-byte lanes, the rest of each row in narrower steps) against the
// plain per-pixel form at every lane width: blocks a few pixels either side
// of whole steps, tiny frames, pictures that flatten whole top blocks and
// ones that cut them, and nothing written past the frame.
#include <random>
#include <utility>
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/reference_pattern_kernels.h"

namespace {

class PixelateLanes : public KernelTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    KernelTest::TearDown();
  }
};

// Smooth colour with a little noise (whole blocks flatten at high levels),
// noise (every block is cut as deep as it goes) or one colour in one
// channel with noise in the others.
std::vector<uint32_t> picture(int kind, int w, int h, uint32_t seed) {
  std::vector<uint32_t> f(size_t(w) * h);
  std::mt19937 gen(seed);
  for (size_t i = 0; i < f.size(); i++) {
    const uint32_t x = uint32_t(i % size_t(w)), y = uint32_t(i / size_t(w)), n = gen();
    if (kind == 0)
      f[i] = (n & 0xFF000000u) | ((x * 7 + (n >> 29)) & 255) << 16 | ((y * 5 + (n >> 26 & 7)) & 255) << 8 |
             ((x + y) & 255);
    else if (kind == 1)
      f[i] = n;
    else
      f[i] = (n & 0xFFFF00FFu) | 0x4200u;
  }
  return f;
}

TEST_F(PixelateLanes, FrameMatchesThePlainFormAtEveryLaneWidth) {
  // Top blocks are a quarter of the frame each way: 1 x 1, 3 x 2, and widths
  // of 15, 16, 17, 31, 33, 64 and 70 columns (the last ones of a row cut to
  // the frame when its width is not a multiple of 4). Deepest blocks of
  // 3 x 2 four and sixteen to a row, with columns and rows of no block
  // between them (tops of 15 x 10, 13 x 11 and 60 x 34), and of 3 x 85.
  const std::pair<int, int> sizes[] = {{1, 1},   {2, 1},    {4, 4},    {12, 8},  {60, 9},   {64, 64},
                                       {71, 30}, {124, 7},  {135, 41}, {256, 20}, {283, 67}, {48, 32},
                                       {60, 40}, {52, 44},  {240, 136}, {48, 1360}};
  for (int lanes : {16, 32, 64}) {
    cpu_limit_lanes(lanes);
    for (auto [w, h] : sizes) {
      set_size(w, h);
      for (int kind = 0; kind < 3; kind++)
        for (int level : {0, 10, 64, 254, 255}) {
          const auto in = picture(kind, w, h, uint32_t(w * 31 + h + level));
          std::vector<uint32_t> want = in;
          reference::pixelate_interpol(want.data(), uint8_t(level));
          guarded_frame& f = make_frame(0x5A5A5A5Au);
          std::copy(in.begin(), in.end(), f.words.begin());
          pixelate_interpol(f.data(), uint8_t(level));
          const std::vector<uint32_t> got(f.words.begin(), f.words.begin() + in.size());
          EXPECT_EQ(got, want) << lanes << "-byte lanes, picture " << kind << ", level " << level << " at " << w << "x"
                               << h;
          // The spare row past the frame is never touched.
          for (int x = 0; x < w; x++)
            ASSERT_EQ(f.words[size_t(w) * h + x], 0x5A5A5A5Au) << "spare row at " << w << "x" << h;
          expect_guards();
        }
    }
  }
}

TEST_F(PixelateLanes, OneChannelBlockMatchesThePlainFormAtEveryLaneWidth) {
  // Blocks inside a wider frame: their rows lie a frame row apart and the
  // pixels either side of them must keep their bytes. Levels of 255 and over
  // flatten the whole block at once.
  set_size(90, 40);
  struct block {
    int x, y, w, h, level;
  } const blocks[] = {{0, 0, 90, 40, 255}, {3, 1, 16, 5, 300}, {5, 2, 17, 17, 255}, {1, 3, 33, 1, 255},
                      {2, 2, 70, 37, 10},  {4, 0, 64, 33, 254}, {7, 5, 15, 3, 255},  {0, 0, 2, 9, 255}};
  for (int lanes : {16, 32, 64}) {
    cpu_limit_lanes(lanes);
    for (int c = 0; c < 3; c++)
      for (const auto& b : blocks) {
        auto want = picture(0, 90, 40, uint32_t(c * 17 + b.x + b.w)), got = want;
        reference::pixelate_block_channels(want.data() + b.y * 90 + b.x, b.w, b.h, b.level, 1u << c);
        pixelate_block(reinterpret_cast<uint8_t*>(got.data() + b.y * 90 + b.x) + c, b.w, b.h, b.level);
        EXPECT_EQ(got, want) << lanes << "-byte lanes, channel " << c << ", block " << b.x << "," << b.y << " " << b.w
                             << "x" << b.h << " level " << b.level;
      }
  }
}

}  // namespace
