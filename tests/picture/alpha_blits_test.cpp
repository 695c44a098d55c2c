#include "picture/alpha_blits.h"
#include "core/cpu_ident.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "picture_fixtures.h"

namespace {

struct AlphaBlits : ::testing::Test {
  computed_coltab table;
  frame_size_guard size{64, 32};
  std::vector<uint32_t> frame = std::vector<uint32_t>(64 * 33, 0);
  uint32_t at(int x, int y) const { return frame[y * 64 + x]; }
  // B, G, R of a blend at weight k of source byte s over frame byte d.
  static uint32_t blend(int k, uint32_t s, uint32_t d) {
    uint32_t out = 0;
    for (int c = 0; c < 3; c++) {
      int sb = (s >> (8 * c)) & 255, db = (d >> (8 * c)) & 255;
      out |= static_cast<uint32_t>((computed_coltab::at(k, sb) + computed_coltab::at(127 - k, db)) & 255) << (8 * c);
    }
    return out;
  }
};

// One pixel blended over a frame pixel in every row of the mode table.
TEST_F(AlphaBlits, BlendModesPickTheirWeightRows) {
  const uint32_t src_rgb = 0x00C08040, dst = 0x7A306090;
  struct mode {
    const char* what;
    uint8_t alpha_mode;
    uint32_t tint;
    uint8_t level;
    uint8_t src_alpha;
    int k;         // weight row of the source
    bool tinted;   // source bytes multiplied by the tint first
  } table[] = {
      {"level 255", 0, 0, 255, 9, 127, false},
      {"level 0", 0, 0, 0, 9, 0, false},
      {"level 100", 0, 0, 100, 9, (100 * 255) >> 9, false},
      {"tint ignores level and alpha", 0, 0x00804020, 3, 200, 127, true},
      {"alpha 255 at level 255", 1, 0, 255, 255, 127, false},
      {"alpha 1 at level 255", 1, 0, 255, 1, 0, false},
      {"alpha at a level", 1, 0, 200, 180, (180 * 200) >> 9, false},
      {"alpha with tint", 1, 0x00FF8010, 7, 90, 45, true},
  };
  for (const auto& m : table) {
    picture pic = make_picture32(1, 1, [&](int, int) { return (static_cast<uint32_t>(m.src_alpha) << 24) | src_rgb; });
    frame[0] = dst;
    blit_alpha_lut(frame.data(), 0, 0, -1, -1, &pic, 0, 0, m.alpha_mode, m.tint, m.level);
    uint32_t s = src_rgb;
    if (m.tinted) {
      s = 0;
      for (int c = 0; c < 3; c++)
        s |= static_cast<uint32_t>((((src_rgb >> (8 * c)) & 255) * ((m.tint >> (8 * c)) & 255)) >> 8) << (8 * c);
    }
    EXPECT_EQ(frame[0], 0x7A000000u | blend(m.k, s, dst)) << m.what;
    release(pic);
  }
}

// Large blends compute their weights while the table holds the computed rows
// and read the table when a pack brings rows of its own: either way every
// pixel is the table's blend, in each untinted mode, over widths that leave
// each tail length, in either lane form.
TEST_F(AlphaBlits, LargeBlendsGiveTheTableBytesWhetherTheRowsAreComputedOrNot) {
  auto hash = [](uint32_t v) {
    v = (v ^ 61) ^ (v >> 16);
    v *= 9;
    v ^= v >> 4;
    v *= 0x27d4eb2d;
    return v ^ (v >> 15);
  };
  // Column 0 carries byte 200 in every channel, the byte whose rows differ.
  picture pic = make_picture32(43, 8, [&](int x, int y) { return x ? hash(x * 131 + y) : (hash(y) & 0xFF000000u) | 0xC8C8C8u; });
  struct blend_mode {
    uint8_t alpha_mode, level;
  };
  // The constant row of mode 0 at every level (rows 0 and 127 at the ends).
  std::vector<blend_mode> modes = {{1, 255}, {1, 200}, {1, 0}};
  for (int level = 0; level < 256; level++) modes.push_back({0, uint8_t(level)});
  for (bool own_rows : {false, true}) {
    if (own_rows)
      for (int k = 0; k < 128; k++) coltab[k * 256 + 200] ^= 1;
    for (const auto& m : modes) {
      for (int w : {40, 41, 42, 43}) {
        for (size_t i = 0; i < frame.size(); i++) frame[i] = hash(static_cast<uint32_t>(i) + 7);
        const std::vector<uint32_t> before = frame;
        // The four-pixel lanes on alternate widths, the processor's widest on the others.
        cpu_limit_lanes(w % 2 != 0 ? 16 : 0);
        blit_alpha_lut(frame.data(), 3, 2, w, -1, &pic, 0, 0, m.alpha_mode, 0, m.level);
        cpu_limit_lanes(0);
        for (int y = 0; y < 32; y++)
          for (int x = 0; x < 64; x++) {
            uint32_t d = before[y * 64 + x], want = d;
            if (x >= 3 && x < 3 + w && y >= 2 && y < 10) {
              uint32_t s = reinterpret_cast<const uint32_t*>(pic.pixels)[(y - 2) * 43 + x - 3];
              int k = !m.alpha_mode ? (m.level * 255) >> 9 : m.level == 255 ? s >> 25 : ((s >> 24) * m.level) >> 9;
              want = (d & 0xFF000000u) | blend(k, s, d);
            }
            ASSERT_EQ(at(x, y), want) << "own rows " << own_rows << " mode " << int(m.alpha_mode) << "/"
                                      << int(m.level) << " w " << w << " at " << x << "," << y;
          }
      }
    }
  }
  release(pic);
}

// Rows long enough to be read ahead, each tail length after the groups of
// sixteen, and a row running to the frame's right edge: every pixel is the
// table's blend and nothing beyond the blit changes.
TEST_F(AlphaBlits, LongRowsGiveTheTableBytes) {
  frame_size_guard wide{400, 3};
  std::vector<uint32_t> big(400 * 3);
  picture pic = make_picture32(390, 2, [](int x, int y) { return uint32_t(x * 2654435761u) ^ uint32_t(y * 40503u); });
  struct mode {
    uint8_t alpha_mode, level;
  } modes[] = {{1, 255}, {1, 200}, {0, 100}, {0, 255}};
  struct place {
    int x, w;
  } places[] = {{0, 128}, {1, 129}, {5, 142}, {3, 387}, {10, 390}};
  for (const mode& m : modes)
    for (const place& pl : places) {
      for (size_t i = 0; i < big.size(); i++) big[i] = uint32_t(i) * 0x9E3779B9u;
      const std::vector<uint32_t> before = big;
      blit_alpha_lut(big.data(), pl.x, 1, pl.w, -1, &pic, 0, 0, m.alpha_mode, 0, m.level);
      for (int y = 0; y < 3; y++)
        for (int x = 0; x < 400; x++) {
          uint32_t d = before[y * 400 + x], want = d;
          if (y >= 1 && x >= pl.x && x < std::min(400, pl.x + pl.w)) {
            uint32_t s = reinterpret_cast<const uint32_t*>(pic.pixels)[(y - 1) * 390 + x - pl.x];
            int k = !m.alpha_mode ? (m.level * 255) >> 9 : m.level == 255 ? s >> 25 : ((s >> 24) * m.level) >> 9;
            want = (d & 0xFF000000u) | blend(k, s, d);
          }
          ASSERT_EQ(big[y * 400 + x], want) << int(m.alpha_mode) << "/" << int(m.level) << " x " << pl.x << " w "
                                            << pl.w << " at " << x << "," << y;
        }
    }
  release(pic);
}

TEST_F(AlphaBlits, PictureAlphaBlitCopiesOrAccumulatesAlpha) {
  picture pic = make_picture32(2, 1, [](int x, int) { return x ? 0x80FFFFFFu : 0x40102030u; });
  frame[0] = frame[1] = 0x10000000;
  blit_picture_alpha(frame.data(), 0, 0, -1, -1, &pic, 0, 0, 0, 0, 255);
  EXPECT_EQ(at(0, 0), 0x40102030u);
  EXPECT_EQ(at(1, 0), 0x80FFFFFFu);
  // Alpha grows by (a x L) >> 8 per blit and stops at 255.
  frame[0] = 0x10000000;
  blit_picture_alpha(frame.data(), 0, 0, 1, 1, &pic, 0, 0, 1, 0, 200);
  EXPECT_EQ(at(0, 0) >> 24, 0x10u + ((0x40 * 200) >> 8));
  EXPECT_EQ(at(0, 0) & 0xFFFFFF, blend((0x40 * 200) >> 9, 0x102030, 0));
  for (int i = 0; i < 10; i++) blit_picture_alpha(frame.data(), 1, 0, 1, 1, &pic, 1, 0, 1, 0, 255);
  EXPECT_EQ(at(1, 0) >> 24, 255u);
  // A tinted blend leaves the frame's alpha as it was.
  frame[2] = 0x33000000;
  blit_picture_alpha(frame.data(), 2, 0, 1, 1, &pic, 1, 0, 1, 0x00FFFFFF, 255);
  EXPECT_EQ(at(2, 0) >> 24, 0x33u);
  release(pic);
}

TEST_F(AlphaBlits, ClippingTable) {
  // Picture pixel (x, y) carries x + 1 in blue; copied with level 255 blends
  // through rows 127 and 0, i.e. the picture's bytes.
  picture pic = make_picture32(20, 4, [](int x, int) { return 0xFF000000u | static_cast<uint32_t>(x + 1); });
  struct clip {
    const char* what;
    int x, y, w, h, sx, sy;
    int first_col, last_col;  // frame columns drawn in row y (or max(y, 0))
    int first_value;          // blue at first_col
  } table[] = {
      {"whole at x = -10", -10, 0, -1, -1, 0, 0, 0, 9, 11},
      {"ends exactly at the right edge", 44, 0, -1, -1, 0, 0, 44, 63, 1},
      {"one further loses its last column", 45, 0, -1, -1, 0, 0, 45, 63, 1},
      {"source window", 5, 1, 3, 2, 4, 1, 5, 7, 5},
      {"negative source corner starts where the picture starts", 5, 0, 6, 1, -2, 0, 7, 10, 1},
      {"source beyond the picture", 5, 0, 6, 1, 21, 0, -1, -1, 0},
      {"zero width", 5, 0, 0, 1, 0, 0, -1, -1, 0},
  };
  for (const auto& c : table) {
    std::fill(frame.begin(), frame.end(), 0u);
    blit_alpha_lut(frame.data(), c.x, c.y, c.w, c.h, &pic, c.sx, c.sy, 0, 0, 255);
    int row = c.y > 0 ? c.y : 0;
    for (int x = 0; x < 64; x++) {
      bool drawn = at(x, row) != 0;
      EXPECT_EQ(drawn, x >= c.first_col && x <= c.last_col && c.first_col >= 0) << c.what << " column " << x;
    }
    if (c.first_col >= 0) {
      EXPECT_EQ(at(c.first_col, row) & 0xFF, static_cast<uint32_t>(c.first_value)) << c.what;
    }
  }
  // Nothing at all from a picture without pixels.
  picture empty{};
  empty.width = 4;
  empty.height = 4;
  std::fill(frame.begin(), frame.end(), 0u);
  blit_alpha_lut(frame.data(), 0, 0, -1, -1, &empty, 0, 0, 0, 0, 255);
  blit_picture_alpha(frame.data(), 0, 0, -1, -1, &empty, 0, 0, 0, 0, 255);
  for (uint32_t p : frame) ASSERT_EQ(p, 0u);
  release(pic);
}

// Drawn a band of rows at a time, a blit gives the whole blit's bytes: bands
// of every height, reaching past the frame either way, over rectangles
// clipped at every edge, source windows and each untinted mode and a tint.
TEST_F(AlphaBlits, RowBandsGiveTheWholeBlitsBytes) {
  picture pic = make_picture32(23, 13, [](int x, int y) { return uint32_t(x * 2654435761u ^ y * 40503u ^ (x + y) << 26); });
  struct rect {
    int x, y, w, h, sx, sy;
  } rects[] = {{3, 2, -1, -1, 0, 0},  {-5, -4, -1, -1, 0, 0}, {50, 25, -1, -1, 0, 0}, {7, 9, 10, 6, 4, 5},
               {1, -3, 12, -1, -2, 2}, {0, 0, 64, 32, 0, 0},  {5, 31, -1, -1, 0, 0},  {5, 32, -1, -1, 0, 0}};
  struct mode {
    uint8_t alpha_mode;
    uint32_t tint;
    uint8_t level;
  } modes[] = {{1, 0, 255}, {1, 0, 140}, {0, 0, 100}, {0, 0, 255}, {1, 0x00804020u, 255}};
  for (const rect& r : rects)
    for (const mode& m : modes)
      for (int computed : {0, 1})
        for (int band : {1, 2, 5, 32}) {
          std::vector<uint32_t> whole(frame.size()), banded(frame.size());
          for (size_t i = 0; i < frame.size(); i++) whole[i] = banded[i] = uint32_t(i) * 0x9E3779B9u;
          blit_alpha_lut_known(whole.data(), r.x, r.y, r.w, r.h, &pic, r.sx, r.sy, m.alpha_mode, m.tint, m.level, computed);
          for (int y0 = -band; y0 < 32 + band; y0 += band)
            blit_alpha_lut_rows(banded.data(), r.x, r.y, r.w, r.h, &pic, r.sx, r.sy, m.alpha_mode, m.tint, m.level,
                                computed, y0, y0 + band);
          ASSERT_EQ(banded, whole) << "rect " << r.x << "," << r.y << " mode " << int(m.alpha_mode) << "/"
                                   << int(m.level) << " tint " << m.tint << " bands of " << band;
        }
  release(pic);
}

// The level blit gives blit_alpha_lut_known's bytes: widths on both sides of
// every multiple of four and eight and of the long-row form, 1x1 and 2x1
// rectangles, rectangles clipped at each edge and source windows, every kind
// of level (rows 0 and 127, one and many rows), with the computed rows and
// another table, and a picture lying inside the frame it is drawn into; in
// four- and eight-pixel steps.
TEST_F(AlphaBlits, LevelBlitGivesTheGeneralBlitsBytes) {
  picture pic = make_picture32(150, 13, [](int x, int y) { return uint32_t(x * 2654435761u ^ y * 40503u ^ (x + y) << 26); });
  struct rect {
    int x, y, w, h, sx, sy;
  } rects[] = {{0, 0, 1, 1, 0, 0},    {3, 2, 2, 1, 5, 5},     {3, 2, 3, 9, 1, 0},    {3, 2, 4, 9, 1, 0},
               {3, 2, 5, 9, 1, 0},    {3, 2, 7, 13, 2, 0},    {1, 1, 9, 8, 0, 3},    {10, 3, 13, 7, 20, 1},
               {0, 0, 63, 5, 0, 0},   {-5, -4, 11, 9, 0, 0},  {58, 28, 11, 9, 0, 0}, {61, 0, 7, 13, 0, 0},
               {-3, 0, 9, 13, 0, 0},  {7, 9, 10, 6, -4, -5},  {0, 0, 64, 32, 0, 0},  {0, 0, 130, 4, 0, 0},
               {2, 0, 62, 13, 88, 0}, {5, 31, 9, 9, 0, 0},    {5, 32, 9, 9, 0, 0},   {64, 0, 9, 9, 0, 0},
               {3, 2, 8, 9, 1, 0},    {1, 1, 16, 11, 2, 1},   {0, 3, 12, 10, 0, 0},  {60, 20, 15, 15, 30, 0}};
  for (int lanes : {16, 0})  // the four-pixel steps, then the widest this processor has
  for (const rect& r : rects)
    for (int level : {0, 1, 2, 3, 100, 128, 200, 253, 254, 255})
      for (bool other_rows : {false, true})
        for (int computed : {-1, 0, 1}) {
          if (other_rows && computed == 1) continue;  // a caller tells the truth about the table
          cpu_limit_lanes(lanes);
          if (other_rows)
            for (int v = 0; v < 256; v++) coltab[((level * 255) >> 9) * 256 + v] ^= 1;
          std::vector<uint32_t> expect(frame.size()), got(frame.size());
          for (size_t i = 0; i < frame.size(); i++) expect[i] = got[i] = uint32_t(i) * 0x9E3779B9u;
          blit_alpha_lut_known(expect.data(), r.x, r.y, r.w, r.h, &pic, r.sx, r.sy, 0, 0, uint8_t(level), computed);
          blit_level_known(got.data(), r.x, r.y, r.w, r.h, &pic, r.sx, r.sy, uint8_t(level), computed);
          cpu_limit_lanes(0);
          if (other_rows)
            for (int v = 0; v < 256; v++) coltab[((level * 255) >> 9) * 256 + v] ^= 1;
          ASSERT_EQ(got, expect) << "lanes " << lanes << " rect " << r.x << "," << r.y << " " << r.w << "x" << r.h << " from " << r.sx << ","
                                 << r.sy << " level " << level << (other_rows ? " other rows" : "") << " computed "
                                 << computed;
        }
  // A picture that is the frame itself: its rows read what the blit wrote.
  for (const rect& r : rects) {
    std::vector<uint32_t> expect(64 * 32), got(64 * 32);
    for (size_t i = 0; i < expect.size(); i++) expect[i] = got[i] = uint32_t(i) * 0x9E3779B9u;
    picture in_expect{}, in_got{};
    in_expect.type = in_got.type = 2;
    in_expect.width = in_got.width = 64;
    in_expect.height = in_got.height = 32;
    in_expect.pixels = reinterpret_cast<uint8_t*>(expect.data());
    in_got.pixels = reinterpret_cast<uint8_t*>(got.data());
    blit_alpha_lut_known(expect.data(), r.x, r.y, r.w, r.h, &in_expect, r.sx + 1, r.sy, 0, 0, 100, 1);
    blit_level_known(got.data(), r.x, r.y, r.w, r.h, &in_got, r.sx + 1, r.sy, 100, 1);
    ASSERT_EQ(got, expect) << "in place, rect " << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
  release(pic);
}

}  // namespace

namespace {

// Every alpha, picture byte and frame byte through both lane forms (eight
// pixels a step where the processor has them, four otherwise), at level 255
// and below it: each pixel is the table's blend. Row lengths leave each tail
// after the eight-pixel steps, with and without a four-pixel step.
TEST_F(AlphaBlits, PictureAlphaLanesGiveTheTableBytesForEveryAlphaAndBytePair) {
  constexpr int W = 256 + 15;
  frame_size_guard wide{W, 256};
  std::vector<uint32_t> big(size_t(W) * 256), before(big.size());
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < W; x++) before[size_t(y) * W + x] = 0x5A000000u | uint32_t(y) | uint32_t(x & 255) << 8 | uint32_t(255 - y) << 16;
  for (int alpha = 0; alpha < 256; alpha++) {
    picture pic = make_picture32(W, 256, [&](int x, int y) {
      return uint32_t(alpha) << 24 | uint32_t(x & 255) | uint32_t(255 - (x & 255)) << 8 | uint32_t((y ^ x) & 255) << 16;
    });
    for (int level : {255, 200, 37})
      for (bool narrow : {true, false}) {
        cpu_limit_lanes(narrow ? 16 : 0);
        big = before;
        const int w = 256 + (alpha % 16);  // tails of 0 .. 15 pixels
        blit_alpha_lut_known(big.data(), 0, 0, w, -1, &pic, 0, 0, 1, 0, uint8_t(level), 1);
        cpu_limit_lanes(0);
        const int k = level == 255 ? alpha >> 1 : (alpha * level) >> 9;
        for (int y = 0; y < 256; y++)
          for (int x = 0; x < W; x++) {
            const uint32_t d = before[size_t(y) * W + x];
            const uint32_t s = reinterpret_cast<const uint32_t*>(pic.pixels)[size_t(y) * W + x];
            const uint32_t want = x < w ? (d & 0xFF000000u) | blend(k, s, d) : d;
            ASSERT_EQ(big[size_t(y) * W + x], want)
                << "alpha " << alpha << " level " << level << " narrow " << narrow << " at " << x << "," << y;
          }
      }
    release(pic);
  }
}

}  // namespace
