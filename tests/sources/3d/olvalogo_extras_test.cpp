// The logo scene's further drawings: the wobbling walk curve, the walk
// ribbon and the tile mosaic, on a frame of their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/crand.h"
#include "core/frames.h"
#include "picture/colour_tables.h"
#include "picture/picture.h"
#include "render3d/log_lines.h"
#include "render3d/scene3d.h"
#include "sources/3d/olvalogo.h"

namespace {

class LogoExtras : public ::testing::Test {
 protected:
  int32_t saved_w_ = 0, saved_h_ = 0;
  std::vector<uint32_t> frame_;
  std::vector<vertex3d> vertices_;
  object3d object_{};
  picture logo_{};

  void SetUp() override {
    static const bool tables = (gfxlib_init(), true);  // the blend rows
    ASSERT_TRUE(tables);
    saved_w_ = frame_width;
    saved_h_ = frame_height;
    size(320, 240);
  }
  void TearDown() override {
    picture_free(&logo_);
    frame_width = saved_w_;
    frame_height = saved_h_;
  }
  void size(int w, int h) {
    frame_width = w;
    frame_height = h;
    // One spare row and a guard row after the frame.
    frame_.assign(size_t(w) * (h + 2), 0);
  }
  bool guard_intact() const {
    for (size_t i = size_t(frame_width) * (frame_height + 1); i < frame_.size(); i++)
      if (frame_[i]) return false;
    return true;
  }
  size_t lit() const {
    size_t n = 0;
    for (size_t i = 0; i < size_t(frame_width) * frame_height; i++) n += (frame_[i] & 0xFFFFFF) != 0;
    return n;
  }
  // A zigzag of n vertices in camera space at depth z, around the centre.
  void zigzag(int n, float z) {
    vertices_.assign(size_t(n), vertex3d{});
    for (int i = 0; i < n; i++) {
      vertices_[i].tx = (i - n / 2) * z / 60.0f;
      vertices_[i].ty = (i % 2 ? 1.0f : -1.0f) * z / 40.0f;
      vertices_[i].tz = z;
      vertices_[i].index = i;
    }
    object_ = {};
    object_.vertex_num = n;
    object_.vertices = vertices_.data();
  }
  std::vector<int32_t> walk_of(int n) {
    std::vector<int32_t> w(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) w[i] = i % object_.vertex_num;
    return w;
  }
};

TEST_F(LogoExtras, WalkLinesDrawAWobblingCurveInFrontOfTheCamera) {
  zigzag(8, 800.0f);
  const std::vector<int32_t> walk = walk_of(8);
  // Six Bezier segments at 0.05 a step (average depth below 1000).
  EXPECT_EQ(logo_walk_lines(frame_.data(), &object_, walk.data(), 8, 0, 0), 6 * 20);
  EXPECT_GT(lit(), 100u);
  const std::vector<uint32_t> at_zero = frame_;
  // The wobble moves the curve with the clock and with the walk's number.
  std::fill(frame_.begin(), frame_.end(), 0);
  logo_walk_lines(frame_.data(), &object_, walk.data(), 8, 0, 1700);
  EXPECT_NE(frame_, at_zero);
  std::fill(frame_.begin(), frame_.end(), 0);
  logo_walk_lines(frame_.data(), &object_, walk.data(), 8, 3, 0);
  EXPECT_NE(frame_, at_zero);
  // Farther walks take coarser steps: 0.1 below depth 5000, 0.2 beyond.
  zigzag(8, 3000.0f);
  EXPECT_EQ(logo_walk_lines(frame_.data(), &object_, walk.data(), 8, 0, 0), 6 * 10);
  zigzag(8, 9000.0f);
  EXPECT_EQ(logo_walk_lines(frame_.data(), &object_, walk.data(), 8, 0, 0), 6 * 5);
  EXPECT_TRUE(guard_intact());
}

TEST_F(LogoExtras, WalkLinesSkipNearPiecesAndBadWalks) {
  zigzag(8, 30.0f);  // every point nearer than 40
  std::vector<int32_t> walk = walk_of(8);
  EXPECT_EQ(logo_walk_lines(frame_.data(), &object_, walk.data(), 8, 0, 0), 0);
  EXPECT_EQ(lit(), 0u);
  zigzag(8, 800.0f);
  // A long walk keeps to 128 points (63 segments); an index outside the
  // object ends the walk there; too short a walk draws nothing.
  std::vector<int32_t> longer = walk_of(500);
  EXPECT_EQ(logo_walk_lines(frame_.data(), &object_, longer.data(), 500, 1, 0), 63 * 20);
  walk[4] = 99;
  EXPECT_EQ(logo_walk_lines(frame_.data(), &object_, walk.data(), 8, 0, 0), 2 * 20);
  EXPECT_EQ(logo_walk_lines(frame_.data(), &object_, walk.data(), 2, 0, 0), 0);
  EXPECT_EQ(logo_walk_lines(frame_.data(), nullptr, walk.data(), 8, 0, 0), 0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(LogoExtras, RibbonFillsShadedTrianglesOrTheLogoAndLogsItsPoints) {
  zigzag(8, 800.0f);
  const std::vector<int32_t> walk = walk_of(8);
  log_lines log;
  // 6 segments x 20 samples + the end: 121 points, 120 pieces, 2 triangles each.
  EXPECT_EQ(logo_walk_ribbon(frame_.data(), 0, &object_, walk.data(), 8, 6.0f, nullptr), 240);
  EXPECT_EQ(log.count("off 121 cnt"), 1);
  const size_t grey = lit();
  EXPECT_GT(grey, 500u);
  // Cross-faded with a logo picture of the frame's size: its colour shows,
  // the frame outside the ribbon stays black.
  ASSERT_TRUE(picture_alloc32(&logo_, frame_width, frame_height));
  uint32_t* logo = reinterpret_cast<uint32_t*>(logo_.pixels);
  for (int i = 0; i < frame_width * frame_height; i++) logo[i] = 0x0000FF00u;
  std::fill(frame_.begin(), frame_.end(), 0);
  logo_walk_ribbon(frame_.data(), 1, &object_, walk.data(), 8, 6.0f, &logo_);
  size_t green = 0;
  for (int i = 0; i < frame_width * frame_height; i++) {
    ASSERT_EQ(frame_[i] & 0xFF00FF, 0u) << i;
    green += (frame_[i] & 0xFF00) != 0;
  }
  EXPECT_GT(green, 500u);
  // Bad slots and walks draw nothing.
  EXPECT_EQ(logo_walk_ribbon(frame_.data(), -1, &object_, walk.data(), 8, 6.0f, nullptr), 0);
  EXPECT_EQ(logo_walk_ribbon(frame_.data(), 0, &object_, walk.data(), 1, 6.0f, nullptr), 0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(LogoExtras, RibbonKeepsTo8192Points) {
  zigzag(16, 800.0f);
  const std::vector<int32_t> walk = walk_of(2000);
  log_lines log;
  logo_walk_ribbon(frame_.data(), 0, &object_, walk.data(), 2000, 2.0f, nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  int points = 0;
  ASSERT_EQ(sscanf(log.lines[0].c_str(), "off %d cnt", &points), 1);
  EXPECT_LE(points, 8192);
  EXPECT_GT(points, 4000);
  EXPECT_TRUE(guard_intact());
}

class LogoMosaic : public LogoExtras {
 protected:
  void SetUp() override {
    LogoExtras::SetUp();
    size(1920, 1080);
    ASSERT_TRUE(picture_alloc32(&logo_, 1920, 1080));
    uint32_t* p = reinterpret_cast<uint32_t*>(logo_.pixels);
    for (int y = 0; y < 1080; y++)
      for (int x = 0; x < 1920; x++) p[size_t(y) * 1920 + x] = uint32_t((x / 64 * 8) << 16 | (y / 64 * 15) << 8 | 200);
  }
  uint32_t logo_px(int x, int y) const { return reinterpret_cast<const uint32_t*>(logo_.pixels)[size_t(y) * 1920 + x]; }
};

TEST_F(LogoMosaic, FullLevelPutsEveryTileInItsPlace) {
  logo_tile_mosaic(frame_.data(), &logo_, 5000);  // capped at 768: every tile at 255, unmoved
  for (int y = 0; y < 1080; y += 37)
    for (int x = 0; x < 1920; x += 41) {
      const uint32_t want = logo_px(x, y), got = frame_[size_t(y) * 1920 + x];
      for (int shift : {0, 8, 16}) {
        const int a = int(want >> shift & 255), b = int(got >> shift & 255);
        ASSERT_LE(std::abs(a - b), 3) << x << "," << y;
      }
    }
  EXPECT_TRUE(guard_intact());
}

TEST_F(LogoMosaic, LowLevelsLeaveTilesOutAndTheDrawsFollowTheSeed) {
  logo_tile_mosaic(frame_.data(), &logo_, 0);  // every level negative
  EXPECT_EQ(lit(), 0u);
  // 510 levels, then two draws for every tile, drawn or not.
  csrand(4919);
  for (int i = 0; i < 510 * 3; i++) crand();
  const int next = crand();
  logo_tile_mosaic(frame_.data(), &logo_, 0);
  EXPECT_EQ(crand(), next);
  // A middle level scatters some tiles: the same picture every time.
  logo_tile_mosaic(frame_.data(), &logo_, 300);
  const std::vector<uint32_t> once = frame_;
  EXPECT_GT(lit(), 0u);
  std::fill(frame_.begin(), frame_.end(), 0);
  logo_tile_mosaic(frame_.data(), &logo_, 300);
  EXPECT_EQ(frame_, once);
  EXPECT_TRUE(guard_intact());
}

TEST_F(LogoMosaic, SmallOrMissingPicturesAreSafe) {
  picture small{};
  ASSERT_TRUE(picture_alloc32(&small, 100, 70));
  logo_tile_mosaic(frame_.data(), &small, 768);
  picture_free(&small);
  picture eight{};
  ASSERT_TRUE(picture_alloc8(&eight, 1920, 1080));
  logo_tile_mosaic(frame_.data(), &eight, 768);
  picture_free(&eight);
  logo_tile_mosaic(frame_.data(), nullptr, 768);
  EXPECT_TRUE(guard_intact());
}

}  // namespace
