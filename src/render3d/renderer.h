// The software renderer: per-slot view classification, clipping at the six
// view planes, the farthest-first sort and the fill functions the 3D sources
// register per slot. It draws nothing itself: every face goes to the slot's
// fill function, which usually hands it to a polygon filler.
#pragma once
#include <cstdint>

#include "render3d/scene3d.h"

// Slots the renderer keeps scratch for (the system passes 0 to 4).
constexpr int RENDER3D_SLOTS = 10;
// Slots that can hold a fill function (0 to 3).
constexpr int RENDER3D_FILL_SLOTS = 4;

// A source's drawing callback: (target pixels, slot, face).
using fill_fn = void (*)(uint32_t* target, int slot, face3d* face);

// One entry of a depth sort.
struct depth_sort_entry {
  object3d* object;
  face3d* face;
};

void set_near_plane(int slot, int32_t distance);
void set_far_plane(int slot, int32_t distance);
// Slots outside 0 to 3 are ignored.
void set_fill_fn(int slot, fill_fn fn);

// Full classification with work lists (clipped and points-only pipelines).
void render_object3d(int slot, object3d* object, const float* camera);
// The same classification under the name some sources use for it.
inline void object3d_cull(int slot, object3d* object, const float* camera) {
  render_object3d(slot, object, camera);
}
// Light classification without lists (unclipped pipeline).
void render_object3d_b(int slot, object3d* object, const float* camera);
// Sorts and draws the faces the last classification found wholly inside.
void object3d_draw_sorted(uint32_t* target, int slot, object3d* object);
// One pass of object3d_draw_sorted_passes: the fill function set for the
// slot and the pixels it draws into.
struct sorted_pass {
  uint32_t* target;
  fill_fn fn;
};
// The passes in turn, each as set_fill_fn and object3d_draw_sorted would draw
// it, with the faces sorted once for all of them: the fills must leave alone
// what the sort reads (visibility, corners' depths and screen positions).
// Leaves the last pass's function set.
void object3d_draw_sorted_passes(int slot, object3d* object, const sorted_pass* passes, int32_t count);
// Clips the partly inside faces, sorts them with the wholly inside ones and
// draws: mode 0 all, mode 1 the farthest fraction/10000 of them, else none.
void render_object3d_clipped(uint32_t* target, int slot, object3d* object, int32_t mode, int32_t fraction);

// A copy of face whose screen corners are moved towards (factor < 1) or away
// from their centroid. The copy stays valid until the next call for the same
// slot (0 to 9); without a slot each thread has a copy of its own.
face3d* poly3_scale_about_centre(const face3d* face, float factor, int slot = -1);

// qsort order on depth_sort_entry: the largest depth (the farthest face) first.
int depth_compare(const void* p, const void* q);

// Perspective-correct textured span: writes the texels of a texture of
// tex_width x tex_height (row table tex_rows) along dest from x0 to x1 (ends
// swapped when x0 > x1, clipped to 0 .. frame_width), stepping u/z, v/z and
// 1/z linearly between the two ends. Texel positions are kept inside the
// texture. Nothing calls this yet; the show keeps it.
void span_textured_perspective(uint32_t* dest, const uint32_t* const* tex_rows, int32_t tex_width,
                               int32_t tex_height, int32_t x0, int32_t x1, float uz0, float vz0, float iz0,
                               float uz1, float vz1, float iz1);
