/*
 * Routes a numeric command to one of a module's handlers through a table of member pointers
 * indexed by the command code. A handler runs only if the module supplies it and the context holds
 * what the module declares it needs; otherwise the command is passed over silently.
 */
#include "core/source_host.h"

namespace {

// The handler of each command, by command code.
constexpr source_handler_fn source_module::*handler_of[] = {
    &source_module::startup, &source_module::defaults, &source_module::tick,    &source_module::input,
    &source_module::render,  &source_module::save,     &source_module::load,    &source_module::release,
    &source_module::attach,  &source_module::shutdown, &source_module::swap,    &source_module::panel,
    &source_module::overlay, &source_module::piclist,  &source_module::picadd,  &source_module::rotate,
    &source_module::refresh,
};
constexpr int COMMAND_COUNT = sizeof handler_of / sizeof handler_of[0];
// Checks the count only. The order of the table must also follow the command codes, or a command
// would reach the wrong handler.
static_assert(COMMAND_COUNT == cmd_refresh + 1, "a handler for every command code");

bool slot_command(uint8_t command) {
  return command == cmd_tick || command == cmd_input || command == cmd_render || command == cmd_save ||
         command == cmd_load;
}

// Whether the context holds what the module's handlers count on.
bool needs_met(uint8_t needs, uint8_t command, const source_ctx* ctx) {
  if ((needs & MODULE_NEEDS_SLOT) && slot_command(command) && !ctx->slot_buffer) return false;
  // Both the pointer to the frame and the frame it points to must be set.
  if ((needs & MODULE_NEEDS_FRAME) && command == cmd_render && !(ctx->frame && *ctx->frame)) return false;
  if ((needs & MODULE_NEEDS_LINE) && command == cmd_save && !ctx->line_writer) return false;
  if ((needs & MODULE_NEEDS_LINE) && command == cmd_load && !ctx->line) return false;
  return true;
}

}  // namespace

void source_module_dispatch(const source_module& module, uint8_t command, source_ctx* ctx) {
  if (command < COMMAND_COUNT) {
    const source_handler_fn handler = module.*handler_of[command];
    if (handler && needs_met(module.needs, command, ctx)) handler(ctx);
  }
  // Set after the handler and for every command, even an unknown or skipped one, so the caller
  // always gets the module's own block and size back.
  ctx->param_block = module.block;
  ctx->param_size = module.block_size;
}
