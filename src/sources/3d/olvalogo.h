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

// Every disc drawn whole over a cleared frame instead of each tile from the
// last disc that fills it (the reference the tiles must equal; tests switch it).
extern bool logo_every_disc_whole;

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

// Drawings the scene offers beside its commands (nothing in the show calls
// them). A walk is count vertex indexes of object (mesh_walks_strided), read
// at the camera-space positions of the object's last transform.
struct object3d;
struct picture;
// The walk as a white anti-aliased curve of quadratic Bezier segments through
// the midpoints between neighbouring walk vertices, the vertices their control
// points (at most 128 points), every point wobbling on sines of 5500, 6400 and
// 7300 ms phased by walk_number and its place; now is the clock in ms. A piece
// is drawn when both its ends lie deeper than 40. Returns the pieces drawn.
int32_t logo_walk_lines(uint32_t* frame, const object3d* object, const int32_t* walk, int32_t count,
                        int32_t walk_number, int32_t now);
// The same smoothed walk (at most 8192 points) as a ribbon half_width either
// side, each triangle shaded by its normal: blended over the frame in grey, or
// cross-faded with logo when that is a 32-bit picture of the frame's size.
// slot names the fill scratch (0..FILL_SLOTS - 1). Logs "off %d cnt" with the
// points. Returns the triangles filled.
int32_t logo_walk_ribbon(uint32_t* frame, int32_t slot, const object3d* object, const int32_t* walk, int32_t count,
                         float half_width, const picture* logo);
// The logo picture as 17 rows of 30 tiles of 64 x 64, seeded with 4919: each
// tile's level is min(level, 768) - 256 + a draw below 255 (at most 255); a
// tile of negative level is left out, the others are moved from their place
// by random offsets scaled by (255 - level) / 255 and blended at their level.
void logo_tile_mosaic(uint32_t* frame, const picture* logo, int32_t level);
