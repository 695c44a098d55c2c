// The values one point-mesh render call shares between its stages: all of
// them belong to the call, so slots rendered at once share nothing.
#pragma once
#include <cstdint>

#include "draw/curves.h"
#include "render3d/scene3d.h"
#include "sources/3d/tinmesh.h"

struct tinmesh_frame {
  tinmesh_params* p;
  tinmesh_slot_store* st;
  int32_t slot;
  int32_t s;  // the scene as the frame began: the set every stage reads
  uint32_t* frame_px;
  const float* fft;
  float centre_x, centre_y;
  uint8_t line_colour[3];
  uint8_t dot_colour[3];
  uint8_t guide_colour[3];
  uint8_t curve_colour[3];
  int32_t item_count;
  int32_t first_item;
  uint8_t flash_level;
  int32_t fill_parity;
  vertex3d fill_corner[3];
  face3d fill_tri;
};

// A screen or world value made a pixel coordinate: truncated toward zero,
// not-a-number as 0, kept where the drawing primitives' arithmetic is safe.
inline int32_t tinmesh_px(double v) {
  if (!(v == v)) return 0;
  if (v < -PROJECT_LIMIT) return int32_t(-PROJECT_LIMIT);
  if (v > PROJECT_LIMIT) return int32_t(PROJECT_LIMIT);
  return int32_t(v);
}
inline int32_t tinmesh_px(float v) { return tinmesh_px(double(v)); }

// The drawing stages.
void tinmesh_backdrop(tinmesh_frame* f);
void tinmesh_needle_guides(tinmesh_frame* f);
void tinmesh_draw_needle(tinmesh_frame* f, int index);
void tinmesh_draw_target(tinmesh_frame* f, int index);
void tinmesh_draw_overlay(tinmesh_frame* f);
void tinmesh_draw_point(tinmesh_frame* f, int p, int s);
// One link of a scene 0 or 1 point, from pv toward a.
void tinmesh_point_link(tinmesh_frame* f, const tinmesh_point_view& pv, const tinmesh_point_view& a);
void tinmesh_draw_curve(tinmesh_frame* f, int p);
void tinmesh_chain_curve(tinmesh_frame* f, const int32_t* chain, int n);
