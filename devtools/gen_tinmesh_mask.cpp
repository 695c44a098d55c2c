// Build-time program: writes demos/tinmesh/test_2.tga into the output folder
// given as the first argument: the point-mesh source's 8-bit 1920 x 1080 mask.
// Free pixels (0) form the word "vexaline" in DejaVu Sans Bold, rendered by
// our TrueType renderer, inside a ring; everything else is blocked (255).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "font_word.h"
#include "picture/picture.h"
#include "picture/tga.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr double RING_INNER = 440.0, RING_OUTER = 536.0;
constexpr int TEXT_WIDTH_MAX = 800;
constexpr int FREE_MIN = 300000;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: gen_tinmesh_mask <output folder>\n");
    return 1;
  }
  const std::filesystem::path out = argv[1];
  picture word{};
  if (!font_word_render("gen_tinmesh_mask", out / ".tinmesh_font", "vexaline", 160, 40, TEXT_WIDTH_MAX, &word)) {
    fprintf(stderr, "gen_tinmesh_mask: cannot render the word\n");
    return 1;
  }
  std::vector<uint8_t> mask(size_t(W) * H, 255);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const double r = std::hypot(x - W / 2 + 0.5, y - H / 2 + 0.5);
      if (r >= RING_INNER && r <= RING_OUTER) mask[size_t(y) * W + x] = 0;
    }
  // The word's ink (coverage at least half) centred in the ring.
  int ink_top = word.height, ink_bottom = -1;
  for (int y = 0; y < word.height; y++)
    for (int x = 0; x < word.width; x++)
      if (word.pixels[size_t(y) * word.width + x] >= 128) ink_top = std::min(ink_top, y), ink_bottom = y;
  const int ox = (W - word.width) / 2;
  const int oy = H / 2 - (ink_top + ink_bottom) / 2;
  for (int y = 0; y < word.height; y++)
    for (int x = 0; x < word.width; x++) {
      const int mx = ox + x, my = oy + y;
      if (mx < 0 || mx >= W || my < 0 || my >= H) continue;
      if (word.pixels[size_t(y) * word.width + x] >= 128) mask[size_t(my) * W + mx] = 0;
    }
  picture_free(&word);
  long free_count = 0;
  for (uint8_t b : mask) free_count += b == 0;
  if (free_count < FREE_MIN) {
    fprintf(stderr, "gen_tinmesh_mask: only %ld free pixels\n", free_count);
    return 1;
  }
  std::error_code ec;
  const std::filesystem::path dir = out / "demos" / "tinmesh";
  std::filesystem::create_directories(dir, ec);
  if (tga_write((dir / "test_2.tga").c_str(), mask.data(), W, H, 1, 0) != 0) {
    fprintf(stderr, "gen_tinmesh_mask: cannot write %s\n", (dir / "test_2.tga").c_str());
    return 1;
  }
  return 0;
}
