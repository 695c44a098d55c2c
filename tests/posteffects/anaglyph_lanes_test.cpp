// ANAGLYPH's lane forms against the plain form where they part ways with
// it most: long reaches (rows that search their sorted left ends), dark
// runs whose left neighbours fall short (red from the stack), bright pixels
// many windows right of the columns they reach, rows starting anywhere in a
// 64-byte line with input, output and grey plane each placed apart, and
// nothing written outside the frames.
#include <cstdint>
#include <random>
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/reference_pattern_kernels.h"

namespace {

// A frame of n words starting `shift` words past a 64-byte line, every other
// word of its block holding a guard.
struct placed_frame {
  static constexpr int GUARDS = 80;
  static constexpr uint32_t GUARD = 0xC0FFEE11u;
  std::vector<uint32_t> words;
  uint32_t* ptr = nullptr;
  size_t n = 0;
  placed_frame(size_t n_words, int shift) : words(n_words + 2 * GUARDS + 16, GUARD), n(n_words) {
    uint32_t* first = words.data() + GUARDS;
    while (reinterpret_cast<uintptr_t>(first) & 63) first++;
    ptr = first + shift;
  }
  bool guards_intact() const {
    for (size_t i = 0; i < words.size(); i++) {
      const uint32_t* p = words.data() + i;
      if ((p < ptr || p >= ptr + n) && *p != GUARD) return false;
    }
    return true;
  }
};

enum picture_kind { BENCH, NOISE, SPARKS, DARK_RUNS };

// BENCH: the benchmark's gradient. NOISE: any bytes. SPARKS: black with a
// bright or middling pixel every 20 to 200 columns, so blue pixels lie far
// right of the columns they reach and most left neighbours reach nothing.
// DARK_RUNS: runs of greys 0 to 3 between runs of bright ones.
std::vector<uint32_t> picture(picture_kind kind, int w, int h, uint32_t seed) {
  if (kind == BENCH) return benchmark_picture(w, h, 1);
  std::vector<uint32_t> f(size_t(w) * (h + 1));
  std::mt19937 gen(seed);
  if (kind == NOISE) {
    for (auto& p : f) p = gen();
  } else if (kind == SPARKS) {
    for (size_t i = 0; i < size_t(w) * h; i += 20 + gen() % 181) f[i] = gen() % 3 ? 0xFFFFFFFFu : 0x00808080u;
  } else {
    for (size_t i = 0; i < size_t(w) * h;) {
      const bool dark = gen() & 1;
      for (size_t run = 1 + gen() % 90; run-- && i < size_t(w) * h; i++) {
        const uint32_t v = dark ? gen() % 4 : 128 + gen() % 128;
        f[i] = v | v << 8 | v << 16 | (gen() & 0xFF000000u);
      }
    }
  }
  return f;
}

struct run_result {
  std::vector<uint32_t> out, grey, out_spare_row;
  bool guards = true;
};

class AnaglyphLanes : public KernelTest {
 protected:
  // One run on input, output and grey-plane frames placed at the shifts.
  run_result run(void (*kernel)(uint32_t**, uint8_t, int), int level, const std::vector<uint32_t>& in, int in_shift,
                 int out_shift, int grey_shift) {
    const int w = frame_width, h = frame_height;
    const size_t n = size_t(w) * (h + 1), area = size_t(w) * h;
    placed_frame a(n, in_shift), b(n, out_shift), c(n, grey_shift);
    std::copy(in.begin(), in.end(), a.ptr);
    std::fill(b.ptr, b.ptr + n, 0x11223344u);
    std::fill(c.ptr, c.ptr + n, 0x55667788u);
    uint32_t* const saved_spare = slot_spare_frame[1];
    uint32_t* const saved_spare2 = slot_spare_frame2[1];
    slot_spare_frame[1] = b.ptr, slot_spare_frame2[1] = c.ptr;
    uint32_t* f = a.ptr;
    kernel(&f, 1, level);
    run_result r;
    r.out.assign(f, f + area);
    r.out_spare_row.assign(f + area, f + n);
    r.grey.assign(c.ptr, c.ptr + area);
    r.guards = a.guards_intact() && b.guards_intact() && c.guards_intact();
    slot_spare_frame[1] = saved_spare, slot_spare_frame2[1] = saved_spare2;
    return r;
  }
};

TEST_F(AnaglyphLanes, LongReachesMatchThePlainFormAnywhereInALine) {
  // Levels past the short reaches: the least (33), middling, the longest a
  // setting gives (320), reaches past short rows' ends, and the last level
  // whose distances fit 16-bit words next to the first that does not.
  const std::vector<int> levels = {33, 40, 100, 320, 2000, 32767, 32768};
  // Rows shorter than a step of 32, of one step and a column, of several
  // steps with tails, and of the benchmark's width; odd widths start each
  // row elsewhere in its line.
  const std::vector<std::pair<int, int>> sizes = {{1, 1}, {2, 1}, {3, 2},   {31, 3},  {33, 3},
                                                  {34, 4}, {97, 5}, {200, 3}, {1920, 2}};
  // Input, output and grey plane each shifted by whole words from a line.
  const int shifts[][3] = {{0, 0, 0}, {1, 7, 11}, {5, 0, 15}, {15, 9, 2}};
  for (int lanes : {16, 32, 64}) {
    cpu_limit_lanes(lanes);
    for (auto [w, h] : sizes) {
      set_size(w, h);
      for (picture_kind kind : {BENCH, NOISE, SPARKS, DARK_RUNS}) {
        const auto in = picture(kind, w, h, uint32_t(w * 31 + h + kind));
        for (int level : levels) {
          const run_result want = run(reference::anaglyph_kernel, level, in, 0, 0, 0);
          for (const auto& s : shifts) {
            SCOPED_TRACE(testing::Message() << lanes << "-byte lanes, " << w << "x" << h << ", picture " << kind
                                            << ", level " << level << ", shifts " << s[0] << "/" << s[1] << "/"
                                            << s[2]);
            const run_result got = run(anaglyph_kernel, level, in, s[0], s[1], s[2]);
            size_t bad = 0;
            while (bad < want.out.size() && want.out[bad] == got.out[bad]) bad++;
            EXPECT_EQ(bad, want.out.size()) << "first different pixel";
            EXPECT_EQ(got.grey, want.grey) << "grey plane";
            EXPECT_EQ(got.out_spare_row, std::vector<uint32_t>(size_t(w), 0x11223344u)) << "spare row written";
            EXPECT_TRUE(got.guards) << "written outside the frames";
            if (HasFailure()) {
              cpu_limit_lanes(0);
              return;
            }
          }
        }
      }
    }
  }
  cpu_limit_lanes(0);
}

}  // namespace
