// The blend modes the picture sources mix their two layers through. Every
// mode but the displacement (7), which reads rows below, mixes each pixel on
// its own, so it runs over any stretch of the frame: a band of rows mixed
// while in the cache gives the bytes of the whole-frame pass.
#pragma once
#include <cstdint>

// True for the modes that mix each pixel on its own (0 .. 9 but 7).
bool picture_blend_by_band(int32_t mode);
// Rows in a band; even, so a band's pixels pair up as the frame's do.
constexpr int PICTURE_BLEND_BAND = 32;
// Mode `mode` over the count pixels of dst and src that stand at pixel first
// of the frame, dst taking the mix (mode 1 reads the slot's level tables as
// they stand; the displacement and unknown modes mix nothing). Over the
// whole frame (first 0) it is the whole-frame blend.
// computed is passed on to the luma table blend (mode 2): whether coltab
// holds the computed weight rows, asked once for a frame's bands, or -1.
void picture_blend_band(int32_t mode, int slot, uint32_t* dst, uint32_t* src, int32_t level, int64_t first,
                        int64_t count, int computed = -1);
