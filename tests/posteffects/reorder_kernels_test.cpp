// The median border mirror, the row sorts and the block swap kernel.
#include <algorithm>
#include <random>
#include <set>

#include "draw/frame_convert.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

class ReorderKernels : public KernelTest {
 protected:
  // A source whose every pixel names its place.
  guarded_frame& numbered() {
    auto& f = make_frame();
    for (int y = 0; y <= frame_height; y++)
      for (int x = 0; x < frame_width; x++) f.words[size_t(y) * frame_width + x] = uint32_t(y) << 16 | uint32_t(x);
    return f;
  }
  static uint32_t place(int x, int y) { return uint32_t(y) << 16 | uint32_t(x); }
};

// ---- median -------------------------------------------------------------

struct median_case {
  int level, type;
  // (destination x, y) -> source (x, y) for the pixels the bands rewrite,
  // checked at a few places; everything else equals the source.
  std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> moved;
  int first_kept, last_kept;  // columns (type 0) or rows (type 1) left alone
};

TEST_F(ReorderKernels, MedianMirrorsTheBordersAsSpecifiedAt640x480) {
  set_size(640, 480);
  auto& src = numbered();
  const median_case cases[] = {
      {1, 0, {{{0, 5}, {1, 5}}, {{638, 5}, {637, 5}}, {{639, 5}, {636, 5}}}, 1, 637},
      {127, 0, {{{0, 9}, {253, 9}}, {{126, 9}, {127, 9}}, {{512, 9}, {511, 9}}, {{639, 9}, {384, 9}}}, 127, 511},
      {1, 1, {{{7, 0}, {7, 2}}, {{7, 479}, {7, 476}}, {{7, 478}, {7, 477}}}, 1, 477},
      {127, 1, {{{3, 0}, {3, 254}}, {{3, 126}, {3, 128}}, {{3, 352}, {3, 351}}, {{3, 479}, {3, 224}}}, 127, 351},
  };
  for (const auto& c : cases) {
    auto& dst = make_frame();
    median_kernel(dst.data(), src.data(), c.level, c.type);
    for (const auto& [to, from] : c.moved)
      EXPECT_EQ(dst.at(to.first, to.second), place(from.first, from.second))
          << "level " << c.level << " type " << c.type << " at " << to.first << "," << to.second;
    for (int k = c.first_kept; k <= c.last_kept; k += 37) {
      const int x = c.type == 0 ? k : 11, y = c.type == 0 ? 13 : k;
      EXPECT_EQ(dst.at(x, y), place(x, y)) << "level " << c.level << " type " << c.type;
    }
    const int outside = c.type == 0 ? c.first_kept - 1 : c.last_kept + 1;
    EXPECT_NE(dst.at(c.type == 0 ? outside : 0, c.type == 0 ? 0 : outside),
              place(c.type == 0 ? outside : 0, c.type == 0 ? 0 : outside));
  }
}

TEST_F(ReorderKernels, MedianBandsWiderThanTheFrameStayInside) {
  for (auto [w, h] : {std::pair{8, 6}, {1, 1}, {2, 2}, {3, 300}, {300, 3}}) {
    set_size(w, h);
    auto& src = numbered();
    for (int type : {0, 1}) {
      auto& dst = make_frame();
      median_kernel(dst.data(), src.data(), 127, type);
      expect_guards();
    }
  }
}

// ---- pixel sort -------------------------------------------------------------

TEST_F(ReorderKernels, PixelSortOrdersWholePixelsAsSignedWords) {
  set_size(4, 2);
  auto& f = make_frame();
  const uint32_t row0[4] = {0x7FFFFFFFu, 0x80000000u, 0x00000001u, 0xFF000000u};
  const uint32_t row1[4] = {0x00102030u, 0x00300000u, 0x00100030u, 0x00000040u};
  std::copy_n(row0, 4, &f.at(0, 0));
  std::copy_n(row1, 4, &f.at(0, 1));
  pfx_pixel_sort_rows(f.data(), 0);
  EXPECT_EQ(std::vector<uint32_t>(&f.at(0, 0), &f.at(0, 0) + 4),
            (std::vector<uint32_t>{0x80000000u, 0xFF000000u, 0x00000001u, 0x7FFFFFFFu}));
  // Fourth byte 0: by R, then G, then B.
  EXPECT_EQ(std::vector<uint32_t>(&f.at(0, 1), &f.at(0, 1) + 4),
            (std::vector<uint32_t>{0x00000040u, 0x00100030u, 0x00102030u, 0x00300000u}));
  pfx_pixel_sort_rows(f.data(), 1);
  EXPECT_EQ(std::vector<uint32_t>(&f.at(0, 1), &f.at(0, 1) + 4),
            (std::vector<uint32_t>{0x00300000u, 0x00102030u, 0x00100030u, 0x00000040u}));
}

