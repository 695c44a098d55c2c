// The black source: fills its layer with one colour, black unless the
// performer dials one in with keys, knobs, the panel or parameter lines.
#pragma once
#include <cstdint>

#include "sources/generated/colour_levels.h"

struct source_ctx;

using black_params = colour_levels;

extern black_params black_static;

void black_dispatch(uint8_t command, source_ctx* ctx);
