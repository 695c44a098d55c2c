// The spectrum source: the shared sound spectrum drawn as white strokes in
// seven styles (mode 0), as lines of brightness (mode 1) or as a 3D mesh whose
// width follows the spectrum (mode 4). No panel and no parameter lines: keys,
// the pointer and three knobs steer it.
//
// The working row and the drawn meshes are per slot, so slots render at once;
// the rest meshes and the camera are made at start-up and only read.
#pragma once
#include <cstdint>

#include "render3d/scene3d.h"

struct source_ctx;

constexpr int SPECTRUM_SLOTS = 4;
constexpr int SPECTRUM_ENTRIES = 1024;
constexpr int SPECTRUM_MESHES = 5;  // sphere, geosph, pyramid, line_128, plane

struct spectrum_params {
  uint8_t mode;
  int32_t centre_x, centre_y;
  uint8_t clear;
  float noise_floor;
  int32_t outline_alpha;
  int32_t shift_speed, shift_offset;
  uint8_t bar_style, bar_random;
  float bar_angle;
  uint8_t bar_reverse;
  int32_t bar_scale;
  uint8_t line_bits, line_blue, line_green, line_red;
  float mesh_amplitude;
  uint8_t mesh_near_follow, mesh_abs_height, mesh_geosphere, mesh_invert, mesh_rotate_z, mesh_rotate_x,
      mesh_pyramid, mesh_twist;
};

extern spectrum_params spectrum_static;
// Row 0 of each slot: the spectrum as the slot's last render took it.
extern float spectrum_rows[SPECTRUM_SLOTS][SPECTRUM_ENTRIES];
// Rest shapes (shared, read-only after start-up) and each slot's drawn copies.
extern scene3d spectrum_rest[SPECTRUM_MESHES];
extern scene3d spectrum_drawn[SPECTRUM_MESHES][SPECTRUM_SLOTS];
extern float spectrum_camera[16];

void spectrum_dispatch(uint8_t command, source_ctx* ctx);
void spectrum_defaults(spectrum_params* p);
void spectrum_tick(spectrum_params* p, uint8_t elapsed);
void spectrum_input(spectrum_params* p, source_ctx* ctx);
// Row 0 of the slot from fft_values, turned by the offset, less the floor.
void spectrum_row_fill(const spectrum_params* p, float* row);
// Mode 1: the brightness column and row.
void spectrum_draw_lines(const spectrum_params* p, const float* row, uint32_t* frame);
// Mode 0: the strokes, then the one-pixel widening.
void spectrum_draw_bars(spectrum_params* p, const float* row, uint32_t* frame);
// The widening pass alone (every lit pixel lights its right neighbour white).
void spectrum_widen(uint32_t* frame);
// Mode 4: the sculpture.
void spectrum_draw_mesh(const spectrum_params* p, const float* row, int slot, uint32_t* frame);
// Brightness of an entry for mode 1 (0..255; not a number gives 0).
uint8_t spectrum_brightness(float entry);

// Start-up's meshes and camera.
void spectrum_meshes_load();
// Frees the meshes (tests).
void spectrum_reset();
