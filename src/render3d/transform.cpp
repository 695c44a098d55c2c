/*
 * Turns mesh vertices into camera-space coordinates and then integer pixel positions. One combined
 * matrix is made per object and applied with translation to positions and without it to normals.
 * Projection reads the tx, ty and tz the transform stored, so it must run second. The plain
 * functions follow the object's work lists, while the _b ones scan the whole vertex array and rely
 * on outside flags already being set.
 */
#include "render3d/transform.h"

#include "core/frames.h"
#include "render3d/matrix4.h"

namespace {

constexpr float MIN_DEPTH = 0.00001f;
constexpr float SCREEN_LIMIT = 16777216.0f;

int32_t screen_int(float value, float centre) {
  // NaN passes both clamps, and converting it to an integer is undefined.
  if (value != value) return static_cast<int32_t>(centre);
  if (value < -SCREEN_LIMIT) value = -SCREEN_LIMIT;
  if (value > SCREEN_LIMIT) value = SCREEN_LIMIT;
  return static_cast<int32_t>(value);
}

// L = object matrix · inverse(camera): object space to camera space.
void object_to_camera(const object3d* obj, const float* camera, float* l) {
  float inv[16];
  mat4_invert(camera, inv);
  mat4_mul(inv, obj->matrix, l);
}

inline void transform_point(vertex3d* v, const float* l) {
  float x = v->x, y = v->y, z = v->z;
  v->tx = x * l[0] + y * l[4] + z * l[8] + l[12];
  v->ty = x * l[1] + y * l[5] + z * l[9] + l[13];
  v->tz = x * l[2] + y * l[6] + z * l[10] + l[14];
}

inline void transform_normal(vertex3d* v, const float* l) {
  float x = v->x, y = v->y, z = v->z;
  v->tx = x * l[0] + y * l[4] + z * l[8];
  v->ty = x * l[1] + y * l[5] + z * l[9];
  v->tz = x * l[2] + y * l[6] + z * l[10];
}

}  // namespace

void project_vertex(vertex3d* v) {
  float cx = static_cast<float>(frame_width) * 0.5f;
  float cy = static_cast<float>(frame_height) * 0.5f;
  // Written as a negated test so that a NaN depth also ends at the centre.
  if (!(v->tz > MIN_DEPTH)) {
    v->sx = static_cast<int32_t>(cx);
    v->sy = static_cast<int32_t>(cy);
    return;
  }
  // With tx 1, tz 16 and a 640-wide frame: 4096 / 16 + 320 = 576.
  v->sx = screen_int(v->tx * RENDER3D_FOCAL / v->tz + cx, cx);
  v->sy = screen_int(cy - v->ty * RENDER3D_FOCAL / v->tz, cy);
}

void object3d_transform(object3d* obj, const float* camera) {
  float l[16];
  object_to_camera(obj, camera, l);
  for (int32_t i = 0; i < obj->rot_vertex_num; i++) transform_point(obj->rot_vertices[i], l);
  for (int32_t i = 0; i < obj->rot_normal_num; i++) transform_normal(obj->rot_normals[i], l);
}

void object3d_transform_b(object3d* obj, const float* camera) {
  float l[16];
  object_to_camera(obj, camera, l);
  for (int32_t i = 0; i < obj->vertex_num; i++) {
    vertex3d* v = &obj->vertices[i];
    // Vertices marked outside keep their earlier camera coordinates.
    if (v->kind == 0 && v->outside == 0) transform_point(v, l);
  }
  for (int32_t i = 0; i < obj->vertex_num; i++) {
    vertex3d* v = &obj->vertices[i];
    if (v->kind == 1) transform_normal(v, l);
  }
}

void object3d_project(object3d* obj) {
  for (int32_t i = 0; i < obj->rot_vertex_num; i++) project_vertex(obj->rot_vertices[i]);
}

void object3d_project_b(object3d* obj) {
  for (int32_t i = 0; i < obj->vertex_num; i++) project_vertex(&obj->vertices[i]);
}

void object3d_set_texture(object3d* obj, picture* texture) {
  for (int32_t k = 0; k < obj->face_num; k++) obj->faces[k].texture = texture;
}
