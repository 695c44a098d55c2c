// The star and figure scenes' fixture models: the generator's own shapes
// written as 3DS files into the test's data folder, or loaded straight into
// a scene, plus small hand-made meshes for the callbacks.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../../devtools/scene3d_shapes.h"
#include "render3d/load_3ds.h"
#include "render3d/model3d_loader.h"
#include "render3d/scene3d.h"

namespace scene3d_fixture {

inline std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Writes bytes as dat/<name> (name with '\\' separators as the scenes use).
inline void put_data(std::string name, const std::string& bytes) {
  for (char& c : name)
    if (c == '\\') c = '/';
  std::filesystem::path p = std::filesystem::path("dat") / name;
  std::filesystem::create_directories(p.parent_path());
  FILE* f = fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

inline void put_model(const std::string& name, const model_writer::mesh& m) {
  put_data(name, bytes_of(model_writer::write_3ds({m})));
}

inline const char* const figure_files[7] = {
    "demos\\tinmesh\\head.3ds",         "demos\\tinmesh\\human_angle.3ds",  "demos\\tinmesh\\human_angle2.3ds",
    "demos\\tinmesh\\human_angle3.3ds", "demos\\tinmesh\\human_angle4.3ds", "demos\\tinmesh\\head2.3ds",
    "demos\\tinmesh\\titles.3ds"};

// The seven figures and the star, as the generator writes them.
inline void put_all_models() { ASSERT_TRUE(scene3d_shapes::write_scene3d_models("dat")); }

// A scene loaded from a mesh in memory (released by the destructor).
struct loaded {
  scene3d scene{};
  explicit loaded(const model_writer::mesh& m) {
    std::vector<uint8_t> bytes = model_writer::write_3ds({m});
    EXPECT_EQ(load_3ds_bytes(bytes.data(), bytes.size(), &scene), 1);
  }
  ~loaded() { scene3d_free(&scene); }
  object3d* object() { return scene.object_count > 0 ? &scene.objects[0] : nullptr; }
};

}  // namespace scene3d_fixture
