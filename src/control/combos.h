// The store of post-effect combos.
#pragma once

struct source_ctx;

void combos_load();
// The `combo` command: ctx->slot is the chain, ctx->line the sub-command.
void combo_commands(source_ctx* ctx);
