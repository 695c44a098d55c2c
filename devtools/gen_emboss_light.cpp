// Build-time program: writes EMBOSS's light picture into the output folder
// given as the first argument, vexaline/posteffects/emboss_light.tga: a
// 256 x 256 grey bump lit from the upper left. Its middle (row and column
// 127) is mid-grey, the brightness every flat area of an embossed frame
// takes; slopes facing the upper left brighten, the others darken.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "picture/tga.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> light(256 * 256);
  for (int r = 0; r < 256; r++)
    for (int c = 0; c < 256; c++) {
      const double u = (c - 127.0) / 128.0, v = (r - 127.0) / 128.0;
      const double shade = 128.0 - 150.0 * (u + v) / std::sqrt(2.0) * std::exp(-(u * u + v * v));
      light[size_t(r) * 256 + c] = static_cast<uint8_t>(std::lround(shade < 0 ? 0 : shade > 255 ? 255 : shade));
    }
  std::filesystem::path dir = std::filesystem::path(argv[1]) / "vexaline" / "posteffects";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (tga_write((dir / "emboss_light.tga").c_str(), light.data(), 256, 256, 1, 0) != 0) {
    fprintf(stderr, "gen_emboss_light: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
