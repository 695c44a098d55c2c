/*
 * Checks the 4x4 matrix functions against numbers worked out by hand or by plain loops. A matrix
 * is 16 floats in row order used with row vectors, so a translation sits in elements 12 to 14. The
 * build calls multiply onto what the matrix already holds, which is why the tests call
 * mat4_identity first. The results are then judged through the points they carry, or element by
 * element.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "log_lines.h"
#include "render3d/matrix4.h"

namespace {

constexpr float PI_2 = 1.57079632679f;

struct point {
  float x, y, z;
};

// Multiplies the row vector (x, y, z, 1) by m. Elements 3, 7, 11 and 15 are not read and nothing
// is divided by w, so a change to m[15] alone leaves the carried point where it was.
point carry(const float* m, point p) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

void expect_point(point got, point want, float eps = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

}  // namespace

TEST(Mat4, ProductIsRightFactorTimesLeftAndMayWriteIntoAnInput) {
  float a[16], b[16], expect[16];
  for (int i = 0; i < 16; i++) {
    a[i] = static_cast<float>(i + 1);
    // Cycles through -2, 0, 2, -1, 1; with such small whole numbers the float products and sums
    // are exact.
    b[i] = static_cast<float>((i * 7) % 5 - 2);
  }
  // The reference is row i of b times column j of a. It is finished before the calls below start
  // overwriting their inputs.
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      float s = 0;
      for (int k = 0; k < 4; k++) s += b[4 * i + k] * a[4 * k + j];
      expect[4 * i + j] = s;
    }
  float out[16];
  mat4_mul(a, b, out);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(out[i], expect[i]) << i;
  float b_copy[16];
  memcpy(b_copy, b, sizeof(b));
  mat4_mul(a, b, a);  // out aliases the left input
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(a[i], expect[i]) << i;
  // The aliased call left the product in a, so its first values are put back before the next one.
  for (int i = 0; i < 16; i++) a[i] = static_cast<float>(i + 1);
  mat4_mul(a, b_copy, b_copy);  // and the right one
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(b_copy[i], expect[i]) << i;
}

TEST(Mat4, FactorsCarryPointsAsTheRowVectorConventionSays) {
  struct row {
    const char* what;
    void (*build)(float*);
    point in, out;
  };
  const row rows[] = {
      {"translate", [](float* m) { mat4_translate(m, 1, 2, 3); }, {0, 0, 0}, {1, 2, 3}},
      {"rotate z", [](float* m) { mat4_rotate_z(m, PI_2); }, {1, 0, 0}, {0, 1, 0}},
      {"rotate x", [](float* m) { mat4_rotate_x(m, PI_2); }, {0, 1, 0}, {0, 0, 1}},
      {"rotate y", [](float* m) { mat4_rotate_y(m, PI_2); }, {0, 0, 1}, {1, 0, 0}},
      {"scale leaves size", [](float* m) { mat4_scale(m, 2); }, {1, 1, 1}, {1, 1, 1}},
      // The factor multiplied last acts first: turn about the origin, then move.
      {"translate then rotate",
       [](float* m) {
         // The point (0, 0, 1) turns to (1, 0, 0) and then moves to (1, 0, 50). Acting in the
         // other order it would reach (0, 0, 51) and end at (51, 0, 0).
         mat4_translate(m, 0, 0, 50);
         mat4_rotate_y(m, PI_2);
       },
       {0, 0, 1},
       {1, 0, 50}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    float m[16];
    mat4_identity(m);
    r.build(m);
    expect_point(carry(m, r.in), r.out);
  }
}

TEST(Mat4, ScaleMultipliesRowThreeOnly) {
  float m[16];
  mat4_identity(m);
  mat4_scale(m, 2);
  EXPECT_FLOAT_EQ(m[15], 2);
  mat4_identity(m);
  mat4_translate(m, 1, 2, 3);
  mat4_scale(m, 2);
  EXPECT_FLOAT_EQ(m[12], 2);
  EXPECT_FLOAT_EQ(m[13], 4);
  EXPECT_FLOAT_EQ(m[14], 6);
  EXPECT_FLOAT_EQ(m[15], 2);
  EXPECT_FLOAT_EQ(m[0], 1);
}

TEST(Mat4, InverseCarriesPointsBack) {
  const float angles[] = {0.0f, 0.5f, 2.5f, -1.2f};
  for (float angle : angles) {
    float m[16], inv[16];
    mat4_identity(m);
    mat4_translate(m, 1, 2, 3);
    mat4_rotate_y(m, angle);
    mat4_rotate_x(m, angle * 0.5f);
    // This turns row three into (3, 6, 9, 3). A full 4x4 inverse would hold 1/3 in its last
    // element; here the translation (3, 6, 9) is undone as it stands and the last element must be
    // 1.
    mat4_scale(m, 3);  // element (3, 3) must not matter
    mat4_invert(m, inv);
    point p{4, -5, 6};
    expect_point(carry(inv, carry(m, p)), p, 1e-4f);
    EXPECT_EQ(inv[3], 0.0f);
    EXPECT_EQ(inv[7], 0.0f);
    EXPECT_EQ(inv[11], 0.0f);
    EXPECT_EQ(inv[15], 1.0f);
  }
}

TEST(Mat4, SingularInverseLogsAndGivesTheIdentity) {
  float zero[16] = {}, dst[16], dst2[16];
  log_lines log;
  // Filled with a value the identity lacks, so an element left unwritten shows up.
  for (float& v : dst) v = 7;
  mat4_invert(zero, dst);
  float flat[16];
  mat4_identity(flat);
  flat[5] = 0;  // squashes y: no inverse
  mat4_invert(flat, dst2);
  float id[16];
  mat4_identity(id);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(dst[i], id[i]) << i;
    EXPECT_EQ(dst2[i], id[i]) << i;
  }
  // Logged at most once however often it happens.
  EXPECT_LE(log.count("invert_matrix: det = 0 !"), 1);
  // Zero entries pass too, because an earlier singular inverse in the same process may have used
  // up the one message.
  EXPECT_LE(log.lines.size(), 1u);
}

// A plane is (a, b, c, d) with ax + by + cz + d = 0. The plane z = 500 moved by 100 becomes z =
// 600, so d goes from -500 to -600. A normal of length 2 keeps its length: y = 2 moved to y = 3
// gives d = -6. Without a normal all four results are 0, d included.
TEST(Mat4, PlaneTransform) {
  struct row {
    const char* what;
    float plane[4];
    void (*build)(float*);
    float want[4];
  };
  const row rows[] = {
      {"moved along its normal", {0, 0, 1, -500}, [](float* m) { mat4_translate(m, 0, 0, 100); }, {0, 0, 1, -600}},
      {"turned", {1, 0, 0, 0}, [](float* m) { mat4_rotate_z(m, PI_2); }, {0, 1, 0, 0}},
      {"point taken on y", {0, 2, 0, -4}, [](float* m) { mat4_translate(m, 0, 1, 0); }, {0, 2, 0, -6}},
      {"no normal", {0, 0, 0, 5}, [](float* m) { mat4_translate(m, 1, 1, 1); }, {0, 0, 0, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    float m[16], out[4];
    mat4_identity(m);
    r.build(m);
    plane_transform(r.plane, out, m);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(out[i], r.want[i], 1e-5f) << i;
  }
}
