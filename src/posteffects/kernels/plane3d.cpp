// 3D PLANE: the slot's last picture laid on a flat rectangle of the frame's
// aspect, turned by three angles, seen in perspective from 64 units away and
// drawn as two textured triangles.
#include "core/frames.h"
#include "draw/triangles.h"
#include "posteffects/kernels/kernels.h"
#include "render3d/matrix4.h"

void plane3d_kernel(uint32_t* target, int32_t slot, picture* texture, float angle_x, float angle_y, float angle_z,
                    float scale, int shift_x, int shift_y) {
  const int w = frame_width, h = frame_height;
  if (!target || !texture || w < 1) return;
  const int hh = (32 * h) / w;
  static const float corner_uv[4][2] = {{0.0025f, 0.0025f}, {0.9975f, 0.0025f}, {0.9975f, 0.9975f}, {0.0025f, 0.9975f}};
  const float corner_xy[4][2] = {{-32.0f, float(-hh)}, {32.0f, float(-hh)}, {32.0f, float(hh)}, {-32.0f, float(hh)}};
  float m[16];
  mat4_identity(m);
  mat4_rotate_x(m, angle_x);
  mat4_rotate_y(m, angle_y);
  mat4_rotate_z(m, angle_z);
  const float f = float(w) * scale;
  vertex3d v[4] = {};
  for (int i = 0; i < 4; i++) {
    vertex3d& c = v[i];
    c.x = corner_xy[i][0], c.y = corner_xy[i][1], c.z = 0.0f;
    c.u = corner_uv[i][0], c.v = corner_uv[i][1];
    c.tx = c.x * m[0] + c.y * m[4] + c.z * m[8];
    c.ty = c.x * m[1] + c.y * m[5] + c.z * m[9];
    const float z3 = c.x * m[2] + c.y * m[6] + c.z * m[10];
    c.tz = z3 + 64.0f;
    c.sx = int32_t(c.tx * f / c.tz + float(w >> 1)) - shift_x;
    c.sy = int32_t(c.ty * f / c.tz + float(h >> 1)) - shift_y;
  }
  poly3 a = {}, b = {};
  a.a = &v[0], a.b = &v[1], a.c = &v[2], a.texture = texture;
  b.a = &v[2], b.b = &v[3], b.c = &v[0], b.texture = texture;
  poly_fill_textured(target, slot, &a, 0);
  poly_fill_textured(target, slot, &b, 0);
}
