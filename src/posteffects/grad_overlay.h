// The shared blend of a post-effect's own picture into the layer, by one of
// the mix-mode words "cross|lumakey|lumashade|colorize|add|addsatur|dif|
// offset|lumacut|lumacutinv", and GRAD MAP's gradient table.
#pragma once
#include <cstdint>

// Blends b into *a at level (modes 0..9; any other mode blends nothing). The
// lumakey and lumashade modes use the slot's level-table set; the offset mode
// displaces into *scratch and then exchanges *scratch with *a.
void pfx_blend_by_mode(int slot, uint32_t** a, const uint32_t* b, int32_t level, int mode, uint32_t** scratch);
// The slot's spare frame holds the effect's picture. Direction 0 blends it
// into the layer; any other direction blends the layer into it at 255 - level
// (lumashade keeps the level) and makes it the layer.
void pfx_mode_blend(int slot, uint32_t** layer, int32_t level, int direction, int mode);

struct grad_colour {
  int32_t r, g, b;
};
// 256 pixel words between start and end along a wave (0 saw, 1 trg, 2 sin,
// 3 sqr, 4 rnd) of period n (at least 1) from phase p; invert exchanges the
// two colours. rnd draws from the calling thread's crand.
void grad_table_build(uint32_t* table, grad_colour start, grad_colour end, int32_t n, int32_t p, int wave,
                      int invert);
