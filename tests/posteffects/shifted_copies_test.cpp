/*
 * Holds a whole-frame copy and two single-row copies, all with a shift, to index arithmetic done
 * in the test. Each check fills a random source, gives the destination a known word or compares
 * two results, and looks up the source pixel that every tested position must show. The row
 * routines are handed byte pointers moved on by 0 to 3, so one call touches one byte of each
 * pixel.
 */
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

class ShiftedCopies : public KernelTest {};

TEST_F(ShiftedCopies, FrameMovesRightAndUpWithWrap) {
  struct shift { int x, y; };
  for (auto [w, h] : {std::pair{64, 48}, {7, 5}, {1, 1}}) {
    set_size(w, h);
    auto& src = make_frame();
    src.fill_random(w * 31 + h);
    for (shift s : {shift{1, 0}, {0, 1}, {5, 3}, {w - 1, h - 1}, {w, 0}, {-1, -1}}) {
      auto& dst = make_frame(0x99999999u);
      frame_copy_shifted(dst.data(), src.data(), s.x, s.y);
      // The remainder takes the sign of the shift, so w is added and reduced again: -1 at width 7
      // gives -1, 6, 6. With x below w, c - x + w stays positive in the lookup.
      const int x = ((s.x % w) + w) % w, y = ((s.y % h) + h) % h;
      int wrong = 0;
      for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) wrong += dst.at(c, r) != src.at((c - x + w) % w, (r + y) % h);
      EXPECT_EQ(wrong, 0) << w << "x" << h << " shift " << s.x << "," << s.y;
      EXPECT_EQ(dst.at(0, h), 0x99999999u) << "the spare row is not written";
    }
  }
}

TEST_F(ShiftedCopies, ColumnOneTakesTheLastColumnAndRowZeroTheNext) {
  // The fixed positions rely on a starting size of 64 by 48, where column 63 and row 47 are the
  // last.
  auto& src = make_frame();
  src.fill_random(3);
  auto& a = make_frame();
  frame_copy_shifted(a.data(), src.data(), 1, 0);
  EXPECT_EQ(a.at(0, 10), src.at(63, 10));
  EXPECT_EQ(a.at(5, 10), src.at(4, 10));
  auto& b = make_frame();
  frame_copy_shifted(b.data(), src.data(), 0, 1);
  EXPECT_EQ(b.at(7, 0), src.at(7, 1));
  EXPECT_EQ(b.at(7, 47), src.at(7, 0));
  auto& c = make_frame();
  auto& d = make_frame();
  frame_copy_shifted(c.data(), src.data(), 64, 2);
  frame_copy_shifted(d.data(), src.data(), 0, 2);
  EXPECT_EQ(c.hash(), d.hash()) << "x = W is x = 0";
}

// Lane results for the two row routines over one row, with the other three
// bytes of every destination pixel checked unchanged.
struct lane_case {
  int n;
  bool rotate;
  std::vector<int> expect_from;  // source pixel per destination pixel, -1 = 0
};

TEST_F(ShiftedCopies, RowLanesRotateAndShift) {
  set_size(8, 2);
  auto idx = [](std::initializer_list<int> l) { return std::vector<int>(l); };
  // Rotations reduce the distance round the row, so -17 at width 8 acts as -1. Shifts reduce it to
  // -4 .. 3 and fill with zero: 10 acts as 2, and 4 acts as -4, emptying the first four pixels.
  const lane_case cases[] = {
      {-1, true, idx({7, 0, 1, 2, 3, 4, 5, 6})},
      {8 + 3, true, idx({3, 4, 5, 6, 7, 0, 1, 2})},
      {0, true, idx({0, 1, 2, 3, 4, 5, 6, 7})},
      {-17, true, idx({7, 0, 1, 2, 3, 4, 5, 6})},
      {0, false, idx({0, 1, 2, 3, 4, 5, 6, 7})},
      {2, false, idx({2, 3, 4, 5, 6, 7, -1, -1})},
      {-2, false, idx({-1, -1, 0, 1, 2, 3, 4, 5})},
      {4, false, idx({-1, -1, -1, -1, 0, 1, 2, 3})},
      {8 + 2, false, idx({2, 3, 4, 5, 6, 7, -1, -1})},
  };
  for (const auto& c : cases) {
    for (int lane = 0; lane < 4; lane++) {
      auto& src = make_frame();
      src.fill_random(uint32_t(c.n + 100 * lane));
      auto& dst = make_frame(0xA5A5A5A5u);
      const uint8_t* s = reinterpret_cast<const uint8_t*>(src.data()) + lane;
      uint8_t* d = reinterpret_cast<uint8_t*>(dst.data()) + lane;
      if (c.rotate)
        row_rotate_copy(s, d, c.n);
      else
        row_channel_shift(s, d, c.n);
      for (int k = 0; k < 8; k++) {
        const int from = c.expect_from[k];
        EXPECT_EQ(d[k * 4], from < 0 ? 0 : s[from * 4]) << (c.rotate ? "rotate " : "shift ") << c.n << " pixel " << k;
        // Setting the written byte to FF on both sides leaves only the other three to be compared.
        EXPECT_EQ(dst.at(k, 0) | (0xFFu << (8 * lane)), 0xA5A5A5A5u | (0xFFu << (8 * lane)));
      }
      EXPECT_EQ(dst.at(0, 1), 0xA5A5A5A5u) << "only one row";
    }
  }
}

}  // namespace
