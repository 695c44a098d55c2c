// Both model loaders reading through the data pack and the dat/ folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../../devtools/model_writer.h"
#include "core/data_pack.h"
#include "core/data_test_folder.h"
#include "core/pack_writer.h"
#include "render3d/load_3ds.h"
#include "render3d/model3d_loader.h"

namespace {

std::string as_text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

class ModelFiles : public DataFolderTest {
 protected:
  void make_pack(const std::vector<pack_source_entry>& entries) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(pack_build(entries, &bytes, &error)) << error;
    write_file("vexaline.dat", as_text(bytes));
    ASSERT_EQ(datapack_open(""), 0);
  }
};

}  // namespace

TEST_F(ModelFiles, LooseFilesUnderDatAreReadWhenThePackLacksThem) {
  write_file("dat/models/cube.3ds", as_text(model_writer::write_3ds({model_writer::cube(5)})));
  write_file("dat/models/cube.3d", as_text(model_writer::write_3d({model_writer::cube(5)})));
  scene3d a{}, b{};
  EXPECT_EQ(load_3ds("models\\Cube.3ds", &a), 1);
  EXPECT_EQ(a.object_count, 1);
  EXPECT_STREQ(a.name, "models\\Cube.3ds");
  // Without a pack every model is one the pack lacks, also when dat/ has it.
  EXPECT_TRUE(logged("Datapack 3ds not found: models\\Cube.3ds"));
  EXPECT_EQ(load_3d_model("models\\cube.3d", &b), 1);
  EXPECT_EQ(b.object_count, 1);
  EXPECT_EQ(b.objects[0].face_num, 12);
  scene3d_free(&a);
  scene3d_free(&b);
}

// The not-found line says the pack lacks a model; dat/ is read after it.
TEST_F(ModelFiles, AModelThePackLacksIsSaidMissingThenReadFromDat) {
  write_file("dat/models/own.3ds", as_text(model_writer::write_3ds({model_writer::cube(5)})));
  make_pack({{"models\\packed.3ds", model_writer::write_3ds({model_writer::sphere(5, 6, 4)}), true}});
  struct where {
    const char* name;
    bool pack_lacks;
    int faces;
  } table[] = {{"models\\Own.3ds", true, 12}, {"models\\packed.3ds", false, 48}};
  for (const auto& w : table) {
    SCOPED_TRACE(w.name);
    logged_.clear();
    scene3d scene{};
    EXPECT_EQ(load_3ds(w.name, &scene), 1);
    ASSERT_EQ(scene.object_count, 1);
    EXPECT_EQ(scene.objects[0].face_num, w.faces);
    EXPECT_EQ(logged(std::string("Datapack 3ds not found: ") + w.name), w.pack_lacks);
    scene3d_free(&scene);
  }
  // A bad copy under dat/: the line comes first, then the read's failure.
  write_file("dat/models/own.3ds", std::string("\x4d\x4d\x00\x00", 4));
  logged_.clear();
  scene3d scene{};
  EXPECT_EQ(load_3ds("models\\own.3ds", &scene), 0);
  ASSERT_FALSE(logged_.empty());
  EXPECT_EQ(logged_.front(), "Datapack 3ds not found: models\\own.3ds");
  EXPECT_TRUE(logged("error loading 3ds"));
  scene3d_free(&scene);
}

TEST_F(ModelFiles, MissingModelsKeepTheNewNameAndNoObjects) {
  scene3d a{}, b{};
  EXPECT_EQ(load_3ds("models\\none.3ds", &a), 0);
  EXPECT_STREQ(a.name, "models\\none.3ds");
  EXPECT_EQ(a.object_count, 0);
  EXPECT_EQ(a.objects, nullptr);
  EXPECT_TRUE(logged("Datapack 3ds not found: models\\none.3ds"));
  EXPECT_TRUE(logged("3DS model fileread error models\\none.3ds"));
  EXPECT_EQ(load_3d_model("models\\none.3d", &b), 0);
  EXPECT_STREQ(b.name, "models\\none.3d");
  EXPECT_EQ(b.objects, nullptr);
  EXPECT_TRUE(logged("3D model fileread error models\\none.3d"));
}

TEST_F(ModelFiles, OnlyRegularFilesAreReadAsModels) {
  // A named pipe would wait for a writer forever; a folder has no bytes.
  ASSERT_EQ(mkfifo("dat/pipe.3ds", 0600), 0);
  ASSERT_EQ(mkdir("dat/folder.3ds", 0700), 0);
  for (const char* name : {"pipe.3ds", "folder.3ds"}) {
    SCOPED_TRACE(name);
    scene3d scene{};
    EXPECT_EQ(load_3ds(name, &scene), 0);
    EXPECT_EQ(scene.objects, nullptr);
    EXPECT_TRUE(logged(std::string("3DS model fileread error ") + name));
  }
}

TEST_F(ModelFiles, PackEntriesAreReadAsTheirOwnByteRangeOnly) {
  auto whole = model_writer::write_3ds({model_writer::sphere(5, 6, 4)});
  // The first entry holds the model cut in two; the entry after it holds the
  // rest, so a reader running past its entry would find a whole model.
  size_t cut = whole.size() - 40;
  std::vector<uint8_t> head(whole.begin(), whole.begin() + cut), tail(whole.begin() + cut, whole.end());
  make_pack({{"models\\cut.3ds", head, true},
             {"models\\cuu.3ds", tail, true},
             {"models\\sphere.3ds", whole, true},
             {"models\\sphere.3d", model_writer::write_3d({model_writer::sphere(5, 6, 4)}), false}});
  scene3d good{}, cut_scene{}, compact{};
  EXPECT_EQ(load_3ds("models\\sphere.3ds", &good), 1);
  EXPECT_EQ(good.object_count, 1);
  EXPECT_EQ(good.objects[0].face_num, 48);
  EXPECT_FALSE(logged("Datapack 3ds not found: models\\sphere.3ds"));
  EXPECT_EQ(load_3ds("models\\cut.3ds", &cut_scene), 0);
  EXPECT_EQ(cut_scene.object_count, 0);
  EXPECT_EQ(load_3d_model("models\\sphere.3d", &compact), 1);
  EXPECT_EQ(compact.objects[0].face_num, 48);
  scene3d_free(&good);
  scene3d_free(&compact);
}
