// The colors tool: a panel over the program-wide shared colours and dot styles
// (tools/shared_colours.h) that other sources read. It draws nothing, takes no
// input and keeps no state of its own.
#pragma once
#include <cstdint>

struct source_ctx;

void colors_dispatch(uint8_t command, source_ctx* ctx);
