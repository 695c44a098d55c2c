/*
 * Checks the box blur kernels against slow literal versions that average one channel of one window
 * at a time, several of the tests at each lane width the machine has. A typical test sizes the
 * frames, fills them with noise, copies input and spare into vectors, runs the reference on the
 * copies and the kernel on the real frames, then compares pixels. A single pass writes into the
 * slot's spare and exchanges it with the frame the caller's pointer names, while both passes
 * together end in the input frame again. The spare must be copied before the kernel runs, because
 * averaged pixels keep the destination's alpha.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "draw/warps.h"
#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

class BoxBlur : public KernelTest {
 protected:
  void TearDown() override {
    // Lifts the lane cap a test has set, so that it does not carry over into the next one.
    cpu_limit_lanes(0);
    KernelTest::TearDown();
  }
};

// The lane widths a test runs: the sixteen-byte forms every machine takes
// and each wider one the machine has.
std::vector<int> lane_forms() {
  // The cap has to go first, or the width read below could be a limit left by an earlier call and
  // the wider forms would drop out of the list.
  cpu_limit_lanes(0);
  std::vector<int> widths;
  for (int bytes : {16, 32, 64})
    if (bytes <= cpu_lane_bytes()) widths.push_back(bytes);
  return widths;
}

// The passes written out literally, one channel and one window at a time.
void reference_rows(const std::vector<uint32_t>& s, std::vector<uint32_t>& t, int w, int h, int n) {
  const int half = n / 2;
  for (int y = 0; y < h; y++) {
    // Both conditions come to x < w - n, so the window starting at w - n is not used although it
    // would still fit. With w 64 and n 9 the starts are 0 to 54 and the averages land on pixels 4
    // to 58.
    for (int x = 0; x + n < w + 0 && x <= w - n - 1; x++) {
      // The top byte comes from the destination, so t has to hold the spare's old pixels on entry.
      uint32_t out = t[size_t(y) * w + x + half] & 0xFF000000u;
      for (int c = 0; c < 3; c++) {
        int sum = 0;
        for (int k = 0; k < n; k++) sum += s[size_t(y) * w + x + k] >> (8 * c) & 255;
        out |= uint32_t(sum / n) << (8 * c);
      }
      t[size_t(y) * w + x + half] = out;
    }
    uint32_t* row = &t[size_t(y) * w];
    // The left edge is mirrored before the right one because in a narrow row the right edge reads
    // it: with w 4 and n 2, pixel 3 takes pixel 0, which this loop has just filled from pixel 1.
    for (int k = 0; k < half; k++) row[half - 1 - k] = row[half + k];
    // Runs half + 1 times. For an odd n it starts at the first pixel without an average; for an
    // even n it also replaces the last average, so with w 64 and n 2 pixel 62 takes 61 and pixel
    // 63 takes 60. The lowest index read is w - 2 * half - 2, which is why an even n needs w of at
    // least n + 2.
    for (int j = 0; j <= half; j++) row[w - half - 1 + j] = row[w - half - 2 - j];
  }
}

// Same averaging down the columns, but the edges are whole rows copied with their alpha, and the
// top mirror follows a different rule from the left one in reference_rows.
void reference_columns(const std::vector<uint32_t>& s, std::vector<uint32_t>& t, int w, int h, int n) {
  const int half = n / 2;
  for (int x = 0; x < w; x++)
    for (int y = 0; y <= h - n - 1; y++) {
      uint32_t out = t[size_t(y + half) * w + x] & 0xFF000000u;
      for (int c = 0; c < 3; c++) {
        int sum = 0;
        for (int k = 0; k < n; k++) sum += s[size_t(y + k) * w + x] >> (8 * c) & 255;
        out |= uint32_t(sum / n) << (8 * c);
      }
      t[size_t(y + half) * w + x] = out;
    }
  // The source row is counted from n - 1 and not from half, which matters for an odd n: with n 3,
  // row 0 takes row 2, whereas in the row pass pixel 0 takes pixel 1.
  for (int i = 0; i < half; i++) std::memcpy(&t[size_t(i) * w], &t[size_t(n - 1 - i) * w], size_t(w) * 4);
  for (int i = 0; i <= half; i++) std::memcpy(&t[size_t(h - 1 - i) * w], &t[size_t(h - n - 1 + i) * w], size_t(w) * 4);
}

std::vector<uint32_t> pixels_of(guarded_frame& f) {
  return std::vector<uint32_t>(f.words.begin(), f.words.begin() + size_t(f.width) * f.height);
}

TEST_F(BoxBlur, PassesMatchTheLiteralRulesAndExchangeFrames) {
  struct blur_case { int w, h, n, pass; };
  const blur_case cases[] = {
      {64, 48, 1, 1}, {64, 48, 2, 1}, {64, 48, 3, 1}, {64, 48, 9, 1}, {64, 48, 40, 1},
      {64, 48, 1, 2}, {64, 48, 2, 2}, {64, 48, 3, 2}, {64, 48, 9, 2}, {64, 48, 40, 2},
      {64, 48, 9, 3}, {65, 37, 4, 3}, {300, 290, 255, 3}, {3, 9, 1, 1}, {9, 2, 1, 2},
      // Rows of every parity and the widest windows, down to the narrowest frame a window fits.
      {3, 1, 1, 1}, {4, 1, 2, 1}, {5, 3, 3, 1}, {6, 2, 4, 1}, {7, 2, 5, 1},
      {1920, 3, 255, 1}, {1921, 2, 254, 1}, {257, 2, 255, 1}, {258, 257, 255, 3},
  };
  // The list is built once, before the first turn, so the caps set inside the loop cannot shorten
  // it.
  for (int lanes : lane_forms())
  for (const auto& c : cases) {
    cpu_limit_lanes(lanes);
    set_size(c.w, c.h);
    auto& in = make_frame();
    in.fill_random(uint32_t(c.w * 7 + c.n * 13 + c.pass));
    // Noise in the spare makes its alpha differ from the input's, so a kernel that took the alpha
    // from the wrong frame would show up in the comparison.
    spare_[2]->fill_random(99);
    std::vector<uint32_t> src = pixels_of(in), t = pixels_of(*spare_[2]), mid;
    if (c.pass == 1) reference_rows(src, t, c.w, c.h, c.n);
    if (c.pass == 2) reference_columns(src, t, c.w, c.h, c.n);
    if (c.pass == 3) {
      reference_rows(src, t, c.w, c.h, c.n);
      mid = t;
      std::vector<uint32_t> t2 = src;  // the second pass writes into the first input
      reference_columns(mid, t2, c.w, c.h, c.n);
      t = t2;
    }
    uint32_t* frame = in.data();
    uint32_t* spare = slot_spare_frame[2];
    if (c.pass == 1) box_blur_pass1(&frame, c.n, 2);
    if (c.pass == 2) box_blur_pass2(&frame, c.n, 2);
    if (c.pass == 3) box_blur_pass3(&frame, c.n, 2);
    // One pass exchanges the frames once; with both passes the result is back in the input frame
    // and the slot's spare is the same as before.
    EXPECT_EQ(frame, c.pass == 3 ? in.data() : spare) << "the result is the frame the pointer names";
    EXPECT_EQ(slot_spare_frame[2], c.pass == 3 ? spare : in.data());
    guarded_frame* out = owner(frame);
    ASSERT_NE(out, nullptr);
    // Differences are counted, so a bad case gives one message naming its size, width, pass and
    // lanes instead of one for each pixel.
    int wrong = 0;
    for (size_t i = 0; i < t.size(); i++) wrong += out->words[i] != t[i];
    EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " n " << c.n << " pass " << c.pass << " lanes " << lanes;
  }
}

// Both passes at once where the frame narrows the box differently along
// rows (to W - 2) and columns (to H - 1): each pass keeps its own width.
TEST_F(BoxBlur, BothPassesNarrowTheirOwnBox) {
  struct both_case { int w, h, n; };
  for (int lanes : lane_forms())
  for (const auto& c : {both_case{100, 300, 120}, {300, 60, 120}, {5, 3, 9}, {3, 200, 255}, {1931, 270, 255}}) {
    cpu_limit_lanes(lanes);
    set_size(c.w, c.h);
    // The kernel is given the full c.n, but the reference does not narrow by itself and would
    // index in front of the row, so it needs the narrowed widths: 100x300 with n 120 gives 98 and
    // 120, and 300x60 gives 120 and 59.
    const int n1 = std::min(c.n, c.w - 2), n2 = std::min(c.n, c.h - 1);
    auto& in = make_frame();
    in.fill_random(uint32_t(c.w + c.h));
    spare_[2]->fill_random(98);
    std::vector<uint32_t> src = pixels_of(in), mid = pixels_of(*spare_[2]);
    reference_rows(src, mid, c.w, c.h, n1);
    // Starts from the input because the column pass writes back into that frame and keeps its
    // alpha.
    std::vector<uint32_t> want = src;
    reference_columns(mid, want, c.w, c.h, n2);
    uint32_t* frame = in.data();
    uint32_t* spare = slot_spare_frame[2];
    box_blur_pass3(&frame, c.n, 2);
    ASSERT_EQ(frame, in.data());
    ASSERT_EQ(slot_spare_frame[2], spare);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), in.words.begin())) << c.w << "x" << c.h << " n " << c.n;
    EXPECT_TRUE(std::equal(mid.begin(), mid.end(), spare_[2]->words.begin()))
        << c.w << "x" << c.h << " n " << c.n << ": the spare holds the row pass";
    expect_guards();
  }
}

// Every box width divides its window sums exactly, the largest sums (bytes
// near 255) and those one short of a multiple of the width included: each
// width has its own multiplier, so each is checked along rows and columns.
TEST_F(BoxBlur, EveryWidthAveragesExactly) {
  uint32_t seed = 7;
  // Advances the seed, wrapping at 32 bits, and returns its upper 24 bits, since the low bits of
  // such a generator repeat after short periods. The seed runs on from case to case, so each one
  // gets other noise.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  for (int lanes : lane_forms())
  for (int n = 1; n <= 255; n++) {
    cpu_limit_lanes(lanes);
    for (int pass = 1; pass <= 2; pass++) {
      // Lines long and wide enough for a step of each lane width and a
      // tail of one pixel: 31 = 16 + 8 + 4 + 2 + 1.
      const int len = n + 31, across = 31;
      // The length along the pass is n + 31, which leaves exactly 31 window starts for any n, and
      // the other side is 31 too.
      const int w = pass == 1 ? len : across, h = pass == 1 ? across : len;
      set_size(w, h);
      auto& in = make_frame();
      // Lines of noise, of bytes 248..255, of all 255 and of bytes 0 or n - 1.
      for (int a = 0; a < across; a++)
        for (int k = 0; k < len; k++) {
          uint32_t v = next();
          if (a % 4 == 1) v = 0x00F8F8F8u | (v & 0x070707u);
          if (a % 4 == 2) v = 0x00FFFFFFu;
          // With m bytes of n - 1 in a window the sum is m * n - m. For n 10 and a single 9 the
          // sum is 9, which must give 0, so a multiplier that is slightly too large would show
          // here.
          if (a % 4 == 3) v = (v & 1) ? uint32_t(n - 1) * 0x010101u : 0;
          (pass == 1 ? in.at(k, a) : in.at(a, k)) = v | 0xFF000000u;
        }
      std::vector<uint32_t> src = pixels_of(in), t = pixels_of(*spare_[2]);
      if (pass == 1) reference_rows(src, t, w, h, n);
      else reference_columns(src, t, w, h, n);
      uint32_t* frame = in.data();
      if (pass == 1) box_blur_pass1(&frame, n, 2);
      else box_blur_pass2(&frame, n, 2);
      guarded_frame* out = owner(frame);
      ASSERT_NE(out, nullptr);
      int wrong = 0;
      for (size_t i = 0; i < t.size(); i++) wrong += out->words[i] != t[i];
      EXPECT_EQ(wrong, 0) << "n " << n << " pass " << pass << " lanes " << lanes;
      expect_guards();
    }
  }
}

TEST_F(BoxBlur, EdgesRoundingAndUniformFrames) {
  auto& in = make_frame();
  in.fill_random(5);
  const auto src = pixels_of(in);
  // The 64 is the row width of the frame this test starts with, so px holds only until set_size is
  // called further down.
  auto px = [&](int x, int y) { return src[size_t(y) * 64 + x] & 0xFFFFFF; };
  uint32_t* f = in.data();
  box_blur_pass1(&f, 2, 0);
  auto& o = *owner(f);
  EXPECT_EQ(o.at(0, 3) & 0xFFFFFF, o.at(1, 3) & 0xFFFFFF) << "pixel 0 takes pixel 1";
  EXPECT_EQ(o.at(62, 3), o.at(61, 3));
  EXPECT_EQ(o.at(63, 3), o.at(60, 3));
  EXPECT_EQ(o.at(1, 3) & 255, ((px(0, 3) & 255) + (px(1, 3) & 255)) / 2);

  auto& col = make_frame();
  col.fill_random(6);
  uint32_t* g = col.data();
  box_blur_pass2(&g, 3, 1);
  auto& v = *owner(g);
  for (int x : {0, 17, 63}) {
    EXPECT_EQ(v.at(x, 0), v.at(x, 2)) << "row 0 takes row 2";
    EXPECT_EQ(v.at(x, 46), v.at(x, 45));
    EXPECT_EQ(v.at(x, 47), v.at(x, 44));
  }

  // Columns alternate between blue 0 and 255, so a window of two sums to 255 wherever it starts,
  // and 255 / 2 is cut to 127.
  auto& pair = make_frame(0x00000000u);
  for (int y = 0; y < 48; y++)
    for (int x = 1; x < 64; x += 2) pair.at(x, y) = 0x000000FFu;
  uint32_t* p = pair.data();
  box_blur_pass1(&p, 2, 3);
  EXPECT_EQ(owner(p)->at(5, 0) & 255, 127u) << "averages round down";

  for (int n : {1, 2, 7, 255}) {
    set_size(520, 515);  // at least 2n + 2: the mirrors read only averages
    auto& u = make_frame(0x80336699u);
    uint32_t* q = u.data();
    box_blur_pass3(&q, n, 4);
    auto& r = *owner(q);
    int wrong = 0;
    for (int i = 0; i < 520 * 515; i++) wrong += (r.words[i] & 0xFFFFFF) != 0x336699u;
    EXPECT_EQ(wrong, 0) << "uniform colour at n " << n;
  }
}

// Checks only that nothing is written outside the frames, not the pixels. At 1005x3 a width of 255
// fits along the rows but not down the columns, so the passes meet different limits in one frame.
TEST_F(BoxBlur, BoxesBeyondTheFrameStayInside) {
  for (auto [w, h] : {std::pair{8, 6}, {1, 1}, {2, 3}, {3, 2}, {1005, 3}}) {
    set_size(w, h);
    for (int pass = 1; pass <= 3; pass++)
      for (int n : {1, 2, 254, 255}) {
        auto& in = make_frame();
        in.fill_random(uint32_t(n + pass));
        uint32_t* f = in.data();
        if (pass == 1) box_blur_pass1(&f, n, 0);
        if (pass == 2) box_blur_pass2(&f, n, 0);
        if (pass == 3) box_blur_pass3(&f, n, 0);
      }
    expect_guards();
  }
}

// A box of width 0, or a frame too small for any window along the pass
// (1x1, 2x1, one row for the column pass), leaves the frame, the spare and
// which of them the pointer names as they were, at every lane width.
TEST_F(BoxBlur, NoWindowFitsLeavesBothFramesAlone) {
  struct still_case { int w, h, n, pass; };
  // By the limits W - 2 and H - 1, a 2x1 frame leaves a row box of 0 and a 1x1 frame one of -1, so
  // both zero and negative widths come up. The 64x48 cases have room for a window but ask for
  // width 0.
  const still_case cases[] = {
      {1, 1, 1, 1}, {1, 1, 255, 2}, {1, 1, 3, 3}, {2, 1, 1, 1}, {2, 1, 1, 2}, {2, 1, 255, 3},
      {33, 1, 5, 2}, {64, 48, 0, 1}, {64, 48, 0, 2}, {64, 48, 0, 3},
  };
  for (int lanes : lane_forms())
  for (const auto& c : cases) {
    cpu_limit_lanes(lanes);
    set_size(c.w, c.h);
    auto& in = make_frame();
    in.fill_random(uint32_t(c.w + 3 * c.n + c.pass));
    spare_[2]->fill_random(97);
    const std::vector<uint32_t> before = pixels_of(in), spare_before = pixels_of(*spare_[2]);
    uint32_t* frame = in.data();
    uint32_t* spare = slot_spare_frame[2];
    if (c.pass == 1) box_blur_pass1(&frame, c.n, 2);
    if (c.pass == 2) box_blur_pass2(&frame, c.n, 2);
    if (c.pass == 3) box_blur_pass3(&frame, c.n, 2);
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " n " + std::to_string(c.n) +
                             " pass " + std::to_string(c.pass) + " lanes " + std::to_string(lanes);
    EXPECT_EQ(frame, in.data()) << what;
    EXPECT_EQ(slot_spare_frame[2], spare) << what;
    EXPECT_EQ(pixels_of(in), before) << what;
    EXPECT_EQ(pixels_of(*spare_[2]), spare_before) << what;
    expect_guards();
  }
}

TEST_F(BoxBlur, SquareAveragesBlocksIntoTheSpareAndExchanges) {
  div_tables_init();
  set_size(16, 12);
  auto& work = make_frame();
  work.fill_random(8);
  frame_work = work.data();
  uint32_t* spare = slot_spare_frame[1];
  box_blur_square(1, 2);
  EXPECT_EQ(frame_work, spare);
  EXPECT_EQ(slot_spare_frame[1], work.data());
  auto& out = *owner(frame_work);
  int sum = 0;
  // Sums the sixteen input pixels of the block that holds (6, 5), columns 4 to 7 and rows 3 to 6.
  // Reading them after the call works only because the kernel leaves its input as it was.
  for (int y = 3; y < 7; y++)
    for (int x = 4; x < 8; x++) sum += work.at(x, y) >> 8 & 255;
  // Red and blue are taken from the result itself, so only green is held to the average; the mask
  // drops alpha, so a non-zero alpha fails here as well.
  EXPECT_EQ(out.at(6, 5), uint32_t(sum / 16) << 8 | (out.at(6, 5) & 0xFF00FF)) << "green of the 4x4 block";
  EXPECT_EQ(out.at(6, 5) >> 24, 0u) << "alpha 0";
  EXPECT_EQ(out.at(0, 0), 0x11223344u) << "outside the blocks the spare keeps its bytes";
}

}  // namespace
