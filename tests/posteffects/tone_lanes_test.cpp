// GAMMA, SATURATION and HISTO DIST's row moves in each lane width against
// their sixteen-byte (or plain per-pixel) forms: widths around multiples of
// eight and sixteen pixels, frames too small for a wide step, every byte
// value in every channel, and the fourth byte kept.
#include <climits>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "core/cpu_ident.h"
#include "draw/frame_convert.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/layer_fixture.h"
#include "posteffects/pfx_effects.h"

namespace {

struct frame_size {
  int32_t w, h;
};
const frame_size sizes[] = {{1, 1}, {2, 1}, {3, 2}, {7, 1}, {8, 1}, {9, 2}, {15, 3}, {16, 1}, {17, 3}, {31, 2}, {33, 5}, {64, 48}};

// Random words, then every byte value in each channel (and the fourth byte)
// as far as the frame reaches.
void fill_words(uint32_t* p, int64_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  for (int64_t i = 0; i < n; i++) p[i] = uint32_t(gen());
  for (int64_t i = 0; i < n && i < 256; i++) {
    const uint32_t v = uint32_t(i);
    p[i] = (p[i] & 0xFF000000u) | v << 16 | (255 - v) << 8 | (v * 37 & 255);
  }
}

class ToneLanes : public LayerTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    LayerTest::TearDown();
  }
  // The sixteen-byte form every machine takes and each wider one this has.
  static std::vector<int> wide_forms() {
    cpu_limit_lanes(0);
    std::vector<int> widths;
    for (int bytes : {32, 64})
      if (bytes <= cpu_lane_bytes()) widths.push_back(bytes);
    return widths;
  }
  // The frame one apply leaves from the same picture with the lanes capped.
  std::vector<uint32_t> applied(void (*apply)(source_ctx*), int lanes, uint32_t seed) {
    layer_reset();
    fill_words(layer_ptr, int64_t(frame_width) * frame_height, seed);
    cpu_limit_lanes(lanes);
    uint32_t* out = run(apply);
    cpu_limit_lanes(0);
    return {out, out + size_t(frame_width) * (frame_height + 1)};
  }
};

TEST_F(ToneLanes, GammaGivesTheBytesOfTheTableLoopInEveryLaneWidth) {
  for (const auto& sz : sizes) {
    use_size(sz.w, sz.h);
    for (int level : {0, 1, 64, 127, 129, 200, 254, 255}) {
      rec.gamma_level = level;
      const auto want = applied(pfx_gamma_apply, 16, uint32_t(level * 7 + sz.w));
      for (int lanes : wide_forms())
        ASSERT_EQ(applied(pfx_gamma_apply, lanes, uint32_t(level * 7 + sz.w)), want)
            << sz.w << "x" << sz.h << ", level " << level << ", lanes " << lanes;
    }
    expect_guards();
  }
}

TEST_F(ToneLanes, SaturationGivesTheBytesOfTheFourPixelFormInEveryLaneWidth) {
  // 0 (grey), 64 (unchanged), 127 (the most the effect sets) and levels past
  // it, where the 16-bit products wrap the same way in every form.
  for (const auto& sz : sizes) {
    set_size(sz.w, sz.h);
    const int64_t n = int64_t(sz.w) * sz.h;
    for (int level : {0, 1, 37, 63, 64, 65, 100, 127, 128, 200, 255}) {
      auto& ref = make_frame();
      fill_words(ref.data(), n, uint32_t(level + sz.w * 3));
      const std::vector<uint32_t> before(ref.words);
      cpu_limit_lanes(16);
      mmx_saturation(ref.data(), level);
      // The pixel a whole-frame odd count leaves over stays as it was.
      if (n % 2) {
        ASSERT_EQ(ref.words[size_t(n - 1)], before[size_t(n - 1)]);
      }
      for (int lanes : wide_forms()) {
        auto& f = make_frame();
        f.words = before;
        cpu_limit_lanes(lanes);
        mmx_saturation(f.data(), level);
        ASSERT_EQ(f.words, ref.words) << sz.w << "x" << sz.h << ", level " << level << ", lanes " << lanes;
      }
      cpu_limit_lanes(0);
    }
    expect_guards();
  }
}

// Each row's three channels moved by their own shifts, written out pixel by
// pixel; the destination's fourth byte stays.
void plain_rotate(const uint32_t* src, uint32_t* dst, const int32_t* shifts, int w, int h) {
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t v = dst[size_t(y) * w + x] & 0xFF000000u;
      for (int c = 0; c < 3; c++) {
        const int64_t n = (int64_t(shifts[3 * y + c]) % w + w) % w;
        v |= src[size_t(y) * w + size_t((x + n) % w)] & (0xFFu << (8 * c));
      }
      dst[size_t(y) * w + x] = v;
    }
}

TEST_F(ToneLanes, RowChannelRotationMatchesThePlainMoveInEveryLaneWidth) {
  // Shift patterns: none; one wrap point per channel at the row's ends, in a
  // step of eight or sixteen, and past the row; all three wrapping together;
  // extremes reduced.
  for (const auto& sz : sizes) {
    set_size(sz.w, sz.h);
    const int w = sz.w, h = sz.h;
    const int32_t patterns[][3] = {{0, 0, 0},        {1, 2, 3},          {w - 1, 1, w / 2},   {-1, -w, w + 5},
                                   {9, 9, 9},        {17, 8, 16},        {2 * w + 3, -3 * w - 1, 31},
                                   {INT_MAX, INT_MIN, 1000000007}};
    const int count = int(std::size(patterns));
    for (int p = 0; p <= count; p++) {  // the last: random shifts per row
      std::vector<int32_t> shifts(size_t(h) * 3);
      std::mt19937 gen(uint32_t(p * 101 + w));
      for (int y = 0; y < h; y++)
        for (int c = 0; c < 3; c++)
          shifts[size_t(y) * 3 + size_t(c)] = p < count ? int32_t(int64_t(patterns[p][c]) + y)
                                                        : int32_t(gen() % uint32_t(4 * w + 1)) - 2 * w;
      auto& src = make_frame();
      fill_words(src.data(), int64_t(w) * h, uint32_t(p + w));
      auto& first = make_frame();
      fill_words(first.data(), int64_t(w) * h, uint32_t(p * 3 + 1));
      std::vector<uint32_t> want(first.words);
      plain_rotate(src.data(), want.data(), shifts.data(), w, h);
      for (int lanes : {16, 32, 64}) {
        cpu_limit_lanes(0);
        if (lanes > cpu_lane_bytes()) continue;
        auto& dst = make_frame();
        dst.words = first.words;
        cpu_limit_lanes(lanes);
        rows_rotate_channels(src.data(), dst.data(), shifts.data());
        cpu_limit_lanes(0);
        ASSERT_EQ(dst.words, want) << w << "x" << h << ", pattern " << p << ", lanes " << lanes;
      }
    }
    expect_guards();
  }
}

}  // namespace
