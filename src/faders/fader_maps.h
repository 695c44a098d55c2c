// The fader set-up: the fader maps (grey wipe patterns read by the map modes,
// post-effects, the painter and the GUI), the nine layer buffers, the slots'
// level tables and the colour-key table.
#pragma once
#include <cstdint>

#include "picture/picture.h"

constexpr int FADER_MAP_MAX = 64;
constexpr int FADER_MAP_LINE = 128;  // list lines hold at most 127 characters

struct fader_map_entry {
  uint8_t key;        // key character (upper case for rows from the list)
  picture map;        // 8-bit, frame-sized
  picture thumbnail;  // 8-bit, 32 x 24
  char* name;         // heap copy of the map's data name
};

extern fader_map_entry fader_maps[FADER_MAP_MAX];
// At least 1 after faders_init: a list that yields no row gets the blank
// fallback row.
extern int32_t fader_map_count;

// The map plane of row index, or a frame-sized plane of zeros for an index
// outside the loaded rows (null only before faders_init made it).
const uint8_t* fader_map_plane(int32_t index);
// Refills a row's thumbnail from its map (after the painter edits it).
void fader_map_thumbnail(fader_map_entry* row);
// Loads the rows from a list text (the set-up's own step, open for tests and
// the fuzzer); the picture reader defaults to data_read_picture with a copy
// under dat/ read first. The rows' pictures are read on `workers` threads
// (0: as many as the machine and the list allow; the reader must then be
// safe to call on several threads at once); the rows, their pixels and the
// log lines come out as on one thread. A stop (quit_state 2) leaves out the
// rows not yet begun. Returns the rows loaded.
using fader_picture_reader = int (*)(const char* name, picture* pic, int width, int height);
int fader_maps_load_list(const uint8_t* text, int32_t size, fader_picture_reader reader, int workers = 1);
// Frees every row (tests, and a second set-up).
void fader_maps_free();

// The colour-key mode's table: one entry per colour quantised to 6 bits a
// channel, 1 = keyed. Made by the set-up; null when that failed.
constexpr int32_t COLORKEY_ENTRIES = 262144;
extern uint8_t* colorkey_table;

void faders_init();
