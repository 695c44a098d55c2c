// The point-mesh source: five point sets of 2048 points built once at start-up
// (a disc, two sphere shells, a spread field and a field shaped by a mask
// picture), each point linked to its six nearest neighbours, 400 facets and
// 256 targets hung on them, and five timed scenes played on a chosen set.
//
// The store is split by who writes it. The builders' results (positions,
// neighbour lists, facet corners, point angles, target positions and pivots,
// needle lengths) are made once at start-up and only read afterwards, so every
// slot shares them. What ticks and renders write (current, camera and screen
// positions, facet centroids and normals, target states) lives in one block
// per slot, so two slots rendered on two workers share nothing writable.
#pragma once
#include <cstdint>

#include "core/frames.h"
#include "picture/picture.h"

struct source_ctx;
struct gui_window;

constexpr int TINMESH_SETS = 5;
constexpr int TINMESH_POINTS = 2048;
constexpr int TINMESH_FACETS = 400;
constexpr int TINMESH_TARGETS = 256;
constexpr int TINMESH_NEAR = 6;
constexpr int TINMESH_DRAW_MAX = TINMESH_POINTS + TINMESH_FACETS + TINMESH_TARGETS + 1;

// The mask picture's field: rows of this many bytes are read from its top left.
constexpr int TINMESH_FIELD_W = 1920;
constexpr int TINMESH_FIELD_H = 1080;
// Fewer free pixels than this and the candidate draw would crawl: the mask
// then counts as all free.
constexpr int TINMESH_MASK_FREE_MIN = 256;

enum : int32_t { TINMESH_ITEM_POINT = 0, TINMESH_ITEM_FACET = 1, TINMESH_ITEM_TARGET = 2, TINMESH_ITEM_OVERLAY = 3 };

struct draw_item {
  float depth;    // camera-space depth, larger is farther
  int32_t index;  // object number within its kind
  int32_t kind;   // TINMESH_ITEM_*
};

struct tinmesh_params {
  int32_t scene;
  int32_t scene_time;
  int32_t needles_on;
  int32_t mesh_mode;
  int32_t depth_shade;
  int32_t targets_on;
  float cam_rx, cam_ry, cam_rz;
  float cam_x, cam_y, cam_z;
  float focal;
  float depth_max;
  float cam_y_speed;
  int32_t flash_on;
  int32_t flash_time;
  int32_t type;
  draw_item draw_list[TINMESH_DRAW_MAX];
  int32_t fade_time;
  int32_t overlay_frames;
};

// What the builders write: element s of every array is point set s.
struct tinmesh_point {
  float x[TINMESH_SETS], y[TINMESH_SETS], z[TINMESH_SETS];
  int32_t angle_xy[TINMESH_SETS];
  int32_t angle_yz[TINMESH_SETS];
  int32_t near_index[TINMESH_NEAR][TINMESH_SETS];
};

struct tinmesh_facet {
  float back_len;   // needle length behind the surface (one for all sets)
  float front_len;  // 2500 - back_len
  int32_t corner[TINMESH_SETS][3];
};

struct tinmesh_target {
  float x[TINMESH_SETS], y[TINMESH_SETS], z[TINMESH_SETS];
  float pivot_x[TINMESH_SETS], pivot_y[TINMESH_SETS], pivot_z[TINMESH_SETS];
};

struct tinmesh_pair {
  int32_t index;
  float distance;
};

// What the tick and the render of one slot write.
struct tinmesh_point_view {
  float cur_x, cur_y, cur_z;
  float view_x, view_y, view_z;
  float screen_x, screen_y;
};

struct tinmesh_facet_view {
  float cx[TINMESH_SETS], cy[TINMESH_SETS], cz[TINMESH_SETS];
  float view_x, view_y, view_z;
  float screen_x, screen_y;
  float normal_offset;
  float nx, ny, nz;
  float view_nx, view_ny, view_nz;
};

struct tinmesh_target_view {
  int32_t state;     // 0 intact, 1 touched, 2 gone
  int32_t hit_time;  // engine time of the touch
  float cur_x, cur_y, cur_z;
  float view_x, view_y, view_z;
  float screen_x, screen_y;
};

