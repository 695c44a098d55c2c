// The mapping page: a source module that maps image-cache pictures onto up to
// 32 triangles placed in 3D space, drawn in perspective over a black frame and
// edited vertex by vertex on its panel. Nothing in the sources table names it.
#pragma once
#include <cstdint>

#include "render3d/scene3d.h"

struct source_ctx;
struct picture;

constexpr int MAPPING_TRIANGLES = 32;
constexpr int MAPPING_PICTURES = 256;

struct map_triangle {
  vertex3d a, b, c;
  int32_t picture;  // index into mapping_pictures
};

struct mapping_params {
  int32_t selected;  // triangle being edited, 1 .. count
  int32_t count;     // triangles drawn, 1 .. 32
  map_triangle triangles[MAPPING_TRIANGLES + 1];  // 0: the edit copy
};

extern mapping_params mapping_block;
// The 32-bit pictures of the image cache the triangles choose from.
extern picture* mapping_pictures[MAPPING_PICTURES];
extern int32_t mapping_picture_count;

void mapping_dispatch(uint8_t command, source_ctx* ctx);
// The panel's active number, count text and menu (0 add, 1 del, 2 cpy).
int32_t mapping_active_get();
void mapping_active_set(int32_t value);
const char* mapping_count_text(int32_t arg, uint8_t* force);
void mapping_menu(int32_t index);
