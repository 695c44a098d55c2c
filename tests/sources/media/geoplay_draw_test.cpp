/*
 * Renders small line videos and checks single pixels of the result. A test builds the bytes with
 * vec_builder, play() writes them as the one listed file and starts the source, and render()
 * returns the picture that at() reads. Display type 1 draws the polylines and their fills, type 0
 * the colour grid stored after each frame end. The encoders scale by the global frame size, so
 * that size has to be set before a video is built.
 */
#include <algorithm>

#include "sources/media/geoplay_fixture.h"

namespace {

const uint8_t white[3] = {255, 255, 255};
const uint8_t orange[3] = {200, 100, 50};

class GeoplayDrawTest : public GeoplayTest {
 protected:
  // Starts the source on one file of the given bytes, slot 0 in vector mode.
  void play(const std::string& bytes, uint8_t disp_type = 1) {
    files("f.vec\n", {{"f.vec", bytes}});
    ASSERT_TRUE(start());
    // Set after start(), which overwrites the blocks with the defaults.
    block[0].disp_type = disp_type;
  }
};

// A coordinate byte scales by size / 255: 128 gives x 128 * 640 / 255 = 321 and y 128 * 480 / 255
// = 240, both rounded down, and 255 gives the full 640 or 480. The neighbouring pixels must stay
// black, so the straight lines are one pixel wide.
TEST_F(GeoplayDrawTest, CoordinateBytesMapToTheRenderSize) {
  play(vec_builder()
           .raw({0xFF, 0xFF, 0, 0, 255, 255, 255, 255, 255, 255})
           .raw({0xFF, 0xFF, 128, 0, 128, 100, 255, 255, 255, 255})
           .raw({0xFF, 0xFF, 0, 128, 100, 128, 255, 255, 255, 255})
           .frame_end()
           .bytes);
  std::vector<uint32_t> f = render();
  EXPECT_NE(at(f, 320, 240), 0u);
  EXPECT_NE(at(f, 639, 479) | at(f, 638, 478), 0u);  // the line runs on to (640, 480), clipped
  EXPECT_EQ(at(f, 321, 100), 0xFEFEFEu);  // full strength
  EXPECT_EQ(at(f, 320, 100), 0u);
  EXPECT_EQ(at(f, 322, 100), 0u);
  EXPECT_EQ(at(f, 100, 240), 0xFEFEFEu);
  EXPECT_EQ(at(f, 100, 239), 0u);
}

TEST_F(GeoplayDrawTest, FrequencyOneFillsEveryPolylineAsATriangleStrip) {
  // The four points make two triangles: points 1 to 3 and points 2 to 4.
  std::string bytes = vec_builder().segment(100, 100, 300, 100, orange).point(200, 300).point(400, 300).frame_end().bytes;
  play(bytes);
  block[0].fill_freq = 1;
  std::vector<uint32_t> f = render();
  EXPECT_EQ(at(f, 200, 150), 0xC86432u);  // first triangle, opaque
  EXPECT_EQ(at(f, 300, 250), 0xC86432u);  // second triangle
  EXPECT_EQ(at(f, 390, 120), 0u);
  // With the fill off the outline may remain, so the probe sits well inside the first triangle.
  block[0].fill = 0;
  f = render();
  EXPECT_EQ(at(f, 200, 150), 0u);
  block[0].fill = 1;
  block[0].fill_alfa = 128;  // blended over black at level 64 of 127
  f = render();
  // The products round down: 200 * 64 / 127 is 100, then 50 and 25 for the other two channels.
  EXPECT_EQ(at(f, 200, 150), (200u * 64 / 127) << 16 | (100u * 64 / 127) << 8 | (50u * 64 / 127));
}

TEST_F(GeoplayDrawTest, FrequencyThirtyTwoFillsOnlyTheThirtyFirstPolyline) {
  vec_builder b;
  // Eight columns 80 apart and rows 120 apart leave the 60 x 80 triangles clear of each other;
  // number 30 is centred on (520, 420).
  auto centre = [](int k) { return std::pair<int, int>{40 + (k % 8) * 80, 60 + (k / 8) * 120}; };
  for (int k = 0; k < 31; ++k) {
    auto [cx, cy] = centre(k);
    b.segment(cx - 30, cy - 40, cx + 30, cy - 40, white).point(cx, cy + 40);
  }
  play(b.frame_end().bytes);
  // fill_freq is not set here, so the default that start() copied into the block applies.
  std::vector<uint32_t> f = render();
  for (int k = 0; k < 31; ++k) {
    auto [cx, cy] = centre(k);
    EXPECT_EQ(at(f, cx, cy - 20), k == 30 ? 0xFFFFFFu : 0u) << k;
  }
}

TEST_F(GeoplayDrawTest, APointBeforeTheFirstSegmentOnlyMovesTheCurrentPoint) {
  // The first two points must leave no line through (150, 150). The segment's two ends and the
  // point after it form the one triangle that is filled.
  play(vec_builder().point(100, 100).point(200, 200).segment(300, 50, 300, 150, white).point(400, 150).frame_end().bytes);
  block[0].fill_freq = 1;
  std::vector<uint32_t> f = render();
  EXPECT_EQ(at(f, 150, 150), 0u);
  EXPECT_NE(at(f, 300, 100), 0u);
  EXPECT_NE(at(f, 350, 148), 0u);
}

TEST_F(GeoplayDrawTest, GridCellsCoverTheirRectanglesAndAnOddGridShowsBlack) {
  uint32_t grid[VEC_GRID_CELLS] = {};
  grid[0] = 0x00FF0000u;
  grid[VEC_GRID_CELLS - 1] = 0x000000FFu;
  play(vec_builder().segment(0, 0, 10, 10, white).frame_end(grid).bytes, 0);
  std::vector<uint32_t> f = render();
  // The probes sit on both sides of the corner cells' edges: (20, 27) still belongs to the first
  // cell and (22, 29) does not.
  EXPECT_EQ(at(f, 0, 0), 0xFF0000u);
  EXPECT_EQ(at(f, 20, 27), 0xFF0000u);
  EXPECT_EQ(at(f, 22, 29), 0u);
  EXPECT_EQ(at(f, 617, 450), 0x0000FFu);
  EXPECT_EQ(at(f, 639, 479), 0x0000FFu);
  EXPECT_EQ(at(f, 616, 449), 0u);

  geoplay_reset();
  vec_builder odd;
  // Seven 0xFF bytes end the frame, then comes a 2 x 1 grid of three-byte cells. The frame still
  // counts, but its grid is not drawn.
  odd.raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 1, 9, 9, 9, 9, 9, 9});
  play(odd.bytes, 0);
  ASSERT_EQ(geoplay_files[0].frame_count, 1);
  f = render();
  for (int y = 0; y < frame_height; y += 5)
    for (int x = 0; x < frame_width; x += 5) ASSERT_EQ(at(f, x, y), 0u);
}