struct tinmesh_slot_store {
  tinmesh_point_view points[TINMESH_POINTS];
  tinmesh_facet_view facets[TINMESH_FACETS];
  tinmesh_target_view targets[TINMESH_TARGETS];
};

extern tinmesh_point tinmesh_points[TINMESH_POINTS];
extern tinmesh_facet tinmesh_facets[TINMESH_FACETS];
extern tinmesh_target tinmesh_targets[TINMESH_TARGETS];
extern tinmesh_pair tinmesh_pairs[TINMESH_POINTS];
extern tinmesh_slot_store tinmesh_slot_stores[SLOT_COUNT];
extern float wave_amplitude;
extern picture tinmesh_mask_picture;
extern tinmesh_params tinmesh_static;

void tinmesh_dispatch(uint8_t command, source_ctx* ctx);

// Start-up: the mask picture, then sets 0 to 4 in their fixed order.
void tinmesh_startup();
// Brute force instead of the cell-grid searches (the reference the fast
// builders must equal; tests and the benchmark switch it).
extern bool tinmesh_brute_force;

// Point-set builders (one per kind of set) and their shared steps.
void tinmesh_build_disc(int s);
void tinmesh_build_shell(int s);
void tinmesh_build_spread(int s);
void tinmesh_build_mask(int s);
// The mask's byte for (px, py) of the field: 0 free. Null when the picture is
// unusable (then every pixel is free).
const uint8_t* tinmesh_mask_rows(int32_t* stride);

// Total order for the distance sort: ascending, not-a-number last, ties by index.
bool tinmesh_pair_less(const tinmesh_pair& a, const tinmesh_pair& b);
// Fills tinmesh_pairs with every point's distance in set s from (x, y, z);
// `keep` leading entries end up sorted (the rest in no order).
void tinmesh_sort_from_position(int s, float x, float y, float z, int keep);
void tinmesh_sort_from_point(int s, int p, int keep);
void tinmesh_link_points(int s);
void tinmesh_wind_facets(int s, int mode);
void tinmesh_point_angles(int s);
// Centroids (element s) and unit normals from a slot's current positions; a
// facet whose corners give no normal keeps the one it had.
void tinmesh_update_facets(tinmesh_slot_store* store, int s);
// Every facet normal of every slot back to (0, 0, 1), every target intact.
void tinmesh_slot_stores_reset();

// The scene programme on a slot (cmd_tick).
void tinmesh_tick(tinmesh_params* p, tinmesh_slot_store* store, uint8_t elapsed);
// What a render call decided about its list (tests read it).
struct tinmesh_render_result {
  int32_t item_count;
  int32_t first_item;
  uint8_t flash_level;
};
// One frame of the slot into frame (cmd_render).
tinmesh_render_result tinmesh_render(tinmesh_params* p, int slot, uint32_t* frame);
// The 16-point chain of scene 4's curve for point p.
void tinmesh_point_chain(int p, int32_t chain[16]);
// Every point's chain, walked once when set 4 is built (the links never change).
constexpr int TINMESH_CHAIN = 16;
extern int32_t tinmesh_chains[TINMESH_POINTS][TINMESH_CHAIN];
void tinmesh_build_chains();
// The three nearest neighbours of every point of every set, the ones the
// point items of scenes 0 to 3 draw to, eight bytes a point (the fourth
// unused). The items come in depth order, which jumps through the point
// records at random; 16 KB a set stays in the cache where the records do not.
constexpr int TINMESH_NEAR_DRAWN = 3;
extern int16_t tinmesh_near_drawn[TINMESH_SETS][TINMESH_POINTS][4];
void tinmesh_build_near_drawn();
// Flash level of a frame: 255 falling to 1 over 300 ms after a crash; clears
// flash_on once the 300 ms are over.
uint8_t tinmesh_flash_level(tinmesh_params* p);
// The draw-list order: farther first, not-a-number last, ties by kind, index.
bool draw_item_before(const draw_item& a, const draw_item& b);
// Sorts n items into that order.
void tinmesh_sort_list(draw_item* list, int n);
