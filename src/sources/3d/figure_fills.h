// The face callbacks the star and figure scenes draw their models with, and
// the random walks over a mesh that several of them draw along.
//
// A scene registers one of these callbacks for the slot it renders
// (set_fill_fn) and lets object3d_draw_sorted hand it every visible face,
// farthest first. What the callbacks read besides the face is a
// face_fx_state: each scene keeps one per slot and points face_fx_slot[slot]
// at it before drawing, so two slots rendered on two workers share nothing
// the callbacks read or write.
#pragma once
#include <cstdint>

#include "render3d/renderer.h"
#include "render3d/scene3d.h"

constexpr int FX_SLOTS = 4;
// A walk table holds three walks of WALK_LENGTH vertex indexes per face.
constexpr int WALK_LENGTH = 32;
constexpr int WALKS_PER_FACE = 3 * WALK_LENGTH;

struct face_fx_state {
  float depth_front;          // camera depth of the sweeping front (rays, depth front)
  float osc;                  // band position: a camera-space x
  object3d* objects[FX_SLOTS];  // the object the walks index, per slot
  int32_t* walks[FX_SLOTS];     // that object's walk table
  int32_t* face_times;        // engine ms a face was first stamped, 0 none
  int32_t face_time_count;    // entries in face_times
  float trails[FX_SLOTS];     // spread factor of the walk curves
  int32_t window_start;       // the face window: window_start .. window_start + window_len
  int32_t window_len;
  int32_t life_base;          // ms per life unit of a stamped face
  int32_t shrink;             // non-zero: shards shrink toward their centroid
};

// The state each render slot's callbacks read; null draws nothing.
extern face_fx_state* face_fx_slot[FX_SLOTS];

// A corner of a screen triangle being subdivided.
struct fx_corner {
  float x, y;
  int32_t shade;  // 0..255
};

// The first split done by the callers: A-C at its midpoint M (shade given),
// then (A, B, M) and (M, B, C) from depth 1. Returns the leaves filled.
int32_t tri_split_fill(uint32_t* frame, int slot, fx_corner a, fx_corner b, fx_corner c, int32_t m_shade,
                       const uint8_t* rgb, int32_t max_depth);
// Draws object's visible faces through fn as object3d_draw_sorted does, far
// first, to the same pixels, for callbacks that only fill faces opaquely
// through the subdivision and flat fills above (fill_depth_front,
// fill_band_grey, fill_band_pulse, fill_flat_tinted, fill_black): the faces
// are taken nearest first instead, each pixel written once, and whatever
// nearer faces already cover everywhere is left out whole. Leaves fn set as
// the slot's callback.
void draw_nearest_first(uint32_t* frame, int slot, object3d* object, fill_fn fn);
// One walk of count vertex indexes of object as a spreading curve at opacity
// level >> 1. Returns the line segments drawn.
int32_t walk_curve_draw(uint32_t* frame, const object3d* object, const int32_t* walk, int32_t count, int32_t level,
                        float w);

// Face callbacks (fill_fn).
void fill_band_pulse(uint32_t* frame, int slot, face3d* face);
void fill_band_grey(uint32_t* frame, int slot, face3d* face);
void fill_curve_outline(uint32_t* frame, int slot, face3d* face);
void fill_shard_outline(uint32_t* frame, int slot, face3d* face);
void fill_shard_outline_front(uint32_t* frame, int slot, face3d* face);
void fill_walks_window(uint32_t* frame, int slot, face3d* face);
void fill_walks_band(uint32_t* frame, int slot, face3d* face);
void fill_walks_lit(uint32_t* frame, int slot, face3d* face);
void fill_walk_blink(uint32_t* frame, int slot, face3d* face);
void fill_rays(uint32_t* frame, int slot, face3d* face);
void fill_depth_front(uint32_t* frame, int slot, face3d* face);
void fill_flat_tinted(uint32_t* frame, int slot, face3d* face);
void fill_black(uint32_t* frame, int slot, face3d* face);
void fill_needles(uint32_t* frame, int slot, face3d* face);

// Fills table (face_num x WALKS_PER_FACE entries) with three walks of
// WALK_LENGTH vertex indexes from the corners a, b, c of every face, drawing
// on the calling thread's generator. Each step picks among the first eight
// faces holding the current vertex (redrawing up to seven times to avoid the
// face it came by) and moves to another corner of it. A face whose corners are
// all the current vertex ends the walk: it repeats that vertex to its end.
void mesh_walks_build(int32_t* table, const object3d* object);
// The same walks of any length, for every face_stride-th face and its corners
// 0, corner_stride ... below 3, written one after another into out (room for
// all of them). Returns the walks written.
int32_t mesh_walks_strided(const object3d* object, int32_t* out, int32_t face_stride, int32_t corner_stride,
                           int32_t length);
