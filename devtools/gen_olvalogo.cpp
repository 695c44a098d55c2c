// Build-time program: writes the logo scene's folder olvalogo/ into the output
// folder given as the first argument: the 1920 x 1080 mask (the word
// "vexaline" in DejaVu Sans Bold, rendered by our TrueType renderer, opaque
// black on white), three small pictures and three tiny models the scene reads
// but does not draw.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model_writer.h"
#include "font_word.h"
#include "picture/picture.h"
#include "picture/tga.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr int TEXT_WIDTH_MAX = 1700;
constexpr long INK_MIN = 100000;

bool write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return (fclose(f) == 0) && ok;
}

bool write_picture(const std::filesystem::path& path, const std::vector<uint32_t>& px, int w, int h) {
  if (tga_write(path.c_str(), px.data(), w, h, 2, 0) == 0) return true;
  fprintf(stderr, "gen_olvalogo: cannot write %s\n", path.c_str());
  return false;
}

uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: gen_olvalogo <output folder>\n");
    return 1;
  }
  const std::filesystem::path out = argv[1];
  const std::filesystem::path dir = out / "olvalogo";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);

  picture word{};
  if (!font_word_render("gen_olvalogo", out / ".olvalogo_font", "vexaline", 255, 60, TEXT_WIDTH_MAX, &word)) {
    fprintf(stderr, "gen_olvalogo: cannot render the word\n");
    return 1;
  }
  // The mask: the word's ink (coverage at least half) centred, black on white
  // (written without alpha, so black reads back as opaque black).
  std::vector<uint32_t> mask(size_t(W) * H, 0x00FFFFFFu);
  int ink_top = word.height, ink_bottom = -1;
  for (int y = 0; y < word.height; y++)
    for (int x = 0; x < word.width; x++)
      if (word.pixels[size_t(y) * word.width + x] >= 128) ink_top = std::min(ink_top, y), ink_bottom = y;
  const int ox = (W - word.width) / 2, oy = H / 2 - (ink_top + ink_bottom) / 2;
  long ink = 0;
  for (int y = 0; y < word.height; y++)
    for (int x = 0; x < word.width; x++) {
      const int mx = ox + x, my = oy + y;
      if (mx < 0 || mx >= W || my < 0 || my >= H) continue;
      if (word.pixels[size_t(y) * word.width + x] >= 128) mask[size_t(my) * W + mx] = 0, ++ink;
    }
  picture_free(&word);
  if (ink < INK_MIN) {
    fprintf(stderr, "gen_olvalogo: only %ld ink pixels\n", ink);
    return 1;
  }
  bool ok = write_picture(dir / "olvalogo_bw_sm.tga", mask, W, H);

  // Small pictures: a shaded banner, a colour strip and a round badge.
  std::vector<uint32_t> banner(256 * 64), strip(64 * 8), badge(64 * 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 256; x++) banner[size_t(y) * 256 + x] = rgb(x, 255 - x, (y * 4) & 255);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 64; x++) strip[size_t(y) * 64 + x] = rgb((x * 4) & 255, (x * 9) & 255, 255 - x * 4);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      double d = std::hypot(x - 31.5, y - 31.5);
      badge[size_t(y) * 64 + x] = d < 28 ? rgb(120, 200, 60) : d < 31 ? rgb(255, 255, 255) : 0;
    }
  ok = write_picture(dir / "olvalogo_sm.tga", banner, 256, 64) && ok;
  ok = write_picture(dir / "colors.tga", strip, 64, 8) && ok;
  ok = write_picture(dir / "android.tga", badge, 64, 64) && ok;

  // Tiny models.
  using namespace model_writer;
  ok = write_bytes(dir / "olvalogo2.3ds", write_3ds({cube(1.0f)})) && ok;
  ok = write_bytes(dir / "olvaneuron2.3ds", write_3ds({sphere(1.0f, 8, 6)})) && ok;
  ok = write_bytes(dir / "olva_claim.3ds", write_3ds({torus(1.0f, 0.3f, 8, 6)})) && ok;
  if (!ok) fprintf(stderr, "gen_olvalogo: cannot write the logo folder\n");
  return ok ? 0 : 1;
}
