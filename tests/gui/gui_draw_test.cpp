/*
 * Checks the pixel primitives of the GUI: lines, boxes, picture blits and pattern fills. A test
 * opens a small surface, draws on it, then compares the surface words and the dirty rectangles
 * that the call recorded in gui_surface. Clip limits, cell origin and the full-repaint flag are
 * globals shared with the drawing code, so tests that change them set them back.
 */
#include "gui/gui_draw.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "gui_test_support.h"
#include "picture/picture.h"

namespace {

const uint8_t RED[3] = {255, 0, 0};
// Colours are passed as red, green, blue bytes and land in the surface word as 0xRRGGBB.
constexpr uint32_t RED_WORD = 0xFF0000;

using point_set = std::set<std::pair<int, int>>;

class GuiDrawTest : public GuiSurfaceTest {
 protected:
  // Collects the non-zero words, so a pixel drawn in black would not be seen; the line tests draw
  // in red.
  point_set set_pixels() const {
    point_set s;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        if (px(x, y)) s.insert({x, y});
    return s;
  }
  void expect_dirty(int i, int x, int y, int w, int h) {
    // A failed ASSERT leaves this helper before the entry past the end is read, but the calling
    // test goes on.
    ASSERT_LT(i, gui_surface.dirty_count);
    const dirty_rect& r = gui_surface.dirty[i];
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
  }
};

// One line with its end points, the pixels expected and the dirty rectangle expected. Step 1 means
// a solid line; a larger step is the distance between dots.
struct line_case {
  int x0, y0, x1, y1, step;
  point_set pixels;
  int dx, dy, dw, dh;
};

TEST_F(GuiDrawTest, LinesFollowTheFixedPointWalk) {
  // The slope 3 / 9 is cut off slightly below one third, so y reaches 1 at x = 4 and not at x = 3,
  // and the last pixel is (9, 2) although the end point is (9, 3). The dirty rectangle still spans
  // both end points, 10 x 4. Swapping the end points must give the same pixels.
  const point_set ten = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 2}, {8, 2}, {9, 2}};
  const line_case cases[] = {
      {10, 10, 10, 10, 1, {{10, 10}}, 10, 10, 1, 1},
      {0, 0, 9, 3, 1, ten, 0, 0, 10, 4},
      {9, 3, 0, 0, 1, ten, 0, 0, 10, 4},
      {5, 0, 0, 5, 1, {{5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}}, 0, 0, 6, 6},
      {0, 0, 9, 0, 2, {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}}, 0, 0, 10, 1},
  };
  for (const line_case& c : cases) {
    open_surface(64, 48);
    if (c.step == 1) gui_line(c.x0, c.y0, c.x1, c.y1, RED);
    else gui_line_dotted(c.x0, c.y0, c.x1, c.y1, c.step, RED);
    EXPECT_EQ(set_pixels(), c.pixels) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    ASSERT_EQ(gui_surface.dirty_count, 1);
    expect_dirty(0, c.dx, c.dy, c.dw, c.dh);
  }
}

TEST_F(GuiDrawTest, DottedOutlineAndEdgeMarks) {
  gui_rect_dotted(0, 0, 6, 6, 2, RED);
  // Dots start at the corner and come every 2 pixels, so the top side stops at x = 4; the dot at
  // (5, 0) belongs to the right side. The sides are marked in the order top, right, bottom, left.
  for (int x : {0, 2, 4}) EXPECT_EQ(px(x, 0), RED_WORD);
  EXPECT_EQ(px(1, 0), 0u);
  for (int y : {0, 2, 4}) EXPECT_EQ(px(5, y), RED_WORD);
  EXPECT_EQ(px(5, 1), 0u);
  ASSERT_EQ(gui_surface.dirty_count, 4);
  expect_dirty(0, 0, 0, 6, 1);
  expect_dirty(1, 5, 0, 1, 6);
  expect_dirty(2, 0, 5, 6, 1);
  expect_dirty(3, 0, 0, 1, 6);
}

TEST_F(GuiDrawTest, BoxMustStayInsideTheSurface) {
  open_surface(640, 48);
  // A box is drawn whole or not at all, and x + w must stay below 640: 600 + 39 = 639 is drawn,
  // 600 + 40 = 640 is refused.
  struct {
    int x, w;
    bool drawn;
  } cases[] = {{600, 39, true}, {600, 40, false}, {-1, 10, false}};
  for (auto c : cases) {
    open_surface(640, 48);
    gui_box(c.x, 2, c.w, 3, RED);
    EXPECT_EQ(count_set() > 0, c.drawn) << c.x << " " << c.w;
    EXPECT_EQ(gui_surface.dirty_count, c.drawn ? 1 : 0);
  }
}

