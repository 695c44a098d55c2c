// The k42 intro: a green line logo growing out of the frame centre, breaking
// up into flickering segments and circles, black after 3.2 seconds.
#pragma once
#include <cstdint>

struct source_ctx;

extern int32_t k42intro_start_ms;
// {x1, y1, x2, y2} segments in 0..127 x 0..18, ended by a single -1.
extern const int32_t k42intro_segments[201];

void k42intro_dispatch(uint8_t command, source_ctx* ctx);
