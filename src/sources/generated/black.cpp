#include "sources/generated/black.h"

#include "core/source_host.h"
#include "gui/gui_windows.h"
#include "sources/generated/generated_common.h"

black_params black_static;

namespace {

gui_window window;
colour_levels_panel panel_items;

}  // namespace

void black_dispatch(uint8_t command, source_ctx* ctx) {
  black_params* p = generated::slot_block(ctx, &black_static);
  switch (command) {
    case cmd_defaults:
      black_static = {0, 0, 0};
      break;
    case cmd_input:
      colour_levels_input(p, ctx);
      break;
    case cmd_render:
      colour_levels_fill(p, generated::render_target(ctx));
      break;
    case cmd_save:
      colour_levels_save(p, ctx->line_writer);
      break;
    case cmd_load:
      colour_levels_load_line(p, ctx->line);
      break;
    case cmd_panel:
      ctx->panel = &window;
      colour_levels_panel_build(&window, "BLACK", &panel_items, &black_static);
      break;
    default:
      break;
  }
  generated::publish(ctx, &black_static);
}
