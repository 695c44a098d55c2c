// The engine's GUI screen: the preview box and its scaling.
#include <gtest/gtest.h>

#include <cstdlib>

#include "faders/layer_buffers.h"
#include "gui/panels/gui_screen.h"
#include "mixer/composer.h"
#include "picture/colour_tables.h"
#include "panels_test_support.h"

namespace {

class GuiScreenTest : public PanelSurfaceTest {
 protected:
  static void SetUpTestSuite() { gfxlib_init(); }
};

TEST_F(GuiScreenTest, At640x480ThePreviewIsAnUnscaledCopyAndNothingElseIsTouched) {
  use_frame(640, 480);
  for (size_t i = 0; i < out_.size(); i++) out_[i] = 0x00010203u * static_cast<uint32_t>(i % 77);
  for (int i = 0; i < width * height; i++) mem[GUARD + i] = 0x00ABCDEFu;
  gui_screen_preview_draw(gui_state.surface, width * 4);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const uint32_t want = x < 640 && y < 480 ? out_[y * 640 + x] : 0x00ABCDEFu;
      ASSERT_EQ(px(x, y), want) << x << "," << y;
    }
  EXPECT_TRUE(guards_intact());
}

TEST_F(GuiScreenTest, A1920x1080FrameFillsTheBox640x360BelowTheTop) {
  use_frame(1920, 1080, 0x00336699u);
  for (int i = 0; i < width * height; i++) mem[GUARD + i] = 0x00ABCDEFu;
  gui_screen_preview_draw(gui_state.surface, width * 4);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const bool inside = x < 640 && y >= 60 && y < 420;
      const uint32_t p = px(x, y) & 0xFFFFFF;
      if (!inside) {
        ASSERT_EQ(p, 0xABCDEFu) << x << "," << y;
        continue;
      }
      // The filter's weights add up to 255 of 256: a channel may lose a few steps.
      for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((0x336699u >> shift) & 0xFF) - static_cast<int>((p >> shift) & 0xFF);
        ASSERT_TRUE(d >= 0 && d <= 4) << x << "," << y << " " << std::hex << p;
      }
    }
}

TEST_F(GuiScreenTest, ASurfaceTooSmallForTheBoxIsLeftAlone) {
  open_surface(320, 200, false);
  use_frame(640, 480, 0x00FFFFFFu);
  gui_screen_preview_draw(gui_state.surface, width * 4);
  EXPECT_EQ(count_set(), 0);
  EXPECT_TRUE(guards_intact());
}

// Each view shows its own frame: every candidate frame has a colour of its
// own, so a view that draws the wrong one shows the wrong colour.
class PreviewViews : public GuiScreenTest {
 protected:
  std::vector<uint32_t> layers_[LAYER_BUFFER_COUNT];
  uint32_t* saved_layers_[LAYER_BUFFER_COUNT] = {};
  static uint32_t colour_of(int n) { return 0x00100000u * static_cast<uint32_t>(n + 1) + 0x20u; }
  void SetUp() override {
    GuiScreenTest::SetUp();
    use_frame(640, 480, 0x00FFFFFFu);
    for (int n = 0; n < LAYER_BUFFER_COUNT; n++) {
      saved_layers_[n] = layer_buffers[n];
      layers_[n].assign(640 * 481, colour_of(n));
      layer_buffers[n] = layers_[n].data();
    }
  }
  void TearDown() override {
    monitor_view = 0;
    for (int n = 0; n < LAYER_BUFFER_COUNT; n++) layer_buffers[n] = saved_layers_[n];
    GuiScreenTest::TearDown();
  }
};

