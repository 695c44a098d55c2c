/*
 * Routes one host command to its handler in a source's table, passing over handlers that are null.
 * Handlers that work on a slot's parameters run only when the slot buffer is there; startup,
 * defaults, panel, overlay and the list commands get just the context.
 */
#include "sources/picture/picture_source.h"

void picture_source_dispatch(const picture_source_ops& ops, uint8_t command, source_ctx* ctx) {
  void* slot = ctx->slot_buffer;
  switch (command) {
    case cmd_startup:
      if (ops.startup) ops.startup(ctx);
      break;
    case cmd_defaults:
      if (ops.defaults) ops.defaults(ctx);
      break;
    case cmd_tick:
      if (ops.tick && slot) ops.tick(slot, ctx->elapsed);
      break;
    case cmd_input:
      if (ops.input && slot)
        if (const uint8_t key = source_key_of(ctx)) ops.input(slot, key);
      break;
    case cmd_render:
      if (ops.render && slot && ctx->frame && *ctx->frame) ops.render(slot, ctx);
      break;
    case cmd_save:
      if (ops.save && slot && ctx->line_writer) ops.save(slot, ctx->line_writer);
      break;
    case cmd_load:
      if (ops.load && slot && ctx->line) ops.load(slot, ctx->line);
      break;
    case cmd_release: source_release_inputs(ctx); break;
    case cmd_panel:
      if (ops.panel) ops.panel(ctx);
      break;
    case cmd_overlay:
      if (ops.overlay) ops.overlay(ctx);
      break;
    case cmd_piclist:
      if (ops.piclist) ops.piclist(ctx);
      break;
    case cmd_picadd:
      if (ops.picadd) ops.picadd(ctx);
      break;
    default: break;
  }
  // Set after every command, even an unknown or skipped one, so the context names the static block
  // whichever branch ran.
  ctx->param_block = ops.static_block;
  ctx->param_size = ops.block_size;
}
