// Header callbacks shared by the source panels.
#include "gui/source_panel.h"

#include "gui/cells.h"
#include "gui/gui_draw.h"

// Both callbacks leave the record unnamed and work from x and y alone, so panels at different
// places can share them.
void source_panel_frame_draw(int32_t x, int32_t y, widget_custom*) {
  static const uint8_t black[3] = {0, 0, 0};
  gui_box(x + 1, y - 4, 374, 187, black);
}

void source_panel_cells_clear(int32_t x, int32_t y, widget_custom*) { cells_clear(x + 1, y, 45, 22); }

widget_custom source_panel_header() {
  // The braces keep fields not set below from being indeterminate.
  widget_custom record{};
  record.redraw = 0;
  record.update = source_panel_frame_draw;
  record.draw = source_panel_cells_clear;
  record.mouse = nullptr;
  record.draw_count = 0;
  return record;
}