TEST_F(PreviewViews, EachViewDrawsItsFrame) {
  const struct {
    uint8_t view;
    uint32_t colour;
  } cases[] = {{0, 0xFFFFFF},       {1, colour_of(0)}, {2, colour_of(1)}, {3, colour_of(2)},
               {4, colour_of(3)},   {5, colour_of(8)}, {6, colour_of(8)}, {8, colour_of(8)}};
  for (const auto& c : cases) {
    monitor_view = c.view;
    gui_screen_preview_draw(gui_state.surface, width * 4);
    for (auto [x, y] : {std::pair{0, 0}, {639, 479}, {320, 240}})
      EXPECT_EQ(px(x, y) & 0xFFFFFF, c.colour) << "view " << int(c.view) << " at " << x << "," << y;
  }
}

TEST_F(PreviewViews, AllLayersShowAsQuartersWhereThePointerMapsThem) {
  monitor_view = 7;
  gui_screen_preview_draw(gui_state.surface, width * 4);
  // Slot 1 top left, slot 2 top right, slot 0 bottom left, slot 3 bottom right.
  // The half-size scaler's weights may round a flat colour down by one step.
  auto near = [](uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((got >> shift) & 255) - static_cast<int>((want >> shift) & 255)) > 1) return false;
    return true;
  };
  EXPECT_PRED2(near, px(10, 10), colour_of(1));
  EXPECT_PRED2(near, px(630, 10), colour_of(2));
  EXPECT_PRED2(near, px(10, 470), colour_of(0));
  EXPECT_PRED2(near, px(630, 470), colour_of(3));
  EXPECT_TRUE(guards_intact());
}

// A wide frame leaves bands above and below the box, into which the
// all-layers view's quarters reach. Whatever view comes after it, and
// whichever view the quarters follow, the bands are black again: no strip of
// a quarter stays over or under the new view's picture.
TEST_F(PreviewViews, AViewChangeClearsTheBandsTheQuartersReachedInto) {
  use_frame(640, 360, 0x00FFFFFFu);  // the box: rows 60 to 419
  for (int n = 0; n < LAYER_BUFFER_COUNT; n++) layers_[n].assign(640 * 361, colour_of(n));
  const struct {
    uint8_t view;
    uint32_t colour;  // of the box
  } after[] = {{0, 0xFFFFFF}, {1, colour_of(0)}, {3, colour_of(2)}, {8, colour_of(8)}};
  for (int y = 0; y < height; y++)
    for (int x = 640; x < width; x++) mem[GUARD + y * width + x] = 0x00ABCDEFu;
  for (const auto& c : after) {
    monitor_view = 7;
    gui_screen_preview_draw(gui_state.surface, width * 4);
    ASSERT_NE(px(100, 40) & 0xFFFFFF, 0u) << "a quarter reaches into the band above";
    ASSERT_NE(px(100, 440) & 0xFFFFFF, 0u) << "and into the band below";
    monitor_view = c.view;
    gui_screen_preview_draw(gui_state.surface, width * 4);
    int stale = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++)
        if (y < 60 || y >= 420) stale += (px(x, y) & 0xFFFFFF) != 0;
    EXPECT_EQ(stale, 0) << "lit band pixels under view " << int(c.view);
    EXPECT_EQ(px(320, 60) & 0xFFFFFF, c.colour);
    EXPECT_EQ(px(320, 419) & 0xFFFFFF, c.colour);
    // Beside the preview nothing was touched.
    EXPECT_EQ(px(640, 40) & 0xFFFFFF, 0xABCDEFu);
    EXPECT_EQ(px(640, 440) & 0xFFFFFF, 0xABCDEFu);
  }
  EXPECT_TRUE(guards_intact());
}

TEST_F(PreviewViews, AMissingLayerShowsBlackNotTheOutput) {
  monitor_view = 2;
  layer_buffers[1] = nullptr;
  gui_screen_preview_draw(gui_state.surface, width * 4);
  EXPECT_EQ(px(100, 100) & 0xFFFFFF, 0u);
}

}  // namespace

#include "core/picture_fit.h"