TEST_F(GuiDrawTest, BlitPlacementAndClipping) {
  open_surface(640, 60);
  picture p{};
  ASSERT_TRUE(picture_alloc32(&p, 100, 50));
  uint32_t* s = reinterpret_cast<uint32_t*>(p.pixels);
  // The low byte holds the source column plus one and the next byte the row, so a surface pixel
  // tells where it came from, and column 0 is not mistaken for an empty pixel.
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 100; x++) s[y * 100 + x] = uint32_t(x + 1) | (uint32_t(y) << 8);
  gui_blit(-10, 0, -1, -1, &p, 0, 0);
  EXPECT_EQ(px(0, 0), 11u) << "drawn from source column 10";
  EXPECT_EQ(px(89, 0), 100u);
  EXPECT_EQ(px(90, 0), 0u);
  expect_dirty(0, 0, 0, 90, 50);
  open_surface(640, 60);
  // A size of -1 takes the picture's own size; of its 100 columns 40 fit, so surface column 639
  // shows source column 39, stored as 40.
  gui_blit(600, 0, -1, -1, &p, 0, 0);
  expect_dirty(0, 600, 0, 40, 50);
  EXPECT_EQ(px(639, 49), 40u | (49u << 8));
  open_surface(640, 60);
  gui_blit(0, 0, -1, -1, nullptr, 0, 0);
  EXPECT_EQ(gui_surface.dirty_count, 0);
  picture_free(&p);
}

TEST_F(GuiDrawTest, EightBitBlitModes) {
  picture p{};
  ASSERT_TRUE(picture_alloc8(&p, 4, 1));
  p.pixels[0] = 0;
  p.pixels[1] = 100;
  p.pixels[2] = 128;
  p.pixels[3] = 255;
  const uint8_t orange[3] = {255, 128, 0};
  gui_blit_tint(0, 0, -1, -1, &p, 0, 0, orange);
  EXPECT_EQ(px(3, 0), 0xFF8000u);
  // The value scales the tint: 128 of 255 turns 255, 128, 0 into 128, 64, 0.
  EXPECT_EQ(px(2, 0), 0x804000u);
  gui_state.surface[1 * width + 0] = 0x777777;
  // Value 0 is the key and is skipped, 255 is replaced by red, and anything else is drawn as grey,
  // so 100 gives 0x646464.
  gui_blit_recolour(0, 1, -1, -1, &p, 0, 0, 0, 255, RED);
  EXPECT_EQ(px(0, 1), 0x777777u) << "the key value leaves the pixel";
  EXPECT_EQ(px(3, 1), RED_WORD);
  EXPECT_EQ(px(1, 1), 0x646464u);
  gui_blit_grey(0, 2, -1, -1, &p, 0, 0);
  EXPECT_EQ(px(2, 2), 0x808080u);
  picture_free(&p);
}

TEST_F(GuiDrawTest, GreyBlitOfAWideRowMatchesEveryValue) {
  picture p{};
  ASSERT_TRUE(picture_alloc8(&p, 37, 2));
  // The values wrap at 256, so i = 37 gives 259 - 256 = 3. A width of 37 is no multiple of 4 or 8,
  // which also tests the end of a row if pixels are copied in blocks.
  for (int i = 0; i < 74; i++) p.pixels[i] = static_cast<uint8_t>(i * 7);
  gui_blit_grey(3, 1, -1, -1, &p, 0, 0);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 37; x++) EXPECT_EQ(px(3 + x, 1 + y), uint32_t(p.pixels[y * 37 + x]) * 0x010101u) << x;
  EXPECT_EQ(px(40, 1), 0u);
  picture_free(&p);
}

TEST_F(GuiDrawTest, KeyedBlitSkipsOnlyOpaqueKeyPixels) {
  picture p{};
  ASSERT_TRUE(picture_alloc32(&p, 2, 1));
  reinterpret_cast<uint32_t*>(p.pixels)[0] = 0xFF000000u;
  reinterpret_cast<uint32_t*>(p.pixels)[1] = 0x00000000u;
  // Neither source word equals this background, so a skipped pixel can be told from one written as
  // 0.
  gui_state.surface[0] = gui_state.surface[1] = 0x123456;
  gui_blit_b(0, 0, -1, -1, &p, 0, 0, 0);
  EXPECT_EQ(px(0, 0), 0x123456u);
  EXPECT_EQ(px(1, 0), 0u);
  picture_free(&p);
}

