// The full GUI frame pass: back-buffer bookkeeping, the software pointer, the
// background and the repaint request.
#include <gtest/gtest.h>

#include <vector>

#include "gui/panels/upbar.h"
#include "gui/gui_frame_full.h"
#include "gui/gui_items.h"
#include "gui/panels/infoview.h"
#include "gui/panels/structure_view.h"
#include "gui_test_support.h"

namespace {

class GuiFrameFullTest : public GuiSurfaceTest {
 protected:
  std::vector<uint32_t> sprite_, saves_[4];
  void SetUp() override {
    open_surface(800, 600, false);
    gui_frame_full_reset();
    gui_repaint_countdown = 0;
  }
  void TearDown() override {
    gui_state.sprite_pixels = nullptr;
    for (auto*& s : gui_state.sprite_saved) s = nullptr;
    gui_frame_full_reset();
    GuiSurfaceTest::TearDown();
  }
  void pointer(int w, int h, uint32_t colour) {
    sprite_.assign(static_cast<size_t>(w) * h, colour);
    gui_state.sprite_pixels = sprite_.data();
    gui_state.sprite_width = w;
    gui_state.sprite_height = h;
    for (int i = 0; i < 4; i++) {
      saves_[i].assign(static_cast<size_t>(w) * h, 0);
      gui_state.sprite_saved[i] = saves_[i].data();
    }
  }
  void pass(uint32_t* pixels) { gui_frame_full(pixels, 0, width * 4); }
};

TEST_F(GuiFrameFullTest, OneAddressAlternatesSaveAreasAndAFifthSurfaceTakesEntryThree) {
  pointer(1, 1, 0x00FF00FFu);
  gui_state.sprite_x = 700;
  gui_state.sprite_y = 500;
  uint32_t* s = gui_state.surface;
  const int want[] = {0, 1, 0, 1};
  for (int w : want) {
    pass(s);
    EXPECT_EQ(sprite_buffer_index, w);
    EXPECT_TRUE(sprite_saved_valid[w]);
  }
  // Four more distinct surfaces: the fifth distinct one replaces entry 3.
  std::vector<uint32_t> others[4];
  for (auto& o : others) o.assign(mem.size(), 0);
  const int entries[] = {1, 2, 3, 3};
  for (int i = 0; i < 4; i++) {
    pass(others[i].data() + GUARD);
    EXPECT_EQ(sprite_buffer_index, entries[i]) << i;
  }
  EXPECT_EQ(gui_state.sprite_buffer[3], others[3].data() + GUARD);
}

TEST_F(GuiFrameFullTest, PointerIsDrawnSavedAndRestoredOutsideThePreview) {
  pointer(4, 3, 0x00123456u);
  sprite_[5] = 0xFF000000u;  // transparent
  for (int i = 0; i < width * height; i++) mem[GUARD + i] = 0x00ABCDEFu;
  gui_state.sprite_x = 700;
  gui_state.sprite_y = 500;
  uint32_t* s = gui_state.surface;
  pass(s);  // buffer 0: drawn
  EXPECT_EQ(px(700, 500), 0x00123456u);
  EXPECT_EQ(px(701, 501), 0x00ABCDEFu);  // the transparent pixel left the surface as it was
  EXPECT_EQ(saves_[0][0], 0x00ABCDEFu);
  gui_state.sprite_x = 10;  // moves into the preview
  gui_state.sprite_y = 10;
  pass(s);  // buffer 1: nothing saved yet, drawn at the new place
  pass(s);  // buffer 0 again: its old pointer is restored
  EXPECT_EQ(px(700, 500), 0x00ABCDEFu);
  EXPECT_EQ(px(10, 10), 0x00123456u);
  // A pointer wholly inside the preview is left for the preview's redraw.
  mem[GUARD + 10 * width + 10] = 0x00123456u;
  pass(s);  // buffer 1 restores nothing inside the preview
  EXPECT_EQ(px(10, 10), 0x00123456u);
  EXPECT_TRUE(guards_intact());
}

TEST_F(GuiFrameFullTest, PointerOnlyOfTransparentPixelsLeavesTheSurfaceUnchanged) {
  pointer(8, 8, 0xFF000000u);
  for (int i = 0; i < width * height; i++) mem[GUARD + i] = 0x00777777u;
  std::vector<uint32_t> before(mem);
  gui_state.sprite_x = 796;  // clipped at the right and bottom edges
  gui_state.sprite_y = 596;
  pass(gui_state.surface);
  EXPECT_TRUE(before == mem);
}

TEST_F(GuiFrameFullTest, WithoutPointerOrBackgroundThePassesClearAndSkipThePointer) {
  for (int i = 0; i < width * height; i++) mem[GUARD + i] = 0x00777777u;
  gui_repaint_countdown = 1;
  gui_state.background_enabled = 0;
  pass(gui_state.surface);  // full screen: the first pass only paints
  EXPECT_EQ(count_set(), 0);
  EXPECT_EQ(gui_repaint_countdown, 0);
  pass(gui_state.surface);
  EXPECT_EQ(count_set(), 0);
  EXPECT_TRUE(guards_intact());
}

TEST_F(GuiFrameFullTest, RepaintRequestRedrawsEveryShownWindow) {
  static int draws[3];
  draws[0] = draws[1] = draws[2] = 0;
  widget_custom items[3] = {{0, nullptr, [](int32_t, int32_t, widget_custom*) { draws[0]++; }, nullptr, 0},
                            {0, nullptr, [](int32_t, int32_t, widget_custom*) { draws[1]++; }, nullptr, 0},
                            {0, nullptr, [](int32_t, int32_t, widget_custom*) { draws[2]++; }, nullptr, 0}};
  // The icon bar, the info view, and the structure window, which is drawn
  // only while shown.
  gui_window& upbar = upbar_window;
  window_init(&upbar, "UPBAR", 20, 0, 10, 2);
  window_register(&upbar);
  window_add_item(&upbar, 0, 0, &items[0], item_custom);
  window_init(&infoview_window, "INFOVIEW", 61, 89, 19, 6);
  window_register(&infoview_window);
  window_add_item(&infoview_window, 0, 0, &items[1], item_custom);
  window_init(&structure_window, "STRUCTURE", 0, 0, 80, 60);
  window_register(&structure_window);
  window_add_item(&structure_window, 0, 0, &items[2], item_custom);
  structure_shown = 0;
  gui_repaint_request = 2;
  for (int i = 0; i < 3; i++) pass(gui_state.surface);
  EXPECT_EQ(draws[0], 2);
  EXPECT_EQ(draws[1], 2);
  EXPECT_EQ(draws[2], 0);
  EXPECT_EQ(gui_repaint_request, 0);
  EXPECT_TRUE(infoview_window.shown);
}

}  // namespace
