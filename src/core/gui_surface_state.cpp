/*
 * Collects the changed areas of the surface in a fixed list, and falls back to one full repaint
 * when the list overflows. Once gui_full_repaint is set, both add functions ignore further areas.
 */
#include "core/gui_surface_state.h"

gui_surface_t gui_surface;
uint8_t gui_full_repaint = 0;

void dirty_rect_add(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (gui_full_repaint) return;
  if (gui_surface.dirty_count >= DIRTY_RECT_MAX) {
    // A full list would leave the further areas stale: repaint everything.
    gui_full_repaint = 1;
    return;
  }
  gui_surface.dirty[gui_surface.dirty_count++] = {x, y, width, height};
}

void dirty_rect_add_merge(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (gui_full_repaint) return;
  if (gui_surface.dirty_count > 0) {
    dirty_rect& last = gui_surface.dirty[gui_surface.dirty_count - 1];
    if (last.x + last.width == x && last.y == y && last.height == height) {
      last.width += width;
      return;
    }
  }
  // Tested after the merge, since widening the last entry needs no room even in a full list.
  if (gui_surface.dirty_count >= DIRTY_RECT_MAX) {
    gui_full_repaint = 1;
    return;
  }
  gui_surface.dirty[gui_surface.dirty_count++] = {x, y, width, height};
}
