// The picture-alpha blit's rows starting anywhere in a cache line: with the
// picture apart from the frame, a long row's first pixels up to a line
// boundary take narrower steps than the rest. Held to the plain per-pixel blend at every
// lane width, for each start within a line and widths around one and two
// steps, with guard words before and after the frame left as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/cpu_ident.h"
#include "picture/alpha_blits.h"
#include "picture_fixtures.h"

namespace {

uint32_t scramble(uint32_t v) {
  v ^= v >> 15;
  v *= 0x2c1b3c6du;
  v ^= v >> 12;
  v *= 0x297a2d39u;
  return v ^ (v >> 15);
}

uint32_t plain_blend(uint32_t s, uint32_t d, uint8_t level) {
  const int a = int(s >> 24), k = level == 255 ? a >> 1 : (a * level) >> 9;
  uint32_t out = d & 0xFF000000u;
  for (int c = 0; c < 3; c++) {
    const int sb = (s >> (8 * c)) & 255, db = (d >> (8 * c)) & 255;
    out |= uint32_t((computed_coltab::at(k, sb) + computed_coltab::at(127 - k, db)) & 255) << (8 * c);
  }
  return out;
}

struct AlphaBlitLineStart : ::testing::Test {
  computed_coltab table;
  ~AlphaBlitLineStart() override { cpu_limit_lanes(0); }
};

TEST_F(AlphaBlitLineStart, EveryStartInALineMatchesThePlainBlend) {
  constexpr int FW = 176, FH = 5, GUARD = 32;
  frame_size_guard size{FW, FH};
  picture pic = make_picture32(FW, FH, [](int x, int y) { return scramble(uint32_t(x * 131 + y * 7919)); });
  // A 64-byte aligned block; the frame starts `shift` words into it.
  const size_t words = size_t(FW) * (FH + 1) + 2 * GUARD + 16;
  uint32_t* block = static_cast<uint32_t*>(std::aligned_alloc(64, (words * 4 + 63) / 64 * 64));
  std::vector<uint32_t> before(words);
  for (size_t i = 0; i < words; i++) before[i] = scramble(uint32_t(i) + 99);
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
