// COUNTOUR, ANAGLYPH and the FONT mosaics.
#include "core/cpu_ident.h"
#include "core/memory.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

class LineKernels : public KernelTest {};

using contour_fn = void (*)(uint32_t**, uint8_t, uint8_t, uint8_t);

TEST_F(LineKernels, ContourStepsAndModes) {
  struct contour_case { contour_fn fn; uint8_t step, mode; };
  // Step 255: nothing is copied. Mode 0 black (alpha 0), modes 1 and 2 unchanged.
  for (contour_fn fn : {contour_edges, contour_levels})
    for (uint8_t mode : {0, 1, 2}) {
      auto& f = make_frame();
      f.fill_random(13);
      const uint64_t before = f.hash();
      uint32_t* p = f.data();
      fn(&p, 0, 255, mode);
      if (mode == 0)
        EXPECT_EQ(owner(p)->count_not(0), 0);
      else
        EXPECT_EQ(owner(p)->hash(), before);
    }
  // A vertical edge from black to white at column 20: contour_edges copies
  // column 19 at every level below 765; columns right of the edge are not copied.
  auto& e = make_frame(0xFF000000u);
  for (int y = 0; y < 48; y++)
    for (int x = 20; x < 64; x++) e.at(x, y) = 0xFFFFFFFFu;
  uint32_t* p = e.data();
  contour_edges(&p, 1, 16, 0);
  auto& o = *owner(p);
  EXPECT_EQ(o.at(19, 10), 0xFF000000u) << "copied with its alpha";
  EXPECT_EQ(o.at(30, 10), 0u);
  EXPECT_EQ(o.at(18, 10), 0u);
  EXPECT_EQ(o.at(19, 0), 0u) << "row 0 never copied";
  // contour_levels in mode 2 zeroes only contour bytes and keeps alpha; a
  // step of 0 counts as 1 and ends.
  auto& l = make_frame(0x7F000000u);
  for (int y = 0; y < 48; y++)
    for (int x = 20; x < 64; x++) l.at(x, y) = 0x7F0000FFu;
  uint32_t* q = l.data();
  contour_levels(&q, 2, 0, 2);
  EXPECT_EQ(l.at(20, 10), 0x7F000000u) << "blue zeroed at the edge (its left neighbour is dark)";
  EXPECT_EQ(l.at(19, 10), 0x7F000000u);
  EXPECT_EQ(l.at(30, 10), 0x7F0000FFu);
}

TEST_F(LineKernels, AnaglyphSpreadsGreyLeftInBlueAndRightInRed) {
  set_size(640, 4);
  auto& f = make_frame(0);
  f.at(100, 1) = 200 * 0x010101u;
  uint32_t* p = f.data();
  anaglyph_kernel(&p, 0, 255);
  auto& o = *owner(p);
  for (int x = 0; x < 640; x++) {
    const uint32_t want = x <= 100 ? 200u : x <= 299 ? 200u << 16 : 0u;
    ASSERT_EQ(o.at(x, 1), want) << x;
  }
  EXPECT_EQ(o.count_not(0), 300);
  // d = 1 writes blue at x - 1 and x and nothing red; last column writes only left of itself.
  set_size(8, 1);
  auto run = [&](std::initializer_list<std::pair<int, uint32_t>> pixels, int level) {
    auto& g = make_frame(0);
    for (auto [x, v] : pixels) g.at(x, 0) = v;
    uint32_t* q = g.data();
    anaglyph_kernel(&q, 1, level);
    std::vector<uint32_t> row(8);
    for (int x = 0; x < 8; x++) row[size_t(x)] = owner(q)->at(x, 0);
    return row;
  };
  // grey 2 at level 128: d = 1, blue at 3 and 4, no red
  EXPECT_EQ(run({{4, 0x020202u}}, 128), (std::vector<uint32_t>{0, 0, 0, 2, 2, 0, 0, 0}));
  // the last column: right clamped to itself, blue left of it only
  EXPECT_EQ(run({{7, 0xFFFFFFu}}, 128), (std::vector<uint32_t>{255, 255, 255, 255, 255, 255, 255, 0}));
  // the first column: blue at 0, red from 1 to d - 1 (clamped to 6); the later
  // pixel at 2 (d = 3) wins blue at 0..2 and red at 3..4
  EXPECT_EQ(run({{0, 0x0A0A0Au}, {2, 0x030303u}}, 255),
            (std::vector<uint32_t>{3, 10u << 16 | 3, 10u << 16 | 3, 3u << 16, 3u << 16, 10u << 16, 10u << 16, 0}));
  // Negative and zero levels spread nothing.
  for (int level : {0, -5}) {
    auto& h = make_frame(0xFFFFFFFFu);
    uint32_t* s = h.data();
    anaglyph_kernel(&s, 2, level);
    EXPECT_EQ(owner(s)->count_not(0), 0);
  }
}

// The literal spread over random rows gives the same bytes as the sweep.
TEST_F(LineKernels, AnaglyphSweepMatchesTheLiteralSpread) {
  set_size(97, 5);
  auto& f = make_frame();
  f.fill_random(14);
  for (int level : {1, 37, 320}) {
    std::vector<uint32_t> want(97 * 5, 0);
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 97; x++) {
        const uint32_t p = f.at(x, y);
        const int g = int((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)) / 3, d = level * g / 255;
        const int left = x - d <= 0 ? 0 : x - d, right = x + d > 96 ? 96 : x + d;
        if (left == right) continue;
        for (int q = left; q < right; q++) {
          uint32_t& o = want[size_t(y) * 97 + q];
          o = q <= x ? (o & ~0xFFu) | uint32_t(g) : (o & ~0xFF0000u) | uint32_t(g) << 16;
        }
      }
    uint32_t* p = f.data();
    uint32_t* before = p;
    anaglyph_kernel(&p, 3, level);
    auto& o = *owner(p);
    for (size_t i = 0; i < want.size(); i++) ASSERT_EQ(o.words[i], want[i]) << level << " at " << i;
    swap_buffer_ptrs(&p, &slot_spare_frame[3]);
    ASSERT_EQ(p, before);
  }
}

