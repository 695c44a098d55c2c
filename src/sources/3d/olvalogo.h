// The logo scene: circles packed into the opaque-black area of a mask picture
// become white discs placed in camera space, which fly in from behind the
// camera over 5.12 seconds and, from 2.5 seconds on, swell one after another
// until they cover the layer.
//
// The circle table, the particles' rest positions and the depth order are
// built once at start-up and only read afterwards. What a render writes (the
// moved and screen positions, activations and frozen approaches) lives in one
// particle array per slot, so two slots rendered on two workers share nothing
// writable.
#pragma once
#include <cstdint>

#include "core/frames.h"

struct source_ctx;

constexpr int32_t LOGO_CIRCLE_CAPACITY = 131072;
constexpr int32_t LOGO_CURVE_ENTRIES = 1025;

struct logo_circle {
  int32_t x, y;    // centre in frame pixels
  int32_t radius;  // 2..15
};

struct logo_particle {
  float rest_x, rest_y, rest_z;  // rest position in camera space; rest_z is the depth order key
  float size;                    // disc radius in camera units
  float moved_x, moved_y, moved_z;
  float screen_x, screen_y;      // written only while moved_z > 0
  float frozen_approach;         // approach offset at activation
  int32_t activation;            // engine ms of activation, 0 while waiting
};

// The parameter block: 76 bytes, the start time at byte 8.
struct olvalogo_params {
  int32_t unused0, unused1;
  int32_t start;
  int32_t unused[16];
};
static_assert(sizeof(olvalogo_params) == 76, "parameter block size");

extern logo_circle logo_circles[LOGO_CIRCLE_CAPACITY];
extern int32_t logo_circle_count;
// The rest particles (count = logo_circle_count), shared and read-only.
extern logo_particle* logo_particles;
// Particle indexes by rest depth, deepest first, ties by index.
extern int32_t* logo_depth_order;
// One particle array per slot: what that slot's render moved and activated.
extern logo_particle* logo_slot_particles[SLOT_COUNT];

void olvalogo_dispatch(uint8_t command, source_ctx* ctx);

// Start-up pieces, open for tests. The mask is frame_width x frame_height
// words (0xAARRGGBB) in rows of frame_width.
// use_grid false compares each candidate with every circle (the reference
// the grid must agree with).
int32_t logo_pack_circles(const uint32_t* mask, int32_t capacity, bool use_grid = true);
int logo_circle_fits(const uint32_t* mask, int32_t x, int32_t y, int32_t radius);
int logo_circle_separated(int32_t x, int32_t y, int32_t radius);
void logo_particles_build();
int logo_particle_depth_compare(const void* a, const void* b);
// The mask as the packing reads it: a 32-bit picture of another size is
// resampled nearest-neighbour to the frame size; null (and a log line) for a
// missing or 8-bit one. The caller frees the result.
uint32_t* logo_mask_for_frame(const struct picture* pic);
// The slot's particle (other than skip) whose screen position is nearest to
// (x, y) at a distance strictly between near and far; -1 when none is.
// Nothing calls this yet; the show keeps it.
int32_t logo_particle_nearest(int slot, int32_t skip, float x, float y, float near, float far);
