// The post-effects module: four chains per layer, driven through the same
// dispatch form as a source, one chain record per slot 0..3.
#pragma once
#include <cstdint>

struct source_ctx;

// A slot's chain record (the layout belongs to the post-effects module).
struct pfx_params;

void pfx_dispatch(uint8_t message, source_ctx* ctx);
