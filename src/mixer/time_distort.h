// The time distortion: the output frame is kept in a ring of the last 17
// frames and rebuilt pixel by pixel from it, an 8-bit plane (a fader map or
// the frame's own grey, scaled by the level) saying how far back each pixel
// looks. The copper source offers its own layer to the same ring.
#pragma once
#include <cstdint>

constexpr int TDISTORT_FRAMES = 17;

// Ring slot the next push writes, 0..16.
extern int32_t tdistort_pos;
// {level, map index} of the plane last built from a fader map; -1 after a
// plane built from the frame's grey.
extern int32_t tdistort_plane_key[2];
// 0: the ring is filled with the current frame before the next push.
extern int32_t tdistort_filled;

// The master stage on frame_out (type 0 only clears tdistort_filled).
void tdistort_stage();
// Pushes frame into the ring and, with a level, rewrites it in place from the
// ring's history; filled is the caller's own flag. Safe from render workers.
void tdistort_push(uint32_t* frame, int32_t* filled);
