// Build-time program: writes demos/tinmesh/test_2.tga into the output folder
// given as the first argument: the point-mesh source's 8-bit 1920 x 1080 mask.
// Free pixels (0) form the word "vexaline" in DejaVu Sans Bold, rendered by
// our TrueType renderer, inside a ring; everything else is blocked (255).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "picture/picture.h"
#include "picture/tga.h"
#include "picture/truetype_text.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr double RING_INNER = 440.0, RING_OUTER = 536.0;
constexpr int TEXT_WIDTH_MAX = 800;
constexpr int FREE_MIN = 300000;
const char* const FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const FONT_NAME = "dejavusans-bold.ttf";

// The word as coverage bytes: the renderer reads fonts from dat/ of the
// working folder, so the font is copied into a scratch folder for the call.
bool render_word(const std::filesystem::path& scratch, picture* word) {
  std::error_code ec;
  std::filesystem::create_directories(scratch / "dat", ec);
  std::filesystem::copy_file(FONT_FILE, scratch / "dat" / FONT_NAME,
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    fprintf(stderr, "gen_tinmesh_mask: cannot copy %s\n", FONT_FILE);
    return false;
  }
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(scratch);
  ft_init();
  bool ok = false;
  // The largest size whose word fits inside the ring's hole.
  for (int size = 160; size >= 40 && !ok; size -= 5) {
    picture_free(word);
    *word = {};
    if (ft_render_text("vexaline", 0, -1, FONT_NAME, uint8_t(size), 1.0f, 1.0f, word, 0, 0, 0) != 0) break;
    ok = word->width <= TEXT_WIDTH_MAX;
  }
  ft_shutdown();
  std::filesystem::current_path(home);
  std::filesystem::remove_all(scratch, ec);
  return ok && word->pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: gen_tinmesh_mask <output folder>\n");
    return 1;
  }
  const std::filesystem::path out = argv[1];
  picture word{};
  if (!render_word(out / ".tinmesh_font", &word)) {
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
