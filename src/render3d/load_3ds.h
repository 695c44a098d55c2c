// The 3DS chunk loader: every triangle mesh of the file becomes one object of
// the scene; materials, lights, cameras and keyframer tracks are read and
// dropped.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render3d/scene3d.h"

struct load3ds_state;

// Handler of a chunk's fixed part: 1 when read, -1 on a short read, a string
// running into the end of the data, or data that has no place in the meshes.
using chunk3ds_handler = int (*)(load3ds_state& state);

struct chunk3ds_row {
  uint32_t id;
  const char* name;
  uint32_t subchunks;  // 1: sub-chunks follow the fixed part
  chunk3ds_handler handler;
};

constexpr int CHUNK3DS_ROWS = 80;
// The 80 known chunks and the end row (id 0xFFFFFFFF).
extern const chunk3ds_row chunk3ds_table[CHUNK3DS_ROWS + 1];

// Row index 0..79 of the chunk id, or -1.
int chunk3ds_find(uint32_t id);

// Loads the model name (pack entry as plain bytes, else dat/) into scene.
// 1 when the scene got the file's meshes; 0 on every failure, the scene then
// keeping the objects it had (its name is set first in every case).
int load_3ds(const char* name, scene3d* scene);
// The same from bytes already in memory (the name is not touched).
int load_3ds_bytes(const uint8_t* data, size_t size, scene3d* scene);

// Appends the ordered pair (a, b) to the wire-edge list unless it is there
// already; a full list (50000 pairs) drops it.
// Nothing calls this yet; the show keeps it.
void wire_edge_add(int32_t a, int32_t b);
// Pairs in the wire-edge list.
int32_t wire_edge_count();
