#include <gtest/gtest.h>

#include <vector>

#include "sources/media/aviplay/aviplay_clips.h"

namespace {

struct map_case {
  int32_t w, h, fw, fh;
  uint8_t zoom_all, nostretch;
  bool needed;
  int32_t row_top, row_bottom;  // stored rows shown on the first and last frame rows
  int32_t col_first, col_last;  // clip columns shown on the first and last frame columns
};

// Cover-scaled maps: the frame is covered, the overflow is cut equally at both
// ends, the frame's top row shows the picture's top (stored row h - 1 side).
TEST(ScaleMap, CasesCoverTheFrameAndStayInsideTheClip) {
  const map_case cases[] = {
      {640, 480, 1280, 720, 1, 0, true, 419, 60, 0, 639},
      {640, 480, 1280, 720, 0, 0, false, 0, 0, 0, 0},  // half width: doubled by the render
      {1280, 720, 640, 480, 0, 0, true, 719, 1, 159, 1119},
      {720, 576, 640, 480, 0, 0, true, 557, 19, 0, 718},
      {1920, 1080, 1280, 720, 0, 0, true, 1079, 1, 0, 1918},
      {640, 480, 640, 480, 0, 0, false, 0, 0, 0, 0},
      {640, 480, 640, 480, 1, 0, true, 479, 1, 0, 639},
      {320, 240, 640, 480, 0, 0, false, 0, 0, 0, 0},
      {320, 240, 640, 480, 1, 0, true, 239, 0, 0, 319},
      {400, 300, 640, 480, 0, 1, false, 0, 0, 0, 0},
      {800, 600, 640, 480, 0, 1, true, 599, 1, 0, 798},
      {640, 720, 640, 480, 0, 0, true, 599, 121, 0, 639},
      {640, 720, 640, 480, 1, 0, true, 599, 121, 0, 639},
      {320, 900, 640, 480, 0, 1, false, 0, 0, 0, 0},  // half width: no map without zoom_all
      {1, 1, 640, 480, 0, 0, true, 0, 0, 0, 0},
      {16384, 2, 64, 48, 0, 0, true, 1, 0, 8190, 8193},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " on " << c.fw << "x" << c.fh << " zoom " << int(c.zoom_all)
                                    << " nostretch " << int(c.nostretch));
    avi_clip clip{};
    clip.width = c.w;
    clip.height = c.h;
    clip.zoom_all = c.zoom_all;
    clip.nostretch = c.nostretch;
    ASSERT_EQ(scale_map_needed(&clip, c.fw, c.fh), c.needed);
    if (!c.needed) continue;
    std::vector<int32_t> map(static_cast<size_t>(c.fw) * c.fh, -1);
    scale_map_fill(map.data(), c.w, c.h, c.fw, c.fh);
    const int32_t row_bytes = c.w * 4;
    for (int32_t e : map) {
      ASSERT_EQ(e % 4, 0);
      ASSERT_GE(e, 0);
      ASSERT_LE(e, c.w * c.h * 4 - 4);
    }
    const size_t last_row = static_cast<size_t>(c.fh - 1) * c.fw;
    EXPECT_EQ(map[0] / row_bytes, c.row_top);
    EXPECT_EQ(map[last_row] / row_bytes, c.row_bottom);
    EXPECT_EQ(map[0] % row_bytes / 4, c.col_first);
    EXPECT_EQ(map[c.fw - 1] % row_bytes / 4, c.col_last);
  }
}

TEST(ScaleMap, DoublingShowsEveryRowAndEachColumnTwice) {
  std::vector<int32_t> map(640 * 480);
  scale_map_fill(map.data(), 320, 240, 640, 480);
  int shown[240] = {};
  for (int y = 0; y < 480; ++y) shown[map[y * 640] / 1280]++;
  for (int r = 0; r < 240; ++r) ASSERT_GE(shown[r], 1) << "stored row " << r;
  for (int x = 0; x < 640; x += 2) ASSERT_EQ(map[x], map[x + 1]);
  // Frame rows 0..479 of a 640 x 480 clip: stored rows 479 down to 1, row 1 twice.
  scale_map_fill(map.data(), 640, 480, 640, 480);
  EXPECT_EQ(map[478 * 640] / 2560, 1);
  EXPECT_EQ(map[479 * 640] / 2560, 1);
  EXPECT_EQ(map[0] / 2560, 479);
  for (int x = 0; x < 640; ++x) ASSERT_EQ(map[x] % 2560 / 4, x);
}

}  // namespace