TEST_F(LineKernels, FontCellsShowTheirGlyphs) {
  std::vector<uint8_t> glyphs(256 * 32), table(256);
  for (size_t i = 0; i < glyphs.size(); i++) glyphs[i] = uint8_t(i * 37 + 11);
  for (int i = 0; i < 256; i++) table[size_t(i)] = uint8_t(i ^ 0x5A);
  set_size(40, 40);  // 16-wide cells leave 8 columns and 8 rows unchanged
  auto& f = make_frame(0x99000000u | 0x5A3C1Eu);  // red 90, green 60, blue 30
  f.at(39, 39) = 0x12345678u;
  font_mosaic16(f.data(), glyphs.data(), table.data());
  const uint8_t* g = glyphs.data() + size_t(table[60]) * 32;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      const bool on = g[y * 2 + x / 8] >> (7 - x % 8) & 1;
      ASSERT_EQ(f.at(16 + x, 16 + y), on ? 0x5A3C1Eu : 0u) << x << "," << y;
    }
  EXPECT_EQ(f.at(35, 10), 0x995A3C1Eu) << "columns right of the last cell stay";
  EXPECT_EQ(f.at(39, 39), 0x12345678u);
  // Per channel: three glyphs, alpha kept.
  set_size(8, 16);
  auto& c = make_frame(0x99000000u | 0x5A3C1Eu);
  font_mosaic8x16_rgb(c.data(), glyphs.data(), table.data());
  const uint8_t* gb = glyphs.data() + size_t(table[30]) * 16;
  const uint8_t* gg = glyphs.data() + size_t(table[60]) * 16;
  const uint8_t* gr = glyphs.data() + size_t(table[90]) * 16;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 8; x++) {
      const int bit = 7 - x;
      const uint32_t want = 0x99000000u | ((gr[y] >> bit & 1) ? 90u << 16 : 0) | ((gg[y] >> bit & 1) ? 60u << 8 : 0) |
                            ((gb[y] >> bit & 1) ? 30u : 0);
      ASSERT_EQ(c.at(x, y), want);
    }
  // A black cell is black; mono sets alpha 0, per channel keeps it.
  set_size(8, 8);
  auto& b = make_frame(0xAA000000u);
  font_mosaic8(b.data(), glyphs.data(), table.data());
  EXPECT_EQ(b.count_not(0), 0);
  auto& b2 = make_frame(0xAA000000u);
  font_mosaic8_rgb(b2.data(), glyphs.data(), table.data());
  EXPECT_EQ(b2.count_not(0xAA000000u), 0);
  font_mosaic16_rgb(b2.data(), glyphs.data(), table.data());  // no whole 16 cell: unchanged
  font_mosaic8x16(b2.data(), glyphs.data(), table.data());
  EXPECT_EQ(b2.count_not(0xAA000000u), 0);
}

// The lane forms against the 4-pixel form (16-byte lanes): every cell shape,
// mono and per channel, on noise of many brightnesses, at sizes with part cells at the right and bottom and none whole.
TEST_F(LineKernels, FontLaneFormsMatchTheNarrowForm) {
  using font_fn = void (*)(uint32_t*, const uint8_t*, const uint8_t*);
  const struct { const char* name; font_fn fn; } kernels[] = {
      {"8", font_mosaic8},         {"8 rgb", font_mosaic8_rgb},         {"16", font_mosaic16},
      {"16 rgb", font_mosaic16_rgb}, {"8x16", font_mosaic8x16}, {"8x16 rgb", font_mosaic8x16_rgb}};
  std::vector<uint8_t> glyphs(256 * 32), table(256);
  for (size_t i = 0; i < glyphs.size(); i++) glyphs[i] = uint8_t(i * 37 + 11);
  for (int i = 0; i < 256; i++) table[size_t(i)] = uint8_t(i ^ 0x5A);
  struct size_case { int w, h; };
  for (auto [w, h] : {size_case{7, 7}, {8, 8}, {16, 16}, {17, 9}, {40, 40}, {63, 33}, {1005, 35}})
    for (const auto& k : kernels) {
      set_size(w, h);
      auto& want = make_frame();
      want.fill_random(uint32_t(w * 7 + h));
      // Noise dimmed by a shift that changes from cell to cell, so the cell
      // averages (and the glyphs) spread over the levels.
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const int shift = ((x / 8) * 3 + y / 8) % 8;
          want.at(x, y) = (want.at(x, y) >> shift) & (0x01010101u * (0xFFu >> shift));
        }
      auto& got = make_frame();
      got.words = want.words;
      cpu_limit_lanes(16);
      k.fn(want.data(), glyphs.data(), table.data());
      for (int lanes : {32, 64}) {
        auto& again = make_frame();
        again.words = got.words;
        cpu_limit_lanes(lanes);
        k.fn(again.data(), glyphs.data(), table.data());
        EXPECT_EQ(again.words, want.words) << k.name << " at " << w << "x" << h << ", " << lanes << "-byte lanes";
      }
      cpu_limit_lanes(0);
    }
  expect_guards();
}

}  // namespace
