/*
 * Gives generated sources without settings one shared panel holding only the header.
 */
#include "sources/generated/generated_common.h"

#include "gui/gui_windows.h"

namespace generated {

void header_panel(source_ctx* ctx, gui_window* window, widget_custom* header) {
  panel_header_only(ctx, window, "BLACK", header);
}

}  // namespace generated
