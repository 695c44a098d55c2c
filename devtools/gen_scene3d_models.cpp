// Build-time program: writes the star and figure scenes' models into the
// output folder given as the first argument: marlbeck/star.3ds and, in
// demos/tinmesh/, head.3ds, head2.3ds, human_angle.3ds .. human_angle4.3ds and
// titles.3ds.
#include <cstdio>
#include <filesystem>
#include <string>

#include "model_writer.h"
#include "scene3d_shapes.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: gen_scene3d_models <output folder>\n");
    return 1;
  }
  namespace fs = std::filesystem;
  const fs::path out = argv[1];
  std::error_code ec;
  fs::create_directories(out / "marlbeck", ec);
  fs::create_directories(out / "demos" / "tinmesh", ec);
  using namespace scene3d_shapes;
  using model_writer::write_3ds;
  auto put = [](const fs::path& path, const mesh& m) {
    return model_writer::write_file(path.string(), write_3ds({m}), "gen_scene3d_models");
  };
  const fs::path figures = out / "demos" / "tinmesh";
  bool ok = put(out / "marlbeck" / "star.3ds", star_prism());
  ok = put(figures / "head.3ds", head(0)) && ok;
  ok = put(figures / "head2.3ds", head(1)) && ok;
  const char* const poses[4] = {"human_angle.3ds", "human_angle2.3ds", "human_angle3.3ds", "human_angle4.3ds"};
  for (int p = 0; p < 4; p++) ok = put(figures / poses[p], human(p)) && ok;
  ok = put(figures / "titles.3ds", block_word("VEXALINE", 150.0f, 30.0f)) && ok;
  return ok ? 0 : 1;
}
