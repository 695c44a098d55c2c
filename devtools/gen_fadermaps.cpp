// Build-time program: writes the fader maps into the output folder given as
// the only argument: vexaline/fadermaps/list.txt and twelve 8-bit grey wipe
// maps of 1280 x 720, each from a formula of our own. A map's grey value is
// the fader position at which its pixel switches, so every map is a wipe
// from black (first) to white (last). Scripts address maps by index: the
// order of the rows never changes, new maps go at the end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "picture/tga.h"

namespace {

constexpr int W = 1280;
constexpr int H = 720;
constexpr double PI = 3.14159265358979323846;

using formula = std::function<double(int x, int y)>;  // 0..1

struct map_row {
  char key;
  const char* file;
  formula value;
};

double unit_x(int x) { return (x - (W - 1) / 2.0) / ((W - 1) / 2.0); }  // -1..1
double unit_y(int y) { return (y - (H - 1) / 2.0) / ((H - 1) / 2.0); }

// Clockwise angle from twelve o'clock, 0..1.
double clock_angle(int x, int y) {
  double a = std::atan2(unit_x(x), -unit_y(y)) / (2 * PI);
  return a < 0 ? a + 1 : a;
}

// A seeded 8 x 8-cell noise: the C library rule, seed 1.
std::vector<uint8_t> noise_cells() {
  std::vector<uint8_t> cells((W / 8) * (H / 8));
  uint32_t state = 1;
  for (auto& c : cells) {
    state = state * 214013u + 2531011u;
    c = static_cast<uint8_t>((state >> 16) & 255);
  }
  return cells;
}

std::vector<map_row> rows() {
  static const std::vector<uint8_t> noise = noise_cells();
  return {
      {'a', "ramp_lr.tga", [](int x, int) { return x / double(W - 1); }},
      {'b', "ramp_tb.tga", [](int, int y) { return y / double(H - 1); }},
      {'c', "diagonal.tga", [](int x, int y) { return (x / double(W - 1) + y / double(H - 1)) / 2; }},
      {'d', "radial.tga", [](int x, int y) { return std::hypot(unit_x(x), unit_y(y)) / std::sqrt(2.0); }},
      {'e', "box.tga", [](int x, int y) { return std::max(std::fabs(unit_x(x)), std::fabs(unit_y(y))); }},
      {'f', "diamond.tga", [](int x, int y) { return (std::fabs(unit_x(x)) + std::fabs(unit_y(y))) / 2; }},
      {'g', "clock.tga", [](int x, int y) { return clock_angle(x, y); }},
      {'h', "blinds_h.tga", [](int, int y) { return (y % 48) / 47.0; }},
      {'i', "blinds_v.tga", [](int x, int) { return (x % 64) / 63.0; }},
      {'j', "checker.tga",
       [](int x, int y) {
         const int cx = x / 80, cy = y / 80;  // 16 x 9 cells
         const double order = (cy * 16 + cx) / 143.0;
         return ((cx + cy) & 1) ? 0.5 + order / 2 : order / 2;
       }},
      {'k', "noise.tga", [](int x, int y) { return noise[(y / 8) * (W / 8) + x / 8] / 255.0; }},
      {'l', "spiral.tga",
       [](int x, int y) {
         const double r = std::min(1.0, std::hypot(unit_x(x), unit_y(y)) / std::sqrt(2.0));
         return (3 * r + clock_angle(x, y)) / 4;
       }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "vexaline" / "fadermaps";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string list = "# fader maps: key and picture, one a line; scripts address them by index\n";
  std::vector<uint8_t> pixels(static_cast<size_t>(W) * H);
  for (const map_row& row : rows()) {
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        pixels[static_cast<size_t>(y) * W + x] =
            static_cast<uint8_t>(std::clamp(std::lround(row.value(x, y) * 255.0), 0L, 255L));
    if (tga_write((dir / row.file).c_str(), pixels.data(), W, H, 1, 0) != 0) {
      fprintf(stderr, "gen_fadermaps: cannot write %s\n", row.file);
      return 1;
    }
    list += std::string(1, row.key) + " " + row.file + "\n";
  }
  FILE* f = fopen((dir / "list.txt").c_str(), "wb");
  if (!f || fwrite(list.data(), 1, list.size(), f) != list.size() || fclose(f) != 0) {
    fprintf(stderr, "gen_fadermaps: cannot write list.txt\n");
    return 1;
  }
  return 0;
}