TEST_F(ReorderKernels, PixelSortRandomRowsMatchAComparisonSort) {
  set_size(1001, 3);
  auto& f = make_frame();
  f.fill_random(9);
  std::vector<int32_t> expect(reinterpret_cast<int32_t*>(&f.at(0, 2)), reinterpret_cast<int32_t*>(&f.at(0, 2)) + 1001);
  std::sort(expect.begin(), expect.end(), std::greater<>());
  pfx_pixel_sort_rows(f.data(), 1);
  EXPECT_TRUE(std::equal(expect.begin(), expect.end(), reinterpret_cast<int32_t*>(&f.at(0, 2))));
}

// Rows of every kind the sort tells apart: varying bits spanning 16, 17, 20,
// 22 or 24 (the sign bit among them or not), bytes of short ranges, flat
// runs around the share of repeated neighbours that picks the other passes,
// two values, one value, the signed extremes and whole random words, at
// tiny, odd and very wide widths.
TEST_F(ReorderKernels, PixelSortRowKindsMatchAComparisonSort) {
  struct row_kind {
    const char* name;
    uint32_t (*word)(uint32_t random, int x);
    int repeat_every;  // word x repeats word x - 1 where x % this is 1 (0: never)
  };
  const row_kind KINDS[] = {
      {"16 bits", [](uint32_t r, int) { return 0xFF000000u | (r & 0xFFFF) << 4; }, 0},
      {"17 bits", [](uint32_t r, int) { return 0xFF000000u | (r & 0x1FFFF) << 3; }, 0},
      {"20 bits, low byte fixed", [](uint32_t r, int) { return 0x00000077u | (r & 0xFFFFF) << 8; }, 0},
      {"22 bits, fixed bits either side", [](uint32_t r, int) { return 0x80000005u | (r & 0x3FFFFF) << 3; }, 0},
      {"24 bits with the sign", [](uint32_t r, int) { return 0x5Au | (r & 0xFFFFFF) << 8; }, 0},
      {"opaque colours", [](uint32_t r, int) { return 0xFF000000u | (r & 0xFFFFFF); }, 0},
      // Either side of the share of repeats that changes the passes.
      {"repeats 1 in 8", [](uint32_t r, int) { return 0xFF000000u | (r & 0xFFFFFF); }, 8},
      {"repeats 1 in 16", [](uint32_t r, int) { return 0xFF000000u | (r & 0xFFFFFF); }, 16},
      {"repeats 1 in 17", [](uint32_t r, int) { return 0xFF000000u | (r & 0xFFFFFF); }, 17},
      {"flat bands", [](uint32_t r, int x) { return x % 64 < 32 ? 0xFF000000u : 0xFF000000u | (r & 0xFFFFFF); }, 0},
      {"two values", [](uint32_t r, int) { return r & 1 ? 0xFF123456u : 0x00FEDCBAu; }, 0},
      {"all equal", [](uint32_t, int) { return 0xFF808080u; }, 0},
      {"signed extremes", [](uint32_t r, int) { return (r & 3) == 0 ? 0x80000000u : (r & 3) == 1 ? 0x7FFFFFFFu : r; }, 0},
      // Bytes each within a short range, as a gradient's colours are: keys
      // from the fields less their least values, one byte constant between
      // varying ones, and a top byte either side of the sign.
      {"gradient bytes", [](uint32_t r, int x) {
         return 0xFF000000u | ((x + (r >> 28)) & 255) << 16 | (0x40 + (r >> 24 & 15)) << 8 | (0x30 + (r >> 16 & 127));
       }, 0},
      {"short ranges in every byte, across the sign", [](uint32_t r, int) {
         return (0x7Eu + (r & 3)) << 24 | (0xF0 + (r >> 2 & 15)) << 16 | (0x10 + (r >> 6 & 7)) << 8 | (0xC0 + (r >> 9 & 63));
       }, 0},
      {"short ranges in every byte", [](uint32_t r, int) {
         return (0x20u + (r & 7)) << 24 | (0x81 + (r >> 3 & 63)) << 16 | (0xFF - (r >> 9 & 1)) << 8 | (r >> 10 & 255);
       }, 0},
      {"a constant byte between varying ones", [](uint32_t r, int) {
         return 0xFF000000u | (r & 0xFF) << 16 | 0x5500u | (0x80 + (r >> 8 & 31));
       }, 0},
      {"whole words", [](uint32_t r, int) { return r; }, 0},
  };
  // Rows of 65535 words and more: counts no longer fit the 16-bit counters.
  for (int w : {1, 2, 3, 5, 16, 17, 33, 1921, 65535, 65536}) {
    set_size(w, 2);
    for (const auto& kind : KINDS)
      for (int type : {0, 1}) {
        auto& f = make_frame();
        std::mt19937 gen(uint32_t(w * 31 + type));
        for (int y = 0; y < 2; y++)
          for (int x = 0; x < w; x++) {
            const uint32_t word = kind.word(gen(), x);
            f.at(x, y) = kind.repeat_every && x % kind.repeat_every == 1 ? f.at(x - 1, y) : word;
          }
        std::vector<int32_t> want(reinterpret_cast<const int32_t*>(&f.at(0, 0)),
                                  reinterpret_cast<const int32_t*>(&f.at(0, 0)) + size_t(w) * 2);
        for (int y = 0; y < 2; y++) {
          auto row = want.begin() + y * w;
          if (type == 0) std::sort(row, row + w);
          else std::sort(row, row + w, std::greater<>());
        }
        pfx_pixel_sort_rows(f.data(), type);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), reinterpret_cast<const int32_t*>(&f.at(0, 0))))
            << kind.name << " type " << type << " width " << w;
        expect_guards();
      }
  }
}

