// Every generated source by its row name, for the programs that drive them
// all the same way (fuzzing, benchmarks, tests).
#pragma once
#include <cstdint>

#include "sources/generated/black.h"
#include "sources/generated/copper.h"
#include "sources/generated/crypto.h"
#include "sources/generated/curves.h"
#include "sources/generated/gridconnect.h"
#include "sources/generated/plasma.h"
#include "sources/generated/render.h"
#include "sources/generated/scratch.h"
#include "sources/generated/starfield.h"
#include "sources/generated/strings.h"
#include "sources/generated/tapgrove.h"

// The shared dispatch signature lets a caller loop over the rows and send any source the same
// command and context.
struct generated_source_row {
  const char* name;
  void (*dispatch)(uint8_t command, source_ctx* ctx);
};

// A new source needs its header included above and a row here, or the programs that walk the table
// will not reach it.
inline constexpr generated_source_row generated_source_rows[] = {
    {"black", black_dispatch},       {"copper", copper_dispatch},   {"plasma", plasma_dispatch},
    {"starfield", starfield_dispatch}, {"curves", curves_dispatch}, {"strings", strings_dispatch},
    {"scratch", scratch_dispatch},   {"tapgrove", tapgrove_dispatch}, {"gridconnect", gridconnect_dispatch},
    {"render", render_dispatch},     {"crypto", crypto_dispatch},
};
// Derived from the table, so it follows added or removed rows by itself; the eleven rows above
// give 11.
inline constexpr int GENERATED_SOURCE_COUNT = sizeof generated_source_rows / sizeof generated_source_rows[0];
