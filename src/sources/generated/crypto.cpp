/*
 * Clears the frame and prints two fixed texts on it, one above the other. The three levels of the
 * block never reach the drawing; input, save, load and the panel pass them to the shared
 * colour_levels helpers. Commands arrive through crypto_dispatch, which hands them on together
 * with the module table.
 */
#include "sources/generated/crypto.h"

#include "core/source_host.h"
#include "draw/pixels.h"
#include "draw/gui_fonts.h"
#include "gui/gui_windows.h"
#include "sources/generated/generated_common.h"

crypto_params crypto_static;

const char voucher_address[] = "1Hq8mWzT4rKvNc2bLs7YpGdXe3FuJa9Qo";
const char voucher_notice[] =
    "Quote this address as your voucher code and save 15%% on every studio service we offer. "
    "Voucher valid until 31 March 2027.";

namespace {

gui_window window;
colour_levels_panel panel_items;

// The two fixed texts are the printer's formats on purpose (the notice's
// doubled percent sign prints as one); neither comes from outside.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void render(uint32_t* frame) {
  if (!frame) return;
  gfx_clear_frame(frame);
  // Both texts are passed as the format with no arguments after them, so a single percent sign
  // added to either would ask the printer for an argument that is not there.
  font_draw_glyph_b(frame, 100, 100, 1, voucher_address);
  font_draw_glyph_b(frame, 100, 200, 1, voucher_notice);
}
#pragma GCC diagnostic pop

crypto_params* params_of(source_ctx* ctx) { return generated::slot_block(ctx, &crypto_static); }

const source_module crypto_module = {
    .block = &crypto_static, .block_size = sizeof(crypto_params),
    .defaults = [](source_ctx*) { crypto_static = {0, 0, 0}; },
    .input = [](source_ctx* ctx) { colour_levels_input(params_of(ctx), ctx); },
    .render = [](source_ctx* ctx) { render(generated::render_target(ctx)); },
    .save = [](source_ctx* ctx) { colour_levels_save(params_of(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { colour_levels_load_line(params_of(ctx), ctx->line); },
    .panel = [](source_ctx* ctx) {
      ctx->panel = &window;
      // The panel is built over the module's own block, while input, save and load use the slot's
      // copy when the host gives one.
      colour_levels_panel_build(&window, "BLACK", &panel_items, &crypto_static);
    },
};

}  // namespace

void crypto_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(crypto_module, command, ctx); }
