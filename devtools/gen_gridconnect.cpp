// Writes the connected grid source's model, gridconnect/grid.3d: one flat
// square grid of 17 x 17 welded vertices, 10 units apart, centred on the
// origin in the x-y plane.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "model_writer.h"

namespace {

constexpr int CELLS = 16;
constexpr float SPACING = 10.0f;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: gen_gridconnect <output folder>\n");
    return 2;
  }
  std::string folder = std::string(argv[1]) + "/gridconnect";
  if (mkdir(argv[1], 0755) != 0 && errno != EEXIST) return 1;
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return 1;
  const model_writer::mesh grid = model_writer::flat_grid(CELLS, SPACING);
  return model_writer::write_file(folder + "/grid.3d", model_writer::write_3d({grid}), "gen_gridconnect") ? 0 : 1;
}
