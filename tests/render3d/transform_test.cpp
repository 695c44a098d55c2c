/*
 * Checks how object vertices become camera-space coordinates and then screen pixels. Most tests
 * build a small object, run the transform, which fills tx, ty and tz, and then the projection,
 * which turns those into sx and sy around the frame centre. The _b calls here run straight on a
 * fresh object, while the plain pair works from the vertex list that render_object3d leaves
 * behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "object_fixture.h"
#include "render3d/renderer.h"
#include "render3d/transform.h"

namespace {

class Transform : public FrameSize {};

}  // namespace

TEST_F(Transform, ProjectionOfKnownPoints) {
  struct row {
    point3 p;
    int32_t w, h, sx, sy;
  };
  // The scale is 4096 / z and screen y grows downwards: at z 4096 the point (100, 50) lands at 320
  // + 100, 240 - 50. An odd width keeps its half: -642 at z 8192 gives 320.5 - 321 = -0.5.
  const row rows[] = {
      {{0, 0, 4096}, 640, 480, 320, 240},
      {{100, 50, 4096}, 640, 480, 420, 190},
      {{1, 1, 8192}, 640, 480, 320, 239},  // 320.5 and 239.5 truncated
      {{-642, 1, 8192}, 641, 481, 0, 240},  // -0.5 truncates toward zero
      {{0, 0, 4096}, 1920, 1080, 960, 540},
  };
  for (const row& r : rows) {
    frame_width = r.w;
    frame_height = r.h;
    test_object t({r.p}, {});
    object3d_transform_b(&t.obj, identity_);
    object3d_project_b(&t.obj);
    EXPECT_EQ(t.obj.vertices[0].sx, r.sx) << r.p[0] << "," << r.p[1];
    EXPECT_EQ(t.obj.vertices[0].sy, r.sy) << r.p[0] << "," << r.p[1];
  }
}

TEST_F(Transform, DepthsWithoutMeaningGoToTheCentreAndHugeValuesAreClamped) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const point3 rows[] = {{50, 50, 0}, {50, 50, -100}, {nan, 0, 10}, {1e30f, -1e30f, 1}, {inf, 0, 5}};
  for (const point3& p : rows) {
    vertex3d v{};
    v.tx = p[0];
    v.ty = p[1];
    v.tz = p[2];
    project_vertex(&v);  // must not overflow an int (the sanitizer run checks)
    // Written as a negation so that a NaN depth would count as meaningless too. The centre 320,240
    // relies on the frame size from the fixture.
    if (!(p[2] > 0.0f)) {
      EXPECT_EQ(v.sx, 320);
      EXPECT_EQ(v.sy, 240);
    }
    // Widened first, because abs of the smallest 32-bit int overflows.
    EXPECT_LE(std::abs(static_cast<int64_t>(v.sx)), 1 << 24);
    EXPECT_LE(std::abs(static_cast<int64_t>(v.sy)), 1 << 24);
  }
}

TEST_F(Transform, ObjectAndCameraMatricesCombine) {
  test_object t({{1, 2, 3}, {0, 0, 0}, {1, 0, 0}}, {{0, 1, 2}});
  mat4_translate(t.obj.matrix, 0, 0, 100);
  float camera[16];
  mat4_identity(camera);
  mat4_translate(camera, 0, 0, -50);
  object3d_transform_b(&t.obj, camera);
  // The camera's offset is subtracted: 3 + 100 - (-50) = 153.
  EXPECT_FLOAT_EQ(t.obj.vertices[0].tz, 3 + 150);
  EXPECT_FLOAT_EQ(t.obj.vertices[0].tx, 1);
  // A normal is turned but never moved.
  const vertex3d& n = t.obj.vertices[3];
  EXPECT_FLOAT_EQ(n.tx, n.x);
  EXPECT_FLOAT_EQ(n.ty, n.y);
  EXPECT_FLOAT_EQ(n.tz, n.z);

  // A turned camera turns the normal the other way.
  mat4_identity(camera);
  mat4_rotate_z(camera, 1.5707963f);
  object3d_transform_b(&t.obj, camera);
  // Vertex 2 is the point (1, 0, 0); the camera's quarter turn takes it to (0, -1).
  EXPECT_NEAR(t.obj.vertices[2].tx, 0, 1e-5);
  EXPECT_NEAR(t.obj.vertices[2].ty, -1, 1e-5);
}

TEST_F(Transform, ListedPathTouchesOnlyListedVertices) {
  test_object t({{0, 0, 1000}, {0, 0, 5000}}, {});
  set_near_plane(2, 100);
  set_far_plane(2, 2000);
  // A marker: projecting this vertex would overwrite it with 320.
  t.obj.vertices[1].sx = -77;
  // Must come first, as it builds the list the next two calls walk; depth 5000 lies past the far
  // plane at 2000.
  render_object3d(2, &t.obj, identity_);
  ASSERT_EQ(t.obj.rot_vertex_num, 1);
  object3d_transform(&t.obj, identity_);
  object3d_project(&t.obj);
  EXPECT_EQ(t.obj.vertices[0].sx, 320);
  EXPECT_EQ(t.obj.vertices[1].sx, -77);  // beyond the far plane: untouched
  EXPECT_EQ(t.obj.vertices[1].tz, 0);
}

TEST_F(Transform, SetTextureReachesEveryFace) {
  test_object t({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}});
  // Only the address is compared, so no real picture is needed.
  picture* fake = reinterpret_cast<picture*>(&t);
  object3d_set_texture(&t.obj, fake);
  EXPECT_EQ(t.obj.faces[0].texture, fake);
  EXPECT_EQ(t.obj.faces[1].texture, fake);
  object3d_set_texture(&t.obj, nullptr);
  EXPECT_EQ(t.obj.faces[1].texture, nullptr);
}
