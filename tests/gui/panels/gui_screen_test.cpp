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

TEST_F(PreviewViews, AMissingLayerShowsBlackNotTheOutput) {
  monitor_view = 2;
  layer_buffers[1] = nullptr;
  gui_screen_preview_draw(gui_state.surface, width * 4);
  EXPECT_EQ(px(100, 100) & 0xFFFFFF, 0u);
}

}  // namespace
