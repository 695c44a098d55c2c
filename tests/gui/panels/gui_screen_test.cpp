// The engine's GUI screen: the preview box and its scaling.
#include <gtest/gtest.h>

#include "gui/panels/gui_screen.h"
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

}  // namespace
