// TEMPORARY FORM of the post-effects module, kept until the chains are built:
// every chain is empty, applying it leaves the frame as it is and names no
// second slot.
#include "posteffects/posteffects.h"

#include "core/source_host.h"

struct pfx_params {
  int32_t slot;
  int32_t effect_count;
};

namespace {
pfx_params pfx_block;
}

void pfx_dispatch(uint8_t message, source_ctx* ctx) {
  switch (message) {
    case cmd_defaults:
      pfx_block.slot = ctx->slot;
      pfx_block.effect_count = 0;
      break;
    case cmd_render:
      ctx->plus_slot = -1;
      break;
    default:
      break;
  }
  ctx->param_block = &pfx_block;
  ctx->param_size = sizeof(pfx_block);
}
