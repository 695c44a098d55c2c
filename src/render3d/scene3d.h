// The records every 3D source works on: a scene of objects, each object a mesh
// with its matrix, vertices, faces and the renderer's per-frame work lists.
// The polygon fillers take a face as their triangle (`poly3`): the three corner
// pointers come first, so a face is handed to a filler as it is.
#pragma once
#include <cstdint>

struct picture;

// Room in each of an object's work lists and in a slot's sort buffer.
constexpr int RENDER3D_LIST_MAX = 32768;
// Length of a scene's name field, terminator included.
constexpr int SCENE3D_NAME_SIZE = 128;

struct vertex3d {
  float x, y, z;     // object space; for a normal vertex the face's unit normal
  float tx, ty, tz;  // camera space after the last transform; tz is the depth
  int32_t sx, sy;    // screen position after the last projection
  float u, v;        // texture coordinates, non-negative as loaded
  uint8_t kind;      // 0 position vertex, 1 face normal
  uint8_t outside;   // 1 when the last view test found it outside
  uint8_t attr;      // 255 as loaded; carried along cut edges by the clipper
  int32_t index;     // position in the object's vertex array (0 for normals)
};

struct face3d {
  vertex3d* a;       // the three corners: position vertices of the same object
  vertex3d* b;
  vertex3d* c;
  vertex3d* normal;  // the face's normal vertex
  float depth;       // sort key: the largest tz of the corners
  uint8_t colour[3]; // R, G, B, free for the sources
  int32_t value;     // free for the sources
  picture* texture;  // owned by the source that set it; null as loaded
  uint8_t visible;   // 0 not drawn, 1 wholly inside, 2 partly inside
  int32_t index;     // position in the object's face array
};

// The triangle the polygon fillers and outlines take.
using poly3 = face3d;

struct object3d {
  float matrix[16];           // row-major, points are row vectors
  int32_t vertex_num;         // position vertices followed by one normal per face
  int32_t face_num;
  vertex3d* vertices;
  face3d* faces;
  int32_t rot_vertex_num;     // entries in rot_vertices
  int32_t rot_normal_num;     // entries in rot_normals
  int32_t face_paint;         // entries in paint_faces
  int32_t face_clip;          // faces found partly inside the view
  vertex3d** rot_vertices;    // position vertices to transform and project
  vertex3d** rot_normals;     // normal vertices to transform
  face3d** paint_faces;       // faces wholly inside the view
  // Entries each work list has room for: never more than RENDER3D_LIST_MAX,
  // and no more than the classification can ever append for this mesh.
  int32_t list_room;
};

struct scene3d {
  int32_t object_count;
  object3d* objects;
  char name[SCENE3D_NAME_SIZE];
};

// The fillers read a face through its first three fields.
static_assert(__builtin_offsetof(face3d, a) == 0, "corners lead the face record");
