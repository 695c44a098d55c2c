// The picture-alpha blit at every lane width this processor has, held to a
// plain per-pixel blend through the weight table: each alpha, level and byte
// pair, rows whose lengths leave every tail after the widest steps, tiny and
// clipped blits, and nothing written outside the blit or past the frame.
#include <gtest/gtest.h>

#include <vector>

#include "core/cpu_ident.h"
#include "picture/alpha_blits.h"
#include "picture_fixtures.h"

namespace {

uint32_t mix_bits(uint32_t v) {
  v = (v ^ 61) ^ (v >> 16);
  v *= 9;
  v ^= v >> 4;
  v *= 0x27d4eb2d;
  return v ^ (v >> 15);
}

// B, G, R of the table's blend at the picture's alpha row; the frame's fourth byte stays.
uint32_t plain_blend(uint32_t s, uint32_t d, uint8_t level) {
  const int a = int(s >> 24), k = level == 255 ? a >> 1 : (a * level) >> 9;
  uint32_t out = d & 0xFF000000u;
  for (int c = 0; c < 3; c++) {
    const int sb = (s >> (8 * c)) & 255, db = (d >> (8 * c)) & 255;
    out |= uint32_t((computed_coltab::at(k, sb) + computed_coltab::at(127 - k, db)) & 255) << (8 * c);
  }
  return out;
}

struct AlphaBlitLanes : ::testing::Test {
  computed_coltab table;
  ~AlphaBlitLanes() override { cpu_limit_lanes(0); }
};

// Every alpha against every picture byte and frame byte, rows of 256 + 0 .. 15
// pixels, at each lane width.
TEST_F(AlphaBlitLanes, EveryAlphaAndBytePairAtEachWidth) {
  constexpr int W = 256 + 15, H = 256;
  frame_size_guard size{W, H};
  std::vector<uint32_t> before(size_t(W) * H), got;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      before[size_t(y) * W + x] = 0x5A000000u | uint32_t(y) | uint32_t(x & 255) << 8 | uint32_t(255 - y) << 16;
  for (int alpha = 0; alpha < 256; alpha++) {
    picture pic = make_picture32(W, H, [&](int x, int y) {
      return uint32_t(alpha) << 24 | uint32_t(x & 255) | uint32_t(255 - (x & 255)) << 8 | uint32_t((y ^ x) & 255) << 16;
    });
    const int w = 256 + alpha % 16;
    for (int level : {255, 200, 37})
      for (int lanes : {16, 32, 64}) {
        cpu_limit_lanes(lanes);
        got = before;
        blit_alpha_lut_known(got.data(), 0, 0, w, -1, &pic, 0, 0, 1, 0, uint8_t(level), 1);
        for (int y = 0; y < H; y++)
          for (int x = 0; x < W; x++) {
            const uint32_t d = before[size_t(y) * W + x];
            const uint32_t want = x < w ? plain_blend(pixel32(pic, x, y), d, uint8_t(level)) : d;
            ASSERT_EQ(got[size_t(y) * W + x], want)
                << "alpha " << alpha << " level " << level << " lanes " << lanes << " at " << x << "," << y;
          }
      }
    release(pic);
  }
}

// Blits of mixed alphas placed across the frame's edges and in its corners,
// wide and tiny, at each lane width: the frame (with a guard row after it)
// changes only inside the clipped rectangle.
TEST_F(AlphaBlitLanes, PlacedBlitsMatchThePlainBlendAndStayInTheFrame) {
  constexpr int FW = 157, FH = 9;
  frame_size_guard size{FW, FH};
  picture pic = make_picture32(150, 7, [](int x, int y) { return mix_bits(uint32_t(x * 977 + y * 131)); });
  struct place {
    int x, y, w, h, sx, sy;
  } places[] = {
      {0, 0, 1, 1, 0, 0},       {155, 8, 2, 1, 3, 2},     {3, 1, 2, 1, 0, 0},      {1, 1, 16, 4, 0, 0},
      {2, 0, 17, 7, 5, 0},      {0, 2, 33, 5, 1, 1},      {7, 0, 127, 3, 2, 4},    {0, 0, 129, 7, 0, 0},
      {-5, -2, 150, 7, 0, 0},   {20, 4, 150, 7, 0, 0},    {140, 0, 40, 7, 0, 0},   {-40, 3, 61, 7, 10, 0},
      {1, 0, 149, 7, 1, 0},     {0, 0, 150, 7, 0, 0},     {13, 5, 143, 2, 7, 5},
  };
  std::vector<uint32_t> before(size_t(FW) * (FH + 1));
  for (size_t i = 0; i < before.size(); i++) before[i] = mix_bits(uint32_t(i) + 11);
  for (const place& p : places)
    for (int level : {255, 91})
      for (int lanes : {16, 32, 64}) {
        cpu_limit_lanes(lanes);
        std::vector<uint32_t> got = before;
        blit_alpha_lut_known(got.data(), p.x, p.y, p.w, p.h, &pic, p.sx, p.sy, 1, 0, uint8_t(level), 1);
        for (int y = 0; y <= FH; y++)
          for (int x = 0; x < FW; x++) {
            const int px = x - p.x + p.sx, py = y - p.y + p.sy;
            const bool inside = y < FH && x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h && px < 150 &&
                                py < 7 && px >= 0 && py >= 0;
            const uint32_t d = before[size_t(y) * FW + x];
            const uint32_t want = inside ? plain_blend(pixel32(pic, px, py), d, uint8_t(level)) : d;
            ASSERT_EQ(got[size_t(y) * FW + x], want) << "blit " << p.x << "," << p.y << " " << p.w << "x" << p.h
                                                     << " level " << level << " lanes " << lanes << " at " << x << ","
                                                     << y;
          }
      }
  release(pic);
}

// Rows starting anywhere in a cache line: with the picture apart from the
// frame, a long row's first pixels up to a line boundary take narrower steps
// than the rest. Each start within a line and widths around one and two steps,
// with guard words before and after the frame left as they were.
TEST_F(AlphaBlitLanes, EveryStartInALineMatchesThePlainBlend) {
  constexpr int FW = 176, FH = 5, GUARD = 32;
  frame_size_guard size{FW, FH};
  picture pic = make_picture32(FW, FH, [](int x, int y) { return mix_bits(uint32_t(x * 131 + y * 7919)); });
  // A 64-byte aligned block; the frame starts `shift` words into it.
  const size_t words = size_t(FW) * (FH + 1) + 2 * GUARD + 16;
  uint32_t* block = static_cast<uint32_t*>(std::aligned_alloc(64, (words * 4 + 63) / 64 * 64));
  std::vector<uint32_t> before(words);
  for (size_t i = 0; i < words; i++) before[i] = mix_bits(uint32_t(i) + 99);
  // Rows from 128 pixels on line up their steps; shorter ones do not.
  const int widths[] = {1, 2, 3, 15, 16, 17, 33, 47, 127, 128, 129, 131, 143, 144, 160, 176};
  for (int shift = 0; shift < 16; shift++)
    for (int x : {0, 1, 5})
      for (int w : widths)
        for (int level : {255, 77})
          for (int lanes : {16, 32, 64}) {
            std::copy(before.begin(), before.end(), block);
            uint32_t* frame = block + GUARD + shift;
            cpu_limit_lanes(lanes);
            blit_alpha_lut_known(frame, x, 1, w, 3, &pic, 0, 1, 1, 0, uint8_t(level), 1);
            for (size_t i = 0; i < words; i++) {
              const int64_t at = int64_t(i) - GUARD - shift, fx = at % FW, fy = at / FW;
              const bool inside = at >= 0 && fy >= 1 && fy < 4 && fx >= x && fx < x + w && fx < FW;
              const uint32_t want = inside ? plain_blend(pixel32(pic, int(fx - x), int(fy)), before[i], uint8_t(level))
                                           : before[i];
              ASSERT_EQ(block[i], want) << "shift " << shift << " x " << x << " width " << w << " level " << level
                                        << " lanes " << lanes << " word " << i;
            }
          }
  std::free(block);
  release(pic);
}

}  // namespace