TEST_F(ReorderKernels, PixelSortGreyTypesPoolTheRowsBytes) {
  set_size(8, 2);
  auto& f = make_frame(0x00FFFFFFu);
  pfx_pixel_sort_rows(f.data(), 2);
  // White: luma 253 in the fourth byte; the eight 253s come first.
  for (int x = 0; x < 8; x++) EXPECT_EQ(f.at(x, 0), x < 2 ? 0xFDFDFDFDu : 0xFFFFFFFFu) << x;
  f.fill(0x00FFFFFFu);
  pfx_pixel_sort_rows(f.data(), 3);
  for (int x = 0; x < 8; x++) EXPECT_EQ(f.at(x, 1), x < 6 ? 0xFFFFFFFFu : 0xFDFDFDFDu) << x;
}

// The grey types against a comparison sort of each row's bytes once the luma
// is in the fourth byte: one value filling the row, long runs, a few values
// and noise, at widths around the word steps and at rows of 65536 bytes and
// more, with nothing written past a row.
TEST_F(ReorderKernels, PixelSortGreyTypesOrderTheRowsBytesAsAComparisonSortDoes) {
  struct grey_kind {
    const char* name;
    uint32_t (*word)(uint32_t r, int x);
  };
  const grey_kind KINDS[] = {
      {"noise", [](uint32_t r, int) { return r; }},
      {"one word", [](uint32_t, int) { return 0x00406080u; }},
      {"runs of a few values", [](uint32_t r, int x) { return (r & 1 ? 0x00FFFFFFu : 0x00010203u) + uint32_t(x / 37); }},
      {"black and white", [](uint32_t r, int) { return r & 1 ? 0xFFFFFFFFu : 0u; }},
  };
  for (int w : {1, 2, 3, 4, 5, 7, 8, 9, 17, 33, 1921, 16383, 16384, 16390}) {
    set_size(w, 2);
    for (const auto& kind : KINDS)
      for (int type : {2, 3}) {
        auto& f = make_frame();
        std::mt19937 gen(uint32_t(w * 7 + type));
        for (int y = 0; y < 2; y++)
          for (int x = 0; x < w; x++) f.at(x, y) = kind.word(gen(), x);
        std::vector<uint32_t> grey(f.words.begin(), f.words.begin() + size_t(w) * 2);
        grey.resize(f.words.size());
        mmx_luma_to_alpha(grey.data());
        std::vector<uint8_t> want(reinterpret_cast<const uint8_t*>(grey.data()),
                                  reinterpret_cast<const uint8_t*>(grey.data()) + size_t(w) * 8);
        for (int y = 0; y < 2; y++) {
          auto row = want.begin() + size_t(y) * w * 4;
          if (type == 2) std::sort(row, row + w * 4);
          else std::sort(row, row + w * 4, std::greater<>());
        }
        pfx_pixel_sort_rows(f.data(), type);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), reinterpret_cast<const uint8_t*>(&f.at(0, 0))))
            << kind.name << " type " << type << " width " << w;
        expect_guards();
      }
  }
}

TEST_F(ReorderKernels, PixelSortOtherTypesChangeNothing) {
  auto& f = make_frame();
  f.fill_random(3);
  const uint64_t before = f.hash();
  for (int type : {4, 255, -1}) pfx_pixel_sort_rows(f.data(), type);
  EXPECT_EQ(f.hash(), before);
}

// ---- block swap ---------------------------------------------------------------

