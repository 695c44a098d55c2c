/*
 * Checks the renderers that look up a texture through per-pixel column and row maps, with an
 * offset added to each coordinate. The fixture's texture stores its own coordinates in its texels,
 * so an output word tells which texel was read. The frame renderers draw into frame_work, which
 * must be set first, while the block form takes its target as an argument.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/frames.h"
#include "draw/map_renderers.h"
#include "draw_fixture.h"

namespace {

class MapRenderers : public DrawTest {
 protected:
  // The low byte of a texel is its column and the next byte its row.
  std::vector<uint32_t> texture = std::vector<uint32_t>(256 * 256);
  void SetUp() override {
    DrawTest::SetUp();
    for (int v = 0; v < 256; v++)
      for (int u = 0; u < 256; u++) texture[v * 256 + u] = 0xFF000000u | uint32_t(v) << 8 | uint32_t(u);
  }
};

TEST_F(MapRenderers, CoordinatesWrapModulo255) {
  set_size(4, 2);
  frame_buffer f(4, 2);
  frame_work = f.data();
  const uint8_t cols[8] = {254, 200, 255, 0, 10, 10, 10, 10};
  const uint8_t rows[8] = {0, 0, 0, 255, 1, 1, 1, 1};
  map2_render(cols, rows, texture.data(), 1, 0);
  // (254 + 1) % 255 is 0, and the 255 at pixel 2 becomes 256 % 255 = 1.
  EXPECT_EQ(f.at(0, 0) & 0xFF, 0u);
  EXPECT_EQ(f.at(2, 0) & 0xFF, 1u);
  map2_render(cols, rows, texture.data(), 100, 0);
  // 200 + 100 = 300, less 255, is 45.
  EXPECT_EQ(f.at(1, 0) & 0xFF, 45u);
  map2_render(cols, rows, texture.data(), 0, 0);
  EXPECT_EQ(f.at(2, 0) & 0xFF, 0u);       // 255 with offset 0 reads column 0
  EXPECT_EQ(f.at(3, 0) >> 8 & 0xFF, 0u);  // and row 0
}

TEST_F(MapRenderers, KeyedRenderLeavesZeroTexels) {
  set_size(2, 1);
  frame_buffer f(2, 1, 0x12345678u);
  frame_work = f.data();
  texture[0] = 0;
  // The key is the whole word: black with a set fourth byte is not zero and is drawn.
  texture[1] = 0xFF000000u;
  const uint8_t cols[2] = {0, 1}, rows[2] = {0, 0};
  map2_render_keyed(cols, rows, texture.data(), 0, 0);
  EXPECT_EQ(f.at(0, 0), 0x12345678u);
  EXPECT_EQ(f.at(1, 0), 0xFF000000u);
}

TEST_F(MapRenderers, BlockRenderWithIdentityMapsRepeatsRowAndColumnZero) {
  std::vector<uint8_t> cols(65536), rows(65536);
  for (int i = 0; i < 65536; i++) cols[i] = uint8_t(i & 255), rows[i] = uint8_t(i >> 8);
  std::vector<uint32_t> out(65536);
  map2_render256(out.data(), cols.data(), rows.data(), texture.data(), 0, 0);
  EXPECT_EQ(out[3 * 256 + 7], texture[3 * 256 + 7]);
  // Coordinate 255 wraps to 0 even without an offset, so the last column repeats column 0 and the
  // last row repeats row 0.
  EXPECT_EQ(out[3 * 256 + 255], texture[3 * 256 + 0]);
  EXPECT_EQ(out[255 * 256 + 9], texture[9]);
}

}  // namespace
