// Carrying an object's vertices into camera space and onto the frame
// (focal length 4096 pixels about the frame centre), and face attributes.
#pragma once
#include <cstddef>

#include "render3d/scene3d.h"

constexpr float RENDER3D_FOCAL = 4096.0f;

// The listed vertices (rot_vertices with translation, rot_normals without)
// by L = object matrix · inverse(camera).
void object3d_transform(object3d* object, const float* camera);
// Every inside position vertex, then every normal vertex.
void object3d_transform_b(object3d* object, const float* camera);
// Callers that name "no per-vertex callback" explicitly.
inline void object3d_transform_b(object3d* object, const float* camera, std::nullptr_t) {
  object3d_transform_b(object, camera);
}
// Screen positions of the vertices in rot_vertices.
void object3d_project(object3d* object);
// Screen positions of all vertex_num vertices.
void object3d_project_b(object3d* object);
// Every face of the object gets the texture (owned by the caller).
void object3d_set_texture(object3d* object, picture* texture);

// One vertex's screen position from its camera-space tx, ty, tz. A depth of
// 1e-5 or less (no meaningful projection) gives the frame centre; results are
// clamped well outside any frame before they become integers.
void project_vertex(vertex3d* v);
