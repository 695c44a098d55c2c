// The star-model scene: a star model drawn twice per frame through the face
// callbacks (lit faces with a sweeping band and a red pulse, then glowing
// walks over its mesh) in front of 2048 particles drifting upward in columns
// and pushed aside around the frame's centre.
//
// The loaded star, its walk table and the view are shared and read-only after
// start-up; each render slot draws its own copy of the star object with its
// own callback state, and the particles live in the slot's parameter block.
#pragma once
#include <cstdint>

#include "render3d/scene3d.h"
#include "sources/3d/figure_fills.h"

struct source_ctx;

constexpr int STAR_PARTICLES = 2048;

struct star_particle {
  float x0;     // base x
  float y;      // height, moved every frame
  float z0;     // base depth
  float x;      // current x
  float y_now;  // y after this frame's move
  float z;      // current depth
  float sx, sy; // screen position
  float dy;     // vertical step per frame, set by the tick
};

struct star_params {
  int32_t start;   // engine ms when put on the slot
  float osc;       // band position
  int32_t dir;     // band direction: 0 rising, 1 falling
  float focal;     // focal length of the particle projection
  star_particle particles[STAR_PARTICLES];
};

extern scene3d star_scene;
extern int32_t* star_walks;
extern float star_view[16];
extern star_params star_static;
// Each render slot's copy of the star object and its callback state.
extern scene3d star_slot_scene[FX_SLOTS];
extern face_fx_state star_fx[FX_SLOTS];

void marlbeck_dispatch(uint8_t command, source_ctx* ctx);
// The particle move and projection of one frame (render step 1).
void star_particles_move(star_params* p, float t);
// The particle field drawn over the star (the render's last step): each
// particle a white disc and a grey ring spread over four pixels and two radii.
void star_particles_draw(uint32_t* frame, const star_params* p);
