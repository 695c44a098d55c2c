// The GUI state's set-up for a surface size, the pointer kept inside the GUI
// and the item-relative pointer test.
#include <climits>
#include <cstring>

#include "../core/data_test_folder.h"
#include "gui/cells.h"
#include "gui/gui_state.h"
#include "gui/gui_windows.h"

namespace {

class GuiState : public DataFolderTest {
 protected:
  void TearDown() override {
    windows_forget_all();
    gui_keyboard_grab_set(0);
    gui_state = {};
    DataFolderTest::TearDown();
  }
  // The set-up of the setup screen on a surface of w x h, over a record that
  // an earlier run left full of values.
  void setup_on(int w, int h) {
    windows_forget_all();
    memset(&gui_state, 0xA5, sizeof gui_state);
    gui_state.surface_width = w;
    gui_state.surface_height = h;
    gui_setup(0);
  }
};

TEST_F(GuiState, SetupFitsTheGuiToTheSurfaceAndClearsTheEventState) {
  struct size_case {
    int w, h;
    int area_w, area_h;
  } cases[] = {
      {1920, 1080, 240, 135},
      {1024, 768, 128, 96},
      {1366, 768, 170, 96},  // whole cells only; the clip still reaches the last column
  };
  for (const size_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    logged_.clear();
    setup_on(c.w, c.h);
    const gui_state_record& g = gui_state;
    EXPECT_TRUE(logged("> gui setup < init"));
    EXPECT_EQ(g.windowed, 1);
    EXPECT_EQ(g.gui_width, c.w);
    EXPECT_EQ(g.gui_height, c.h);
    EXPECT_EQ(g.surface_width, c.w);
    EXPECT_EQ(g.surface_height, c.h);
    EXPECT_EQ(g.area_width, c.area_w);
    EXPECT_EQ(g.area_height, c.area_h);
    EXPECT_EQ(cell_screen.cols, c.area_w);
    EXPECT_EQ(cell_screen.rows, c.area_h);
    EXPECT_EQ(g.origin_x, 0);
    EXPECT_EQ(g.origin_y, 0);
    EXPECT_EQ(g.sprite_x, 512);
    EXPECT_EQ(g.sprite_y, 384);
    EXPECT_EQ(g.clip_x0, 0);
    EXPECT_EQ(g.clip_y0, 0);
    EXPECT_EQ(g.clip_x1, c.w - 1);
    EXPECT_EQ(g.clip_y1, c.h - 1);
    EXPECT_EQ(g.redraw_frames, 2);
    // What an earlier run left of a drag, a click or a key is gone.
    EXPECT_EQ(g.capture, 0);
    EXPECT_EQ(g.captured, 0);
    EXPECT_EQ(g.captured_item.data, nullptr);
    EXPECT_EQ(g.event_kind, 0);
    EXPECT_EQ(g.pointer_x, 0);
    EXPECT_EQ(g.pointer_y, 0);
    EXPECT_EQ(g.button_left | g.button_right | g.button_middle, 0);
    EXPECT_EQ(g.click_left | g.click_right | g.wheel, 0);
    EXPECT_EQ(g.key_code | g.scan_code | g.character | g.key_ctrl | g.key_alt | g.key_shift, 0);
    EXPECT_EQ(g.app_command, 0);
    // The full-frame pass's pointer and background are left empty.
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(g.sprite_buffer[i], nullptr);
      EXPECT_EQ(g.sprite_saved[i], nullptr);
    }
    EXPECT_EQ(g.sprite_pixels, nullptr);
    EXPECT_EQ(g.sprite_width | g.sprite_height, 0);
    EXPECT_EQ(g.background_enabled, 0);
    EXPECT_EQ(g.background_pixels, nullptr);
    // The fields after the cleared run keep what they held.
    uint8_t a5[sizeof(void*)];
    memset(a5, 0xA5, sizeof a5);
    EXPECT_EQ(memcmp(&g.cell_pictures, a5, sizeof(void*)), 0);
    EXPECT_EQ(memcmp(&g.surface, a5, sizeof(void*)), 0);
    EXPECT_EQ(static_cast<uint32_t>(g.pitch), 0xA5A5A5A5u);
    gui_state.cell_pictures = nullptr;
    gui_state.surface = nullptr;
  }
}

TEST_F(GuiState, CursorIsClampedIntoTheGui) {
  setup_on(1024, 768);
  gui_state.cell_pictures = nullptr;
  gui_state.surface = nullptr;
  struct clamp_case {
    int x, y;
    int want_x, want_y;
  } cases[] = {
      {-5, 10000, 0, 767},       {0, 0, 0, 0},          {1023, 767, 1023, 767},
      {1024, 768, 1023, 767},    {500, -1, 500, 0},     {INT_MIN, INT_MAX, 0, 767},
      {INT_MAX, INT_MIN, 1023, 0}, {300, 200, 300, 200},
  };
  for (const clamp_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    gui_cursor_set(c.x, c.y);
    EXPECT_EQ(gui_state.sprite_x, c.want_x);
    EXPECT_EQ(gui_state.sprite_y, c.want_y);
  }
}

TEST(GuiMouseIn, BothEndsOfTheRectangleAreInside) {
  struct in_case {
    int x, y;
    int inside;
  } cases[] = {
      {0, 0, 1}, {23, 23, 1}, {23, 0, 1}, {0, 23, 1}, {24, 0, 0}, {0, 24, 0}, {0, -1, 0}, {-1, 0, 0},
  };
  const gui_state_record saved = gui_state;
  for (const in_case& c : cases) {
    gui_state.pointer_x = c.x;
    gui_state.pointer_y = c.y;
    EXPECT_EQ(gui_mouse_in(0, 0, 23, 23), c.inside) << c.x << "," << c.y;
  }
  gui_state = saved;
}

}  // namespace
