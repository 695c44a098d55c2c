// Luma copy and outline operations between two frames by a brightness
// threshold t = 765 - 3 x level on the sum r + g + b, and the luma-weighted
// shade of a level-table set. Shared by the luma mix modes, post-effects and
// picture sources; they run on whichever thread calls them.
#pragma once
#include <cstdint>

// Pixels whose source brightness is above t are copied whole.
void luma_over_copy(uint32_t* dst, const uint32_t* src, int32_t level);
// Pixels whose source brightness is below t are copied whole.
void luma_under_copy(uint32_t* dst, const uint32_t* src, int32_t level);
// Pixels of the inner run (second pixel of row 1 to the one before the last
// of row h - 2, in memory order) with a source neighbour above t take colour.
void luma_outline(uint32_t* dst, const uint32_t* src, int32_t level, uint32_t colour);
// Darkens dst by the weight of the source's luma sum in level_rows of the set
// (built by the caller) at flat index s + 6 x level; alpha stays.
void luma_lut_blend(int set, uint32_t* dst, const uint32_t* src, int32_t level);
// The same three over the first n pixels of dst and src only: each pixel is
// its own, so a frame done in runs of any length gets the whole-frame bytes.
void luma_over_copy_n(uint32_t* dst, const uint32_t* src, int32_t level, int64_t n);
void luma_under_copy_n(uint32_t* dst, const uint32_t* src, int32_t level, int64_t n);
// computed tells the blend whether coltab holds the computed weight rows
// (coltab_weights_computed(): 1 yes, 0 no), so a frame blended a band at a
// time asks once; -1 asks on every call.
void luma_lut_blend_n(int set, uint32_t* dst, const uint32_t* src, int32_t level, int64_t n, int computed = -1);

// The inner-run outline shared by the modes: for every pixel p of the run,
// when hit(q) holds for one of its four neighbours q (indexes into the frame),
// dst[p] becomes colour.
template <typename Hit>
inline void outline_run(uint32_t* dst, int32_t width, int32_t height, uint32_t colour, Hit hit) {
  if (height < 3 || width < 1) return;
  const int64_t w = width;
  const int64_t last = w * (height - 1) - 1;
  for (int64_t p = w + 1; p < last; p++)
    if (hit(p - 1) || hit(p + 1) || hit(p - w) || hit(p + w)) dst[p] = colour;
}
