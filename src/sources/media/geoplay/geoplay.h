// Geoplay: plays line videos (.vec files named in a list) as coloured
// anti-aliased polylines, some filled as triangle strips, or as the mosaic of
// each frame's 30 x 17 colour grid.
#pragma once
#include <cstdint>

#include "sources/media/vector_video.h"

struct source_ctx;
struct gui_window;

constexpr int GEOPLAY_MAX_FILES = 48;
constexpr int GEOPLAY_SLOTS = 4;

struct geoplay_params {
  uint8_t disp_type;     // 0 colour grid, else vectors
  int32_t shown_frame;
  int32_t file_index;
  float play_position;   // 0 <= position < 2 x frames - 1 after every tick
  int32_t select_time;
  uint8_t fill;
  uint8_t restart;
  int32_t fill_freq;     // 1..99
  int32_t fill_alfa;     // 1..255
  int32_t y_pos;
};

// Offsets into the file's bytes.
struct geoplay_frame_entry {
  int32_t records;       // first record
  int32_t grid;          // first grid cell; -1 when the grid is not 30 x 17
  int32_t record_bytes;  // segment and point bytes, the frame end excluded
};

struct geoplay_file {
  char* name;            // the list line (trimmed, lowercased)
  uint8_t* data;
  int32_t size;          // -1 when the read failed
  int32_t frame_count;   // 0..512
  geoplay_frame_entry frames[VEC_MAX_FRAMES];
  int32_t saved_position[GEOPLAY_SLOTS];
};

extern geoplay_file geoplay_files[GEOPLAY_MAX_FILES];
extern int32_t geoplay_file_count;
extern geoplay_params geoplay_static;
extern gui_window geoplay_window;

void geoplay_dispatch(uint8_t command, source_ctx* ctx);
// Builds frames and frame_count of one entry from its data and size.
void geoplay_vec_index(geoplay_file* file);
const char* geoplay_name_text();
// The shown frame for a play position in a file of n frames (ping-pong).
int32_t geoplay_fold(float position, int32_t n);

// Draws the slot's frame (17.215) into target.
void geoplay_render(uint32_t* target, int slot, const geoplay_params* p);
// Both displays of one frame, for any caller holding a file entry.
void geoplay_draw_vectors(uint32_t* target, int slot, const geoplay_file* file, int32_t frame, const geoplay_params* p);
void geoplay_draw_grid(uint32_t* target, const geoplay_file* file, int32_t frame);

// Frees the file table (tests; the show keeps it for the whole run).
void geoplay_reset();
