// Geometry helpers used before drawing: Bezier curves, perspective
// projection, point rotations and triangle normals. They compute; they draw
// nothing. Angles are radians.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/frames.h"

// count points of the Bezier curve of n control points (x, y double pairs),
// at parameters accumulated in steps of 1 / (count - 1), the last one snapped
// to 1. Factorials beyond the table log "under fac!" and count as 0.
void bezier_eval(int32_t n, const double* points, int32_t count, double* results);
// Inline: the string walks call these tens of thousands of times a frame.
inline float bezier2(float a, float b, float c, float t) {
  float u = 1.0f - t;
  double r = double(u) * double(u) * double(a) + double(t) * double(t) * double(c) + double(2.0f * u * t * b);
  return float(r);
}
// Projects in place: a depth at or below 0.0001 becomes 0.00001 first; the
// screen position is kept within +-PROJECT_LIMIT so it converts to int safely.
constexpr float PROJECT_LIMIT = 16777216.0f;
inline float project_clamp(float v) {
  if (std::isnan(v)) return PROJECT_LIMIT;
  return std::clamp(v, -PROJECT_LIMIT, PROJECT_LIMIT);
}
inline void project_point(float* x, float* y, float* z, float focal) {
  if (double(*z) <= 0.0001) *z = 0.00001f;
  *x = project_clamp(float(frame_width >> 1) + (*x * focal) / *z);
  *y = project_clamp(float(frame_height >> 1) - (focal * *y) / *z);
}
void rotate_point2(float* out_x, float* out_y, float x, float y, float centre_x, float centre_y, float angle);
void rotate_point3(float* out_x, float* out_y, float* out_z, float x, float y, float z, float angle1, float angle2,
                   float angle3);
// The sines and cosines of a rotation, taken once for the many points turned
// by the same angles (a frame's particles, a fixed needle or arrow angle):
// the _by forms give exactly the bytes of the forms above.
struct rotation2 {
  double s, c;
};
struct rotation3 {
  double s1, c1, s2, c2, s3, c3;
};
rotation2 rotation2_of(float angle);
rotation3 rotation3_of(float angle1, float angle2, float angle3);
void rotate_point2_by(float* out_x, float* out_y, float x, float y, float centre_x, float centre_y, const rotation2& r);
void rotate_point3_by(float* out_x, float* out_y, float* out_z, float x, float y, float z, const rotation3& r);
void rotate_point3_xyz(float* out_x, float* out_y, float* out_z, float x, float y, float z, float offset_x,
                       float offset_y, float offset_z, float angle1, float angle2, float angle3);
// Unit normal of (p2 - p1) x (p3 - p1); a degenerate triangle gives (0, 0, 1).
void triangle_normal(float* out_x, float* out_y, float* out_z, float x1, float y1, float z1, float x2, float y2,
                     float z2, float x3, float y3, float z3);
