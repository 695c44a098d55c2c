/*
 * Feeds single-colour frames to histogram_rgb and checks how many pixels it samples, then checks
 * how histogram_levels smooths and scales the counts into bars. The 768 counters are three runs of
 * 256: blue, then green, then red. A frame_size_guard has to be in place before a frame is built,
 * since the frame takes its size from the current frame_width and frame_height.
 */
#include "picture/image_stats.h"

#include <gtest/gtest.h>

#include <vector>

#include "picture_fixtures.h"

namespace {

std::vector<uint32_t> uniform_frame(uint32_t pixel) {
  return std::vector<uint32_t>(static_cast<size_t>(frame_width) * (frame_height + 1), pixel);
}

TEST(ImageStats, SampleCountsFollowTheGrid) {
  struct grid {
    // The step is the size divided by 160 or 120, rounded down: 1024 / 160 gives 6, hence 171
    // columns rather than 160.
    int w, h, samples;
  } table[] = {{640, 480, 160 * 120}, {1920, 1080, 160 * 120}, {1024, 768, 171 * 128}, {1280, 720, 160 * 120}};
  for (const auto& g : table) {
    frame_size_guard size(g.w, g.h);
    auto frame = uniform_frame(0x00000000);
    // Starting from 7 shows that old counts are cleared.
    std::vector<int32_t> hist(768, 7);
    histogram_rgb(hist.data(), frame.data());
    EXPECT_EQ(hist[0], g.samples) << g.w;
    EXPECT_EQ(hist[256], g.samples) << g.w;
    EXPECT_EQ(hist[512], g.samples) << g.w;
    EXPECT_EQ(hist[1], 0);
  }
}

TEST(ImageStats, LevelsTable) {
  frame_size_guard size(640, 480);
  struct levels {
    const char* what;
    uint32_t pixel;
    // Inner bins become the mean of themselves and the next bin, so a lone peak spreads to two
    // bars of 16; bins 0 and 255 keep their full height.
    std::vector<std::pair<int, int>> bars;  // (bin of blue, height); all other blue bars 0
  } table[] = {
      {"black", 0x00000000, {{0, 33}}},
      {"grey 128", 0x00808080, {{127, 16}, {128, 16}}},
      {"blue 255", 0x000000FF, {{254, 16}, {255, 33}}},
  };
  for (const auto& l : table) {
    auto frame = uniform_frame(l.pixel);
    std::vector<int32_t> hist(768);
    histogram_rgb(hist.data(), frame.data());
    histogram_levels(hist.data(), 33);
    for (int i = 0; i < 256; i++) {
      int want = 0;
      for (const auto& b : l.bars)
        if (b.first == i) want = b.second;
      EXPECT_EQ(hist[i], want) << l.what << " bin " << i;
    }
  }
}

TEST(ImageStats, LevelsTwiceSmoothsAgain) {
  std::vector<int32_t> hist(768, 0);
  hist[100] = 50;
  hist[101] = 10;
  histogram_levels(hist.data(), 33);
  // The divisor 50 is the peak before smoothing.
  EXPECT_EQ(hist[99], 25 * 33 / 50);
  EXPECT_EQ(hist[100], 30 * 33 / 50);
  EXPECT_EQ(hist[101], 5 * 33 / 50);
  histogram_levels(hist.data(), 33);
  // The first pass left 19 and 3 here, so this is 11 * 33 / 19 = 19.
  EXPECT_EQ(hist[100], (19 + 3) / 2 * 33 / 19);
}

// Frames below 160 x 120 would step by 0; they are counted pixel by pixel.
TEST(ImageStats, SmallFrameFinishes) {
  frame_size_guard size(100, 50);
  auto frame = uniform_frame(0x00010203);
  std::vector<int32_t> hist(768);
  histogram_rgb(hist.data(), frame.data());
  // Two columns and two rows of the 100 x 50 frame go uncounted.
  EXPECT_EQ(hist[3], 98 * 48);
  EXPECT_EQ(hist[256 + 2], 98 * 48);
  EXPECT_EQ(hist[512 + 1], 98 * 48);
}

}  // namespace
