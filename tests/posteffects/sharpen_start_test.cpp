// SHARPEN's 64-byte steps start where the source row meets a 64-byte line,
// the pixels before that going the narrow way, so where that start falls
// depends on the frames' addresses. Source and target are placed at every
// word offset within a line (the target at another offset than the source
// too) and the result held to the plain per-pixel form, on rows too short
// for a step after the start, just long enough for one, and longer; nothing
// is written outside the target frame.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/reference_pattern_kernels.h"

namespace {

std::vector<uint32_t> plain_sharpen(const uint32_t* s, int w, int h) {
  std::vector<uint32_t> t(s, s + size_t(w) * h);
  reference::sharpen_inner(s, t.data(), w, h);
  return t;
}

class SharpenStart : public ::testing::Test {
 protected:
  void SetUp() override { saved_w_ = frame_width, saved_h_ = frame_height; }
  void TearDown() override {
    frame_width = saved_w_, frame_height = saved_h_;
    cpu_limit_lanes(0);
  }
  int saved_w_ = 0, saved_h_ = 0;
};

TEST_F(SharpenStart, EveryLineOffsetGivesThePlainFormsBytes) {
  constexpr uint32_t GUARD = 0xDEADBEEFu;
  constexpr int PAD = 32;  // guard words either side of each frame
  const std::pair<int, int> sizes[] = {{3, 3}, {17, 3}, {18, 4}, {19, 3}, {32, 5}, {33, 4}, {34, 3}, {47, 4}, {50, 5},
                                       {80, 4}, {97, 6}};
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  std::mt19937 gen(7);
  for (int lanes : {16, 64}) {
    if (lanes > widest) continue;
    cpu_limit_lanes(lanes);
    for (auto [w, h] : sizes) {
      frame_width = w, frame_height = h;
      const size_t n = size_t(w) * h;
      for (int so = 0; so < 16; so++)
        for (int to : {so, (so + 5) % 16}) {
          // 64-byte aligned stores for both, each frame at its own offset.
          std::vector<uint32_t> src_store(n + 2 * PAD + 32), dst_store(n + 2 * PAD + 32, GUARD);
          const auto line_of = [](std::vector<uint32_t>& v) {
            return v.data() + (16 - (reinterpret_cast<uintptr_t>(v.data()) / 4 % 16)) % 16;
          };
          uint32_t* s = line_of(src_store) + PAD + so;
          uint32_t* t = line_of(dst_store) + PAD + to;
          for (size_t i = 0; i < n; i++) s[i] = uint32_t(gen());
          // Hard edges: saturation both ways in some rows.
          for (int x = 0; x < w; x++) s[size_t(h / 2) * w + x] = x % 3 ? 0xFFFFFFFFu : 0x01000000u;
          const std::vector<uint32_t> want = plain_sharpen(s, w, h);
          sharpen_kernel(t, s);
          for (size_t i = 0; i < n; i++)
            if (t[i] != want[i]) {
              ADD_FAILURE() << lanes << "-byte lanes, " << w << "x" << h << ", source offset " << so
                            << " target offset " << to << ": first difference at (" << i % size_t(w) << ","
                            << i / size_t(w) << ") " << std::hex << t[i] << " want " << want[i];
              break;
            }
          for (int g = 1; g <= PAD; g++) {
            ASSERT_EQ(t[-g], GUARD) << w << "x" << h << " offset " << to << " before the frame";
            ASSERT_EQ(t[n - 1 + g], GUARD) << w << "x" << h << " offset " << to << " after the frame";
          }
        }
    }
  }
}

}  // namespace
