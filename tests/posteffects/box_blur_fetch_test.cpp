// The widest box passes ask for the lines they read next a row or more ahead,
// and the column pass keeps the divider in registers through each row:
// neither may change a byte. Frames whose rows end before, at and past the distance asked ahead,
// frames whose last fetches run past the spare row, and boxes taking both
// forms of the divider, at every lane width, against the passes written
// literally, with nothing written past the frame.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

class BoxBlurFetchAhead : public KernelTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    KernelTest::TearDown();
  }
};

// One window's colour bytes averaged over the alpha byte already in the
// target; step walks the window along a row (1) or down a column (w).
uint32_t literal_window(const std::vector<uint32_t>& s, size_t first, size_t step, int n, uint32_t keep) {
  uint32_t out = keep & 0xFF000000u;
  for (int c = 0; c < 3; c++) {
    int sum = 0;
    for (int k = 0; k < n; k++) sum += s[first + size_t(k) * step] >> (8 * c) & 255;
    out |= uint32_t(sum / n) << (8 * c);
  }
  return out;
}

// The row pass (n narrowed to w - 2) or the column pass (n narrowed to
// h - 1) into t, its borders mirrored; false (t left alone) when no window
// fits the frame.
bool literal_pass(const std::vector<uint32_t>& s, std::vector<uint32_t>& t, int w, int h, int n, int pass) {
  if (pass == 1) {
    n = n > w - 2 ? w - 2 : n;
    if (n < 1) return false;
    const int half = n / 2;
    for (int y = 0; y < h; y++) {
      uint32_t* row = &t[size_t(y) * w];
      for (int x = 0; x <= w - n - 1; x++) row[x + half] = literal_window(s, size_t(y) * w + x, 1, n, row[x + half]);
      for (int k = 0; k < half; k++) row[half - 1 - k] = row[half + k];
      for (int j = 0; j <= half; j++) row[w - half - 1 + j] = row[w - half - 2 - j];
    }
    return true;
  }
  n = n > h - 1 ? h - 1 : n;
  if (n < 1) return false;
  const int half = n / 2;
  for (int y = 0; y <= h - n - 1; y++)
    for (int x = 0; x < w; x++) {
      uint32_t& o = t[size_t(y + half) * w + x];
      o = literal_window(s, size_t(y) * w + x, size_t(w), n, o);
    }
  for (int i = 0; i < half; i++) std::memcpy(&t[size_t(i) * w], &t[size_t(n - 1 - i) * w], size_t(w) * 4);
  for (int i = 0; i <= half; i++) std::memcpy(&t[size_t(h - 1 - i) * w], &t[size_t(h - n - 1 + i) * w], size_t(w) * 4);
  return true;
}

TEST_F(BoxBlurFetchAhead, PassesKeepTheLiteralBytesWhereverTheFetchesRun) {
  struct fetch_case { int w, h, n, pass; };
  const fetch_case cases[] = {
      // Tiny frames: no window fits, or one step's worth of pixels.
      {1, 1, 3, 1}, {1, 1, 3, 2}, {2, 1, 1, 1}, {1, 2, 1, 2}, {3, 1, 1, 1}, {2, 3, 2, 2},
      // Rows shorter than the distance asked ahead, so every fetch lands rows on or past the frame's end.
      {17, 3, 1, 1}, {17, 5, 4, 2}, {47, 9, 7, 1}, {47, 9, 7, 2}, {129, 70, 64, 2}, {129, 6, 64, 1},
      // Rows about as long as the distance, and longer: the fetches cross into the next rows.
      {1023, 4, 3, 1}, {1025, 3, 64, 1}, {1041, 66, 64, 2}, {1100, 40, 33, 2}, {1921, 3, 255, 1}, {1937, 5, 2, 2},
      // The divider's 17-bit form (n 1, 186, 254) and its short form (n 3, 64, 255), along rows and columns.
      {1300, 3, 186, 1}, {1300, 3, 1, 1}, {35, 300, 254, 2}, {35, 300, 186, 2}, {35, 300, 1, 2}, {35, 300, 3, 2},
      {35, 300, 64, 2}, {35, 300, 255, 2},
  };
  for (int bytes : {16, 32, 64}) {
    cpu_limit_lanes(0);
    if (bytes > cpu_lane_bytes()) continue;
    for (const auto& c : cases) {
      cpu_limit_lanes(bytes);
      set_size(c.w, c.h);
      auto& in = make_frame();
      in.fill_random(uint32_t(c.w * 31 + c.h * 7 + c.n));
      // Some rows of bytes near 255, where the sums are largest.
      for (int y = 1; y < c.h; y += 3)
        for (int x = 0; x < c.w; x++) in.at(x, y) |= 0x00F0F0F0u;
      spare_[1]->fill_random(uint32_t(c.pass + 5));
      const std::vector<uint32_t> src(in.words.begin(), in.words.begin() + size_t(c.w) * c.h);
      std::vector<uint32_t> want(spare_[1]->words.begin(), spare_[1]->words.begin() + size_t(c.w) * c.h);
      const bool runs = literal_pass(src, want, c.w, c.h, c.n, c.pass);
      const std::vector<uint32_t> spare_row_before(in.words.begin() + size_t(c.w) * c.h,
                                                   in.words.begin() + size_t(c.w) * (c.h + 1));
      uint32_t* frame = in.data();
      if (c.pass == 1) box_blur_pass1(&frame, c.n, 1);
      else box_blur_pass2(&frame, c.n, 1);
      const std::string label = std::to_string(c.w) + "x" + std::to_string(c.h) + " n " + std::to_string(c.n) +
                                " pass " + std::to_string(c.pass) + " lanes " + std::to_string(bytes);
      // The averages land in the spare frame, which the pointer then names.
      EXPECT_EQ(frame, runs ? spare_[1]->data() : in.data()) << label;
      int wrong = 0;
      for (size_t i = 0; i < want.size(); i++) wrong += spare_[1]->words[i] != want[i];
      EXPECT_EQ(wrong, 0) << label;
      // The input is only read, its spare row included.
      EXPECT_TRUE(std::equal(src.begin(), src.end(), in.words.begin())) << label;
      EXPECT_TRUE(std::equal(spare_row_before.begin(), spare_row_before.end(), in.words.begin() + src.size())) << label;
      expect_guards();
    }
  }
}

}  // namespace
