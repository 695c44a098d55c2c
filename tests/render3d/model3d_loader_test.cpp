/*
 * Feeds model files held in memory to the loader and inspects the scene it fills. A file is an
 * object count followed by blocks, each with a vertex count, a face count, 20-byte vertex records
 * and 8-byte face records. The loader appends one normal vertex per face to the positions, so
 * vertex totals here exceed the counts in the file. Scenes that received objects are released with
 * scene3d_free, while refused bytes must leave the scene as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../devtools/model_writer.h"
#include "loader_checks.h"
#include "core/le_io.h"
#include "render3d/model3d_loader.h"

namespace {

using model_writer::mesh;

mesh right_triangle() {
  return {"tri", {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}, {{0, 1, 2}}};
}

}  // namespace

TEST(Model3d, VertexRecordsSwapYAndZAndKeepTextureMagnitudes) {
  // Bytes written by hand: x, z, y, u, v in file order.
  std::vector<uint8_t> file;
  model_writer::put_u32(file, 1);
  model_writer::put_u32(file, 3);
  model_writer::put_u32(file, 1);
  const float records[3][5] = {{1, 2, 3, -0.5f, 0.25f}, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}};
  for (const auto& r : records)
    for (float f : r) model_writer::put_f32(file, f);
  // Three corner indices and a fourth value. With three vertices a corner of 7 would be out of
  // range, so loading succeeds only if the fourth value is not taken as a corner.
  for (uint16_t v : {0, 1, 2, 7}) model_writer::put_u16(file, v);
  scene3d scene{};
  ASSERT_EQ(load_3d_model_bytes(file.data(), file.size(), &scene), 1);
  ASSERT_EQ(scene.object_count, 1);
  const object3d& o = scene.objects[0];
  // Three positions from the file plus the normal of the single face.
  EXPECT_EQ(o.vertex_num, 4);
  EXPECT_EQ(o.face_num, 1);
  const vertex3d& v = o.vertices[0];
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, 3);
  EXPECT_EQ(v.z, 2);
  // The file holds -0.5; the sign is dropped.
  EXPECT_EQ(v.u, 0.5f);
  EXPECT_EQ(v.v, 0.25f);
  EXPECT_EQ(v.attr, 255);
  EXPECT_EQ(v.kind, 0);
  scene3d_free(&scene);
}

TEST(Model3d, OneTriangleGetsItsNormalVertexAfterThePositions) {
  // File records (0,0,0), (1,0,0), (0,0,1): the last becomes (0,1,0) in
  // engine axes, and the face's unit normal is (0,0,1).
  std::vector<uint8_t> file;
  model_writer::put_u32(file, 1);
  model_writer::put_u32(file, 3);
  model_writer::put_u32(file, 1);
  const float records[3][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 1, 0, 0}};
  for (const auto& r : records)
    for (float f : r) model_writer::put_f32(file, f);
  for (uint16_t v : {0, 1, 2, 7}) model_writer::put_u16(file, v);
  scene3d scene{};
  ASSERT_EQ(load_3d_model_bytes(file.data(), file.size(), &scene), 1);
  const object3d& o = scene.objects[0];
  EXPECT_EQ(o.vertices[2].y, 1);
  const face3d& f = o.faces[0];
  // Corners and normal are pointers into the object's own vertex array, not copies, so they hold
  // only while that array stays in place.
  EXPECT_EQ(f.a, &o.vertices[0]);
  EXPECT_EQ(f.b, &o.vertices[1]);
  EXPECT_EQ(f.c, &o.vertices[2]);
  EXPECT_EQ(f.normal, &o.vertices[3]);
  EXPECT_EQ(f.index, 0);
  EXPECT_EQ(o.vertices[3].kind, 1);
  EXPECT_FLOAT_EQ(o.vertices[3].x, 0);
  EXPECT_FLOAT_EQ(o.vertices[3].y, 0);
  EXPECT_FLOAT_EQ(o.vertices[3].z, 1);
  // Elements 0, 5, 10 and 15 are the diagonal: a loaded object starts with the identity matrix.
  for (int i = 0; i < 16; i++) EXPECT_EQ(o.matrix[i], (i % 5 == 0) ? 1.0f : 0.0f);
  scene3d_free(&scene);
}

TEST(Model3d, BlocksBecomeObjectsInFileOrderAndEmptyFilesLoad) {
  scene3d scene{};
  auto two = model_writer::write_3d({model_writer::cube(1), right_triangle()});
  two.push_back(0xEE);  // bytes after the last block are ignored
  ASSERT_EQ(load_3d_model_bytes(two.data(), two.size(), &scene), 1);
  ASSERT_EQ(scene.object_count, 2);
  EXPECT_EQ(scene.objects[0].face_num, 12);
  // The cube has 24 positions, and its 12 faces add 12 normals.
  EXPECT_EQ(scene.objects[0].vertex_num, 24 + 12);
  EXPECT_EQ(scene.objects[1].face_num, 1);
  EXPECT_NE(scene.objects[0].rot_vertices, scene.objects[1].rot_vertices);
  scene3d_free(&scene);

  // A file that states zero objects is a success with result 1, unlike a vector with no bytes at
  // all, which is refused.
  auto none = model_writer::write_3d({});
  ASSERT_EQ(load_3d_model_bytes(none.data(), none.size(), &scene), 1);
  EXPECT_EQ(scene.object_count, 0);
}

TEST(Model3d, DamagedFilesAreRefusedAndTheSceneKeepsItsObjects) {
  // This file takes 80 bytes: 4 for the object count, 8 for the two counts of the block, 60 for
  // three vertices and 8 for the face. The rows below damage copies of it at these offsets.
  auto good = model_writer::write_3d({right_triangle()});
  struct row {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<row> rows;
  rows.push_back({"empty", {}});
  rows.push_back({"count only, cut", {1, 0}});
  {
    auto b = good;
    b.resize(b.size() - 1);
    rows.push_back({"last face record cut", b});
  }
  {
    auto b = good;
    wr_u32le(b.data(), 1000000);
    rows.push_back({"object count beyond the bytes", b});
  }
  {
    auto b = good;
    // The size check must not wrap: 0x7FFFFFFF records of 20 bytes come to -20 in signed 32-bit
    // arithmetic, which would seem to fit.
    wr_u32le(b.data() + 4, 0x7FFFFFFF);
    rows.push_back({"vertex count beyond the bytes", b});
  }
  {
    auto b = good;
    // Read as a signed number this is -1, and added to the 3 vertices in 32 bits it gives 2, so a
    // check on the sum alone would let it through.
    wr_u32le(b.data() + 8, 0xFFFFFFFF);
    rows.push_back({"face count of 2^32 - 1", b});
  }
  {
    auto b = good;
    // Byte 74 is the second corner of the face. Index 3 does exist in a loaded object, as the
    // normal vertex, so corners have to be checked against the file's count and not the enlarged
    // total.
    wr_u16le(b.data() + 12 + 3 * 20 + 2, 3);  // corner b = vertex 3 of 3
    rows.push_back({"face index at the vertex count", b});
  }
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    expect_refused(load_3d_model_bytes, r.bytes);
  }
}

// The first face has edges (1, 1, 1) and (2, 2, 2), and the second uses one vertex three times.
// Both cross products are zero, and dividing by their length would give NaN. The test asks for
// length 1 and leaves the direction open.
TEST(Model3d, CollinearFaceGetsAFixedUnitNormal) {
  mesh m{"line", {{0, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 2, 2, 0, 0}}, {{0, 1, 2}, {0, 0, 0}}};
  auto bytes = model_writer::write_3d({m});
  scene3d scene{};
  ASSERT_EQ(load_3d_model_bytes(bytes.data(), bytes.size(), &scene), 1);
  for (int k = 0; k < 2; k++) {
    const vertex3d* n = scene.objects[0].faces[k].normal;
    EXPECT_FALSE(std::isnan(n->x) || std::isnan(n->y) || std::isnan(n->z));
    EXPECT_FLOAT_EQ(n->x * n->x + n->y * n->y + n->z * n->z, 1.0f);
  }
  scene3d_free(&scene);
}

// The name field keeps 127 characters and the closing zero. A name of exactly 127 survives whole,
// and one of 300 is cut to its first 127 and still ends properly.
TEST(Model3d, SceneNameIsCutToFit) {
  scene3d scene{};
  std::string exact(127, 'a');
  scene3d_set_name(&scene, exact.c_str());
  EXPECT_EQ(std::string(scene.name), exact);
  std::string longer(300, 'b');
  scene3d_set_name(&scene, longer.c_str());
  EXPECT_EQ(std::string(scene.name), std::string(127, 'b'));
}
