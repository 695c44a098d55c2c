// Twister: a twisting tunnel; every pixel of a 1280 x 720 image takes a
// texel of a 1024 x 1024 texture by its angle and its distance around a
// centre that orbits the image centre and wobbles from pixel to pixel. The
// module has no row in the sources table; its dispatch is complete all the same.
#pragma once
#include <cstdint>

#include "sources/picture/picture_list.h"

struct source_ctx;
struct gui_window;

struct twister_params {
  int32_t pic;       // texture index in twister_pictures
  int32_t fft_gain;  // multiplier of the spectrum sum
  uint8_t fft;       // 1: the spectrum shifts the depth
};

constexpr int32_t TWISTER_LIST_MAX = 64;
constexpr int32_t TWISTER_TABLE = 2048;
constexpr int32_t TWISTER_MAP_SIDE = 1536;
constexpr int32_t TWISTER_TEXTURE_SIDE = 1024;
// The image the tables are made for; other render sizes are sampled onto it.
constexpr int32_t TWISTER_WIDTH = 1280;
constexpr int32_t TWISTER_HEIGHT = 720;

extern twister_params twister_static;
extern picture_list twister_pictures;
extern int32_t twister_orbit_x[TWISTER_TABLE];
extern int32_t twister_orbit_y[TWISTER_TABLE];
extern int32_t twister_depth[TWISTER_TABLE];
extern int32_t twister_wobble[TWISTER_TABLE];
extern int32_t* twister_angle_map;   // TWISTER_MAP_SIDE^2, null before start-up
extern int32_t* twister_radius_map;  // TWISTER_MAP_SIDE^2, null before start-up
// Written by the engine thread's tick, read by renders.
extern float twister_phase;
extern int32_t twister_phase_step;
extern gui_window twister_window;

void twister_dispatch(uint8_t command, source_ctx* ctx);

// Parts of the commands, for tests and the benchmark.
void twister_tables_build(const uint8_t* noise);  // noise: TWISTER_MAP_SIDE^2 bytes or null (all 0)
void twister_tick(uint8_t elapsed);
// The depth shift of the spectrum for these settings (0 when fft is off).
int32_t twister_spectrum_shift(const twister_params* p);
void twister_render(const twister_params* p, uint32_t* frame);
// Frees the maps and empties the list (tests).
void twister_reset();
