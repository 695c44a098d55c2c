// 4x4 single-precision matrices: 16 floats, row-major, points are row vectors
// (p' = p·M, translation in row 3). Every rotate, translate and scale puts its
// factor on the left, so it acts on a point before what the matrix held.
#pragma once

void mat4_identity(float* m);
// out = b·a; out may be a or b.
void mat4_mul(const float* a, const float* b, float* out);
void mat4_rotate_x(float* m, float angle);
void mat4_rotate_y(float* m, float angle);
void mat4_rotate_z(float* m, float angle);
void mat4_translate(float* m, float x, float y, float z);
// Multiplies row 3 (translation and element (3, 3)) by s.
void mat4_scale(float* m, float s);
// dst = the affine inverse of src (column 3 of src is never read). A singular
// 3x3 part logs one line and gives the identity.
void mat4_invert(const float* src, float* dst);
// out = the plane (a, b, c, d) carried by m; the normal is not normalised again.
void plane_transform(const float* plane, float* out, const float* m);
