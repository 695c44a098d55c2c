/*
 * Builds small 3DS files in memory, feeds them to load_3ds_bytes and checks the resulting scene,
 * the refusals and the log lines. The helpers nest chunks through chunk_writer, where every begin
 * needs its end, and file_with supplies the two outer levels, so a test body writes only what goes
 * inside Object Mesh. Damaged files are made by writing a header by hand or by cutting the
 * finished bytes. A scene that loaded is released with scene3d_free by the test that loaded it.
 * The chunk table and the wire edge list, which the loader's headers also offer, are checked
 * directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../devtools/model_writer.h"
#include "loader_checks.h"
#include "log_lines.h"
#include "render3d/load_3ds.h"
#include "render3d/model3d_loader.h"

namespace {

using model_writer::chunk_writer;
using model_writer::put_f32;
using model_writer::put_str;
using model_writer::put_u16;
using model_writer::put_u32;

// Main > Object Mesh > body.
std::vector<uint8_t> file_with(const std::function<void(chunk_writer&)>& body) {
  // The body runs between the begins and ends, so whatever it appends, raw bytes included, is
  // counted in the lengths of both outer chunks.
  chunk_writer w;
  w.begin(0x4D4D);
  w.begin(0x3D3D);
  body(w);
  w.end();
  w.end();
  return w.out;
}

// The count is a third of the floats while all floats are written, so xyz has to hold whole
// triples. NINE gives a count of 3 followed by 36 bytes.
void vertex_list(chunk_writer& w, const std::vector<float>& xyz) {
  w.begin(0x4110);
  put_u16(w.out, static_cast<uint16_t>(xyz.size() / 3));
  for (float f : xyz) put_f32(w.out, f);
  w.end();
}

// Each face takes four 16-bit words, the three vertex indices and a flags word left at zero. abc
// has to hold whole triples, as the loop reads two entries past i.
void face_list(chunk_writer& w, const std::vector<uint16_t>& abc) {
  w.begin(0x4120);
  put_u16(w.out, static_cast<uint16_t>(abc.size() / 3));
  for (size_t i = 0; i < abc.size(); i += 3) {
    put_u16(w.out, abc[i]);
    put_u16(w.out, abc[i + 1]);
    put_u16(w.out, abc[i + 2]);
    put_u16(w.out, 0);
  }
  w.end();
}

// The count is in pairs, so uv needs an even number of floats.
void mapping_list(chunk_writer& w, const std::vector<float>& uv) {
  w.begin(0x4140);
  put_u16(w.out, static_cast<uint16_t>(uv.size() / 2));
  for (float f : uv) put_f32(w.out, f);
  w.end();
}

// The name precedes the nested mesh chunk, and the vertices precede the faces, because the loader
// refuses a face list that has no vertices to refer to yet.
void tri_mesh(chunk_writer& w, const char* name, const std::vector<float>& xyz, const std::vector<uint16_t>& abc) {
  w.begin(0x4000);
  put_str(w.out, name);
  w.begin(0x4100);
  vertex_list(w, xyz);
  face_list(w, abc);
  w.end();
  w.end();
}

// Nine different values, so a swapped or misplaced coordinate shows up wherever it lands.
const std::vector<float> NINE = {0, 1, 2, 3, 4, 5, 6, 7, 8};

}  // namespace

TEST(Chunk3dsTable, HoldsEightyRowsAndAnEndRow) {
  for (int i = 0; i < CHUNK3DS_ROWS; i++) EXPECT_NE(chunk3ds_table[i].name, nullptr) << i;
  // The end row's id has 32 bits set, which no 16-bit chunk id can equal. That is why looking up
  // 0xFFFF below gives -1 and not the end row.
  EXPECT_EQ(chunk3ds_table[CHUNK3DS_ROWS].id, 0xFFFFFFFFu);
  EXPECT_EQ(chunk3ds_find(0x4D4D), 9);
  EXPECT_EQ(chunk3ds_find(0xB024), 79);
  EXPECT_EQ(chunk3ds_find(0x2100), 12);  // the first "Ambient color"
  EXPECT_EQ(chunk3ds_find(0xB00A), -1);
  EXPECT_EQ(chunk3ds_find(0xFFFF), -1);
}

TEST(Load3ds, OneTriMeshSwapsAxesAndAddsTheNormalVertex) {
  auto bytes = file_with([](chunk_writer& w) { tri_mesh(w, "obj", NINE, {0, 1, 2}); });
  scene3d scene{};
  ASSERT_EQ(load_3ds_bytes(bytes.data(), bytes.size(), &scene), 1);
  ASSERT_EQ(scene.object_count, 1);
  const object3d& o = scene.objects[0];
  ASSERT_EQ(o.vertex_num, 4);
  ASSERT_EQ(o.face_num, 1);
  // The file's second and third coordinates change places: (0, 1, 2) is stored as (0, 2, 1).
  const float want[3][3] = {{0, 2, 1}, {3, 5, 4}, {6, 8, 7}};
  for (int j = 0; j < 3; j++) {
    EXPECT_EQ(o.vertices[j].x, want[j][0]);
    EXPECT_EQ(o.vertices[j].y, want[j][1]);
    EXPECT_EQ(o.vertices[j].z, want[j][2]);
    EXPECT_EQ(o.vertices[j].index, j);
    EXPECT_EQ(o.vertices[j].attr, 255);
  }
  EXPECT_EQ(o.faces[0].a, &o.vertices[0]);
  EXPECT_EQ(o.faces[0].c, &o.vertices[2]);
  // The loader appends one vertex per face for its normal, after the mesh's own: three corners and
  // one face make four, with the normal at index 3 and marked by kind 1.
  EXPECT_EQ(o.faces[0].normal, &o.vertices[3]);
  EXPECT_EQ(o.vertices[3].kind, 1);
  scene3d_free(&scene);
}

TEST(Load3ds, MappingPairsOutOfRangeAreSkippedWithoutUsingAVertex) {
  auto bytes = file_with([](chunk_writer& w) {
    w.begin(0x4000);
    put_str(w.out, "m");
    w.begin(0x4100);
    vertex_list(w, NINE);
    // Signs are dropped, so (-0.25, 2.0) reaches vertex 0 as (0.25, 2.0). The pair with 2000000 is
    // passed over and the third pair goes to vertex 1. All expected values are exact in binary, so
    // plain equality holds.
    mapping_list(w, {-0.25f, 2.0f, 2000000.0f, 0.5f, 0.75f, -0.125f});
    face_list(w, {0, 1, 2});
    w.end();
    w.end();
  });
  scene3d scene{};
  ASSERT_EQ(load_3ds_bytes(bytes.data(), bytes.size(), &scene), 1);
  const vertex3d* v = scene.objects[0].vertices;
  EXPECT_EQ(v[0].u, 0.25f);
  EXPECT_EQ(v[0].v, 2.0f);
  EXPECT_EQ(v[1].u, 0.75f);
  EXPECT_EQ(v[1].v, 0.125f);
  EXPECT_EQ(v[2].u, 0.0f);  // no pair left for it
  scene3d_free(&scene);
}

TEST(Load3ds, MeshesInFileOrderLightsAndUnknownChunksAddNone) {
  auto bytes = file_with([](chunk_writer& w) {
    tri_mesh(w, "first", NINE, {0, 1, 2});
    // A light sits in an Object Block just as a mesh does, so the block alone must not count as an
    // object.
    w.begin(0x4000);
    put_str(w.out, "lamp");
    w.begin(0x4600);
    for (int i = 0; i < 3; i++) put_f32(w.out, 1);
    w.end();
    w.end();
    w.begin(0xB00A);  // not in the table: passed over by its length
    for (int i = 0; i < 9; i++) w.out.push_back(0x55);
    w.end();
    tri_mesh(w, "second", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 1, 3, 2});
  });
  scene3d scene{};
  ASSERT_EQ(load_3ds_bytes(bytes.data(), bytes.size(), &scene), 1);
  ASSERT_EQ(scene.object_count, 2);
  EXPECT_EQ(scene.objects[0].face_num, 1);
  EXPECT_EQ(scene.objects[1].face_num, 2);
  // Four corners plus one normal vertex for each of the two faces.
  EXPECT_EQ(scene.objects[1].vertex_num, 6);
  scene3d_free(&scene);
}

TEST(Load3ds, SampleModelsWithMaterialsAndKeyframesLoad) {
  using namespace model_writer;
  struct row {
    mesh shape;
    options_3ds opt;
  };
  // Between them the rows switch each of the four writer options on at least once.
  const row rows[] = {
      {cube(10), {true, false, true, false}},
      {torus(10, 3, 8, 6), {true, false, false, true}},
      {plane(10, 4), {true, true, false, false}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.shape.name);
    auto bytes = write_3ds({r.shape}, r.opt);
    scene3d scene{};
    ASSERT_EQ(load_3ds_bytes(bytes.data(), bytes.size(), &scene), 1);
    ASSERT_EQ(scene.object_count, 1);
    EXPECT_EQ(scene.objects[0].face_num, static_cast<int>(r.shape.faces.size()));
    // The same rule as for the hand-made mesh: the file's vertices plus one normal vertex per
    // face.
    EXPECT_EQ(scene.objects[0].vertex_num, static_cast<int>(r.shape.vertices.size() + r.shape.faces.size()));
    scene3d_free(&scene);
  }
}

TEST(Load3ds, DamagedOrMisplacedDataIsRefusedAndTheSceneKept) {
  struct row {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<row> rows;
  // The first mesh is complete, so a refusal here also has to discard an object already read. A
  // length of zero would leave the reader standing on the same header for ever.
  rows.push_back({"zero length chunk after a good mesh", file_with([](chunk_writer& w) {
                    tri_mesh(w, "a", NINE, {0, 1, 2});
                    put_u16(w.out, 0x4000);
                    put_u32(w.out, 0);
                  })});
  rows.push_back({"no vertex list at all", model_writer::write_3ds({}, {true, true, true, true})});
  rows.push_back({"face list before any vertex list", file_with([](chunk_writer& w) {
                    w.begin(0x4000);
                    put_str(w.out, "a");
                    w.begin(0x4100);
                    face_list(w, {0, 1, 2});
                    vertex_list(w, NINE);
                    w.end();
                    w.end();
                  })});
  rows.push_back({"mapping list before any vertex list", file_with([](chunk_writer& w) {
                    w.begin(0x4100);
                    mapping_list(w, {0.5f, 0.5f});
                    w.end();
                  })});
  // Three vertices allow indices 0 to 2. Index 3 is where the face's normal vertex is put, so
  // letting it through would make a corner of a normal.
  rows.push_back({"face index at the vertex count", file_with([](chunk_writer& w) { tri_mesh(w, "a", NINE, {0, 1, 3}); })});
  rows.push_back({"more mapping pairs than vertices", file_with([](chunk_writer& w) {
                    w.begin(0x4100);
                    // One vertex and two usable pairs: the second pair has no vertex to go to.
                    vertex_list(w, {0, 0, 0});
                    mapping_list(w, {0.1f, 0.1f, 0.2f, 0.2f});
                    w.end();
                  })});
  rows.push_back({"more than 100 vertex lists", file_with([](chunk_writer& w) {
                    w.begin(0x4100);
                    // The limit is 100 vertex lists, and each of these holds a single vertex, so
                    // it is the number of lists and not their size that is refused.
                    for (int i = 0; i < 101; i++) vertex_list(w, {0, 0, 0});
                    w.end();
                  })});
  rows.push_back({"string longer than any name", file_with([](chunk_writer& w) {
                    w.begin(0x4000);
                    for (int i = 0; i < 5000; i++) w.out.push_back('x');
                    w.out.push_back(0);
                    w.end();
                  })});
  rows.push_back({"string running into the end of the data", file_with([](chunk_writer& w) {
                    // There is no terminating zero, and all the open chunks end at the same byte,
                    // so the search for one would leave the data.
                    w.begin(0x4000);
                    w.out.push_back('a');
                    w.out.push_back('b');
                    w.end();
                  })});
  {
    auto b = file_with([](chunk_writer& w) { tri_mesh(w, "a", NINE, {0, 1, 2}); });
    // A face record is eight bytes, so three of them remain, while every length in the file still
    // claims the whole.
    b.resize(b.size() - 5);  // the face list's last record is cut off
    rows.push_back({"file cut inside the face list", b});
  }
  {
    auto b = file_with([](chunk_writer& w) { tri_mesh(w, "a", NINE, {0, 1, 2}); });
    // A header takes six bytes, two for the id and four for the length.
    b.resize(3);
    rows.push_back({"short header", b});
  }
  // Fixed parts claiming more than their chunk holds, with valid bytes after
  // it: read in place, a run of such chunks would reread the same bytes once
  // per chunk.
  rows.push_back({"vertex flags counting past their own chunk", file_with([](chunk_writer& w) {
                    w.begin(0x4100);
                    vertex_list(w, NINE);
                    face_list(w, {0, 1, 2});
                    w.begin(0x4111);
                    put_u16(w.out, 20);  // 40 bytes of flags claimed, none in the chunk
                    w.end();
                    w.begin(0x4165);  // a sibling that would supply them
                    for (int i = 0; i < 60; i++) w.out.push_back(0);
                    w.end();
                    w.end();
                  })});
  rows.push_back({"chunk counting past its parent", file_with([](chunk_writer& w) {
                    w.begin(0x4100);
                    vertex_list(w, NINE);
                    face_list(w, {0, 1, 2});
                    put_u16(w.out, 0x4111);  // claims 1000 bytes in a Tri-Mesh that ends first
                    put_u32(w.out, 1000);
                    put_u16(w.out, 20);
                    w.end();
                    w.begin(0xB00A);
                    for (int i = 0; i < 60; i++) w.out.push_back(0);
                    w.end();
                  })});
  {
    chunk_writer w;  // flagged chunks nested far deeper than any model
    // Each chunk is well formed and its length is right, so depth is the only reason to refuse.
    // Every level takes one more nested reader.
    for (int i = 0; i < 200; i++) w.begin(0x4D4D);
    for (int i = 0; i < 200; i++) w.end();
    rows.push_back({"nesting too deep", w.out});
  }
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    expect_refused(load_3ds_bytes, r.bytes);
  }
}

TEST(Load3ds, FailureDeepInTheTreeLogsOneLinePerLevel) {
  // Main > Object Mesh > Object Block > Tri-Mesh > Face list before vertices:
  // the handler fails three readers down from the top-level loop.
  auto bytes = file_with([](chunk_writer& w) {
    w.begin(0x4000);
    put_str(w.out, "a");
    w.begin(0x4100);
    face_list(w, {0, 1, 2});
    w.end();
    w.end();
  });
  // The capture has to exist before the load whose lines it collects.
  log_lines log;
  scene3d scene{};
  EXPECT_EQ(load_3ds_bytes(bytes.data(), bytes.size(), &scene), 0);
  EXPECT_EQ(log.count("3DS ChunkReader error 2"), 1);
  // The innermost failure is reported once as error 2, then each reader around it adds an error 3
  // while the failure passes outward.
  EXPECT_EQ(log.count("3DS ChunkReader error 3"), 4);  // Tri-Mesh, Object Block, Object Mesh, Main
  EXPECT_EQ(log.count("error loading 3ds"), 1);
  EXPECT_EQ(log.lines.back(), "error loading 3ds");
}

TEST(Load3ds, EachFailureLogsItsLinesInOrder) {
  struct row {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::string> lines;
  };
  std::vector<row> rows;
  // Three bytes at the top level fail in the outermost reader, so no error 3 follows. The same
  // three bytes inside Main, two rows down, add one for Main.
  rows.push_back({"short header at the top", {0x4D, 0x4D, 0x10}, {"3DS ChunkReader error 1", "error loading 3ds"}});
  rows.push_back({"zero length at the top", {0x4D, 0x4D, 0, 0, 0, 0}, {"234234", "error loading 3ds"}});
  {
    chunk_writer w;  // Main holding three stray bytes: a short header one level down
    w.begin(0x4D4D);
    for (int i = 0; i < 3; i++) w.out.push_back(0x41);
    w.end();
    rows.push_back({"short header inside Main", w.out,
                    {"3DS ChunkReader error 1", "3DS ChunkReader error 3", "error loading 3ds"}});
  }
  // The chunks themselves can be read here, so no reader error comes first and the single line has
  // its own wording.
  rows.push_back({"no vertex list", model_writer::write_3ds({}, {true, true, true, true}), {"0 error loading 3ds"}});
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new capture for each row keeps earlier lines out, since the whole list is compared and an
    // extra line fails as much as a missing one.
    log_lines log;
    scene3d scene{};
    EXPECT_EQ(load_3ds_bytes(r.bytes.data(), r.bytes.size(), &scene), 0);
    EXPECT_EQ(log.lines, r.lines);
    EXPECT_EQ(scene.object_count, 0);
  }
}

TEST(Load3ds, ChunkRunningPastItsParentEndsTheParentOnly) {
  // A sub-chunk whose length claims more than the Tri-Mesh holds ends the
  // Tri-Mesh's loop; the reader goes on after the Tri-Mesh.
  auto bytes = file_with([](chunk_writer& w) {
    w.begin(0x4000);
    put_str(w.out, "a");
    w.begin(0x4100);
    vertex_list(w, NINE);
    face_list(w, {0, 1, 2});
    put_u16(w.out, 0x4165);  // Mesh Color with an overlong length
    put_u32(w.out, 1000);
    w.end();
    w.end();
    // Following the length of 1000 would lead past the end of this small file and lose the second
    // mesh. Its reversed face order is as valid as the first one's.
    tri_mesh(w, "b", NINE, {2, 1, 0});
  });
  scene3d scene{};
  ASSERT_EQ(load_3ds_bytes(bytes.data(), bytes.size(), &scene), 1);
  // The Tri-Mesh seeks back to its own end, so "b" after it is still read.
  EXPECT_EQ(scene.object_count, 2);
  scene3d_free(&scene);
}

TEST(WireEdges, PairsAreKeptOnceInOrder) {
  // The list is shared by the whole program and may already hold edges, so only the growth is
  // checked.
  int32_t before = wire_edge_count();
  wire_edge_add(-7, 12345);
  wire_edge_add(-7, 12345);
  // The reversed pair counts as a different edge. Of the three calls the first and this one add an
  // entry, and the repeat adds none.
  wire_edge_add(12345, -7);
  EXPECT_EQ(wire_edge_count(), before + 2);
}
