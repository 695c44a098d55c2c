// A displacement and a cross-fade over it in one pass over the frame, for
// layers that displace a picture by a map drawn in part of the frame and add
// line art over the result.
#pragma once
#include <cstdint>

// dst becomes mmx_displace(dst, src, map, map_level) followed by
// mmx_crossfade(dst, art, fade_level, -1), byte for byte, each pixel read and
// written once. The map is read only in rows map_top .. map_bottom - 1 and
// counts as zero in the others (where a pixel displaces nothing), so it need
// hold nothing there. dst may be src. As in the displacement, the last column
// of an odd width is not displaced: it keeps dst's pixel, faded with art's.
// It clears every map and art pixel it reads once it has read it, for a
// caller that draws its next map and art over zero: each is then touched
// once instead of being cleared whole beforehand.
void displace_crossfade_clearing(uint32_t* dst, const uint32_t* src, uint32_t* map, int32_t map_top,
                                 int32_t map_bottom, int32_t map_level, uint32_t* art, int32_t fade_level);