namespace {

// The GUI screen on monitors of several sizes: the surface never drops below
// the panels' layout, a smaller monitor shows it whole (aspect kept, centred),
// and a pointer at a control on the scaled window lands on that control.
TEST(GuiScreenFit, ThePanelsFitEachMonitorAndThePointerMapsBackOntoTheControls) {
  struct control {
    const char* name;
    int32_t x, y, w, h;  // surface pixels
  };
  // The timeline's play button (bottom left), the icon bar's quit icon (top
  // edge) and a timeline frame pixel in the surface's last row and column.
  const control controls[] = {{"play", 8, 784, 11, 11}, {"quit", 648 + 8 * 44, 0, 16, 12}, {"corner", 1566, 894, 2, 2}};
  const struct {
    int32_t mw, mh;
    int32_t sw, sh;  // the surface
    fit_rect shown;  // where it is shown on the monitor
  } cases[] = {
      {1366, 768, 1568, 896, {11, 0, 1344, 768}},
      {1280, 720, 1568, 896, {10, 0, 1260, 720}},
      {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},
      {1568, 896, 1568, 896, {0, 0, 1568, 896}},
      {1280, 1024, 1568, 1024, {0, 94, 1280, 835}},  // a 5:4 monitor: bars above and below
      {0, 0, 1568, 896, {0, 0, 1568, 896}},          // headless: the layout's size, shown as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mw) + "x" + std::to_string(c.mh));
    int32_t sw = 0, sh = 0;
    gui_screen_size(c.mw, c.mh, &sw, &sh);
    EXPECT_EQ(sw, c.sw);
    EXPECT_EQ(sh, c.sh);
    const int32_t ww = c.mw > 0 ? c.mw : sw, wh = c.mh > 0 ? c.mh : sh;
    const fit_rect r = picture_fit(sw, sh, ww, wh);
    EXPECT_EQ(r.x, c.shown.x);
    EXPECT_EQ(r.y, c.shown.y);
    EXPECT_EQ(r.width, c.shown.width);
    EXPECT_EQ(r.height, c.shown.height);
    EXPECT_LE(r.x + r.width, ww);
    EXPECT_LE(r.y + r.height, wh);

    // The window's corners are the surface's; the bars hold at its edges.
    const struct {
      int32_t wx, wy, px, py;
    } corners[] = {{0, 0, 0, 0}, {ww - 1, 0, sw - 1, 0}, {0, wh - 1, 0, sh - 1}, {ww - 1, wh - 1, sw - 1, sh - 1}};
    for (const auto& k : corners) {
      int32_t x = k.wx, y = k.wy;
      picture_fit_to_picture(r, sw, sh, &x, &y);
      EXPECT_EQ(x, k.px) << "window " << k.wx << "," << k.wy;
      EXPECT_EQ(y, k.py) << "window " << k.wx << "," << k.wy;
    }
    // Each control is drawn somewhere on the window, and a pointer there
    // lands on it.
    for (const control& k : controls) {
      int32_t x = k.x + k.w / 2, y = k.y + k.h / 2;
      picture_fit_to_window(r, sw, sh, &x, &y);
      EXPECT_TRUE(x >= 0 && x < ww && y >= 0 && y < wh) << k.name << " off the window at " << x << "," << y;
      picture_fit_to_picture(r, sw, sh, &x, &y);
      EXPECT_TRUE(x >= k.x && x < k.x + k.w && y >= k.y && y < k.y + k.h) << k.name << " missed: " << x << "," << y;
    }
  }
}

// Every window pixel of a scaled-down surface maps into the surface, in order:
// a pointer moved across the window never jumps back or leaves it.
TEST(GuiScreenFit, PointerPositionsAcrossTheScaledWindowStayInsideAndInOrder) {
  const fit_rect r = picture_fit(1568, 896, 1366, 768);
  int32_t last = -1;
  for (int32_t wx = -5; wx < 1366 + 5; wx++) {
    int32_t x = wx, y = 400;
    picture_fit_to_picture(r, 1568, 896, &x, &y);
    ASSERT_GE(x, last) << wx;
    ASSERT_TRUE(x >= 0 && x < 1568) << wx;
    last = x;
  }
  EXPECT_EQ(last, 1567);
}

}  // namespace
