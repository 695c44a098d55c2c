// Small hand-made objects for the transform and renderer tests, and a frame
// size fixture that restores the render size afterwards.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/frames.h"
#include "render3d/matrix4.h"
#include "render3d/model3d_loader.h"
#include "render3d/scene3d.h"

using point3 = std::array<float, 3>;
using tri = std::array<int, 3>;

// An object whose position vertices are given in engine axes.
struct test_object {
  object3d obj{};
  test_object(const std::vector<point3>& points, const std::vector<tri>& faces) {
    EXPECT_EQ(object3d_alloc(&obj, static_cast<int32_t>(points.size()), static_cast<int32_t>(faces.size())), 1);
    for (size_t j = 0; j < points.size(); j++) {
      vertex3d& v = obj.vertices[j];
      v.x = points[j][0];
      v.y = points[j][1];
      v.z = points[j][2];
      v.attr = 255;
      v.index = static_cast<int32_t>(j);
    }
    for (size_t k = 0; k < faces.size(); k++)
      object3d_set_face(&obj, static_cast<int32_t>(k), faces[k][0], faces[k][1], faces[k][2]);
    face_normals(&obj);
  }
  ~test_object() { object3d_free(&obj); }
  test_object(const test_object&) = delete;
  test_object& operator=(const test_object&) = delete;
};

class FrameSize : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_w_ = frame_width;
    saved_h_ = frame_height;
    frame_width = 640;
    frame_height = 480;
    mat4_identity(identity_);
  }
  void TearDown() override {
    frame_width = saved_w_;
    frame_height = saved_h_;
  }
  float identity_[16];

 private:
  int32_t saved_w_ = 0, saved_h_ = 0;
};
