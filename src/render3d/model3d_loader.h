// The compact `.3d` model loader and the object-building steps that both model
// loaders share (the 3DS loader builds its objects through the same calls).
#pragma once
#include <cstddef>
#include <cstdint>

#include "render3d/scene3d.h"

// Fills scene from the `.3d` file name (data pack, else dat/). 1 when read
// (also with no objects); 0 when it cannot be read or is damaged, the scene
// then keeping its objects. The name is copied first, cut to 127 characters.
int load_3d_model(const char* name, scene3d* scene);
// The same from bytes already in memory (the name is not touched).
int load_3d_model_bytes(const uint8_t* data, size_t size, scene3d* scene);
// Unit normal of every face into its normal vertex (kind 1). A face with no
// area gets the fixed normal (0, 0, 1).
void face_normals(object3d* object);

// Copies name into scene->name, cut to fit.
void scene3d_set_name(scene3d* scene, const char* name);
// Allocates an object of vertex_count position vertices and face_count faces
// (plus one normal vertex per face), identity matrix, zeroed work lists.
// 1 on success; 0 after a failed allocation, with nothing left allocated.
int object3d_alloc(object3d* object, int32_t vertex_count, int32_t face_count);
// Position vertex j from a file's (x, y, z, u, v): the file's y and z axes
// are exchanged and u, v taken as absolute values.
void object3d_set_vertex(object3d* object, int32_t j, float x, float y, float z, float u, float v);
// Face k with corners at position vertices ia, ib, ic (already checked).
void object3d_set_face(object3d* object, int32_t k, int32_t ia, int32_t ib, int32_t ic);
// Releases what object3d_alloc allocated.
void object3d_free(object3d* object);
// dst (holding no objects) becomes a deep copy of src: name, objects,
// vertices and faces, the faces pointing into dst's own vertices. 1 on
// success; 0 when memory ran out (dst then keeps only the name).
int scene3d_copy(scene3d* dst, const scene3d* src);
// Releases a scene's objects (the scene record itself stays).
void scene3d_free(scene3d* scene);
