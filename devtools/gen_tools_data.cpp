// Build-time program: writes the tools' data into the output folder given as
// the only argument: vexaline/tools/paintblob.tga, the painter's brush (an
// 8-bit 512 x 512 soft round falloff).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/tga.h"
#include "tools/painter/brush_disc.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: gen_tools_data <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "vexaline" / "tools";
  std::filesystem::create_directories(folder);
  std::vector<uint8_t> plane(512 * 512);
  brush_soft_disc(plane.data());
  const std::string path = (folder / "paintblob.tga").string();
  if (tga_write(path.c_str(), plane.data(), 512, 512, 1, 0) != 0) {
    fprintf(stderr, "gen_tools_data: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
