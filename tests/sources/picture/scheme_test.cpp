/*
 * Drives the scheme picture source through slot 0: parameter lines, keys and steps go in, ticks
 * and renders run at a chosen engine_now, and the block, the pixels and the log are compared. Each
 * test sets the frame size and adds its pictures before begin(), which starts the source and
 * applies the defaults. p() is the slot's own block, while the step functions change
 * scheme_params.
 */
#include "sources/picture/scheme.h"

#include <gtest/gtest.h>

#include "picture_source_fixture.h"

namespace {

class Scheme : public PictureSourceTest {
 protected:
  // ASSERT_TRUE returns from begin() alone: after a failed start the defaults are not applied, but
  // the calling test still goes on.
  void begin() {
    use(scheme_dispatch);
    ASSERT_TRUE(start("zt-schm"));
    defaults(0);
  }
  scheme_param_block& p(int slot = 0) { return block<scheme_param_block>(slot); }
  // Type 1 has its window origin in win_x and win_y; for other types the origin is read from
  // edge_x and edge_y.
  void window_is(int32_t x, int32_t y, int32_t w, int32_t h) {
    EXPECT_EQ(p().win_w, w);
    EXPECT_EQ(p().win_h, h);
    EXPECT_EQ(p().type == 1 ? p().win_x : p().edge_x, x);
    EXPECT_EQ(p().type == 1 ? p().win_y : p().edge_y, y);
  }
};

TEST_F(Scheme, PanAndZoomWindowOfALargePicture) {
  size(1280, 720);
  add32("big", 2560, 1440, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x ^ y); });
  begin();
  load(0, "type,1");
  engine_now = 6000;  // every wave at 0
  tick(0, 20);
  window_is(320, 142, 640, 284);
  render(0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(Scheme, ZoomAroundTheCentre) {
  size(640, 480);
  add32("pic", 1000, 800, [](int, int) { return 0xFF445566u; });
  begin();
  load(0, "type,5");
  engine_now = 6400;  // a multiple of v2 (10) and v4 (640)
  tick(0, 20);
  // Half the 1000 x 800 picture, centred: (1000 - 500) / 2 = 250 and (800 - 400) / 2 = 200.
  window_is(250, 200, 500, 400);
  render(0);
  // The bilinear weights lose a little of a flat colour, never more.
  for (size_t i = 0; i < 640 * 480; i += 97) {
    const uint32_t v = output()[i];
    EXPECT_NEAR(v & 255, 0x66, 3);
    EXPECT_NEAR((v >> 16) & 255, 0x44, 3);
  }
}

TEST_F(Scheme, TileGridPlacesTilesOnTheirCells) {
  size(1280, 720);
  add32("pic", 1280, 720, [](int, int) { return 0xFF0000FFu; });
  begin();
  scheme_params.type = 0;
  scheme_type_step(0);  // "fx--" from 0: type 6 with its grid
  EXPECT_EQ(scheme_params.type, 6);
  EXPECT_EQ(scheme_params.v1, 256);
  EXPECT_EQ(scheme_params.v2, 4);
  EXPECT_EQ(scheme_params.v3, 3);
  scheme_type_step(1);  // "fx++" from 6: type 0, the grid values stay
  EXPECT_EQ(scheme_params.type, 0);
  EXPECT_EQ(scheme_params.v1, 256);
  // The steps changed scheme_params, so the grid is loaded into slot 0's own block before drawing.
  for (const char* l : {"type,6", "v1,256", "v2,4", "v3,3"}) load(0, l);
  engine_now = 3000;  // a multiple of v6: the tiles of row 0 are 161 x 121
  render(0);
  const uint32_t* f = output();
  auto px = [&](int x, int y) { return f[y * 1280 + x]; };
  // Four columns and three rows make cells of 320 x 240. A 161 x 121 tile centred on (160, 120)
  // covers x 80 to 240 and y 60 to 180, so these are its corners, and the SENTINEL pixels below
  // lie one past its edges.
  EXPECT_GE(px(80, 60) & 0xFFFFFF, 0x0000FBu);
  EXPECT_GE(px(240, 180) & 0xFFFFFF, 0x0000FBu);
  EXPECT_LE(px(240, 180) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(px(79, 100), SENTINEL);
  EXPECT_EQ(px(241, 100), SENTINEL);
  EXPECT_EQ(px(100, 181), SENTINEL);
  EXPECT_TRUE(guard_intact());
}

TEST_F(Scheme, LoadedZerosAndLongRunsStaySound) {
  size(64, 48);
  add32("pic", 64, 48, [](int x, int) { return 0xFF000000u | static_cast<uint32_t>(x); });
  begin();
  for (const char* l : {"v2,0", "v4,0", "v6,0", "v7,0", "v8,0", "v9,0", "v1,100000"}) load(0, l);
  for (int type : {0, 1, 3, 4, 5, 6, 7}) {
    load(0, "type," + std::to_string(type));
    engine_now = 2000000000;  // about 23 days after start_ms 0
    tick(0, 20);
    render(0);
    EXPECT_TRUE(guard_intact()) << type;
    if (type == 0) {
      EXPECT_GE(p().edge_x, 0);
      EXPECT_LT(p().edge_x, 48);
    }
  }
  EXPECT_EQ(p().v9, 1000);  // type 1's pan period replaces a 0
  // A tile grid larger than the frame is held to one frame per tile.
  for (const char* l : {"type,6", "v1,100000", "v2,1", "v3,1", "v6,1000"}) load(0, l);
  engine_now = 250;
  render(0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(Scheme, SchemeLinesKeysAndSteps) {
  size(32, 16);
  add32("a", 32, 16, [](int, int) { return 0u; });
  add32("b", 32, 16, [](int, int) { return 0u; });
  add8("grey", 32, 16, [](int, int) { return uint8_t{0}; });
  begin();
  // Two 32-bit pictures make the range -4 to 1: numbers outside it are held at its ends, and a
  // name gives the picture's index.
  struct load_case {
    const char* line;
    int32_t want;
  } cases[] = {{"scheme,", 0}, {"scheme,-9", -4}, {"scheme,5000", 1}, {"scheme,a", 0}, {"scheme,grey", 0}};
  for (const auto& c : cases) {
    load(0, c.line);
    EXPECT_EQ(p().scheme, c.want) << c.line;
  }
  EXPECT_TRUE(logged("Scheme: image grey not found"));
  const std::vector<std::string> lines = save(0);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[9], "scheme,a");
  EXPECT_EQ(lines[11], "keep_bg,1");
  // Q and W wrap between the two ends of the range.
  p().scheme = -4;
  key(0, 'Q');
  EXPECT_EQ(p().scheme, 1);
  key(0, 'W');
  EXPECT_EQ(p().scheme, -4);
  scheme_params.scheme = -2;
  scheme_pic_step(0);
  EXPECT_EQ(scheme_params.scheme, 1);
  scheme_pictures.count.store(0);
  scheme_params.scheme = -3;
  scheme_pic_step(1);  // "next" with an empty list: nothing
  EXPECT_EQ(scheme_params.scheme, -3);
  // With no pictures the top of the range is count - 1 = -1.
  load(0, "scheme,0");
  EXPECT_EQ(p().scheme, -1);
}

}  // namespace
