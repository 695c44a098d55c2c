/*
 * Evaluates Bezier curves, turns points in two and three dimensions, and computes triangle
 * normals, handing results back through the caller's pointers. The rotations work in two stages:
 * sines and cosines are taken from the angles first, then applied to a point. The forms that take
 * angles run both stages through the same code as the _by forms, so the two cannot drift apart.
 */
#include "draw/curves.h"

#include <algorithm>
#include <cmath>

#include "core/frames.h"
#include "core/log.h"
#include "picture/colour_tables.h"

namespace {

double factorial_at(int32_t i) {
  if (i < 0 || i > 32) {
    log_line("under fac!");
    return 0.0;
  }
  return factorial_table[i];
}

}  // namespace

// Sums the control points under Bernstein weights; results needs room for 2 * count doubles. With
// n of 0 or less every output is (0, 0).
void bezier_eval(int32_t n, const double* points, int32_t count, double* results) {
  if (count <= 0) return;
  // A count of 1 divides by zero here, but the infinite step is added only after the sole point is
  // computed at t = 0.
  double dt = 1.0 / double(count - 1);
  double t = 0.0;
  double top = n > 0 ? factorial_at(n - 1) : 0.0;
  for (int32_t j = 0; j < count; j++) {
    double x = 0.0, y = 0.0;
    if (1.0 - t < 0.000005) t = 1.0;
    for (int32_t c = 0; c < n; c++) {
      double below = factorial_at(c) * factorial_at(n - 1 - c);
      if (below == 0.0) continue;  // a missing factorial counts as a zero weight
      double tc = (c == 0 && t == 0.0) ? 1.0 : std::pow(t, double(c));
      double uc = (n - 1 - c == 0 && t == 1.0) ? 1.0 : std::pow(1.0 - t, double(n - 1 - c));
      // For n = 3, c = 1 and t = 0.5 this is 0.5 * 0.5 * (2 / 1) = 0.5.
      double w = tc * uc * (top / below);
      x += w * points[2 * c];
      y += w * points[2 * c + 1];
    }
    results[2 * j] = x;
    results[2 * j + 1] = y;
    t += dt;
  }
}

rotation2 rotation2_of(float angle) { return {std::sin(double(angle)), std::cos(double(angle))}; }

rotation3 rotation3_of(float angle1, float angle2, float angle3) {
  return {std::sin(double(angle1)), std::cos(double(angle1)), std::sin(double(angle2)),
          std::cos(double(angle2)), std::sin(double(angle3)), std::cos(double(angle3))};
}

void rotate_point2_by(float* out_x, float* out_y, float x, float y, float centre_x, float centre_y, const rotation2& r) {
  double s = r.s, c = r.c;
  float dx = x - centre_x, dy = y - centre_y;
  *out_x = float(centre_x + c * dx - s * dy);
  *out_y = float(centre_y + s * dx + c * dy);
}

void rotate_point2(float* out_x, float* out_y, float x, float y, float centre_x, float centre_y, float angle) {
  rotate_point2_by(out_x, out_y, x, y, centre_x, centre_y, rotation2_of(angle));
}

// Turns x and z by angle2, then y and z by angle1, then x and y by angle3; reordering changes the
// result. Intermediates are rounded to float between turns, so keeping them as doubles could
// change the output bytes.
void rotate_point3_by(float* out_x, float* out_y, float* out_z, float x, float y, float z, const rotation3& r) {
  double s1 = r.s1, c1 = r.c1, s2 = r.s2, c2 = r.c2, s3 = r.s3, c3 = r.c3;
  float t1 = float(x * s2 + z * c2);
  float t2 = float(x * c2 - z * s2);
  *out_z = float(c1 * t1 - s1 * y);
  float t3 = float(c1 * y + s1 * t1);
  *out_x = float(c3 * t2 + s3 * t3);
  *out_y = float(c3 * t3 - s3 * t2);
}

void rotate_point3(float* out_x, float* out_y, float* out_z, float x, float y, float z, float angle1, float angle2,
                   float angle3) {
  rotate_point3_by(out_x, out_y, out_z, x, y, z, rotation3_of(angle1, angle2, angle3));
}

void rotate_point3_xyz(float* out_x, float* out_y, float* out_z, float x, float y, float z, float offset_x,
                       float offset_y, float offset_z, float angle1, float angle2, float angle3) {
  // The offset goes on before the turn and is not taken off afterwards.
  rotate_point3(out_x, out_y, out_z, x + offset_x, y + offset_y, z + offset_z, angle1, angle2, angle3);
}

void triangle_normal(float* out_x, float* out_y, float* out_z, float x1, float y1, float z1, float x2, float y2,
                     float z2, float x3, float y3, float z3) {
  float ax = x2 - x1, ay = y2 - y1, az = z2 - z1;
  float bx = x3 - x1, by = y3 - y1, bz = z3 - z1;
  // Swapping two corners flips the sign: (0,0,0), (1,0,0), (0,1,0) gives +z.
  float nx = ay * bz - by * az, ny = az * bx - bz * ax, nz = ax * by - ay * bx;
  float len = std::sqrt(nx * nx + ny * ny + nz * nz);
  // The negated test also catches NaN, and isfinite catches a length that overflowed.
  if (!(len > 0.0f) || !std::isfinite(len)) {
    *out_x = 0.0f, *out_y = 0.0f, *out_z = 1.0f;
    return;
  }
  *out_x = nx / len, *out_y = ny / len, *out_z = nz / len;
}
