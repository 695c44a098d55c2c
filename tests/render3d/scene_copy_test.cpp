// A deep copy of a loaded scene: its own vertices, faces pointing into them,
// and nothing shared with the original.
#include <gtest/gtest.h>

#include "../../devtools/model_writer.h"
#include "render3d/model3d_loader.h"

namespace {

TEST(SceneCopy, OwnVerticesAndFaces) {
  auto bytes = model_writer::write_3d({model_writer::cube(10), model_writer::sphere(5, 6, 4)});
  scene3d src{};
  ASSERT_EQ(load_3d_model_bytes(bytes.data(), bytes.size(), &src), 1);
  scene3d_set_name(&src, "3dview\\two.3d");
  src.objects[1].matrix[12] = 7.0f;
  scene3d dst{};
  ASSERT_EQ(scene3d_copy(&dst, &src), 1);
  EXPECT_STREQ(dst.name, "3dview\\two.3d");
  ASSERT_EQ(dst.object_count, 2);
  for (int i = 0; i < 2; i++) {
    const object3d &s = src.objects[i], &d = dst.objects[i];
    ASSERT_EQ(d.vertex_num, s.vertex_num);
    ASSERT_EQ(d.face_num, s.face_num);
    EXPECT_EQ(d.list_room, s.list_room);
    EXPECT_NE(d.vertices, s.vertices);
    for (int k = 0; k < d.face_num; k++) {
      ASSERT_EQ(d.faces[k].a - d.vertices, s.faces[k].a - s.vertices);
      ASSERT_EQ(d.faces[k].c - d.vertices, s.faces[k].c - s.vertices);
      ASSERT_EQ(d.faces[k].normal - d.vertices, s.faces[k].normal - s.vertices);
      ASSERT_EQ(d.faces[k].index, k);
    }
    for (int v = 0; v < d.vertex_num; v++) ASSERT_EQ(d.vertices[v].x, s.vertices[v].x);
  }
  EXPECT_EQ(dst.objects[1].matrix[12], 7.0f);
  dst.objects[0].vertices[0].x = 99.0f;
  EXPECT_NE(src.objects[0].vertices[0].x, 99.0f);
  scene3d_free(&src);
  EXPECT_EQ(dst.objects[0].faces[3].b->kind, 0);  // still readable after the original is gone
  scene3d_free(&dst);
  // A scene without objects copies its name only.
  scene3d empty{}, copy{};
  scene3d_set_name(&empty, "none");
  EXPECT_EQ(scene3d_copy(&copy, &empty), 1);
  EXPECT_STREQ(copy.name, "none");
  EXPECT_EQ(copy.object_count, 0);
}

}  // namespace