TEST_F(GuiDrawTest, CellBlitAndCrossAndPattern) {
  picture p{};
  ASSERT_TRUE(picture_alloc8(&p, 33, 33));
  picture8_cross(&p, 33);
  for (int i = 0; i < 33; i++) {
    EXPECT_EQ(p.pixels[i * 33 + 16], 128);
    EXPECT_EQ(p.pixels[16 * 33 + i], 128);
  }
  EXPECT_EQ(p.pixels[0], 0);
  picture_free(&p);
  picture q{};
  ASSERT_TRUE(picture_alloc8(&q, 2, 2));
  memset(q.pixels, 9, 4);
  gui_state.origin_x = 5;
  gui_state.origin_y = 2;
  gui_blit_cells(0, 0, &q);
  gui_state.origin_x = gui_state.origin_y = 0;
  // The origin counts cells of 8 pixels: 5 * 8 = 40 and 2 * 8 = 16.
  EXPECT_EQ(px(40, 16), 0x090909u);
  picture_free(&q);
  // The pattern is anchored to the surface.
  gui_pattern_fill(3, 5, 4, 4, 3);
  if (pattern_sheet.pixels) {
    const uint32_t* sheet = reinterpret_cast<uint32_t*>(pattern_sheet.pixels);
    // Pattern 3 starts at sheet column 16 * 3. The surface position (3, 5) picks the pixel within
    // it, not the distance from the box's corner.
    EXPECT_EQ(px(3, 5), sheet[5 * pattern_sheet.width + 16 * 3 + 3]);
  } else {
    EXPECT_EQ(px(3, 5), 0x808080u);
  }
}

TEST_F(GuiDrawTest, NothingIsMarkedWhileNotWindowed) {
  open_surface(64, 48, false);
  gui_line(0, 0, 10, 10, RED);
  gui_rect(1, 1, 5, 5, RED);
  gui_box(2, 2, 3, 3, RED);
  gui_pattern_fill(0, 0, 8, 8, 1);
  EXPECT_GT(count_set(), 0);
  EXPECT_EQ(gui_surface.dirty_count, 0);
}

// Every primitive handed coordinates past each edge of a 64 x 48 surface
// writes nothing outside it.
TEST_F(GuiDrawTest, EveryPrimitiveClipsAtEveryEdge) {
  picture p32{}, p8{};
  ASSERT_TRUE(picture_alloc32(&p32, 30, 30));
  ASSERT_TRUE(picture_alloc8(&p8, 30, 30));
  memset(p32.pixels, 0x55, 30 * 30 * 4);
  memset(p8.pixels, 0x55, 30 * 30);
  const int spots[][2] = {{-20, -20}, {50, -20}, {-20, 40}, {50, 40}, {-5, 20}, {60, 20}, {30, -5}, {30, 44}};
  for (auto s : spots) {
    const int x = s[0], y = s[1];
    gui_line(x, y, x + 30, y + 7, RED);
    gui_line(x, y, x + 3, y + 40, RED);
    gui_line_dotted(x, y, x + 30, y + 30, 3, RED);
    gui_rect(x, y, 40, 30, RED);
    gui_rect_dotted(x, y, 40, 30, 2, RED);
    gui_box(x, y, 40, 30, RED);
    gui_blit(x, y, -1, -1, &p32, 0, 0);
    gui_blit_grey(x, y, -1, -1, &p8, 0, 0);
    gui_blit_tint(x, y, -1, -1, &p8, 0, 0, RED);
    gui_pattern_fill(x, y, 40, 30, 2);
    gui_pattern_frame(x, y, 40, 30, 2);
    // The clip limits are opened far beyond the surface, so this blit has to stop at the surface's
    // own edges. They are inclusive, hence width - 1 and height - 1 when they are put back.
    gui_state.clip_x0 = -100;
    gui_state.clip_x1 = 1000;
    gui_state.clip_y1 = 1000;
    gui_blit_grey_key(x, y, -1, -1, &p8, 0, 0, 1);
    gui_state.clip_x0 = 0;
    gui_state.clip_x1 = width - 1;
    gui_state.clip_y1 = height - 1;
  }
  EXPECT_TRUE(guards_intact());
  for (int i = 0; i < gui_surface.dirty_count; i++) {
    const dirty_rect& r = gui_surface.dirty[i];
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= width && r.y + r.height <= height);
  }
  picture_free(&p32);
  picture_free(&p8);
}

TEST_F(GuiDrawTest, OverfullDirtyListAsksForAFullRepaint) {
  for (int i = 0; i < DIRTY_RECT_MAX; i++) gui_line(1, 1, 1, 1, RED);
  EXPECT_EQ(gui_full_repaint, 0);
  // The list is full, so this one more rectangle cannot be stored and raises the flag instead.
  gui_line(2, 2, 2, 2, RED);
  EXPECT_EQ(gui_full_repaint, 1);
  gui_full_repaint = 0;
}

}  // namespace
