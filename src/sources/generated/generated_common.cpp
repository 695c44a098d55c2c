#include "sources/generated/generated_common.h"

#include "gui/gui_windows.h"

namespace generated {

void header_panel(source_ctx* ctx, gui_window* window, widget_custom* header) {
  window_init(window, "BLACK", 0, 0, 0, 0);
  panel_header(header);
  window_add_item(window, 0, 0, header, item_custom);
  ctx->panel = window;
  window_create_items(window);
}

}  // namespace generated
