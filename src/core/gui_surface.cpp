// The windowed surface and its dirty rectangles.
#include "core/gui_surface.h"

#include <cstdlib>
#include <cstring>

#include "core/window_events.h"

gui_surface_t gui_surface;

int gui_window_create() { return 0; }
int gui_surface_create(uint32_t window) {
  (void)window;
  return 0;
}
void gui_surface_release() {}

// The capacity test precedes the write, so dirty_count stays a valid index into dirty.
void dirty_rect_add(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (gui_full_repaint || gui_surface.dirty_count >= DIRTY_RECT_MAX) return;
  gui_surface.dirty[gui_surface.dirty_count++] = {x, y, width, height};
}

// Compares with the newest entry only, so it joins areas reported left to right in one row: {0, 0,
// 8, 8} followed by x 8, width 8 becomes {0, 0, 16, 8}, and no entry is used.
void dirty_rect_add_merge(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (gui_full_repaint || gui_surface.dirty_count >= DIRTY_RECT_MAX) return;
  if (gui_surface.dirty_count > 0) {
    dirty_rect& last = gui_surface.dirty[gui_surface.dirty_count - 1];
    if (last.x + last.width == x && last.y == y && last.height == height) {
      last.width += width;
      return;
    }
  }
  gui_surface.dirty[gui_surface.dirty_count++] = {x, y, width, height};
}

void gui_window_update() {}
void gui_window_present_frame() {}
