/*
 * Exercises the shared dirty-rectangle list through its plain and merging add calls; the count and
 * the repaint flag are globals, so both are zeroed around each test.
 */
#include "engine/gui_surface.h"

#include <gtest/gtest.h>

#include "engine/window_events.h"

namespace {

class DirtyRects : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_surface.dirty_count = 0;
    gui_full_repaint = 0;
  }
  void TearDown() override {
    gui_surface.dirty_count = 0;
    gui_full_repaint = 0;
  }
};

TEST_F(DirtyRects, MergeExtendsARectangleThatContinuesToTheRight) {
  dirty_rect_add_merge(0, 0, 8, 8);
  dirty_rect_add_merge(8, 0, 8, 8);
  ASSERT_EQ(gui_surface.dirty_count, 1);
  EXPECT_EQ(gui_surface.dirty[0].width, 16);
  // The list's last entry now spans x 0 to 16 at y 0, so a rectangle at y 8 opens a second one.
  dirty_rect_add_merge(0, 8, 8, 8);
  ASSERT_EQ(gui_surface.dirty_count, 2);
  dirty_rect_add_merge(16, 8, 8, 8);  // not adjacent to (0,8,8,8)
  EXPECT_EQ(gui_surface.dirty_count, 3);
}

TEST_F(DirtyRects, TheListHolds16384AndAFullRepaintCollectsNothing) {
  // One add more than fits: the last is dropped, and the final entry keeps x = DIRTY_RECT_MAX - 1.
  for (int i = 0; i < DIRTY_RECT_MAX + 1; i++) dirty_rect_add(i, 0, 1, 1);
  EXPECT_EQ(gui_surface.dirty_count, DIRTY_RECT_MAX);
  EXPECT_EQ(gui_surface.dirty[DIRTY_RECT_MAX - 1].x, DIRTY_RECT_MAX - 1);
  gui_surface.dirty_count = 0;
  setup_window_proc(1, WM_MOVE, 0, 0);
  EXPECT_EQ(gui_full_repaint, 1);
  dirty_rect_add(0, 0, 8, 8);
  dirty_rect_add_merge(0, 0, 8, 8);
  EXPECT_EQ(gui_surface.dirty_count, 0);
}

}  // namespace
