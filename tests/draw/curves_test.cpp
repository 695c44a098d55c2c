/*
 * Checks curve evaluation, projection, rotation and triangle normals against small cases worked by
 * hand. Comparison is exact where a result must land precisely on a value, and has a tolerance
 * where sines and cosines round. The Bezier tests rely on the factorial table that DrawTest::SetUp
 * fills.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "draw/curves.h"
#include "draw_fixture.h"

namespace {

class Curves : public DrawTest {};

TEST_F(Curves, BezierEvaluatesTheBernsteinFormAndLandsOnTheLastPoint) {
  const double quad[6] = {0, 0, 1, 2, 2, 0};
  double out[6];
  bezier_eval(3, quad, 3, out);
  // The middle sample is at t = 0.5: x = 0.5 * 1 + 0.25 * 2 = 1 and y = 0.5 * 2 = 1.
  const double want[6] = {0, 0, 1, 1, 2, 0};
  for (int i = 0; i < 6; i++) EXPECT_DOUBLE_EQ(out[i], want[i]) << i;
  double first[2] = {9, 9};
  bezier_eval(3, quad, 1, first);
  EXPECT_EQ(first[0], 0.0);
  EXPECT_EQ(first[1], 0.0);
  const double six[12] = {0, 0, 3, 7, -2, 4, 8, 8, 1, -5, 10, 3};
  std::vector<double> many(2048);
  bezier_eval(6, six, 1024, many.data());
  EXPECT_EQ(many[2046], 10.0);
  EXPECT_EQ(many[2047], 3.0);
  double none[2] = {5, 5};
  bezier_eval(3, quad, 0, none);
  EXPECT_EQ(none[0], 5.0);
}

std::vector<std::string>* seen = nullptr;
void capture(const char* text, void*) {
  if (seen) seen->push_back(text);
}

TEST_F(Curves, FactorialsBeyondTheTableAreLoggedAndWeighNothing) {
  std::vector<std::string> lines;
  seen = &lines;
  log_set_capture(capture, nullptr);
  // 35 control points call for 34!, past 32!, the last entry the fixture fills.
  std::vector<double> points(2 * 35, 1.0), out(4);
  bezier_eval(35, points.data(), 2, out.data());
  // Both hooks are cleared before the ASSERT, which could return early and leave seen pointing at
  // a dead vector.
  log_set_capture(nullptr, nullptr);
  seen = nullptr;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "under fac!");
  for (double v : out) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(Curves, QuadraticValue) {
  EXPECT_FLOAT_EQ(bezier2(0, 1, 0, 0.5f), 0.5f);
  EXPECT_EQ(bezier2(3, 7, 11, 0), 3.0f);
  EXPECT_EQ(bezier2(3, 7, 11, 1), 11.0f);
}

TEST_F(Curves, ProjectionKeepsDepthAndScreenPositionSafe) {
  set_size(640, 480);
  float x = 0, y = 0, z = 37;
  project_point(&x, &y, &z, 256);
  EXPECT_EQ(x, 320.0f);
  EXPECT_EQ(y, 240.0f);
  x = 5, y = -5, z = 0;
  project_point(&x, &y, &z, 4096);
  EXPECT_EQ(z, 0.00001f);
  EXPECT_GT(x, 640.0f);
  EXPECT_GT(y, 480.0f);
  // A negative depth must not flip the signs: x ends at the positive limit, and values within the
  // limit can be cast to int32_t.
  x = 1e30f, y = -1e30f, z = -4;
  project_point(&x, &y, &z, 4096);
  EXPECT_LE(std::fabs(x), PROJECT_LIMIT);
  EXPECT_LE(std::fabs(y), PROJECT_LIMIT);
  EXPECT_EQ(int32_t(x), int32_t(PROJECT_LIMIT));
  // 10 * 256 / 2 = 1280 is added to the centre and 20 * 256 / 2 = 2560 is subtracted, as screen y
  // grows downwards.
  x = 10, y = 20, z = 2;
  project_point(&x, &y, &z, 256);
  EXPECT_EQ(x, 320.0f + 1280.0f);
  EXPECT_EQ(y, 240.0f - 2560.0f);
}

TEST_F(Curves, Rotations) {
  float x, y, z;
  rotate_point2(&x, &y, 1, 0, 0, 0, float(M_PI / 2));
  EXPECT_NEAR(x, 0.0f, 1e-6f);
  EXPECT_NEAR(y, 1.0f, 1e-6f);
  rotate_point2(&x, &y, 3, 2, 2, 2, float(M_PI));
  EXPECT_NEAR(x, 1.0f, 1e-6f);
  EXPECT_NEAR(y, 2.0f, 1e-6f);
  rotate_point3(&x, &y, &z, 1.5f, -2, 3, 0, 0, 0);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(y, -2.0f);
  EXPECT_EQ(z, 3.0f);
  // (r, 0, 0) turns to r (cos b cos c + sin a sin b sin c, sin a sin b cos c - cos b sin c, cos a sin b).
  float a = 0.3f, b = 0.7f, c = -1.1f;
  rotate_point3(&x, &y, &z, 2, 0, 0, a, b, c);
  EXPECT_NEAR(x, 2 * (std::cos(b) * std::cos(c) + std::sin(a) * std::sin(b) * std::sin(c)), 1e-5);
  EXPECT_NEAR(y, 2 * (std::sin(a) * std::sin(b) * std::cos(c) - std::cos(b) * std::sin(c)), 1e-5);
  EXPECT_NEAR(z, 2 * std::cos(a) * std::sin(b), 1e-5);
  float x2, y2, z2;
  // The two triples are added before turning: (1, -1, 0) + (1, 1, 0) = (2, 0, 0), the point turned
  // above, so the results must be identical.
  rotate_point3_xyz(&x2, &y2, &z2, 1, -1, 0, 1, 1, 0, a, b, c);
  EXPECT_EQ(x2, x);
  EXPECT_EQ(y2, y);
  EXPECT_EQ(z2, z);
}

TEST_F(Curves, TriangleNormalIsUnitAndDegenerateFacesGetADefault) {
  float x, y, z;
  triangle_normal(&x, &y, &z, 0, 0, 0, 1, 0, 0, 0, 1, 0);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(z, 1.0f);
  triangle_normal(&x, &y, &z, 0, 0, 0, 0, 3, 0, 0, 0, 3);
  EXPECT_FLOAT_EQ(x, 1.0f);
  // One point three times, then three points on a line: both give a zero cross product, which
  // cannot be scaled to unit length.
  for (auto p : {std::vector<float>{1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 2, 2, 2}}) {
    triangle_normal(&x, &y, &z, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 1.0f);
  }
}

}  // namespace
