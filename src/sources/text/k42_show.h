// The k42 show: a file of timed instrument events replayed into 64
// instrument slots, each active instrument drawing one line-art effect over
// the cleared frame in a fixed order. The event table, its cursor, the slots,
// the effects' statics and the quad table exist once for the program; every
// render takes the module lock, so two slots showing the source draw one
// after the other.
#pragma once
#include <cstdint>
#include <mutex>

struct source_ctx;

constexpr int K42_EVENT_COUNT = 11677;
constexpr int K42_EVENT_BYTES = 24;
constexpr int K42_INSTRUMENTS = 64;
constexpr int K42_QUAD_TABLE = 6000;
constexpr int K42_BOLT_TABLE = 4095;

struct inst_event {
  int32_t time;  // milliseconds after the show's start
  int32_t slot;  // instrument 0..63 (others are passed over)
  int32_t on, active, param, param2;
};
static_assert(sizeof(inst_event) == K42_EVENT_BYTES, "event records are 24 bytes");

struct instrument_slot {
  int32_t on;      // one-shot trigger
  int32_t active;  // the effect runs while set; it stores its result here
  int32_t param, param2;
};

struct k42_bead {
  int32_t x, y, speed;  // x < 0: free
};
struct k42_web_point {
  double x, y, z;     // whole numbers 0 .. spread - 1
  double rx, ry, rz;  // rotated, scaled offsets from the centre; rotated depth
  double angle;
};
struct k42_ring {
  int32_t active;
  float x[16], y[16];  // offsets from the centre at scale 1
  float scale, speed;
};
struct k42_point {
  int32_t x, y;
};
struct k42_ray {
  float angle, spin, curl, curl_rate, length;
};
struct k42_marker {
  int32_t x, y, age;  // live while age < H / 15
};
struct k42_bolt_segment {
  int32_t x1, y1, x2, y2, tip_x, tip_y, depth;
};

// The parameter block: each slot's copy carries the animation with it.
struct k42_state {
  int32_t steps;
  k42_bead beads[240];
  k42_web_point web_points[16];
  int32_t quad_count;
  int32_t path_length;
  int32_t head_x, head_y;
  k42_ring rings[16];
  int32_t spark_x[64], spark_y[64], spark_age[64];
  k42_ray rays[32];
  int32_t bubble_x[64], bubble_y[64];
  int32_t bubble_next;
  k42_point line_prev, line_cur;
  int32_t bolt_count, bolt_drawn;
  k42_marker markers[16];
  int32_t centre_x, centre_y;
  int32_t start_ms;
};

extern k42_state k42_static;
extern inst_event k42_events[K42_EVENT_COUNT];
extern int32_t event_next;
extern instrument_slot k42_slots[K42_INSTRUMENTS];
extern const int32_t k42_draw_order[11];
extern k42_point k42_quad_table[K42_QUAD_TABLE];
// Held by every render and by the commands that touch the shared show state.
extern std::mutex k42_lock;

// Effect statics (one set for the program; no command clears them).
struct k42_statics {
  int32_t snake_pos, snake_glow;            // 1
  int32_t spiral_level;                     // 5
  float spiral_angle;                       // 5
  int32_t marker_next, marker_corner;       // 13
  k42_bolt_segment bolt_table[K42_BOLT_TABLE];  // 10
  int32_t bolt_timer;                       // 10
  int32_t bead_next;                        // 9
  float tree_radius, tree_speed, tree_ratio;  // 8
  int32_t tree_reverse;                     // 8
  float tree_angle;                         // 8
  int32_t ray_level, ray_bursts;            // 7
  float ray_inner;                          // 7
  int32_t web_life;                         // 12
  int32_t ring_next, ring_timer;            // 2
  float ring_phase;                         // 2
};
extern k42_statics k42_fx;

using k42_effect_fn = int32_t (*)(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t param,
                                  int32_t param2);

void k42_dispatch(uint8_t command, source_ctx* ctx);

// Reads the event file; a missing or short file leaves unread records zero.
void k42_load_events();
// Applies due records and draws every active instrument (lock held by caller).
void k42_render(k42_state* s, uint32_t* frame);
// The effect of instrument n (nullptr for numbers without one).
k42_effect_fn k42_effect_of(int32_t n);

// Effects.
int32_t k42_path_snake(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t param, int32_t param2);
int32_t k42_star_rings(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t param, int32_t param2);
int32_t k42_sparks(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t param, int32_t param2);
int32_t k42_spiral(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t param, int32_t param2);
int32_t k42_bubbles(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t param, int32_t param2);
int32_t k42_ray_burst(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t param, int32_t param2);
int32_t k42_tree_ring(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t param, int32_t param2);
int32_t k42_bead_chains(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t param, int32_t param2);
int32_t k42_bolt(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t param, int32_t param2);
int32_t k42_spin_web(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t param, int32_t param2);
int32_t k42_crosshairs(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t param, int32_t param2);

// Shared routines.
void k42_circle_tree(k42_state* s, uint32_t* frame, int32_t x, int32_t y, int32_t radius, const uint8_t* colour,
                     float angle, float ratio, int32_t branches, int32_t depth);
void k42_quad_points(k42_state* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t depth);
void k42_bolt_branch(k42_state* s, int32_t x, int32_t y, float angle, float length, int32_t depth);

// Back to program start: events, cursor, slots and statics zero (tests).
void k42_reset();
