// Triangle fillers. The flat, blended, frame-crossfade and tint fills share
// one scan stage: the three screen vertices of a poly3 become one column
// interval per frame row in per-slot edge tables, and each filler writes the
// selected spans. The textured fill walks its triangle in double precision.
// slot (0..FILL_SLOTS - 1) keeps the scratch of slots drawn at once apart;
// two calls for one slot never overlap.
#pragma once
#include <cstdint>

#include "render3d/scene3d.h"

constexpr int FILL_SLOTS = 10;

void poly_fill_flat(uint32_t* target, int32_t slot, const poly3* tri, const uint8_t* rgb);
// The colour mixed in at level (low 8 bits, halved: coltab rows w and 127 - w);
// the fourth byte becomes 255.
void poly_fill_blend(uint32_t* target, int32_t slot, const poly3* tri, const uint8_t* rgb, int32_t level);
// other (laid out like the frame) crossfaded in at level; fourth byte 255.
// Nothing calls this yet; the show keeps it.
void poly_fill_frame_blend(uint32_t* target, int32_t slot, const poly3* tri, const uint32_t* other, int32_t level);
// Each channel passed through coltab row (colour channel / 2); fourth byte 0.
// Vertices may lie up to eight frame sizes out.
void poly_fill_tint(uint32_t* target, int32_t slot, const poly3* tri, const uint8_t* rgb);
// Perspective-correct texture from tri->texture (32-bit); a non-zero mode
// walks the triangle but writes nothing. Triangles with a vertex at tz <= 0
// are not drawn; texel rows and columns are kept inside the texture.
void poly_fill_textured(uint32_t* target, int32_t slot, const poly3* tri, uint8_t mode);
// The count faces tris[0 .. count - 1] in turn, each as poly_fill_textured
// draws it.
void poly_fill_textured_faces(uint32_t* target, int32_t slot, const poly3* tris, int32_t count, uint8_t mode);

// Scan stage shared by the edge-table fillers: calls span(row pixels, y,
// left, right) for every selected row, both ends included. range is the
// number of frame sizes a vertex may lie outside (2, or 8 for the tint).
// Returns false when the slot is invalid or the range test rejects.
using span_fn = void (*)(uint32_t* row, int32_t y, int32_t left, int32_t right, const void* context);
bool triangle_scan(uint32_t* target, int32_t slot, const poly3* tri, int32_t range, span_fn span,
                   const void* context);