class BlockSwap : public ReorderKernels {
 protected:
  std::vector<uint32_t> table;
  guarded_frame* src = nullptr;
  guarded_frame* dst = nullptr;
  void size(int w, int h) {
    set_size(w, h);
    src = &numbered();
    dst = &make_frame();
    table.assign(size_t(w) * h, 0xAAAAAAAAu);
  }
  void swap(int shape, int a, int b, int dir, int seed) {
    block_swap_kernel(dst->data(), src->data(), table.data(), shape, a, b, dir, seed);
  }
  // The source block (column, row) of the grid drawn at grid place (c, r).
  std::pair<int, int> source_of(int c, int r, int bw, int bh) {
    uint32_t v = dst->at(c * bw, r * bh);
    return {int(v & 0xFFFF) / bw, int(v >> 16) / bh};
  }
};

TEST_F(BlockSwap, AmountZeroCopiesTheSource) {
  size(640, 480);
  for (int shape : {0, 1, 2}) {
    swap(shape, 16, 0, 0, 5);
    EXPECT_EQ(dst->hash(), src->hash()) << shape;
  }
}

TEST_F(BlockSwap, TheSameSettingsGiveTheSameArrangementAndTheSeedChangesIt) {
  size(640, 480);
  swap(0, 16, 256, 0, 0);
  const uint64_t seed0 = dst->hash();
  EXPECT_NE(seed0, src->hash());
  swap(0, 16, 256, 0, 0);
  EXPECT_EQ(dst->hash(), seed0);
  swap(0, 16, 256, 0, 1);
  EXPECT_NE(dst->hash(), seed0);
}

TEST_F(BlockSwap, SquareBlocksAt640x480MoveWithinTheirRange) {
  size(640, 480);
  swap(0, 16, 256, 0, 77);
  // 40 x 30 blocks, every one used once, each whole, moved at most a few
  // exchanges of -9..+8 steps; the table holds the 1200 entries.
  std::set<std::pair<int, int>> seen;
  for (int r = 0; r < 30; r++)
    for (int c = 0; c < 40; c++) {
      auto s = source_of(c, r, 16, 16);
      seen.insert(s);
      EXPECT_EQ(dst->at(c * 16 + 15, r * 16 + 15), place(s.first * 16 + 15, s.second * 16 + 15));
    }
  EXPECT_EQ(seen.size(), 1200u);
  EXPECT_EQ(table[1200], 0xAAAAAAAAu);
}

TEST_F(BlockSwap, DirectionsKeepBlocksInTheirRowOrColumn) {
  size(640, 480);
  for (int dir : {1, 2}) {
    swap(0, 32, 512, dir, 3);
    int moved = 0;
    for (int r = 0; r < 15; r++)
      for (int c = 0; c < 20; c++) {
        auto s = source_of(c, r, 32, 32);
        if (dir == 1) {
          EXPECT_EQ(s.second, r);
        } else {
          EXPECT_EQ(s.first, c);
        }
        moved += s != std::pair{c, r};
      }
    EXPECT_GT(moved, 0) << dir;
  }
}

TEST_F(BlockSwap, PartialColumnsAndRowsOnlyTradeWithTheirKind) {
  // 640 = 2 x 512 - 384: the second column is partial and never moves
  // sideways, and a column move from the first is limited back to it.
  size(640, 480);
  swap(1, 512, 512, 0, 9);
  int moved = 0;
  for (int r = 0; r < 480; r++) {
    EXPECT_EQ(dst->at(0, r) & 0xFFFF, 0u) << r;
    EXPECT_EQ(dst->at(512, r) & 0xFFFF, 512u) << r;
    moved += (dst->at(0, r) >> 16) != uint32_t(r);
  }
  EXPECT_GT(moved, 0);
  // A 2 x 1 grid of 512 squares: the partial block stands still, so nothing moves.
  swap(0, 512, 512, 0, 9);
  EXPECT_EQ(dst->hash(), src->hash());
  // 600 rows of 16: the last row (8 high) only trades within the last row.
  size(800, 600);
  swap(0, 16, 512, 0, 4);
  for (int c = 0; c < 50; c++) EXPECT_EQ(source_of(c, 37, 16, 16).second, 37) << c;
  for (int r = 0; r < 37; r++)
    for (int c = 0; c < 50; c++) EXPECT_LT(source_of(c, r, 16, 16).second, 37);
}

TEST_F(BlockSwap, EveryShapeStaysInsideOddAndTinyFrames) {
  for (auto [w, h] : {std::pair{8, 6}, {1005, 603}, {1, 1}, {17, 3}}) {
    size(w, h);
    for (int shape : {0, 1, 2})
      for (int a : {16, 512})
        for (int dir : {0, 1, 2}) swap(shape, a, 512, dir, 256);
    expect_guards();
  }
}

}  // namespace
