#include "draw/warps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/cpu_ident.h"
#include "picture/picture_fixtures.h"
#include "reference_warps.h"

namespace {

int64_t floor_mod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

// The picture pixel that frame pixel (x, y) shows, from the closed formula
// u = start + x du_x + y du_y, v = start + x dv_x + y dv_y, taken modulo the
// picture.
uint32_t expected_rotozoom(const picture& pic, int cx, int cy, float angle, float scale, int x, int y) {
  const double a = angle, s = scale;
  int64_t ux = static_cast<int64_t>(std::sin(a) * 65536.0 * s), vx = static_cast<int64_t>(std::cos(a) * 65536.0 * s);
  int64_t uy = static_cast<int64_t>(std::sin(a + 1.5707963265) * 65536.0 * s);
  int64_t vy = static_cast<int64_t>(std::cos(a + 1.5707963265) * 65536.0 * s);
  int64_t u = static_cast<int64_t>(pic.width & ~1) * 32768 + (x - cx) * ux + (y - cx) * uy;
  int64_t v = static_cast<int64_t>(pic.height & ~1) * 32768 + (x - cy) * vx + (y - cy) * vy;
  u = floor_mod(u, static_cast<int64_t>(pic.width) << 16);
  v = floor_mod(v, static_cast<int64_t>(pic.height) << 16);
  return pixel32(pic, static_cast<int>(u >> 16), static_cast<int>(v >> 16));
}

TEST(Warps, RotozoomMatchesTheTiledTransformIncludingLargeScales) {
  frame_size_guard size(17, 11);
  picture pic = make_picture32(5, 3, [](int x, int y) { return static_cast<uint32_t>(x + 10 * y); });
  std::vector<uint32_t> frame(17 * 12);
  struct view {
    float angle, scale;
    int cx, cy;
  } table[] = {{0.0f, 1.0f, 2, 1}, {0.7f, 1.3f, 8, 5}, {-2.1f, 0.4f, -30, 44}, {0.4f, 9.3f, 3, 3}, {3.0f, 250.0f, 0, 0}};
  for (const auto& v : table) {
    rotozoom_blit(frame.data(), &pic, v.cx, v.cy, v.angle, v.scale);
    for (int y = 0; y < 11; y++)
      for (int x = 0; x < 17; x++)
        ASSERT_EQ(frame[y * 17 + x], expected_rotozoom(pic, v.cx, v.cy, v.angle, v.scale, x, y))
            << "angle " << v.angle << " scale " << v.scale << " at " << x << "," << y;
  }
  // Angle 0, scale 1 shows the picture transposed: moving right walks down it.
  rotozoom_blit(frame.data(), &pic, 2, 1, 0.0f, 1.0f);
  for (int y = 0; y < 11; y++)
    for (int x = 0; x < 17; x++) ASSERT_EQ(frame[y * 17 + x], pixel32(pic, (y + 2 - 2 + 5 * 4) % 5, (x + 1 - 1) % 3));
  // Scale 0: the one pixel at the picture's centre everywhere.
  rotozoom_blit(frame.data(), &pic, 4, 4, 1.0f, 0.0f);
  for (int k = 0; k < 17 * 11; k++) ASSERT_EQ(frame[k], pixel32(pic, 2, 1));
  release(pic);
}

// The blit walks the frame in tiles with four pixels a step; every frame
// size, picture size and view must give the one-pixel-at-a-time bytes:
// frames of one pixel, odd sizes, frames wider than a tile with a ragged last
// tile, pictures of one pixel and beyond the fast form's size limit, angles
// either side of the transposed walk, zooms from zero to huge and centres
// far outside the frame. Angle 0 at zoom 1, the picture shown still and
// transposed, is copied in blocks: centres that put the picture's wrap inside
// a block and at its edges.
TEST(Warps, RotozoomMatchesTheOnePixelFormByteForByte) {
  struct frame_case {
    int w, h;
  } frames[] = {{1, 1}, {2, 1}, {1, 3}, {5, 4}, {37, 33}, {70, 41}, {67, 65}};
  struct pic_case {
    int w, h;
  } pics[] = {{1, 1}, {2, 1}, {7, 5}, {64, 48}, {301, 17}, {16384, 2}, {3, 16400}};
  struct view {
    float angle, scale;
    int cx, cy;
  } views[] = {{0.0f, 1.0f, 0, 0},     {1.5707964f, 1.0f, 3, 2},  {0.7f, 1.3f, 8, 5},      {-2.1f, 0.4f, -30, 44},
               {0.4f, 9.3f, 3, 3},     {3.0f, 250.0f, 0, 0},      {2.5f, -1.7f, 99, -99},  {0.01f, 0.003f, 1, 1},
               {5.0f, 0.0f, 2, 2},     {0.2f, 1e12f, 7, 9},       {1.0f, NAN, 4, 4},       {-0.9f, 2.0f, 100000, -70000},
               {0.0f, 1.0f, 5, -3},    {0.0f, 1.0f, -1001, 777}};
  for (const frame_case& f : frames) {
    frame_size_guard size(f.w, f.h);
    std::vector<uint32_t> got(size_t(f.w) * (f.h + 1)), want(got.size());
    for (const pic_case& pc : pics) {
      picture pic = make_picture32(pc.w, pc.h, [](int x, int y) { return uint32_t(x * 2654435761u ^ y * 40503u); });
      for (const view& v : views) {
        std::fill(got.begin(), got.end(), 0xDEADBEEFu);
        std::fill(want.begin(), want.end(), 0xDEADBEEFu);
        rotozoom_blit(got.data(), &pic, v.cx, v.cy, v.angle, v.scale);
        reference::rotozoom_blit(want.data(), &pic, v.cx, v.cy, v.angle, v.scale);
        ASSERT_EQ(got, want) << "frame " << f.w << "x" << f.h << " picture " << pc.w << "x" << pc.h << " angle "
                             << v.angle << " scale " << v.scale << " centre " << v.cx << "," << v.cy;
        // The same frame a band of rows at a time, bands reaching past the
        // frame either way included.
        std::fill(got.begin(), got.end(), 0xDEADBEEFu);
        for (int y0 = -3; y0 < f.h + 3; y0 += 7)
          rotozoom_blit_rows(got.data(), &pic, v.cx, v.cy, v.angle, v.scale, y0, y0 + 7);
        ASSERT_EQ(got, want) << "in bands: frame " << f.w << "x" << f.h << " picture " << pc.w << "x" << pc.h;
        // And into a band buffer of its own, its rows past the frame untouched.
        for (int y0 = 0; y0 < f.h; y0 += 7) {
          std::vector<uint32_t> band(size_t(f.w) * 8, 0xDEADBEEFu);
          rotozoom_blit_band(band.data(), &pic, v.cx, v.cy, v.angle, v.scale, y0, y0 + 7);
          const int rows = std::min(7, f.h - y0);
          ASSERT_TRUE(std::equal(band.begin(), band.begin() + size_t(rows) * f.w, want.begin() + size_t(y0) * f.w))
              << "band at " << y0 << ": frame " << f.w << "x" << f.h << " picture " << pc.w << "x" << pc.h;
          ASSERT_TRUE(std::all_of(band.begin() + size_t(rows) * f.w, band.end(), [](uint32_t p) { return p == 0xDEADBEEFu; }));
        }
      }
      release(pic);
    }
  }
  // A show-sized frame over a picture larger than the caches hold.
  frame_size_guard size(1920, 1080);
  std::vector<uint32_t> got(1920 * 1081), want(got.size());
  picture pic = make_picture32(1024, 768, [](int x, int y) { return uint32_t(x * 2654435761u ^ y * 40503u); });
  for (const view& v : {view{0.0f, 1.0f, 960, 540}, view{2.3f, 1.9f, -5, 1200}, view{-0.6f, 0.7f, 31, 17}}) {
    rotozoom_blit(got.data(), &pic, v.cx, v.cy, v.angle, v.scale);
    reference::rotozoom_blit(want.data(), &pic, v.cx, v.cy, v.angle, v.scale);
    ASSERT_EQ(got, want) << "angle " << v.angle;
  }
  release(pic);
}

TEST(Warps, RowSqueezeTable) {
  frame_size_guard size(16, 1);
  std::vector<uint32_t> front(16), back(16), row(16);
  for (int k = 0; k < 16; k++) front[k] = 0x100u + k, back[k] = 0x200u + k;
  struct squeeze {
    int c;
    int first, count;
    bool from_front;
  } table[] = {{8, 0, 0, true}, {0, 0, 16, true}, {16, 0, 16, false}, {4, 4, 8, true}, {12, 4, 8, false}, {7, 7, 2, true}};
  for (const auto& s : table) {
    std::fill(row.begin(), row.end(), 0xDEADu);
    row_flip_squeeze(row.data(), front.data(), back.data(), s.c);
    const auto& src = s.from_front ? front : back;
    for (int x = 0; x < 16; x++) {
      bool band = x >= s.first && x < s.first + s.count;
      // The whole source row is squeezed into the band.
      uint32_t want = band ? src[(x - s.first) * 16 / s.count] : 0u;
      EXPECT_EQ(row[x], want) << "c " << s.c << " x " << x;
    }
  }
}

TEST(Warps, FlipTwistAtPhaseZeroCopiesTheFront) {
  frame_size_guard size(16, 8);
  std::vector<uint32_t> front(16 * 9, 0x11), back(16 * 9, 0x22), out(16 * 9, 0);
  for (int phase : {0, -1}) {
    frame_flip_twist(out.data(), front.data(), back.data(), phase);
    for (int k = 0; k < 16 * 8; k++) ASSERT_EQ(out[k], 0x11u) << phase;
  }
  frame_flip_twist(out.data(), front.data(), back.data(), 40);
  bool any_back = false;
  for (int k = 0; k < 16 * 8; k++) any_back |= out[k] == 0x22u;
  EXPECT_TRUE(any_back);
}

TEST(Warps, InvertTwiceRestoresAndKeepsAlpha) {
  frame_size_guard size(4, 2);
  std::vector<uint32_t> frame = {0x12345678, 0xFF000000, 0, 0x80FFFFFF, 1, 2, 3, 4, 0xABCDEF01};
  frame_invert_rgb(frame.data());
  EXPECT_EQ(frame[0], 0x12CBA987u);
  EXPECT_EQ(frame[3], 0x80000000u);
  EXPECT_EQ(frame[8], 0xABCDEF01u);  // the spare row stays
  frame_invert_rgb(frame.data());
  EXPECT_EQ(frame[0], 0x12345678u);
  EXPECT_EQ(frame[3], 0x80FFFFFFu);
}

// Every lane width against the plain per-pixel XOR: sizes that leave tails
// of each step (64-, 32- and 16-byte), the one- and two-pixel frames, and
// a guard word past the frame's end that must stay.
TEST(Warps, InvertMatchesThePerPixelFormInEveryLaneWidth) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 1}, {3, 1}, {7, 3}, {15, 1}, {17, 3}, {33, 5}, {41, 7}, {64, 2}, {127, 9}};
  for (int lanes : {16, 32, 64}) {
    cpu_limit_lanes(lanes);
    for (auto [w, h] : sizes) {
      frame_size_guard size(w, h);
      const int n = w * h;
      std::vector<uint32_t> frame(n + 1);
      uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(n + lanes);
      for (auto& p : frame) p = seed = seed * 1664525u + 1013904223u;
      std::vector<uint32_t> want = frame;
      for (int k = 0; k < n; k++) want[k] ^= 0x00FFFFFFu;
      frame_invert_rgb(frame.data());
      EXPECT_EQ(frame, want) << "lanes " << lanes << " size " << w << "x" << h;
    }
  }
  cpu_limit_lanes(0);
}