TEST_F(GeoplayDrawTest, AGridFrameCoversEveryPixelAsAClearedFrameWould) {
  uint32_t grid[VEC_GRID_CELLS];
  // The multiplier is odd, so no two cells share the same low 24 bits, and a pixel taken from the
  // wrong cell shows up.
  for (int i = 0; i < VEC_GRID_CELLS; ++i) grid[i] = (static_cast<uint32_t>(i) * 2654435761u) & 0xFFFFFFu;
  struct size_case { int32_t w, h; };
  for (const size_case sz : {size_case{1, 1}, {2, 1}, {1, 2}, {3, 2}, {31, 17}, {61, 33}, {640, 480}}) {
    frame_width = sz.w;
    frame_height = sz.h;
    geoplay_reset();
    play(vec_builder().frame_end(grid).bytes, 0);
    const size_t n = static_cast<size_t>(sz.w) * sz.h;
    // One extra row behind the picture catches writes past its end.
    std::vector<uint32_t> got(n + sz.w, 0xFFABCDEFu), want(got);
    uint32_t* target = got.data();
    source_ctx ctx = ctx_for(0);
    ctx.frame = &target;
    geoplay_dispatch(cmd_render, &ctx);
    // The expected picture starts black while the rendered one starts as filler, so they match
    // only if rendering leaves no filler inside the picture. The extra row keeps its filler in
    // both.
    std::fill(want.begin(), want.begin() + static_cast<int64_t>(n), 0u);
    geoplay_draw_grid(want.data(), &geoplay_files[0], 0);
    EXPECT_EQ(got, want) << sz.w << "x" << sz.h;
  }
}

TEST_F(GeoplayDrawTest, TheShownFrameIsDrawnOnAClearedFrame) {
  play(vec_builder().frame_end().segment(0, 200, 639, 200, white).point(639, 300).frame_end().bytes);
  std::vector<uint32_t> f = render();
  // Row 200 is stored as byte 106, which maps back to row 199.
  EXPECT_EQ(at(f, 320, 199), 0u);
  tick(0, 25);
  ASSERT_EQ(block[0].shown_frame, 1);
  f = render();
  EXPECT_EQ(at(f, 320, 199), 0xFEFEFEu);
  EXPECT_EQ(at(f, 5, 5), 0u);
}

}  // namespace
