// The connected grid source: a flat grid model placed six times around a
// slowly tumbling centre; only the lines that join each vertex's six screen
// positions are drawn, as swinging pairs or as a closed chain.
#pragma once
#include <cstdint>

#include "core/frames.h"
#include "render3d/scene3d.h"

struct source_ctx;

struct gridconnect_params {
  int32_t type;  // 0 swinging lines in three pairs, 1 closed chain of six
  int32_t col_bg_b, col_bg_g, col_bg_r;
  int32_t col_pen_b, col_pen_g, col_pen_r;
  int32_t distance;  // camera z
};

constexpr int GRIDCONNECT_PLACEMENTS = 6;
constexpr int GRIDCONNECT_POINTS = 1024;
constexpr const char* GRIDCONNECT_MODEL = "gridconnect\\grid.3d";

struct gridconnect_point {
  float x, y;
};

// What one slot's render works on: its own copy of the model's first object
// and its six point tables, so slots rendered at once share nothing.
struct gridconnect_slot {
  object3d object;
  bool has_object;
  gridconnect_point points[GRIDCONNECT_PLACEMENTS][GRIDCONNECT_POINTS];
};

extern gridconnect_params gridconnect_static;
extern scene3d gridconnect_scene;
extern gridconnect_slot gridconnect_slots[SLOT_COUNT];

void gridconnect_dispatch(uint8_t command, source_ctx* ctx);
// The face fill this source registers for its slot: three white edges.
void gridconnect_face_outline(uint32_t* frame, int slot, face3d* face);
