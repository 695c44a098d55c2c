// The star field source: 1024 grey stars fly out from a centre, accelerating,
// over a fading layer; the second mode draws one orange curl that unfolds a
// little further at every render.
#pragma once
#include <atomic>
#include <cstdint>

struct source_ctx;

struct starfield_star {
  float offset_x;  // spawn point minus the centre at spawn time
  float offset_y;
  float dir_x;     // unit vector along the offset
  float dir_y;
  int32_t birth_ms;
};

constexpr int STARFIELD_STARS = 1024;

struct starfield_params {
  uint8_t type;  // 0 star field, else the curl
  starfield_star stars[STARFIELD_STARS];
  int32_t centre_x;
  int32_t centre_y;
};

extern starfield_params starfield_static;
// One set for the whole source, advanced by the renders of every slot.
extern std::atomic<float> curl_scale;
extern std::atomic<float> curl_divisor;
extern std::atomic<int32_t> last_star_render_ms;

void starfield_dispatch(uint8_t command, source_ctx* ctx);
// Gives star i of the block a new spawn point, direction and birth time.
void starfield_spawn(starfield_params* block, int index);
