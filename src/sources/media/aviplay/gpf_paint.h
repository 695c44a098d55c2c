// The generative painter: repaints a source frame as strokes that follow
// pixels of similar colour around random start pixels (walks of segments,
// colour-tested lines or triangles, rectangle or circle outlines). One call
// paints one frame and keeps no state; it draws with the calling thread's
// random sequence.
#pragma once
#include <cstdint>

// The stroke hook: kind 4 a walk segment (x0, y0)-(x1, y1), kind 1 a filled
// triangle; colour points to R, G, B.
using gpf_hook_fn = void (*)(int32_t kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             const uint8_t* colour, int32_t alpha);

enum : int32_t { GPF_LINE = 0, GPF_TRIANGLE = 1, GPF_RECT = 2, GPF_CIRCLE = 3, GPF_WALK = 4 };

// target and source are frame_width x frame_height; slot chooses the
// triangle filler's edge tables.
void gpf_paint(uint32_t* target, int32_t slot, const uint32_t* source, int32_t count, int32_t walk_segments,
               int32_t mode, int32_t alpha, int32_t fill, int32_t radius_min, int32_t radius_max,
               int32_t angle_start, int32_t angle_spread, int32_t arc_length, int32_t tolerance, int32_t reserved,
               int32_t fade, gpf_hook_fn hook);
