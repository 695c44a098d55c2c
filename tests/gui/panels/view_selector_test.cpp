// The view selector: tab choice by key and mouse, the preview frame, the
// pointer markers and the preview's mouse handling.
#include <gtest/gtest.h>

#include <cstring>

#include "core/input_record.h"
#include "gui/gui_frame_full.h"
#include "gui/panels/runtime_setup.h"
#include "gui/panels/view_selector.h"
#include "panels_test_support.h"

namespace {

// Drives the view selector through the shared gui_state: a test fills in an event or target
// positions, calls gui_mouse_dispatch or settle, and reads settings or pixels back. The fixture
// opens the selector on view 0 and swaps the marker picture for eight distinct greys, so the
// colour of a drawn pixel tells which target's marker covers it. Since engine_settings and
// gui_state outlive a test, the fixture puts the view settings back and clears hover and capture
// afterwards.
constexpr uint32_t TARGET_COLOUR[8] = {0x101010, 0x202020, 0x303030, 0x404040,
                                       0x505050, 0x606060, 0x707070, 0x808080};

class ViewSelectorTest : public PanelSurfaceTest {
 protected:
  uint8_t saved_view_ = 0, saved_render_all_ = 0;
  void SetUp() override {
    PanelSurfaceTest::SetUp();
    saved_view_ = engine_settings.view_mode;
    saved_render_all_ = engine_settings.render_all;
    // Mode and selected tab are set before the selector opens, so both agree on view 0 and later
    // changes can be told from the start.
    engine_settings.view_mode = 0;
    view_tabs_item.selected = 0;
    view_selector_open();
    // Test markers: target t a solid square of its own grey, black around.
    picture_free(&preview_marker_picture);
    picture_alloc32(&preview_marker_picture, 88, 11);
    uint32_t* p = reinterpret_cast<uint32_t*>(preview_marker_picture.pixels);
    for (int y = 0; y < 11; y++)
      for (int x = 0; x < 88; x++) {
        // The picture is a strip of eight 11x11 cells: x = 38 gives t = 3 and cx = 5, the middle
        // column of target 3's cell.
        const int t = x / 11, cx = x % 11;
        p[y * 88 + x] = cx >= 3 && cx <= 7 && y >= 3 && y <= 7 ? (0xFF000000u | TARGET_COLOUR[t]) : 0xFF000000u;
      }
    settle();
  }
  void TearDown() override {
    engine_settings.view_mode = saved_view_;
    engine_settings.render_all = saved_render_all_;
    gui_state.preview_hover = 0;
    gui_state.preview_capture = -1;
    PanelSurfaceTest::TearDown();
  }
  // Sends one key press through the same dispatch as pointer events. Shift is cleared afterwards
  // so that a later dispatch in the test does not see it held; event_kind and scan_code stay set.
  void key(uint8_t scan, bool shift) {
    gui_state.event_kind = GUI_EVENT_KEY;
    gui_state.scan_code = scan;
    gui_state.key_shift = shift ? 1 : 0;
    gui_mouse_dispatch();
    gui_state.key_shift = 0;
  }
};

TEST_F(ViewSelectorTest, ShiftF2ChoosesTheQuadViewWithTheDottedFrame) {
  EXPECT_EQ(px(641, 0) & 0xFFFFFF, 0xFFFFFFu);  // view 0: white
  key(0x3C, true);
  EXPECT_EQ(view_tabs_item.selected, 1);
  EXPECT_EQ(engine_settings.view_mode, 7);
  settle();
  // Both frame lines are two pixels thick, at columns 641-642 and rows 481-482, and repeat the
  // same 2x2 tile: 0x008000, 0x0000C0 above 0xC00000, 0xFFFFFF.
  const struct {
    int x, y;
    uint32_t colour;
  } want[] = {{641, 0, 0x008000}, {641, 1, 0xC00000}, {642, 0, 0x0000C0}, {642, 1, 0xFFFFFF},
              {0, 481, 0x008000}, {1, 481, 0x0000C0}, {0, 482, 0xC00000}, {1, 482, 0xFFFFFF}};
  for (const auto& w : want) EXPECT_EQ(px(w.x, w.y) & 0xFFFFFF, w.colour) << w.x << "," << w.y;
}

TEST_F(ViewSelectorTest, OtherKeysChooseNothing) {
  const struct {
    uint8_t scan;
    bool shift;
  } keys[] = {{0x43, true}, {0x44, true}, {0x57, true}, {0x3C, false}, {0x3B, false}, {0x1E, true}};
  for (const auto& k : keys) {
    key(k.scan, k.shift);
    EXPECT_EQ(view_tabs_item.selected, 0) << int(k.scan);
    EXPECT_EQ(engine_settings.view_mode, 0) << int(k.scan);
  }
  const struct {
    uint8_t scan;
    uint8_t view;
  } tabs[] = {{0x3B, 0}, {0x3D, 5}, {0x3E, 6}, {0x3F, 1}, {0x42, 4}};
  for (const auto& t : tabs) {
    key(t.scan, true);
    EXPECT_EQ(engine_settings.view_mode, t.view) << int(t.scan);
  }
}

TEST_F(ViewSelectorTest, ShiftF12AsksForARepaintWhenItsFlagTurnsOff) {
  gui_repaint_request = 0;
  const uint8_t before = view_key_flag;
  key(0x58, true);
  // Two presses bring the flag back to its first value, so one of them turns it off whichever way
  // it stood.
  key(0x58, true);
  EXPECT_EQ(view_key_flag, before);
  EXPECT_EQ(gui_repaint_request, gui_state.redraw_frames);
  gui_repaint_request = 0;
}

TEST_F(ViewSelectorTest, QuadViewMarkersLandInTheirQuarters) {
  use_frame(640, 480);
  engine_settings.view_mode = 7;
  gui_state.preview_hover = 1;
  for (int t = 0; t < 8; t++) {
    // All targets share the frame's middle. A quarter halves 320,240 to 160,120 and adds its own
    // offset, so target 2 lands at 160+320, 120+240.
    input_event.target_x[t] = 320;
    input_event.target_y[t] = 240;
  }
  preview_markers_item.redraw = 2;
  settle();
  // Each target's marker centre sits in the middle of its quarter.
  const struct {
    int target, x, y;
  } want[] = {{3, 160, 360}, {4, 160, 120}, {5, 480, 120}, {2, 480, 360}};  // the three mixes share a quarter: the last drawn shows
  for (const auto& w : want)
    EXPECT_EQ(px(w.x, w.y) & 0xFFFFFF, TARGET_COLOUR[w.target]) << w.target;
  EXPECT_TRUE(guards_intact());
}

TEST_F(ViewSelectorTest, SingleViewMarkerFollowsItsTargetInsideThePreviewOnly) {
  use_frame(1280, 720);  // preview picture rows 60..419
  engine_settings.view_mode = 1;  // slot 0: target 3
  gui_state.preview_hover = 1;
  // 1280x720 is shown at half size, 640x360, centred in 480 rows: 640,360 becomes 320, 180+60 =
  // 240.
  input_event.target_x[3] = 640;
  input_event.target_y[3] = 360;
  preview_markers_item.redraw = 2;
  settle();
  EXPECT_EQ(px(320, 240) & 0xFFFFFF, TARGET_COLOUR[3]);
  // A pointer at the far corner: the marker is clipped at the preview's edge.
  std::fill(mem.begin() + GUARD, mem.end() - GUARD, 0u);
  // This maps to 639,419, the last preview pixel. The grey square would span columns 637-641, so
  // without clipping it would show at 640 and 641.
  input_event.target_x[3] = 1279;
  input_event.target_y[3] = 719;
  preview_markers_item.redraw = 2;
  windows_update_all();
  for (int y = 0; y < height; y++)
    for (int x = 640; x < 660; x++) EXPECT_EQ(px(x, y) & 0xFFFFFF, 0u) << x << "," << y;
}

TEST_F(ViewSelectorTest, PreviewMouseCapturesOnAClickUnlessAFullPageWindowIsShown) {
  gui_state.event_kind = GUI_EVENT_POINTER;
  gui_state.pointer_x = 100;
  gui_state.pointer_y = 100;
  gui_state.click_left = 1;
  gui_state.button_left = 1;
  gui_mouse_dispatch();
  EXPECT_EQ(gui_state.capture, 1);
  // The release must end the capture here, or the check with the full-page window shown would
  // start from a held capture.
  gui_state.click_left = 0;
  gui_state.button_left = 0;
  gui_mouse_dispatch();
  EXPECT_EQ(gui_state.capture, 0);
  runtime_setup_shown = 1;
  gui_state.click_left = 1;
  gui_mouse_dispatch();
  EXPECT_EQ(gui_state.capture, 0);
  // The fixture's own TearDown does not reset this flag or click_left, so the test does.
  runtime_setup_shown = 0;
  gui_state.click_left = 0;
}

TEST_F(ViewSelectorTest, ASmallSurfaceIsNeverWrittenOutOfBounds) {
  // At 320x200 the frame lines at column 641 and row 481 both lie beyond the surface. The selector
  // is opened again for the new surface.
  open_surface(320, 200, false);
  view_selector_open();
  gui_state.preview_hover = 1;
  for (uint8_t view : {0, 7, 8}) {
    engine_settings.view_mode = view;
    preview_frame_pending = 0;
    window_draw(&view_selector_window);
    settle();
  }
  // One check after the loop covers all three views, as a damaged guard stays damaged.
  EXPECT_TRUE(guards_intact());
}

}  // namespace
