// The line clipper and the line family: plain, dotted, anti-aliased (Wu),
// callback-coloured and colour-table blended lines, plus the outlines built of
// them. Every member clips to the frame; coordinates are signed pixels.
#pragma once
#include <cstdint>
#include <vector>

#include "render3d/scene3d.h"

// Clips the segment to 0..frame_width-1 x 0..frame_height-1 in place.
// Returns 0 when the (possibly moved) segment is to be drawn, -1 when it lies
// wholly beyond one edge.
int gfx_clip_line(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);

// Per-step colour of gfx_line_callback: (byte offset of the step's pixel from
// the first pixel of the target, x, y, context, level) -> 0xAARRGGBB, A being
// the step's alpha.
using line_colour_fn = uint32_t (*)(int32_t offset, int32_t x, int32_t y, void* context, int32_t level);

void gfx_line(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb);
void gfx_line_step(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step,
                   const uint8_t* rgb);
void gfx_line_aa(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb,
                 int32_t alpha, uint8_t skip_first);
void gfx_line_aa_alpha(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step,
                       const uint8_t* rgb, int32_t alpha, uint8_t skip_first);
// One end of a polyline's segments.
struct line_point {
  int32_t x, y;
};
// As gfx_line_step, and every pixel it writes appended to written: a caller
// can visit what it drew again without reading the whole frame.
void gfx_line_step_listed(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t step,
                          const uint8_t* rgb, std::vector<line_point>& written);

// The anti-aliased segments points[0]-points[1], points[1]-points[2], ...
// up to points[count-1], in that order, each exactly as gfx_line_aa draws
// it: a curve or chain of short segments in one call.
void gfx_polyline_aa(uint32_t* target, const line_point* points, int32_t count, const uint8_t* rgb, int32_t alpha,
                     uint8_t skip_first);
// The same with a colour of its own for each segment: colours[i]
// (0xRRGGBB, the fourth byte not read) for the segment ending at points[i];
// colours[0] is not read.
void gfx_polyline_aa_shaded(uint32_t* target, const line_point* points, const uint32_t* colours, int32_t count,
                            int32_t alpha, uint8_t skip_first);
void gfx_line_callback(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, line_colour_fn callback,
                       void* context, int32_t level, uint8_t skip_first);
// Level 0..127: each channel becomes coltab[level][colour] + coltab[127 - level][old].
void gfx_line_blend(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb,
                    int32_t level);

void gfx_rect(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb);
void gfx_rect_aa(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb,
                 int32_t alpha);
void gfx_triangle_outline(uint32_t* target, const poly3* tri, const uint8_t* rgb);
void gfx_triangle_outline_alpha(uint32_t* target, const poly3* tri, const uint8_t* rgb, int32_t alpha);
void gfx_triangle_outline_blend(uint32_t* target, const poly3* tri, int32_t step, const uint8_t* rgb,
                                int32_t alpha);

// Members drawing into frame_work.
// Nothing calls this yet; the show keeps it.
void gfx_line_step2_work(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb);
// Nothing calls this yet; the show keeps it.
void gfx_line_step3_work(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb);
// Nothing calls this yet; the show keeps it.
void gfx_line_blend_step2_work(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb, int32_t level);

// Clips the segment, then records for every point of its walk the smallest
// and largest x of the point's row (rows 0..frame_height-1 only).
// Nothing calls this yet; the show keeps it.
void line_scan_edges(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* min_table, int32_t* max_table);

// The walk shared with the triangle edge stage: from (x0, y0) to (x1, y1) in
// the given order, minor axis in 16.16 from start + 0.5, both ends visited;
// rows outside 0..rows-1 dropped, columns stored as they are.
void edge_walk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* min_table, int32_t* max_table,
               int32_t rows);
