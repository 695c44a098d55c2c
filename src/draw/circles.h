// Circle outlines and discs of integer centre and radius, plus the
// anti-aliased outlines. Colours are R, G, B triples; alpha takes its low 8
// bits as the weight (the anti-aliased circles scale by the whole value).
// Pixels are clipped one by one (spans for the frame crossfade disc).
#pragma once
#include <cstdint>

// The midpoint walk of a circle of radius r (nothing for r < 0): calls
// step(x, y) for the first octant's points, from x = 0 while x <= y.
template <typename Step>
void midpoint_walk(int32_t r, Step step) {
  if (r < 0) return;
  int32_t x = 0, y = r, d = 1 - r, e = 2 - 2 * r, f = 3;
  do {
    step(x, y);
    if (d >= 0) d += e, e += 2, y--;
    d += f, f += 2, x++;
  } while (x <= y);
}

// Nothing calls this yet; the show keeps it.
void gfx_circle_plain(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb);
void gfx_circle_alpha(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha);
// Octant k is drawn only when density > the k-th of eight random bytes taken
// from the calling thread's generator at the start of the call.
// Nothing calls this yet; the show keeps it.
void gfx_circle_sparse(uint32_t* target, int32_t cx, int32_t cy, int32_t r, int32_t density, const uint8_t* rgb);
// Disc of anti-aliased horizontal runs.
void gfx_circle(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha);

// Which pixels a gated drawing may change: the frame cut into at most 64
// tile columns and any number of tile rows. Pixel (x, y) takes part when bit
// col_tile[x] of on[row_tile[y]] is set; col_end[c] is one past the last
// column of tile column c (tile columns are runs of neighbouring columns in
// order). A gated drawing leaves every other pixel exactly as it was and
// gives the pixels that take part the bytes the whole drawing gives them.
struct tile_gate {
  const uint8_t* col_tile;  // frame_width entries
  const int32_t* col_end;
  const int32_t* row_tile;  // frame_height entries
  const uint64_t* on;       // one word per tile row
};
void gfx_circle_gated(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha,
                      const tile_gate* gate);
// Disc in which source is crossfaded into target through coltab rows; the
// fourth byte becomes 255. level 0..255.
// Nothing calls this yet; the show keeps it.
void gfx_circle_frame_blend(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint32_t* source,
                            int32_t level);
void gfx_circle_aa(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha);
void gfx_circle_aa_gated(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha,
                         const tile_gate* gate);
void gfx_circle_aa_sparse(uint32_t* target, int32_t cx, int32_t cy, int32_t r, int32_t density, const uint8_t* rgb,
                          int32_t alpha);

// The alpha outline under the names other modules use for it.
inline void gfx_circle_fill(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha) {
  gfx_circle_alpha(target, cx, cy, r, rgb, alpha);
}
inline void gfx_ring_alpha(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb, int32_t alpha) {
  gfx_circle_alpha(target, cx, cy, r, rgb, alpha);
}
inline void gfx_circle_outline_alpha(uint32_t* target, int32_t cx, int32_t cy, int32_t r, const uint8_t* rgb,
                                     int32_t alpha) {
  gfx_circle_alpha(target, cx, cy, r, rgb, alpha);
}
