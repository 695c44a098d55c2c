/*
 * Binds the shared three-level colour code to one source: commands go through a table of handlers,
 * where input, render, save and load use the block params_of picks for the context.
 */
#include "sources/generated/black.h"

#include "core/source_host.h"
#include "gui/gui_windows.h"
#include "sources/generated/generated_common.h"

black_params black_static;

namespace {

gui_window window;
colour_levels_panel panel_items;

black_params* params_of(source_ctx* ctx) { return generated::slot_block(ctx, &black_static); }

const source_module black_module = {
    .block = &black_static, .block_size = sizeof(black_params),
    .defaults = [](source_ctx*) { black_static = {0, 0, 0}; },
    .input = [](source_ctx* ctx) { colour_levels_input(params_of(ctx), ctx); },
    .render = [](source_ctx* ctx) { colour_levels_fill(params_of(ctx), generated::render_target(ctx)); },
    .save = [](source_ctx* ctx) { colour_levels_save(params_of(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { colour_levels_load_line(params_of(ctx), ctx->line); },
    .panel = [](source_ctx* ctx) {
      // The sliders are bound to black_static itself, whichever context asks, and the window and
      // its items are static because they stay in use after the call.
      ctx->panel = &window;
      colour_levels_panel_build(&window, "BLACK", &panel_items, &black_static);
    },
};

}  // namespace

void black_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(black_module, command, ctx); }