TEST(Warps, DivisionTablesAverageBlocks) {
  div_tables_init();
  ASSERT_NE(div_tables[1], nullptr);
  for (int j = 0; j < 4; j++) EXPECT_EQ(div_tables[1][j], 0);
  for (int j = 1020; j < 1024; j++) EXPECT_EQ(div_tables[1][j], 255);
  ASSERT_NE(div_tables[16], nullptr);
  EXPECT_EQ(div_tables[16][1023], 0);
  EXPECT_EQ(div_tables[16][1024], 1);
  EXPECT_EQ(div_tables[16][262143], 255);
  EXPECT_EQ(div_tables[5][100 * 7 + 3], (100 * 7 + 3) / 100);
  for (int i = 1; i <= 16; i++) {
    ASSERT_NE(div_tables[i], nullptr) << i;
    int wrong = 0;
    for (int j = 0; j < i * i * 1024; j++) wrong += div_tables[i][j] != j / (4 * i * i);
    EXPECT_EQ(wrong, 0) << i;
  }
}

}  // namespace

namespace {

// Over a black frame every point moves by adx x (-19) / 256, over a white one
// by adx x 19 / 256: the same picture as the undisplaced grid drawn 19 pixels
// further left or right.
TEST(Warps, LumaGridDisplacementFollowsBrightness) {
  ensure_gfxlib();
  frame_size_guard size(320, 240);
  const uint8_t colour[3] = {255, 200, 100};
  auto draw = [&](uint32_t fill, int shift, int level) {
    std::vector<uint32_t> frame(320 * 241, fill);
    luma_grid_warp(frame.data(), 1, shift, 0, level, 0, shift, 0, level, 0, colour, 255);
    frame.resize(320 * 240);  // the spare row is not part of the picture
    return frame;
  };
  EXPECT_EQ(draw(0x00000000, 0, 256), draw(0x00000000, -19, 0));
  EXPECT_EQ(draw(0x00FFFFFF, 0, 256), draw(0x00000000, 19, 0));
  std::vector<uint32_t> plain = draw(0x00000000, 0, 0);
  int lit = 0;
  for (int k = 0; k < 320 * 240; k++) lit += plain[k] != 0;
  EXPECT_GT(lit, 320 * 240 / 10);
  // Without the clear flag the lines go over the sampled picture.
  std::vector<uint32_t> over(320 * 241, 0x00010203);
  luma_grid_warp(over.data(), 0, 0, 0, 0, 0, 0, 0, 0, 0, colour, 255);
  int kept = 0;
  for (int k = 0; k < 320 * 240; k++) kept += over[k] == 0x00010203u;
  EXPECT_GT(kept, 0);
}

}  // namespace
